// Fields by name beside a method's lines: where a register provably holds
// Self (flow/SelfAccesses.h) in a routine that is a named method of a class,
// [reg+offset] is named with the field of that class or an ancestor at that
// exact offset. The fields come from sources: the published field tables,
// and any source added later (extended type information).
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

// The published fields the class's own field table lists.
[[nodiscard]] FieldSource PublishedFieldSource(const ClassCatalogue& classes);
// The fields the extended type information of a Delphi 2010+ class lists,
// of any visibility; an offset two fields share names neither.
[[nodiscard]] FieldSource ExtendedFieldSource(const ExtendedRtti& rtti,
                                              const ClassCatalogue& classes);

// The class the routine starting at va is a method of: the name table names
// it "Class.Method" and one class found, and only one, bears that name. 0
// when there is none.
[[nodiscard]] std::uint32_t MethodClassOf(TQUIVACORE& core, std::uint32_t va);

// The field at offset of the class or its nearest ancestor that has one
// there, asking the sources in order; nullopt when none knows one.
[[nodiscard]] std::optional<std::string> FieldOfClass(const ClassCatalogue& classes,
                                                      std::span<const FieldSource> sources,
                                                      std::uint32_t classRef, std::uint32_t offset);

// Per instruction of the routine, the field it reaches through Self; empty
// when the routine is no method of a class found.
[[nodiscard]] std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(
    TQUIVACORE& core, const Routine& routine, std::span<const FieldSource> sources);

// The names beside the lines of a whole routine's listing (as
// TQUIVACORE::ListWholeRoutine writes them), one entry per line: those of
// NamesOfFlowListing (symbols/LineNames.h) with no text constant inside
// discovered code, and the fields the routine reaches through Self.
[[nodiscard]] std::vector<std::vector<std::string>> NamesBesideWholeRoutine(
    AnalysisViews& analysis, const Routine& routine, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans);

}  // namespace quiva
