// Fields by name beside a method's lines: where a register provably holds
// Self (flow/SelfAccesses.h) in a routine that is a named method of a class,
// [reg+offset] is named with the field of that class or an ancestor at that
// exact offset. The fields come from sources: the published field tables,
// and any source added later (extended type information). A FieldIndex
// keeps what it learnt for the open file, so that listing one method after
// another reads each class's tables once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "core/TextSpan.h"
#include "flow/CodeMap.h"

namespace quiva {

class TQUIVACORE;
struct ExtendedRtti;

using FieldSource = AnalysisViews::FieldSource;

// The published fields the class's own field table lists (the first one
// at an offset names it); each class's table is read once per source.
[[nodiscard]] FieldSource PublishedFieldSource(const ClassCatalogue& classes);
// The fields the extended type information of a Delphi 2010+ class lists,
// of any visibility; an offset two fields share names neither. The classes'
// data are indexed by class reference once per source.
[[nodiscard]] FieldSource ExtendedFieldSource(const ExtendedRtti& rtti,
                                              const ClassCatalogue& classes);

// The field at offset of the class or its nearest ancestor that has one
// there, asking the sources in order; nullopt when none knows one.
[[nodiscard]] std::optional<std::string> FieldOfClass(const ClassCatalogue& classes,
                                                      std::span<const FieldSource> sources,
                                                      std::uint32_t classRef, std::uint32_t offset);

// The fields by name of one open file: the classes by name and every
// (class, offset) asked, each worked out once and kept. Made for a file and
// its class list; a changed class list or a new source needs a new index.
class FieldIndex {
 public:
  FieldIndex(const ClassCatalogue& classes, std::vector<FieldSource> sources);

  // The class reference of the one class found by that name; 0 when none or
  // more than one class bears it.
  [[nodiscard]] std::uint32_t ClassNamed(const std::string& name);
  // FieldOfClass over the index's sources.
  [[nodiscard]] const std::optional<std::string>& FieldOf(std::uint32_t classRef,
                                                          std::uint32_t offset);

 private:
  const ClassCatalogue& classes_;
  std::vector<FieldSource> sources_;
  std::optional<std::unordered_map<std::string, std::uint32_t>> classByName_;
  std::unordered_map<std::uint64_t, std::optional<std::string>> fields_;
};

// Per instruction of the routine, the field it reaches through Self; empty
// when the routine is no method of a class found: the name table names it
// "Class.Method" and one class found, and only one, bears that name.
[[nodiscard]] std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(
    TQUIVACORE& core, const Routine& routine, FieldIndex& index);

// The names beside the lines of a whole routine's listing (as
// TQUIVACORE::ListWholeRoutine writes them), one entry per line: those of
// NamesOfFlowListing (symbols/LineNames.h) with no text constant inside
// discovered code, and the fields the routine reaches through Self.
[[nodiscard]] std::vector<std::vector<std::string>> NamesBesideWholeRoutine(
    AnalysisViews& analysis, const Routine& routine, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans);

}  // namespace quiva
