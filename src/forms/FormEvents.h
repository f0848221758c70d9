// Event bindings of a form: each event property (OnClick = Button1Click)
// with the address of the published method that handles it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "forms/FormStream.h"

namespace quiva {

struct FormEvent {
  std::string formClass;       // the root component's class
  std::string component;       // the component's name (the form's own name for its events)
  std::string componentClass;  // the component's class (the form's own for its events)
  std::string event;           // the property, e.g. "OnClick"
  std::string handler;         // the method name the property names
  // The class whose method table should hold the handler: the form's, or
  // for a component inside a frame (inline), the frame's.
  std::string ownerClass;
  std::uint32_t address = 0;  // 0 while unresolved or when no published method has the name
};

// The event properties of the tree, in text order, unresolved. An event
// property is one whose name starts with "On" and a capital letter and
// whose value is an identifier.
[[nodiscard]] std::vector<FormEvent> CollectFormEvents(const FormComponent& root);

// Looks every handler up in the published-method tables of its owner class
// and that class's ancestors (then, inside a frame, of the form's class),
// with the classes the scan found. Never guesses: a handler that no table
// names keeps address 0. Reads that fail leave the address 0 too. Adds no
// names to the core's name table.
void ResolveFormEvents(const ClassCatalogue& classes, std::vector<FormEvent>& events);

}  // namespace quiva
