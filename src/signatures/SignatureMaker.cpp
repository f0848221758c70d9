// The maker. Discovery runs over the package as over a program, seeded with
// every export that is code, so that a routine's extent is measured by the
// same rule on both sides. A routine's callees are named by the package's
// own exports and by its imports (other packages' symbols, the system's
// functions), through the import thunks too.
#include "signatures/SignatureMaker.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "analysis/ImportedClasses.h"
#include "disasm/DisAsm.h"
#include "flow/CodeDiscovery.h"
#include "signatures/DelphiSymbols.h"
#include "signatures/PackageImage.h"
#include "signatures/RoutineFacts.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"

namespace quiva {

namespace {

// Marks [from, to) in a per-byte mask of the routine.
void Mark(std::vector<bool>& masked, std::uint64_t from, std::uint64_t to) {
  // Positions past the routine's end are ignored, so a field that runs over the end marks only
  // what lies inside.
  for (std::uint64_t at = from; at < to && at < masked.size(); ++at) masked[at] = true;
}

// Collapses the per-byte flags into runs in offset order, merging runs that touch: bytes 2, 3, 4
// and 7 give (2,3) and (7,1), the order that ReadRoutine demands.
std::vector<MaskRun> RunsOf(const std::vector<bool>& masked) {
  std::vector<MaskRun> runs;
  for (std::uint32_t at = 0; at < masked.size(); ++at) {
    if (!masked[at]) continue;
    if (!runs.empty() && runs.back().offset + runs.back().length == at) {
      ++runs.back().length;
    } else {
      runs.push_back({at, 1});
    }
  }
  return runs;
}

}  // namespace

std::vector<MaskRun> RoutineMask(const PeImage& image, const Routine& routine,
                                 const std::vector<std::uint32_t>& relocations) {
  const std::uint32_t length = routine.end - routine.start;
  // Every byte starts masked, and only the bytes that discovery's code runs cover are cleared, so
  // padding or data inside the extent stays masked.
  std::vector<bool> masked(length, true);
  // A routine's runs may begin before its start (code it reaches behind a
  // handler or a table): only what lies from its start to its end counts.
  for (const CodeRun& run : routine.runs) {
    for (std::uint32_t at = std::max(run.start, routine.start); at < run.end && at < routine.end;
         ++at) {
      masked[at - routine.start] = false;
    }
  }
  // A relocated field may start up to three bytes before the routine.
  auto field = std::lower_bound(relocations.begin(), relocations.end(),
                                routine.start >= 3 ? routine.start - 3 : 0);
  // A 4-byte field that starts at start-3 still covers the first byte, so the search begins there.
  // For a routine at 0x401000, a field at 0x400FFE gives from = -2 and masks bytes 0 and 1.
  // lower_bound relies on the list being sorted.
  for (; field != relocations.end() && *field < routine.end; ++field) {
    const std::int64_t from = std::int64_t{*field} - routine.start;
    Mark(masked, static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0)),
         static_cast<std::uint64_t>(from + 4));
  }
  // The displacement of a relative call or jump changes with the distance to its target between
  // links, so each one the decoder reports is masked too.
  const std::optional<std::vector<std::uint8_t>> bytes = RoutineBytes(image, routine);
  if (bytes) {
    TDisAsm decoder(MachineMode::Legacy32);
    std::string text;
    for (const std::uint32_t va : routine.instructions) {
      if (va < routine.start || va >= routine.end) continue;
      std::uint32_t size = 0;
      RelativeOperand relative;
      try {
        decoder.Disassemble(*bytes, va - routine.start, va, size, text, &relative);
      } catch (const QuivaError&) {
        // An instruction the decoder rejects is skipped, and its bytes stay as the code runs and
        // relocations left them.
        continue;
      }
      if (relative.present()) {
        // The field's position is taken as an offset from the routine's start, since the decoder
        // was given the routine's own bytes.
        Mark(masked, relative.fieldPosition, relative.fieldPosition + relative.size);
      }
    }
  }
  return RunsOf(masked);
}

