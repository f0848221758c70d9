// Host types of proven methods.
#include "export/CallPrototypes.h"

#include <fmt/format.h>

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

// A name as a C identifier (the file's names may hold any byte, and C
// keywords are no parameter names).
std::string Identifier(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    out += keep ? c : '_';
  }
  if (out.empty() || (out.front() >= '0' && out.front() <= '9')) out.insert(out.begin(), '_');
  static constexpr std::array<std::string_view, 16> kKeywords = {
      "int",      "char",  "long",   "short",    "float",   "double", "void",   "signed",
      "unsigned", "const", "struct", "register", "default", "return", "static", "auto"};
  if (std::find(kKeywords.begin(), kKeywords.end(), out) != kKeywords.end()) out += '_';
  return out;
}

// "int Index", "void *Self".
std::string Declarator(CallValue value, std::string_view name) {
  const std::string type = IdaType(value);
  return type + (type.back() == '*' ? "" : " ") + Identifier(name);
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

std::optional<std::string> IdaPrototype(const MethodCall& call, std::string_view name) {
  const char* result = IdaType(call.result);
  if (result == nullptr) return std::nullopt;
  std::vector<const CallParameter*> registers;
  std::vector<const CallParameter*> stack;
  if (!Arrange(call, registers, stack)) return std::nullopt;

  std::vector<std::string> params;
  std::string keyword;
  std::string returns;
  switch (call.convention) {
    case CallConvention::Register:
      keyword = stack.empty() ? "__usercall" : "__userpurge";
      if (call.result == CallValue::Int || call.result == CallValue::Pointer) returns = "@<eax>";
      if (call.result == CallValue::Int64) returns = "@<edx:eax>";
      if (call.result == CallValue::Single || call.result == CallValue::Double) returns = "@<st0>";
      for (const CallParameter* p : registers) {
        params.push_back(Declarator(p->value, p->name) + "@<" + kRegisters[p->location] + ">");
      }
      break;
    case CallConvention::Stdcall:
      keyword = "__stdcall";
      break;
    case CallConvention::Cdecl:
      keyword = "__cdecl";
      break;
    default:  // pascal pushes in the other order, safecall rewrites the result
      return std::nullopt;
  }
  for (const CallParameter* p : stack) params.push_back(Declarator(p->value, p->name));
  const std::string type = result;
  return fmt::format(
      "{}{}{} {}{}({});", type, type.back() == '*' ? "" : " ", keyword, Identifier(name), returns,
      params.empty() ? std::string("void") : fmt::format("{}", fmt::join(params, ", ")));
}

std::optional<GhidraStorage> GhidraCustomStorage(const MethodCall& call) {
  if (call.convention != CallConvention::Register) return std::nullopt;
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
