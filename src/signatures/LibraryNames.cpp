// The check by VMT slots: a class of the program that bears the name of a
// class whose VMT a package exports holds, slot by slot, the same methods as
// the package's VMT. A slot whose routine the matcher named otherwise than
// the package's slot proves that name wrong; one that agrees confirms it.
// Classes whose short name several packages' classes share with different
// slots are not used.
#include "signatures/LibraryNames.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/HexText.h"
#include "signatures/RoutineFacts.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

namespace {

std::string ShortName(const std::string& dotted) {
  const std::size_t dot = dotted.rfind('.');
  return dot == std::string::npos ? dotted : dotted.substr(dot + 1);
}

// A name the analysis makes up for a method slot: "TFoo.VirtMethod_401A2C",
// "VirtMethod_407940", "TFoo.DynMethod_402000".
bool IsMadeUpMethodName(const std::string& name, std::uint32_t code) {
  std::string hex;
  AppendHex(hex, code);
  for (const std::string_view kind : {"VirtMethod_", "DynMethod_"}) {
    const std::string tail = std::string(kind) + hex;
    if (name.size() >= tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
        (name.size() == tail.size() || name[name.size() - tail.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string LibraryNamingText(const LibraryNaming& naming) {
  return "Signatures: " + std::to_string(naming.named) + " routines named, " +
         std::to_string(naming.slotChecked) + " confirmed by VMT slots, " +
         std::to_string(naming.contradicted) + " contradicted by VMT slots";
}

LibraryNaming ApplySignatures(TQUIVACORE& core, const std::vector<SignatureFile>& files,
                              MatchLimits limits) {
  LibraryNaming said;
  const PeImage* image = core.Image();
  if (image == nullptr || image->IsPe32Plus() || files.empty()) return said;
  std::vector<PackageSignatures> packages;
  for (const SignatureFile& file : files) {
    packages.insert(packages.end(), file.packages.begin(), file.packages.end());
  }
  const CodeMap& code = core.Code();
  const MatchOutcome outcome =
      MatchSignatures(*image, code, packages, ImportCalleeNames(*image), limits);
  said.matched = outcome.matches.size();
  said.crowded = outcome.crowded;
  std::unordered_map<std::uint32_t, const LibraryMatch*> matched;
  for (const LibraryMatch& m : outcome.matches) matched[m.address] = &m;

  // The packages' classes by short name; one whose packages disagree is dropped.
  std::map<std::string, const ClassSlots*> classes;
  std::unordered_set<std::string> unclear;
  for (const PackageSignatures& p : packages) {
    for (const ClassSlots& c : p.classes) {
      const auto [at, fresh] = classes.try_emplace(ShortName(c.name), &c);
      if (!fresh && at->second->slotNames != c.slotNames) unclear.insert(at->first);
    }
  }
  std::unordered_set<std::uint32_t> confirmed;
  std::unordered_set<std::uint32_t> contradicted;
  for (const ClassEntry& cls : core.Classes().Entries()) {
    const auto found = classes.find(cls.name);
    if (found == classes.end() || unclear.contains(cls.name)) continue;
    const std::vector<std::string>& slots = found->second->slotNames;
    for (std::uint32_t k = 0; k < slots.size(); ++k) {
      const std::span<const std::uint8_t> slot =
          cls.vmt < image->ImageBase() ? std::span<const std::uint8_t>()
                                       : image->BytesAtRva(cls.vmt - image->ImageBase() + 4 * k, 4);
      if (slot.size() < 4) break;
      const std::uint32_t target = LoadLe32(slot.data());
      if (code.RoutineAt(target) == nullptr) break;
      const auto match = matched.find(target);
      if (match == matched.end() || slots[k].empty()) continue;
      if (match->second->name == slots[k]) {
        confirmed.insert(target);
      } else {
        contradicted.insert(target);
      }
    }
  }

  const SymbolIndex& symbols = core.Symbols();
  std::map<std::uint32_t, LibraryName> names;
  std::unordered_set<std::uint32_t> replace;
  for (const LibraryMatch& m : outcome.matches) {
    if (contradicted.contains(m.address)) {
      ++said.contradicted;
      continue;
    }
    const bool checked = confirmed.contains(m.address);
    const std::string existing = core.GetNameAt(m.address);
    if (!existing.empty()) {
      if (!checked || !IsMadeUpMethodName(existing, m.address)) {
        ++said.kept;
        continue;
      }
      replace.insert(m.address);
    } else if (symbols.At(m.address)) {
      ++said.kept;  // an export, an import thunk, a class
      continue;
    }
    std::string origin = "signatures of " + m.package;
    if (!m.version.empty()) origin += " " + m.version;
    names.emplace(m.address, LibraryName{m.name, std::move(origin), checked});
    ++said.named;
    if (checked) ++said.slotChecked;
  }
  core.AddLibraryNames(names, replace);
  return said;
}

}  // namespace quiva
