// The program's routines and the references between its instructions and
// the addresses they name: the result of code discovery (flow/CodeDiscovery.h),
// built once per open file and asked by every view that needs whole routines
// or cross-references. Plain values; nothing here reads the image again.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quiva {

enum class ReferenceKind : std::uint8_t {
  Call,     // call rel32 (or through an import slot: the slot is the target)
  Jump,     // jmp and jcc, jump-table entries
  Read,     // a memory operand at an absolute address that is read
  Write,    // the same, written
  Address,  // an immediate that is an address of the image (push, mov reg, imm32)
};

[[nodiscard]] std::string_view ReferenceKindName(ReferenceKind kind);

struct CodeReference {
  std::uint32_t from = 0;     // the referencing instruction
  std::uint32_t to = 0;       // the address it names
  std::uint32_t routine = 0;  // start of the routine the instruction lies in
  ReferenceKind kind = ReferenceKind::Call;

  friend bool operator==(const CodeReference&, const CodeReference&) = default;
};

// A run of addresses, end exclusive.
struct CodeRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const CodeRun&, const CodeRun&) = default;
};

struct Routine {
  std::uint32_t start = 0;
  // One past the last byte of its last instruction or jump table.
  std::uint32_t end = 0;
  // Proven never to return: every path ends in a call or jump to a routine
  // known never to return, or loops for ever.
  bool noReturn = false;
  // Its instructions' addresses in address order. Two of them overlap where
  // the code jumps into the middle of an instruction.
  std::vector<std::uint32_t> instructions;
  // The bytes it covers, instructions and jump tables, as disjoint runs in
  // address order.
  std::vector<CodeRun> runs;
  // Jump tables it reads its targets from (entries of 4 bytes).
  std::vector<CodeRun> tables;
  // The calls and jumps into it from other routines, in address order.
  std::vector<std::uint32_t> callers;
};

// What stopped discovery short of the whole program: a limit of
// DiscoveryLimits reached. The routines found so far are kept.
struct DiscoveryLimitsHit {
  bool routines = false;
  bool rounds = false;
};

class CodeMap {
 public:
  CodeMap() = default;
  CodeMap(std::vector<Routine> routines, std::vector<CodeReference> references,
          DiscoveryLimitsHit limitsHit);

  // In address order of their starts.
  [[nodiscard]] const std::vector<Routine>& Routines() const { return routines_; }
  // The routine that starts at va, or nullptr.
  [[nodiscard]] const Routine* RoutineAt(std::uint32_t va) const;
  // A routine one of whose instructions (or jump tables) holds va: the one
  // starting at va first, else the one with the latest start before it;
  // nullptr when no routine covers va.
  [[nodiscard]] const Routine* RoutineCovering(std::uint32_t va) const;
  [[nodiscard]] bool IsCovered(std::uint32_t va) const { return RoutineCovering(va) != nullptr; }

  // Every reference, ordered by target, then source.
  [[nodiscard]] const std::vector<CodeReference>& References() const { return references_; }
  // The references to va, ordered by source.
  [[nodiscard]] std::span<const CodeReference> ReferencesTo(std::uint32_t va) const;
  // The references to any address from first up to (not including) last.
  [[nodiscard]] std::span<const CodeReference> ReferencesInto(std::uint32_t first,
                                                              std::uint32_t last) const;
  [[nodiscard]] const DiscoveryLimitsHit& LimitsHit() const { return limitsHit_; }

 private:
  struct CoveredRun {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t routine;  // index into routines_
  };
  std::vector<Routine> routines_;
  std::vector<CodeReference> references_;
  std::vector<CoveredRun> covered_;  // by start, not overlapping
  DiscoveryLimitsHit limitsHit_;
};

}  // namespace quiva
