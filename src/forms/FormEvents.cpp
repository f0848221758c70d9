// Event handler resolution over the published-method tables. The tables
// are read here rather than through GetPublishedMethods, which names every
// method again in the name table as a side effect the outputs would show.
#include "forms/FormEvents.h"

#include "analysis/ClassMembers.h"
#include "analysis/ClassScanner.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "forms/FormText.h"

namespace quiva {

namespace {

bool IsEventName(const std::string& property) {
  const std::size_t dot = property.rfind('.');
  const std::string_view last = dot == std::string::npos
                                    ? std::string_view(property)
                                    : std::string_view(property).substr(dot + 1);
  return last.size() > 2 && last[0] == 'O' && last[1] == 'n' && last[2] >= 'A' && last[2] <= 'Z';
}

void Collect(const FormComponent& c, const std::string& formClass, const std::string& owner,
             std::vector<FormEvent>& events) {
  for (const FormProperty& p : c.properties) {
    if (p.value.type != FormValueType::Ident || !IsEventName(p.name)) continue;
    events.push_back(FormEvent{.formClass = FormNameText(formClass),
                               .component = FormNameText(c.name),
                               .componentClass = FormNameText(c.className),
                               .event = FormNameText(p.name),
                               .handler = FormNameText(p.value.text),
                               .ownerClass = FormNameText(owner)});
  }
  // Components inside a frame belong to the frame's class.
  const std::string& childOwner = (c.flags & kFormInline) != 0 ? c.className : owner;
  for (const FormComponent& child : c.children) Collect(child, formClass, childOwner, events);
}

}  // namespace

std::vector<FormEvent> CollectFormEvents(const FormComponent& root) {
  std::vector<FormEvent> events;
  Collect(root, root.className, root.className, events);
  return events;
}

std::uint32_t FindClassByName(IAnalyzerCore& core, const std::string& name) {
  const TextList* classes = core.GetClassList();
  if (classes == nullptr || name.empty()) return 0;
  for (const TextListEntry& e : *classes) {
    if (e.text == name) return e.value;
  }
  for (const TextListEntry& e : *classes) {
    if (CompareTextIgnoringCase(e.text, name) == 0) return e.value;
  }
  return 0;
}

std::vector<PublishedMethod> ReadPublishedMethods(IAnalyzerCore& core, std::uint32_t classRef) {
  std::vector<PublishedMethod> methods;
  TQUIVACORE* object = core.GetCoreObject();
  if (object == nullptr || object->Image() == nullptr) return methods;
  const ClassReader reader(*object->Image(), object->Vmt());
  if (classRef == 0 || !reader.HoldsClassAt(classRef)) return methods;
  // Read as the class declarations read it (a damaged table not at all), but
  // without naming anything.
  TextList table;
  if (ReadPublishedMethods(reader, classRef, table, MemberReports{})) {
    for (const TextListEntry& m : table) methods.push_back({m.text, m.value});
  }
  return methods;
}

std::vector<PublishedField> ReadPublishedFields(IAnalyzerCore& core, std::uint32_t classRef) {
  std::vector<PublishedField> fields;
  TQUIVACORE* object = core.GetCoreObject();
  if (object == nullptr || object->Image() == nullptr) return fields;
  const ClassReader reader(*object->Image(), object->Vmt());
  if (classRef == 0 || !reader.HoldsClassAt(classRef)) return fields;
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::FieldTable);
  // A damaged table is not read, as the declarations do not read it.
  if (table == 0 || !CheckFieldTables(reader, classRef, nullptr)) return fields;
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

std::uint32_t FindPublishedMethod(IAnalyzerCore& core, std::uint32_t classRef,
                                  const std::string& name) {
  TQUIVACORE* object = core.GetCoreObject();
  if (object == nullptr || object->Image() == nullptr) return 0;
  // C++Builder's own classes, forms among them, lie in a data section.
  const ClassReader reader(*object->Image(), object->Vmt());
  // The method tables are read as the class declarations read them, damaged
  // ones not at all, but without naming anything.
  TextList methods;
  for (int step = 0; classRef != 0 && step < TQUIVACORE::kMaxParentSteps; ++step) {
    if (!reader.HoldsClassAt(classRef)) break;
    if (ReadPublishedMethods(reader, classRef, methods, MemberReports{})) {
      for (const TextListEntry& m : methods) {
        if (CompareTextIgnoringCase(m.text, name) == 0) return m.value;
      }
    }
    classRef = core.GetParentOf(classRef);
  }
  return 0;
}

void ResolveFormEvents(IAnalyzerCore& core, std::vector<FormEvent>& events) {
  for (FormEvent& e : events) {
    e.address = 0;
    try {
      for (const std::string* owner : {&e.ownerClass, &e.formClass}) {
        if (const std::uint32_t ref = FindClassByName(core, *owner)) {
          e.address = FindPublishedMethod(core, ref, e.handler);
          if (e.address != 0) break;
        }
      }
    } catch (const QuivaError&) {
      e.address = 0;
    }
  }
}

}  // namespace quiva
