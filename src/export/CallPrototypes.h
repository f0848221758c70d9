// A proven method's type in the terms of a host (core/MethodSignatures.h):
// IDA's C prototype, and the custom storage Ghidra takes. Delphi's register
// convention passes Self and the first parameters that fit in EAX, EDX and
// ECX, the rest on the stack (popped by the callee); where a parameter
// travels is what the file says, never guessed. A call that holds a value
// of no sure host type, or a location the convention does not have, has
// none: a wrong type is worse than none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MethodSignatures.h"

namespace quiva {

// "int __usercall TFoo_GetCount@<eax>(void *Self@<eax>, int Index@<edx>);"
// (__userpurge when parameters travel on the stack: the callee pops them),
// or a __stdcall / __cdecl prototype; pascal methods as __pascal (the first
// pushed, the highest address, listed first), safecall ones as the __stdcall
// routine that returns an HRESULT, a function's result through a pointer
// behind the other parameters. name is made a C identifier.
[[nodiscard]] std::optional<std::string> IdaPrototype(const MethodCall& call,
                                                      std::string_view name);

// One value of a Ghidra custom storage: its name, its data type ("int",
// "pointer", "longlong", "float", "double", "void") and either registers
// (outermost first: "EDX", "EAX") or a stack offset from the stack pointer
// at entry (the return address at 0).
struct GhidraValue {
  std::string name;  // UTF-8
  std::string type;
  std::vector<std::string> registers;
  std::int32_t stackOffset = 0;
};

struct GhidraStorage {
  GhidraValue result;  // type "void" and no registers for a procedure
  std::vector<GhidraValue> parameters;
};

// Register, pascal and safecall methods (safecall as IdaPrototype lowers
// it); none for stdcall and cdecl, which Ghidra knows by name.
[[nodiscard]] std::optional<GhidraStorage> GhidraCustomStorage(const MethodCall& call);

}  // namespace quiva
