// The recovered project as a model, before any file is written: per form
// resource its unit name, its class with its parent, published fields and
// methods (each method with its parameters where an event gives them) and
// the units its declaration needs; for the program its start-up (the forms
// it creates, its title) and whether C++Builder built it. FormProject.h
// writes the model out as files.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "forms/FormResources.h"
#include "forms/StartupCode.h"
#include "typeinfo/MethodType.h"

namespace quiva {

enum class RecoveredKind { Form, DataModule, Frame };

struct RecoveredField {
  std::string name;
  std::string typeName;
  std::optional<std::uint32_t> offset;  // known from the class's field table
};

struct RecoveredMethod {
  std::string name;
  std::uint32_t address = 0;  // 0 when not known
  // From the type of an event property that the form binds to the method;
  // nullopt when no binding gives it.
  std::optional<MethodSignature> signature;
};

struct RecoveredForm {
  const FormResource* resource = nullptr;
  std::uint32_t classRef = 0;  // 0 when the class is not among the core's classes
  std::int64_t vmt = 0;        // the VMT address, for a known class
  RecoveredKind kind = RecoveredKind::Form;
  std::string unitName;  // safe as a file name, unique in the project (any case)
  std::string className;
  std::string parentName;
  std::string variable;  // the form's own component name
  std::vector<RecoveredField> fields;
  std::vector<RecoveredMethod> methods;
  // The units beyond the default ones that the declaration names: the
  // parent's, the fields' classes', the parameter types'.
  std::vector<std::string> uses;
};

struct RecoveredProgram {
  std::vector<RecoveredForm> forms;  // in resource order
  // The VCL's units as this program names them: "Forms", or "Vcl.Forms"
  // from Delphi XE2 on.
  bool dottedUnitNames = false;
  bool cppBuilder = false;
  bool unicode = false;  // the program's strings are UTF-16 (Delphi 2009 and later)
  // Read only for a Delphi program with the core's classes.
  std::optional<ProgramStartup> startup;
  // Names of the classes the core found (C++ passes them as pointers).
  std::set<std::string> classNames;
};

// The model of the catalog's forms. With analysis nullptr (or a class it
// does not know) a form's class is declared from its components: a field per
// named component, a method per handler its events name, parameters
// unknown, units the default ones. Read errors of the core never end the
// recovery: the form concerned falls back the same way.
[[nodiscard]] RecoveredProgram ReadRecoveredProgram(AnalysisViews* analysis,
                                                    const FormCatalog& catalog);

// The units every recovered Pascal unit names first, as the IDE's new form does.
[[nodiscard]] std::vector<std::string> DefaultPascalUses(bool dotted);

}  // namespace quiva
