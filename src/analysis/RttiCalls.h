// The calls of methods that extended type information describes
// (core/MethodSignatures.h): each parameter's location as the file gives it
// and what it holds, judged from its flags and its type's kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "analysis/ExtendedRtti.h"
#include "core/MethodSignatures.h"

namespace quiva {

// The type's kind byte and, for a float, its float type byte (0 when none).
struct RttiTypeFacts {
  std::uint8_t kind = 0;
  std::uint8_t floatType = 0;
};

// The method's call; nothing of a method without a signature. qualifier
// names its class in the declaration.
[[nodiscard]] std::optional<MethodCall> RttiMethodCall(
    const RttiMethod& method, std::string_view qualifier, bool overloaded,
    const std::function<RttiTypeFacts(std::uint32_t record)>& factsOf);

}  // namespace quiva
