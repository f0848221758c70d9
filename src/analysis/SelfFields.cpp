#include "analysis/SelfFields.h"

#include <memory>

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
  using Fields = std::unordered_map<std::uint32_t, std::string>;  // by offset
  auto byClass = std::make_shared<std::unordered_map<std::uint32_t, Fields>>();
  return [&classes, byClass](std::uint32_t classRef,
                             std::uint32_t offset) -> std::optional<std::string> {
    auto [it, fresh] = byClass->try_emplace(classRef);
    if (fresh) {
      for (const PublishedField& f : classes.PublishedFields(classRef)) {
        it->second.try_emplace(f.offset, f.name);
      }
    }
    const auto field = it->second.find(offset);
    if (field == it->second.end()) return std::nullopt;
    return classes.NameOf(classRef) + "." + field->second;
  };
}

FieldSource ExtendedFieldSource(const ExtendedRtti& rtti, const ClassCatalogue& classes) {
  // Per class, its fields by offset; nullopt where fields overlay each other
  // (which one is meant is unknown).
  using Fields = std::unordered_map<std::uint32_t, std::optional<std::string>>;
  struct Index {
    std::unordered_map<std::uint32_t, const ClassRtti*> data;
    std::unordered_map<std::uint32_t, Fields> fields;
  };
  auto index = std::make_shared<Index>();
  index->data.reserve(rtti.classes.size());
  for (const ClassRtti& c : rtti.classes) index->data.try_emplace(c.classRef, &c);
  return [&classes, index](std::uint32_t classRef,
                           std::uint32_t offset) -> std::optional<std::string> {
    auto [it, fresh] = index->fields.try_emplace(classRef);
    if (fresh) {
      const auto data = index->data.find(classRef);
      if (data != index->data.end()) {
        for (const RttiField& f : data->second->fields) {
          auto [field, first] = it->second.try_emplace(f.offset, f.name);
          if (!first) field->second.reset();
        }
      }
    }
    const auto field = it->second.find(offset);
    if (field == it->second.end() || !field->second) return std::nullopt;
    return classes.NameOf(classRef) + "." + *field->second;
  };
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

FieldIndex::FieldIndex(const ClassCatalogue& classes, std::vector<FieldSource> sources)
    : classes_(classes), sources_(std::move(sources)) {}

std::uint32_t FieldIndex::ClassNamed(const std::string& name) {
  if (!classByName_) {
    classByName_.emplace();
    for (const ClassEntry& c : classes_.Entries()) {
      auto [it, fresh] = classByName_->try_emplace(c.name, c.reference);
      if (!fresh) it->second = 0;  // two classes of that name: which one is unknown
    }
  }
  const auto found = classByName_->find(name);
  return found != classByName_->end() ? found->second : 0;
}

const std::optional<std::string>& FieldIndex::FieldOf(std::uint32_t classRef,
                                                      std::uint32_t offset) {
  const std::uint64_t key = (std::uint64_t{classRef} << 32) | offset;
  auto [it, fresh] = fields_.try_emplace(key);
  if (fresh) it->second = FieldOfClass(classes_, sources_, classRef, offset);
  return it->second;
}

std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(TQUIVACORE& core,
                                                                 const Routine& routine,
                                                                 FieldIndex& index) {
  std::unordered_map<std::uint32_t, std::string> fields;
  const PeImage* image = core.Image();
  if (image == nullptr || core.GetNameTable() == nullptr) return fields;
  const std::string name = core.GetNameAt(routine.start);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return fields;
  const std::uint32_t classRef = index.ClassNamed(name.substr(0, dot));
  if (classRef == 0) return fields;
  for (const SelfAccess& access : SelfAccessesOf(*image, core.Code(), routine)) {
    if (const std::optional<std::string>& field = index.FieldOf(classRef, access.offset)) {
      fields.emplace(access.instruction, *field);
    }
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
