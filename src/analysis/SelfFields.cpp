#include "analysis/SelfFields.h"

#include "analysis/ExtendedRtti.h"
#include "analysis/QuivaCore.h"
#include "flow/SelfAccesses.h"
#include "symbols/LineNames.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

namespace {

// A parent chain longer than this is damage (a loop of parents).
constexpr int kMaxAncestors = 256;

}  // namespace

FieldSource PublishedFieldSource(const ClassCatalogue& classes) {
  return [&classes](std::uint32_t classRef, std::uint32_t offset) -> std::optional<std::string> {
    for (const PublishedField& f : classes.PublishedFields(classRef)) {
      if (f.offset == offset) return classes.NameOf(classRef) + "." + f.name;
    }
    return std::nullopt;
  };
}

FieldSource ExtendedFieldSource(const ExtendedRtti& rtti, const ClassCatalogue& classes) {
  return [&rtti, &classes](std::uint32_t classRef,
                           std::uint32_t offset) -> std::optional<std::string> {
    const ClassRtti* data = rtti.Find(classRef);
    if (data == nullptr) return std::nullopt;
    const RttiField* match = nullptr;
    for (const RttiField& f : data->fields) {
      if (f.offset != offset) continue;
      if (match != nullptr)
        return std::nullopt;  // fields that overlay each other: which one is unknown
      match = &f;
    }
    if (match == nullptr) return std::nullopt;
    return classes.NameOf(classRef) + "." + match->name;
  };
}

std::uint32_t MethodClassOf(TQUIVACORE& core, std::uint32_t va) {
  if (core.GetNameTable() == nullptr) return 0;
  const std::string name = core.GetNameAt(va);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return 0;
  const std::string className = name.substr(0, dot);
  std::uint32_t found = 0;
  for (const ClassEntry& c : core.Classes().Entries()) {
    if (c.name != className) continue;
    if (found != 0) return 0;  // two classes of that name: which one is unknown
    found = c.reference;
  }
  return found;
}

std::optional<std::string> FieldOfClass(const ClassCatalogue& classes,
                                        std::span<const FieldSource> sources,
                                        std::uint32_t classRef, std::uint32_t offset) {
  for (int depth = 0; classRef != 0 && depth < kMaxAncestors; ++depth) {
    for (const FieldSource& source : sources) {
      if (auto name = source(classRef, offset)) return name;
    }
    classRef = classes.ParentOf(classRef);
  }
  return std::nullopt;
}

std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(
    TQUIVACORE& core, const Routine& routine, std::span<const FieldSource> sources) {
  std::unordered_map<std::uint32_t, std::string> fields;
  const PeImage* image = core.Image();
  if (image == nullptr || sources.empty()) return fields;
  const std::uint32_t classRef = MethodClassOf(core, routine.start);
  if (classRef == 0) return fields;
  const ClassCatalogue& classes = core.Classes();
  std::unordered_map<std::uint32_t, std::optional<std::string>> byOffset;
  for (const SelfAccess& access : SelfAccessesOf(*image, core.Code(), routine)) {
    auto [it, fresh] = byOffset.try_emplace(access.offset);
    if (fresh) it->second = FieldOfClass(classes, sources, classRef, access.offset);
    if (it->second) fields.emplace(access.instruction, *it->second);
  }
  return fields;
}

std::vector<std::vector<std::string>> NamesBesideWholeRoutine(
    AnalysisViews& analysis, const Routine& routine, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans) {
  const PeImage* image = analysis.Image();
  if (image == nullptr) return std::vector<std::vector<std::string>>(lines.size());
  const std::unordered_map<std::uint32_t, std::string> fields = analysis.FieldsThroughSelf(routine);
  const CodeMap& code = analysis.Code();
  return NamesOfFlowListing(
      analysis.Symbols(), *image, lines, spans,
      [&code](std::uint32_t va) { return code.IsCovered(va); },
      [&fields](std::uint32_t va) -> std::optional<std::string> {
        const auto it = fields.find(va);
        if (it == fields.end()) return std::nullopt;
        return it->second;
      });
}

}  // namespace quiva
