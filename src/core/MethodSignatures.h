// How the proven methods of a file (Delphi 2010+ extended type information)
// are called: where each parameter travels and what it holds, so that the
// exporters, which see only IAnalyzerCore, can give a host each method's
// type. An analysis that knows them offers this beside that interface.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quiva {

// What a parameter or result holds, as far as a host's types go.
enum class CallValue : std::uint8_t {
  None,     // a procedure's result
  Int,      // an ordinal of at most 32 bits
  Pointer,  // an object, a class, a reference-counted value, a var parameter...
  Int64,    // Int64, Comp, Currency
  Single,   // 32-bit floating point
  Double,   // 64-bit floating point
  Unknown,  // anything else (Extended, a record or set by value, a method pointer)
};

enum class CallConvention : std::uint8_t { Register, Cdecl, Pascal, Stdcall, Safecall };

struct CallParameter {
  std::string name;  // image bytes
  // Where it travels, as the file gives it: 0, 1, 2 for EAX, EDX, ECX; from
  // 8 on, its offset on the stack above the frame pointer.
  std::uint16_t location = 0;
  CallValue value = CallValue::Unknown;
};

struct MethodCall {
  std::string declaration;  // image bytes: "function TFoo.GetName: string; virtual;"
  CallConvention convention = CallConvention::Register;
  // Every parameter that travels, in the declaration's order: Self (or the
  // class) first, the hidden result of a managed function where it goes.
  std::vector<CallParameter> parameters;
  CallValue result = CallValue::None;
};

class MethodSignatures {
 public:
  virtual ~MethodSignatures() = default;
  // The call of every method whose code address and name the file proves,
  // by that address (the method that took the name there).
  [[nodiscard]] virtual std::unordered_map<std::uint32_t, MethodCall> ProvenCalls() const = 0;
};

}  // namespace quiva
