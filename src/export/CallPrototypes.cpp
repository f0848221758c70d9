// Host types of proven methods.
#include "export/CallPrototypes.h"

#include <algorithm>
#include <array>

#include "core/Ansi.h"

namespace quiva {

namespace {

constexpr std::uint16_t kFirstStackLocation =
    8;  // above the saved frame pointer and return address
constexpr std::array<const char*, 3> kRegisters = {"eax", "edx", "ecx"};

bool IsRegister(std::uint16_t location) { return location < kRegisters.size(); }

const char* IdaType(CallValue value) {
  switch (value) {
    case CallValue::Int:
      return "int";
    case CallValue::Pointer:
      return "void *";
    case CallValue::Int64:
      return "__int64";
    case CallValue::Single:
      return "float";
    case CallValue::Double:
      return "double";
    case CallValue::None:
      return "void";
    case CallValue::Unknown:
      break;
  }
  return nullptr;
}

std::uint16_t StackSize(CallValue value) {
  return value == CallValue::Int64 || value == CallValue::Double ? 8 : 4;
}

// A name as a C identifier, at the end of out (the file's names may hold any
// byte, and C keywords are no parameter names).
void AppendIdentifier(std::string& out, std::string_view name) {
  const std::size_t start = out.size();
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) out += '_';
  const std::size_t first = out.size();
  out.resize(first + name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    out[first + i] = keep ? c : '_';
  }
  static constexpr std::array<std::string_view, 16> kKeywords = {
      "int",      "char",  "long",   "short",    "float",   "double", "void",   "signed",
      "unsigned", "const", "struct", "register", "default", "return", "static", "auto"};
  const std::string_view written = std::string_view(out).substr(start);
  if (std::find(kKeywords.begin(), kKeywords.end(), written) != kKeywords.end()) out += '_';
}

// A host type and a name after it: "int Index", "void *Self".
void AppendTyped(std::string& out, const char* type, std::string_view name) {
  out += type;
  if (out.back() != '*') out += ' ';
  AppendIdentifier(out, name);
}

// The first stack location past every parameter that travels there.
std::uint16_t StackEnd(const MethodCall& call) {
  std::uint32_t end = kFirstStackLocation;
  for (const CallParameter& p : call.parameters) {
    if (p.location >= kFirstStackLocation)
      end = std::max<std::uint32_t>(end, p.location + StackSize(p.value));
  }
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(end, 0xFFFF));
}

// The call as the machine makes it. A safecall method is a stdcall routine
// that returns an HRESULT in EAX; a function's Delphi result travels through
// a pointer pushed before every parameter, behind them on the stack (unless
// the file lists it among the parameters already). Other calls stay as they
// are.
MethodCall MachineCall(const MethodCall& call) {
  if (call.convention != CallConvention::Safecall) return call;
  MethodCall machine = call;
  machine.result = CallValue::Int;
  if (call.result != CallValue::None) {
    machine.parameters.push_back({"Result", StackEnd(call), CallValue::Pointer});
  }
  return machine;
}

// The parameters in the order the host lists them: registers by the
// declaration, then the stack from its lowest address (the last one pushed).
// False when one has no host type or travels where the convention has no place.
bool Arrange(const MethodCall& call, std::vector<const CallParameter*>& registers,
             std::vector<const CallParameter*>& stack) {
  for (const CallParameter& p : call.parameters) {
    if (p.value == CallValue::Unknown) return false;
    if (call.convention == CallConvention::Register && IsRegister(p.location)) {
      if (p.value == CallValue::Int64 || p.value == CallValue::Double) return false;
      registers.push_back(&p);
    } else if (p.location >= kFirstStackLocation) {
      stack.push_back(&p);
    } else {
      return false;
    }
  }
  std::stable_sort(stack.begin(), stack.end(), [](const CallParameter* a, const CallParameter* b) {
    return a->location < b->location;
  });
  // The stack parameters lie one behind the other, none overlapping.
  std::uint32_t next = kFirstStackLocation;
  for (const CallParameter* p : stack) {
    if (p->location != next) return false;
    next += StackSize(p->value);
  }
  return true;
}

}  // namespace

