// fuzz_flow: code discovery and its reference index on hostile bytes. The
// input is a whole file; the seeds are its entry point and every word of its
// first code bytes that points into its code, and its imports named as never
// returning end paths.
// Checked: nothing comes out but a map; routines are in address order, each
// start once, each instruction inside the code; every reference names the
// routine it lies in and is found again by its target; every caller of a
// routine is a call or jump into it; a routine's start is covered by it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "core/PeImage.h"
#include "flow/CodeDiscovery.h"
#include "symbols/ImportDirectory.h"

namespace {

// Words of the code taken as seeds: enough for the seed corpus's programs,
// few enough to keep an input fast.
constexpr std::size_t kWordsTried = 256;

[[noreturn]] void Finding(const char* what, std::uint32_t where) {
  std::fprintf(stderr, "FINDING: %s [%08X]\n", what, where);
  std::fflush(stderr);
  std::abort();
}

bool InCode(const std::vector<quiva::CodeRun>& runs, std::uint32_t va) {
  return std::any_of(runs.begin(), runs.end(),
                     [va](const quiva::CodeRun& r) { return va >= r.start && va < r.end; });
}

void Check(const quiva::PeImage& image) {
  quiva::DiscoveryInput input;
  input.image = &image;
  input.seeds.push_back(image.ImageBase() + image.EntryPointRva());
  const std::vector<quiva::CodeRun> runs = quiva::CodeRunsOf(image);
  if (!runs.empty()) {
    const auto bytes = image.BytesAtRva(runs.front().start - image.ImageBase(), 4 * kWordsTried);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      const std::uint32_t word = quiva::LoadLe32(&bytes[at]);
      if (InCode(runs, word)) input.seeds.push_back(word);
    }
  }
  for (const quiva::ImportedFunction& f : quiva::ReadImports(image).functions) {
    if (quiva::IsNoReturnImport(f.name)) input.noReturnSlots.insert(f.slot);
  }
  input.limits.maxRoutines = 4096;
  const quiva::CodeMap map = quiva::DiscoverCode(input);

  std::uint32_t previous = 0;
  bool first = true;
  for (const quiva::Routine& r : map.Routines()) {
    if (!first && r.start <= previous) Finding("routines out of order", r.start);
    first = false;
    previous = r.start;
    if (r.end < r.start && !r.instructions.empty()) Finding("an end before the start", r.start);
    if (!std::is_sorted(r.instructions.begin(), r.instructions.end())) {
      Finding("instructions out of order", r.start);
    }
    for (const std::uint32_t i : r.instructions) {
      if (!InCode(runs, i)) Finding("an instruction outside the code", i);
    }
    if (map.RoutineCovering(r.start) != &r) Finding("a start its routine does not cover", r.start);
    for (const std::uint32_t caller : r.callers) {
      const auto refs = map.ReferencesTo(r.start);
      const bool found = std::any_of(refs.begin(), refs.end(), [caller](const auto& ref) {
        return ref.from == caller &&
               (ref.kind == quiva::ReferenceKind::Call || ref.kind == quiva::ReferenceKind::Jump);
      });
      if (!found) Finding("a caller without its reference", caller);
    }
  }
  for (const quiva::CodeReference& ref : map.References()) {
    if (map.RoutineAt(ref.routine) == nullptr) Finding("a reference in no routine", ref.from);
    const auto again = map.ReferencesTo(ref.to);
    if (std::find(again.begin(), again.end(), ref) == again.end()) {
      Finding("a reference its target does not find", ref.from);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quiva::PeImage image(std::vector<std::uint8_t>(data, data + size));
  try {
    image.ReadHeaders();
  } catch (const quiva::QuivaError&) {
    return 0;
  }
  try {
    Check(image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FINDING: an exception out of discovery [%s]\n", e.what());
    std::abort();
  }
  return 0;
}
