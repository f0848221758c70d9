// Event handler resolution over the published-method tables. The tables
// are read here rather than through GetPublishedMethods, which names every
// method again in the name table as a side effect the outputs would show.
#include "forms/FormEvents.h"

#include <algorithm>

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

std::uint32_t FindPublishedMethod(IAnalyzerCore& core, std::uint32_t classRef,
                                  const std::string& name) {
  TQUIVACORE* object = core.GetCoreObject();
  if (object == nullptr || object->Image() == nullptr) return 0;
  // Entries take at least 7 bytes, so no table holds more than the file has room for.
  const std::size_t room = object->Image()->Bytes().size() / 7 + 1;
  // C++Builder's own classes, forms among them, lie in a data section.
  const ClassReader reader(*object->Image(), object->Vmt());
  for (int step = 0; classRef != 0 && step < TQUIVACORE::kMaxParentSteps; ++step) {
    if (!reader.HoldsClassAt(classRef)) break;
    // Through the layout: Delphi 2 has no self-pointer to read the VMT from,
    // and the word in its place led to the file's first bytes, read as a
    // table of thousands of entries for every class and every event.
    const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::MethodTable);
    if (table != 0) {
      const std::size_t count = std::min<std::size_t>(core.ReadWord(table), room);
      std::uint32_t entry = table + 2;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t code = core.ReadDword(entry + 2);
        const std::string method = core.ReadShortString(entry + 6);
        if (CompareTextIgnoringCase(method, name) == 0) return code;
        entry += 7 + static_cast<std::uint32_t>(method.size());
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
