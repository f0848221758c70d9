// Where a method reaches its object's fields: the instructions of a routine
// whose memory operand is one register plus a displacement, at a point where
// that register provably holds Self. Self comes in EAX (Delphi's register
// convention), moves through plain register copies (mov reg, reg) and is
// lost when its register is written, across a call (which may change EAX,
// ECX and EDX), and where the path merges with one that lost it. Code the
// routine reaches in ways this reading does not follow (jump tables, pushed
// continuations, jumps from other routines) holds no Self.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PeImage.h"
#include "flow/CodeMap.h"

namespace quiva {

struct SelfAccess {
  std::uint32_t instruction = 0;  // the accessing instruction
  std::uint32_t offset = 0;       // the displacement from Self

  friend bool operator==(const SelfAccess&, const SelfAccess&) = default;
};

// The accesses through Self in the routine (a routine of code, the map it
// came from), in address order. The work is bounded by the routine's size:
// each instruction's state can only shrink, a bit at a time.
[[nodiscard]] std::vector<SelfAccess> SelfAccessesOf(const PeImage& image, const CodeMap& code,
                                                     const Routine& routine);

}  // namespace quiva
