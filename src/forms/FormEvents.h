// Event bindings of a form: each event property (OnClick = Button1Click)
// with the address of the published method that handles it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/AnalyzerCore.h"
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
// with the classes the core found. Never guesses: a handler that no table
// names keeps address 0. Reads that fail leave the address 0 too. Adds no
// names to the core's name table.
void ResolveFormEvents(IAnalyzerCore& core, std::vector<FormEvent>& events);

struct PublishedMethod {
  std::string name;  // image bytes
  std::uint32_t address = 0;
};

// The class's own published-method table (not its ancestors'), read without
// naming the methods in the name table; empty when it has none. Read errors
// of the core propagate.
[[nodiscard]] std::vector<PublishedMethod> ReadPublishedMethods(IAnalyzerCore& core,
                                                                std::uint32_t classRef);

struct PublishedField {
  std::string name;  // image bytes
  std::uint32_t offset = 0;
  // The class reference the field class table gives for it; 0 when its
  // index lies beyond that table.
  std::uint32_t classRef = 0;
};

// The class's own published fields (not its ancestors') with the classes
// the field class table names: the exact class of each component, where two
// classes may share a name (a program's TBitmapImage beside the VCL's).
// Empty when it has none. Read errors of the core propagate.
[[nodiscard]] std::vector<PublishedField> ReadPublishedFields(IAnalyzerCore& core,
                                                              std::uint32_t classRef);

// Address of the published method name (any case) of the class or its
// ancestors; 0 when none has it.
[[nodiscard]] std::uint32_t FindPublishedMethod(IAnalyzerCore& core, std::uint32_t classRef,
                                                const std::string& name);

// The class reference of a class the scan found, by exact name and else by
// name ignoring case; 0 when none.
[[nodiscard]] std::uint32_t FindClassByName(IAnalyzerCore& core, const std::string& name);

}  // namespace quiva
