// The class catalogue: the class list as values, and the published members
// read through the class reader without the name table.
#include "analysis/AnalysisViews.h"
#include "analysis/ClassMembers.h"
#include "analysis/ClassScanner.h"
#include "analysis/QuivaCore.h"

namespace quiva {

// Builds one value per class-list entry, in list order, each with its derived VMT address and
// parent. Returns an empty vector when no class list exists.
std::vector<ClassEntry> ClassCatalogue::Entries() const {
  std::vector<ClassEntry> entries;
  const TextList* classes = analysis_.GetClassList();
  if (classes == nullptr) return entries;
  entries.reserve(classes->Count());
  for (const TextListEntry& e : *classes) {
    entries.push_back(ClassEntry{.reference = e.value,
                                 .vmt = VmtOf(e.value),
                                 .name = e.text,
                                 .parent = analysis_.GetParentOf(e.value)});
  }
  return entries;
}

std::size_t ClassCatalogue::Count() const {
  const TextList* classes = analysis_.GetClassList();
  return classes != nullptr ? classes->Count() : 0;
}

std::uint32_t ClassCatalogue::FindReference(const std::string& name) const {
  const TextList* classes = analysis_.GetClassList();
  // Returns 0 when there is no list, the name is empty, or nothing matches.
  if (classes == nullptr || name.empty()) return 0;
  for (const TextListEntry& e : *classes) {
    if (e.text == name) return e.value;
  }
  // The case-insensitive pass runs only after a full exact pass. An exact match later in the list
  // therefore beats a case-insensitive match earlier in it.
  for (const TextListEntry& e : *classes) {
    if (CompareTextIgnoringCase(e.text, name) == 0) return e.value;
  }
  return 0;
}

std::uint32_t ClassCatalogue::ParentOf(std::uint32_t reference) const {
  return analysis_.GetParentOf(reference);
}

std::string ClassCatalogue::NameOf(std::uint32_t reference) const {
  return analysis_.GetClassNameOf(reference);
}

std::uint32_t ClassCatalogue::VmtOf(std::uint32_t reference) const {
  // The SelfPtr slot offset is subtracted in unsigned arithmetic. For example, with an offset of
  // -8, reference 0x1000 gives 0x1008.
  return reference - static_cast<std::uint32_t>(analysis_.Vmt()[VmtSlot::SelfPtr]);
}

std::vector<PublishedMethod> ClassCatalogue::PublishedMethods(std::uint32_t reference) const {
  std::vector<PublishedMethod> methods;
  if (analysis_.Image() == nullptr) return methods;
  // The empty MemberReports below means no name table and no damage log, so nothing is named or
  // reported.
  const ClassReader reader(*analysis_.Image(), analysis_.Vmt());
  if (reference == 0 || !reader.HoldsClassAt(reference)) return methods;
  TextList table;
  if (ReadPublishedMethods(reader, reference, table, MemberReports{})) {
    for (const TextListEntry& m : table) methods.push_back({m.text, m.value});
  }
  return methods;
}

std::vector<PublishedField> ClassCatalogue::PublishedFields(std::uint32_t reference) const {
  std::vector<PublishedField> fields;
  if (analysis_.Image() == nullptr) return fields;
  const ClassReader reader(*analysis_.Image(), analysis_.Vmt());
  if (reference == 0 || !reader.HoldsClassAt(reference)) return fields;
  // The classic walk is used instead of ReadPublishedFields. A field whose type index lies beyond
  // the field class table gets classRef 0 rather than throwing.
  WalkClassicFields(reader, reference, nullptr, [&fields](const ClassicField& f) {
    fields.push_back({.name = f.name, .offset = f.offset, .classRef = f.classRef.value_or(0)});
  });
  return fields;
}

std::uint32_t ClassCatalogue::FindPublishedMethod(std::uint32_t reference,
                                                  const std::string& name) const {
  if (analysis_.Image() == nullptr) return 0;
  // C++Builder's own classes, forms among them, lie in a data section.
  const ClassReader reader(*analysis_.Image(), analysis_.Vmt());
  // This list is reused across ancestors. It is searched only when ReadPublishedMethods returns
  // true, so an ancestor without a table never exposes stale entries.
  TextList methods;
  // The step bound ends a parent chain that loops. The nearest class holding a case-insensitive
  // match wins.
  for (int step = 0; reference != 0 && step < TQUIVACORE::kMaxParentSteps; ++step) {
    if (!reader.HoldsClassAt(reference)) break;
    if (ReadPublishedMethods(reader, reference, methods, MemberReports{})) {
      for (const TextListEntry& m : methods) {
        if (CompareTextIgnoringCase(m.text, name) == 0) return m.value;
      }
    }
    reference = analysis_.GetParentOf(reference);
  }
  return 0;
}

}  // namespace quiva
