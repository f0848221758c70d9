// Event handler resolution over the published-method tables, as the class
// catalogue reads them: without naming anything in the name table.
#include "forms/FormEvents.h"

#include "core/Errors.h"
#include "forms/FormText.h"

namespace quiva {

namespace {

// Only the segment after the last dot is tested: "OnClick" passes, while "On", "One" and "Online"
// fail because the name is too short or its third letter is not a capital.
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
  // The switched owner reaches only the children: an inline component's own events stay with the
  // outer owner, and everything nested below it takes the frame's class until another inline
  // component switches it again.
  for (const FormComponent& child : c.children) Collect(child, formClass, childOwner, events);
}

}  // namespace

std::vector<FormEvent> CollectFormEvents(const FormComponent& root) {
  std::vector<FormEvent> events;
  // The root is both form class and owner, so outside a frame ResolveFormEvents tries the same
  // class twice.
  Collect(root, root.className, root.className, events);
  return events;
}

void ResolveFormEvents(const ClassCatalogue& classes, std::vector<FormEvent>& events) {
  for (FormEvent& e : events) {
    // Reset first, so an event resolved before never keeps a stale address.
    e.address = 0;
    try {
      // Owner before form: a frame's own table wins when both classes name the handler, and a
      // class the catalogue cannot find (reference 0) is skipped.
      for (const std::string* owner : {&e.ownerClass, &e.formClass}) {
        if (const std::uint32_t ref = classes.FindReference(*owner)) {
          e.address = classes.FindPublishedMethod(ref, e.handler);
          if (e.address != 0) break;
        }
      }
    } catch (const QuivaError&) {
      e.address = 0;
    }
  }
}

}  // namespace quiva
