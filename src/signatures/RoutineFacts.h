// What the maker and the matcher read alike from a routine that code
// discovery found, so that a package's routine and the same routine linked
// into a program are measured by one rule: its bytes from start to end, and
// the routines it calls or jumps to outside itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/PeImage.h"
#include "flow/CodeMap.h"

namespace quiva {

// The image's bytes from the routine's start to its end; nullopt when the
// file holds fewer (a routine that runs past a section's raw data).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> RoutineBytes(const PeImage& image,
                                                                    const Routine& routine);

// Per routine start, the addresses it calls or jumps to outside its own
// extent (a routine, an import slot, a thunk), each once, in the order of
// the first instruction that names it.
[[nodiscard]] std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> OutgoingTargets(
    const CodeMap& code);

}  // namespace quiva

namespace quiva {

// The names calls into the image's imports take, by import slot and by the
// thunk that jumps through it: a package's symbol in Delphi's form
// ("System.@LStrAsg"), any other function by its name; none for an import by
// ordinal.
[[nodiscard]] std::unordered_map<std::uint32_t, std::string> ImportCalleeNames(
    const PeImage& image);

// Whether two callee names agree: equal in any ASCII case (packages spell
// the units of others by their symbols, "System.Sysutils").
[[nodiscard]] bool SameCallee(std::string_view a, std::string_view b);

}  // namespace quiva
