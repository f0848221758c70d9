// Code discovery: the program's routines found by following its control
// flow from what the file names as code (the entry point, methods, exports,
// event handlers; the caller gathers these seeds), and the reference index
// of their instructions. Each routine's extent comes from its control flow:
// a path ends at a return, at a jump to another routine, or at a call to a
// routine known never to return (an import such as ExitProcess, or a routine
// all of whose paths end that way).
//
// Every bound is explicit: each byte of the code is decoded at most once as
// an instruction start, routines and jump-table entries are capped, and the
// no-return rounds are counted. A damaged or hostile file gives a partial
// map, never a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/PeImage.h"
#include "flow/CodeMap.h"

namespace quiva {

struct DiscoveryLimits {
  std::uint32_t maxRoutines = 1u << 20;
  // Entries of one jump table; Delphi's case tables stay far below.
  std::uint32_t maxTableEntries = 4096;
  // Rounds of "which routines never return"; each round may end more paths.
  std::uint32_t maxNoReturnRounds = 8;
  // Instructions decoded from an address operand before it counts as code.
  std::uint32_t probeInstructions = 6;
  // A pushed code address at most this far behind the push continues the
  // routine (the push-ret idiom of try/finally, the exception handler it
  // installs); elsewhere it names a routine of its own.
  std::uint32_t maxPushedContinuation = 0x10000;
};

struct DiscoveryInput {
  const PeImage* image = nullptr;
  // Where routines start for certain, in any order; duplicates and addresses
  // outside the code are passed over.
  std::vector<std::uint32_t> seeds;
  // Import address table slots of functions that never return.
  std::unordered_set<std::uint32_t> noReturnSlots;
  // Addresses known to hold data (text constants, VMTs, type information):
  // an address operand naming one is never taken for code. May be empty.
  std::function<bool(std::uint32_t va)> isData;
  DiscoveryLimits limits;
};

// The code sections of an image: those marked executable or as code, else
// the first section; each as far as both its raw data and virtual size go.
[[nodiscard]] std::vector<CodeRun> CodeRunsOf(const PeImage& image);

// Discovers the routines and builds the reference index. Never throws for
// the file's content.
[[nodiscard]] CodeMap DiscoverCode(const DiscoveryInput& input);

// Whether an imported function never returns (ExitProcess and the like), by
// its name as the import table gives it.
[[nodiscard]] bool IsNoReturnImport(std::string_view name);

}  // namespace quiva
