// The class catalogue: the class list as values, and the published members
// read through the class reader without the name table.
#include "analysis/AnalysisViews.h"
#include "analysis/ClassMembers.h"
#include "analysis/ClassScanner.h"
#include "analysis/QuivaCore.h"

namespace quiva {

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
  if (classes == nullptr || name.empty()) return 0;
  for (const TextListEntry& e : *classes) {
    if (e.text == name) return e.value;
  }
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
  return reference - static_cast<std::uint32_t>(analysis_.Vmt()[VmtSlot::SelfPtr]);
}

std::vector<PublishedMethod> ClassCatalogue::PublishedMethods(std::uint32_t reference) const {
  std::vector<PublishedMethod> methods;
  if (analysis_.Image() == nullptr) return methods;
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
  const std::uint32_t table = reader.SlotOf(reference, VmtSlot::FieldTable);
  if (table == 0 || !CheckFieldTables(reader, reference, nullptr)) return fields;
  // The classic entries only, as the declaration reads them: offset, class
  // index, name; the class table holds class references.
  const std::uint32_t count = reader.Word(table);
  const std::uint32_t classTable = reader.Dword(table + 2);
  const std::uint32_t classCount = count != 0 ? reader.Word(classTable) : 0;
  std::uint32_t entry = table + 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    PublishedField field;
    field.offset = reader.Dword(entry);
    const std::uint16_t index = reader.Word(entry + 4);
    field.name = reader.ShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(field.name.size());
    if (index < classCount)
      field.classRef = reader.Dword(classTable + 2 + 4 * std::uint32_t{index});
    fields.push_back(std::move(field));
  }
  return fields;
}

std::uint32_t ClassCatalogue::FindPublishedMethod(std::uint32_t reference,
                                                  const std::string& name) const {
  if (analysis_.Image() == nullptr) return 0;
  // C++Builder's own classes, forms among them, lie in a data section.
  const ClassReader reader(*analysis_.Image(), analysis_.Vmt());
  TextList methods;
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