PackageSignatures MakePackageSignatures(const PeImage& image, const std::string& packageName,
                                        PackageReport* report) {
  PackageReport local;
  // With no report asked for, the counts and notes go to a local report and are dropped.
  PackageReport& said = report != nullptr ? *report : local;
  const auto note = [&](std::string text) {
    if (std::find(said.notes.begin(), said.notes.end(), text) == said.notes.end()) {
      said.notes.push_back(std::move(text));
    }
  };
  // Only 32-bit packages are accepted, so result.machine is i386 and only the HIGHLOW relocations
  // (fields4) are used below.
  if (image.IsPe32Plus()) {
    throw SignatureFileError(fmt::format(
        "\"{}\" is a 64-bit package; signatures are made from 32-bit packages only", packageName));
  }
  const ExportDirectory exports = ReadExports(image);
  if (exports.functions.empty()) {
    throw SignatureFileError(fmt::format("\"{}\" exports nothing: it is no package", packageName));
  }
  if (!exports.error.empty()) note(exports.error);
  const std::vector<std::string> units = ContainedUnits(image);

  // Routines by their exports' names; classes by their VMT symbols.
  std::map<std::uint32_t, std::string> routineNames;
  std::unordered_set<std::uint32_t> ambiguous;
  std::vector<std::pair<std::uint32_t, std::string>> classes;
  DiscoveryInput input;
  input.image = &image;
  std::unordered_set<std::uint32_t> data;
  const std::vector<CodeRun> code = CodeRunsOf(image);
  const auto inCode = [&](std::uint32_t va) {
    return std::any_of(code.begin(), code.end(),
                       [va](const CodeRun& r) { return va >= r.start && va < r.end; });
  };
  for (const ExportedFunction& f : exports.functions) {
    if (!f.forwarder.empty() || f.name.empty()) continue;
    ++said.exports;
    if (const std::optional<ClassSymbol> cls = ParseClassSymbol(f.name)) {
      // The unit's spelling as a routine of it would be spelled.
      std::string mangled = "@" + cls->unit + "@" + cls->name + "@x$qqrv";
      std::replace(mangled.begin(), mangled.end(), '.', '@');
      const std::string spelled =
          DelphiRoutineName(mangled, units).value_or(cls->unit + "." + cls->name + ".x");
      classes.emplace_back(f.address, spelled.substr(0, spelled.size() - 2));
      // VMTs are marked as data so that discovery does not decode them as code.
      data.insert(f.address);
      continue;
    }
    const std::optional<std::string> name = DelphiRoutineName(f.name, units);
    if (f.name.find('$') == std::string::npos && f.name.front() == '@') {
      data.insert(f.address);  // a variable or type information
      continue;
    }
    if (!inCode(f.address)) {
      note(fmt::format("an export lies outside the code: {}", f.name));
      continue;
    }
    // Every code export seeds discovery, named or not, so the extents of neighbouring routines
    // come out as they would in a program. Only named routines get signatures.
    input.seeds.push_back(f.address);
    if (!name) continue;
    // Two names at one address (an alias, or overlapping exports): neither
    // can be told for sure.
    const auto [at, fresh] = routineNames.try_emplace(f.address, *name);
    if (!fresh && at->second != *name) ambiguous.insert(f.address);
  }
  // Ambiguous addresses are dropped only after all exports are seen, because the clash may come
  // from any later export. The de-duplication in note leaves a single line for all of them.
  for (const std::uint32_t va : ambiguous) {
    routineNames.erase(va);
    note("two exports name one address");
  }

  for (const ImportedFunction& f : ReadImports(image).functions) {
    // Imports that never return tell discovery not to continue past a call through their slot.
    if (!f.byOrdinal && IsNoReturnImport(f.name)) input.noReturnSlots.insert(f.slot);
  }
  const std::unordered_map<std::uint32_t, std::string> importNames = ImportCalleeNames(image);
  input.isData = [&data](std::uint32_t va) { return data.contains(va); };
  const CodeMap map = DiscoverCode(input);

  const BaseRelocations relocations = ReadBaseRelocations(image);
  if (!relocations.error.empty()) note(relocations.error);
  const auto targets = OutgoingTargets(map);
  // The package's own export name is preferred over an import's name. An address that neither
  // names gives "", the file's mark for an unnamed callee.
  const auto calleeName = [&](std::uint32_t va) -> std::string {
    if (const auto found = routineNames.find(va); found != routineNames.end()) return found->second;
    if (const auto found = importNames.find(va); found != importNames.end()) return found->second;
    return {};
  };

  PackageSignatures result;
  result.machine = kMachineI386;
  result.package = packageName;
  std::uint32_t coveredTo = 0;
  // routineNames is ordered by address, so coveredTo, the furthest end so far, reveals any routine
  // that starts inside an earlier one.
  for (const auto& [va, name] : routineNames) {
    const Routine* routine = map.RoutineAt(va);
    if (routine == nullptr) continue;
    const std::uint32_t length = routine->end - routine->start;
    const std::optional<std::vector<std::uint8_t>> bytes = RoutineBytes(image, *routine);
    // A routine without all its bytes in the file, or longer than the reader accepts, gets no
    // signature.
    if (!bytes || length > kMaxSignatureRoutineLength) continue;
    if (routine->start < coveredTo) note("exported routines overlap");
    coveredTo = std::max(coveredTo, routine->end);
    RoutineSignature signature;
    signature.name = name;
    signature.length = length;
    signature.mask = RoutineMask(image, *routine, relocations.fields4);
    std::vector<std::uint8_t> masked = *bytes;
    std::uint32_t maskedCount = 0;
    for (const MaskRun& run : signature.mask) {
      std::fill_n(masked.begin() + run.offset, run.length, std::uint8_t{0});
      maskedCount += run.length;
    }
    // A routine with fewer than kMinKeptBytes unmasked bytes is skipped.
    if (length - maskedCount < kMinKeptBytes) continue;
    // This is the window size that ReadRoutine demands. The checksum covers the masked bytes after
    // the window.
    const std::uint32_t window = std::min(length, kSignatureWindow);
    signature.window.assign(masked.begin(), masked.begin() + window);
    signature.checksum = SignatureChecksum(std::span<const std::uint8_t>(masked).subspan(window));
    if (const auto out = targets.find(va); out != targets.end()) {
      for (const std::uint32_t target : out->second) {
        // Callees are capped at the reader's bound, keeping the ones referenced first.
        if (signature.callees.size() == kMaxSignatureCallees) break;
        signature.callees.push_back(calleeName(target));
      }
    }
    result.routines.push_back(std::move(signature));
  }

  // A class's slots: from its VMT on, while each holds the start of a routine.
  for (const auto& [vmt, name] : classes) {
    ClassSlots cls;
    cls.name = name;
    // Slots are read 4 bytes apart from the VMT on. Reading stops at kMaxSignatureSlots, at a slot
    // past the file's data, or at a value for which RoutineAt finds no routine.
    for (std::uint32_t k = 0; k < kMaxSignatureSlots; ++k) {
      const std::span<const std::uint8_t> slot =
          vmt < image.ImageBase() ? std::span<const std::uint8_t>()
                                  : image.BytesAtRva(vmt - image.ImageBase() + 4 * k, 4);
      if (slot.size() < 4) break;
      const std::uint32_t code = LoadLe32(slot.data());
      if (map.RoutineAt(code) == nullptr) break;
      const auto found = routineNames.find(code);
      // A slot holding an unnamed routine keeps its place with "", so the later slot indexes still
      // line up with the VMT.
      cls.slotNames.push_back(found != routineNames.end() ? found->second : std::string());
    }
    // A class whose first slot already fails is left out.
    if (!cls.slotNames.empty()) result.classes.push_back(std::move(cls));
  }
  said.routines = result.routines.size();
  said.classes = result.classes.size();
  return result;
}

}  // namespace quiva
