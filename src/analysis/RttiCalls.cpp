// The calls of extended type information's methods.
#include "analysis/RttiCalls.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/QuivaCore.h"
#include "analysis/RttiDeclarations.h"
#include "analysis/TableDamage.h"

namespace quiva {

namespace {

enum : std::uint8_t {
  kKindFloat = 4,
  kKindInt64 = 16,
};

// Kinds whose values travel as one pointer (a reference, or a reference-counted value).
bool TravelsAsPointer(std::uint8_t kind) {
  switch (kind) {
    case 5:   // ShortString, by reference
    case 7:   // class
    case 10:  // AnsiString
    case 11:  // WideString
    case 12:  // Variant, by reference
    case 15:  // interface
    case 17:  // dynamic array
    case 18:  // UnicodeString
    case 19:  // class reference
    case 20:  // pointer
    case 21:  // procedure
      return true;
    default:
      return false;
  }
}

bool IsOrdinal(std::uint8_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 9; }

CallValue FloatValue(std::uint8_t floatType) {
  switch (floatType) {
    case 0:
      return CallValue::Single;
    case 1:
      return CallValue::Double;
    case 3:  // Comp
    case 4:  // Currency
      return CallValue::Int64;
    default:  // Extended and the rest: no host type of a sure size
      return CallValue::Unknown;
  }
}

CallValue ParameterValue(const RttiParameter& p, const RttiTypeFacts& type) {
  constexpr std::uint8_t kByReference = 0x01 | 0x08 | 0x10 | 0x20;  // var, address, reference, out
  if ((p.flags & 0x04) != 0) return CallValue::Unknown;  // an open array travels as two values
  if (p.hidden || (p.flags & kByReference) != 0 || p.type.cell == 0) return CallValue::Pointer;
  if (TravelsAsPointer(type.kind)) return CallValue::Pointer;
  if (IsOrdinal(type.kind)) return CallValue::Int;
  if (type.kind == kKindInt64) return CallValue::Int64;
  if (type.kind == kKindFloat) return FloatValue(type.floatType);
  return CallValue::Unknown;
}

CallValue ResultValue(const RttiSignature& s, const RttiTypeFacts& type) {
  if (s.result.cell == 0) return CallValue::None;
  for (const RttiParameter& p : s.parameters)
    if ((p.flags & 0x40) != 0) return CallValue::None;  // returned through a hidden parameter
  if (IsOrdinal(type.kind)) return CallValue::Int;
  if (type.kind == 7 || type.kind == 19 || type.kind == 20 || type.kind == 21)
    return CallValue::Pointer;
  if (type.kind == kKindInt64) return CallValue::Int64;
  if (type.kind == kKindFloat) return FloatValue(type.floatType);
  return CallValue::Unknown;
}

}  // namespace

std::optional<MethodCall> RttiMethodCall(
    const RttiMethod& method, std::string_view qualifier, bool overloaded,
    const std::function<RttiTypeFacts(std::uint32_t record)>& factsOf) {
  if (!method.signature) return std::nullopt;
  const RttiSignature& s = *method.signature;
  const auto facts = [&](const RttiTypeRef& type) {
    return type.record != 0 && factsOf ? factsOf(type.record) : RttiTypeFacts{};
  };
  MethodCall call;
  call.declaration = MethodDeclaration(method, qualifier, overloaded);
  call.convention = static_cast<CallConvention>(s.convention);
  for (const RttiParameter& p : s.parameters)
    call.parameters.push_back({p.name, p.location, ParameterValue(p, facts(p.type))});
  call.result = ResultValue(s, facts(s.result));
  return call;
}

std::unordered_map<std::uint32_t, MethodCall> TQUIVACORE::ProvenCalls() const {
  std::unordered_map<std::uint32_t, MethodCall> calls;
  const ExtendedRtti& rtti = Rtti();
  const PeImage* image = Image();
  if (rtti.classes.empty() || image == nullptr) return calls;
  const auto factsOf = [image](std::uint32_t record) {
    ByteCursor at = TableRoom(*image, record);
    RttiTypeFacts facts;
    facts.kind = at.U8();
    at.Skip(at.U8());  // the type's name
    facts.floatType = at.U8();
    return at.Ok() ? facts : RttiTypeFacts{};
  };
  // Whether name is "Class.Method".
  const auto carries = [](std::string_view name, std::string_view cls, std::string_view method) {
    return name.size() == cls.size() + 1 + method.size() && name.starts_with(cls) &&
           name[cls.size()] == '.' && name.ends_with(method);
  };
  // A class's method names, sorted: a name that repeats is an overload.
  std::vector<std::string_view> names;
  const auto overloaded = [&names](std::string_view name) {
    const auto [first, last] = std::equal_range(names.begin(), names.end(), name);
    return last - first > 1;
  };
  for (const ClassRtti& c : rtti.classes) {
    names.clear();
    for (const RttiMethod& m : c.methods) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    for (const RttiMethod& m : c.methods) {
      if (m.status != RttiCode::Proven || !m.signature) continue;
      // Only the method whose name the address carries.
      const std::string* name = ProvenMethodName(m.code);
      if (name == nullptr || !carries(*name, c.name, m.name) || calls.contains(m.code)) continue;
      if (std::optional<MethodCall> call = RttiMethodCall(m, c.name, overloaded(m.name), factsOf))
        calls.emplace(m.code, std::move(*call));
    }
  }
  return calls;
}

}  // namespace quiva