std::optional<std::string> IdaPrototype(const MethodCall& declared, std::string_view name) {
  const MethodCall call = MachineCall(declared);
  const char* result =
      declared.convention == CallConvention::Safecall ? "HRESULT" : IdaType(call.result);
  if (result == nullptr) return std::nullopt;
  std::vector<const CallParameter*> registers;
  std::vector<const CallParameter*> stack;
  if (!Arrange(call, registers, stack)) return std::nullopt;

  const char* keyword = nullptr;
  const char* returns = "";
  switch (call.convention) {
    case CallConvention::Register:
      keyword = stack.empty() ? "__usercall" : "__userpurge";
      if (call.result == CallValue::Int || call.result == CallValue::Pointer) returns = "@<eax>";
      if (call.result == CallValue::Int64) returns = "@<edx:eax>";
      if (call.result == CallValue::Single || call.result == CallValue::Double) returns = "@<st0>";
      break;
    case CallConvention::Stdcall:
      keyword = "__stdcall";
      break;
    case CallConvention::Cdecl:
      keyword = "__cdecl";
      break;
    case CallConvention::Pascal:
      // Pushed left to right: IDA lists the first pushed, the highest
      // address, first.
      keyword = "__pascal";
      std::reverse(stack.begin(), stack.end());
      break;
    case CallConvention::Safecall:
      keyword = "__stdcall";
      break;
  }
  // Written in one piece: a large program has thousands of these.
  std::string prototype;
  prototype.reserve(48 + name.size() + 24 * call.parameters.size());
  prototype += result;
  if (prototype.back() != '*') prototype += ' ';
  prototype += keyword;
  prototype += ' ';
  AppendIdentifier(prototype, name);
  prototype += returns;
  prototype += '(';
  bool first = true;
  const auto parameter = [&](const CallParameter& p) {
    if (!first) prototype += ", ";
    first = false;
    AppendTyped(prototype, IdaType(p.value), p.name);
  };
  for (const CallParameter* p : registers) {
    parameter(*p);
    prototype += "@<";
    prototype += kRegisters[p->location];
    prototype += '>';
  }
  for (const CallParameter* p : stack) parameter(*p);
  if (first) prototype += "void";
  prototype += ");";
  return prototype;
}

std::optional<GhidraStorage> GhidraCustomStorage(const MethodCall& declared) {
  // Stdcall and cdecl are Ghidra's own conventions; the others it has not.
  if (declared.convention == CallConvention::Stdcall ||
      declared.convention == CallConvention::Cdecl)
    return std::nullopt;
  const MethodCall call = MachineCall(declared);
  std::vector<const CallParameter*> registers;
  std::vector<const CallParameter*> stack;
  if (!Arrange(call, registers, stack)) return std::nullopt;
  const auto type = [](CallValue value) -> std::string {
    switch (value) {
      case CallValue::Int:
        return "int";
      case CallValue::Pointer:
        return "pointer";
      case CallValue::Int64:
        return "longlong";
      case CallValue::Single:
        return "float";
      case CallValue::Double:
        return "double";
      default:
        return "void";
    }
  };
  GhidraStorage storage;
  storage.result.type = type(call.result);
  switch (call.result) {
    case CallValue::Int:
    case CallValue::Pointer:
      storage.result.registers = {"EAX"};
      break;
    case CallValue::Int64:
      storage.result.registers = {"EDX", "EAX"};
      break;
    case CallValue::Single:
    case CallValue::Double:
      storage.result.registers = {"ST0"};
      break;
    case CallValue::None:
      break;
    case CallValue::Unknown:
      return std::nullopt;
  }
  // In the declaration's order, each where it travels.
  for (const CallParameter& p : call.parameters) {
    GhidraValue value{
        .name = AnsiToUtf8(p.name), .type = type(p.value), .registers = {}, .stackOffset = 0};
    if (IsRegister(p.location)) {
      std::string reg = kRegisters[p.location];
      for (char& c : reg) c = static_cast<char>(c - 'a' + 'A');
      value.registers = {reg};
    } else {
      value.stackOffset = p.location - 4;  // the return address lies at 0
    }
    storage.parameters.push_back(std::move(value));
  }
  return storage;
}

}  // namespace quiva
