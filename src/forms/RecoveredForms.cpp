// Reading the recovered project's model. Names are assigned to every form
// first, so that a form whose parent or field class is another recovered
// form names that form's unit as the project names it.
#include "forms/RecoveredForms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "analysis/CppBuilder.h"
#include "analysis/ImportedClasses.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "forms/FormEvents.h"
#include "forms/FormText.h"
#include "forms/HandlerSignatures.h"
#include "forms/ProjectNames.h"
#include "typeinfo/TypeKinds.h"
#include "typeinfo/TypeUnit.h"

namespace quiva {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameText(const std::string& a, const std::string& b) {
  return CompareTextIgnoringCase(a, b) == 0;
}

class ProgramReader {
 public:
  ProgramReader(AnalysisViews* analysis, const FormCatalog& catalog)
      : analysis_(analysis),
        core_(analysis != nullptr ? &analysis->Core() : nullptr),
        catalog_(catalog) {}

  RecoveredProgram Read() {
    if (core_ != nullptr) ReadProgramFacts();
    NameForms();
    for (RecoveredForm& form : program_.forms) {
      if (!(form.classRef != 0 && ReadKnownClass(form))) ReadFromComponents(form);
      for (const std::string& unit : form.uses) {
        if (unit.starts_with("Vcl.")) program_.dottedUnitNames = true;
      }
    }
    if (core_ != nullptr && !program_.cppBuilder) {
      std::vector<std::uint32_t> classes;
      for (const RecoveredForm& f : program_.forms) {
        if (f.classRef != 0) classes.push_back(f.classRef);
      }
      if (const PeImage* image = analysis_->Image()) {
        program_.startup =
            ReadProgramStartup(*image, core_->GetEntryPoint(), analysis_->Classes(), classes);
      } else {
        program_.startup = ProgramStartup{};
      }
    }
    return std::move(program_);
  }

 private:
  void ReadProgramFacts() {
    try {
      if (const PeImage* image = analysis_->Image()) {
        program_.cppBuilder = HasCppBuilderStartup(*image);
      }
      classes_ = analysis_->Classes().Entries();
      for (const ClassEntry& c : classes_) program_.classNames.insert(c.name);
      if (const TextList* types = core_->GetTypeInfoList()) {
        for (const TextListEntry& e : *types) {
          typeRecords_.emplace(e.text, e.value);
          if (TypeKindOf(*core_, e.value) == static_cast<std::uint8_t>(TypeKind::UString)) {
            program_.unicode = true;
          }
        }
      }
      if (const std::uint32_t form = analysis_->Classes().FindReference("TForm")) {
        program_.dottedUnitNames = ClassUnitRaw(form).starts_with("Vcl.");
      }
    } catch (const QuivaError&) {
      // What was read stands; the rest keeps its defaults.
    }
  }

  // The unit name the class's type information gives, as image bytes; for
  // a class a runtime package supplies, the unit its import names.
  std::string ClassUnitRaw(std::uint32_t classRef) {
    if (core_->IsImportedClass(classRef)) {
      if (!imports_) {
        const PeImage* image = analysis_->Image();
        imports_ = image != nullptr ? ImportedClasses(*image) : ImportedClasses();
      }
      const ImportedClass* imported = imports_->At(classRef);
      return imported != nullptr ? imported->unit : std::string();
    }
    return core_->GetUnitNameOf(core_->GetTypeInfoOf(classRef));
  }

  void NameForms() {
    std::set<std::string> taken = {"project"};
    std::size_t number = 0;
    for (const FormResource& resource : catalog_.forms) {
      ++number;
      RecoveredForm form;
      form.resource = &resource;
      form.className = FormNameText(resource.form.root.className);
      if (!IsPascalIdentifier(form.className)) form.className = fmt::format("TForm{}", number);
      std::string unit;
      if (core_ != nullptr) {
        try {
          form.classRef = analysis_->Classes().FindReference(form.className);
          if (form.classRef != 0) unit = SafeUnitName(FormNameText(ClassUnitRaw(form.classRef)));
        } catch (const QuivaError&) {
          form.classRef = 0;
        }
      }
      if (unit.empty()) unit = fmt::format("Unit{}", number);
      // Two forms of one unit (or of names equal but for case) get numbered apart.
      if (!taken.insert(Lower(unit)).second) {
        unit += fmt::format("_{}", number);
        taken.insert(Lower(unit));
      }
      form.unitName = unit;
      form.variable = FormNameText(resource.form.root.name);
      if (!IsPascalIdentifier(form.variable)) form.variable = form.className.substr(1);
      if (!IsPascalIdentifier(form.variable)) form.variable = fmt::format("Form{}", number);
      recoveredUnits_.emplace(Lower(form.className), form.unitName);
      program_.forms.push_back(std::move(form));
    }
  }

  // The unit of a class as this project names it: a recovered form's unit,
  // else the name its type information gives, made safe.
  std::string UnitOfClass(std::uint32_t classRef) {
    const auto recovered = recoveredUnits_.find(Lower(core_->GetClassNameOf(classRef)));
    if (recovered != recoveredUnits_.end()) return recovered->second;
    return SafeUnitName(FormNameText(ClassUnitRaw(classRef)));
  }

  // The one class the scan found of this name (exactly, else ignoring
  // case), or 0 when there is none or more than one.
  std::uint32_t UniqueClass(const std::string& name) const {
    for (const bool exact : {true, false}) {
      std::uint32_t found = 0;
      int count = 0;
      for (const ClassEntry& c : classes_) {
        if (exact ? c.name == name : SameText(c.name, name)) {
          found = c.reference;
          ++count;
        }
      }
      if (count > 0) return count == 1 ? found : 0;
    }
    return 0;
  }

  // The unit that declares the type of this name: the one class's of that
  // name, else that of the type records of that name (records of one name in
  // different units say nothing certain).
  std::string UnitOfType(const std::string& name) {
    const auto cached = typeUnits_.find(name);
    if (cached != typeUnits_.end()) return cached->second;
    std::string unit;
    try {
      if (const std::uint32_t classRef = UniqueClass(name)) {
        unit = UnitOfClass(classRef);
      } else {
        const auto [first, last] = typeRecords_.equal_range(name);
        for (auto it = first; it != last; ++it) {
          const std::string found = SafeUnitName(FormNameText(UnitNameOfType(*core_, it->second)));
          if (it != first && !SameText(found, unit)) {
            unit.clear();
            break;
          }
          unit = found;
        }
      }
    } catch (const QuivaError&) {
      unit.clear();
    }
    typeUnits_.emplace(name, unit);
    return unit;
  }

  // The class of each named component: the field of that name in the form's
  // class or an ancestor's (the class table names the exact class), the
  // form's own class for the form.
  std::map<std::string, std::uint32_t> ComponentClasses(const RecoveredForm& form) {
    std::map<std::string, std::uint32_t> classes;
    std::uint32_t ref = form.classRef;
    for (int step = 0; ref != 0 && step < TQUIVACORE::kMaxParentSteps; ++step) {
      for (const PublishedField& f : analysis_->Classes().PublishedFields(ref)) {
        if (f.classRef != 0) classes.emplace(Lower(FormNameText(f.name)), f.classRef);
      }
      ref = core_->GetParentOf(ref);
    }
    classes[Lower(FormNameText(form.resource->form.root.name))] = form.classRef;
    return classes;
  }

  static void AddUse(RecoveredForm& form, const std::string& unit) {
    if (unit.empty() || SameText(unit, "System") || SameText(unit, "SysInit") ||
        SameText(unit, form.unitName)) {
      return;
    }
    for (const std::string& u : form.uses) {
      if (SameText(u, unit)) return;
    }
    form.uses.push_back(unit);
  }

  std::optional<MethodSignature> SignatureFor(const std::vector<FormEvent>& events,
                                              const std::map<std::string, std::uint32_t>& classes,
                                              const std::string& className,
                                              const std::string& method) {
    for (const FormEvent& e : events) {
      if (!SameText(e.ownerClass, className) || !SameText(e.handler, method)) continue;
      const auto component = classes.find(Lower(e.component));
      const std::uint32_t classRef =
          component != classes.end() ? component->second : UniqueClass(e.componentClass);
      const auto key = std::make_pair(classRef, e.event);
      auto it = signatures_.find(key);
      if (it == signatures_.end()) {
        it = signatures_.emplace(key, FindEventSignature(*core_, classRef, e.event)).first;
      }
      if (it->second) return it->second;
    }
    return std::nullopt;
  }

  // The class as its tables declare it; false (the form untouched) when it
  // has no parent or a read fails.
  bool ReadKnownClass(RecoveredForm& form) {
    RecoveredForm known = form;
    try {
      const std::uint32_t parent = core_->GetParentOf(form.classRef);
      if (parent == 0) return false;
      known.parentName = core_->GetClassNameOf(parent);
      if (!IsPascalIdentifier(known.parentName)) return false;
      known.vmt = analysis_->Classes().VmtOf(form.classRef);
      if (core_->InheritsFromName(form.classRef, "TDataModule")) {
        known.kind = RecoveredKind::DataModule;
      } else if (core_->InheritsFromName(form.classRef, "TCustomFrame")) {
        known.kind = RecoveredKind::Frame;
      }
      AddUse(known, UnitOfClass(parent));
      for (const PublishedField& f : analysis_->Classes().PublishedFields(form.classRef)) {
        if (f.classRef == 0) continue;
        RecoveredField field{FormNameText(f.name), core_->GetClassNameOf(f.classRef), f.offset};
        if (!IsPascalIdentifier(field.name) || !IsPascalIdentifier(field.typeName)) continue;
        AddUse(known, UnitOfClass(f.classRef));
        known.fields.push_back(std::move(field));
      }
      const std::vector<FormEvent> events = CollectFormEvents(form.resource->form.root);
      const std::map<std::string, std::uint32_t> classes = ComponentClasses(form);
      for (const PublishedMethod& m : analysis_->Classes().PublishedMethods(form.classRef)) {
        if (!IsPascalIdentifier(m.name)) continue;
        RecoveredMethod method{m.name, m.address,
                               SignatureFor(events, classes, form.className, m.name)};
        if (method.signature) {
          for (const MethodParameter& p : method.signature->parameters) {
            AddUse(known, UnitOfType(p.typeName));
          }
          if (!method.signature->resultType.empty()) {
            AddUse(known, UnitOfType(method.signature->resultType));
          }
        }
        known.methods.push_back(std::move(method));
      }
    } catch (const QuivaError&) {
      return false;
    }
    form = std::move(known);
    return true;
  }

  static void ReadFromComponents(RecoveredForm& form) {
    form.classRef = 0;
    form.parentName = "TForm";
    form.fields.clear();
    form.methods.clear();
    form.uses.clear();
    const FormComponent& root = form.resource->form.root;
    // Every named component below the root, once; a frame's own components
    // are the frame class's fields.
    std::set<std::string> seen;
    std::vector<const FormComponent*> pending;
    for (const FormComponent& c : root.children) pending.push_back(&c);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const FormComponent* c = pending[i];
      RecoveredField field{FormNameText(c->name), FormNameText(c->className), std::nullopt};
      if (IsPascalIdentifier(field.name) && IsPascalIdentifier(field.typeName) &&
          seen.insert(Lower(field.name)).second) {
        form.fields.push_back(std::move(field));
      }
      if ((c->flags & kFormInline) == 0) {
        for (const FormComponent& child : c->children) pending.push_back(&child);
      }
    }
    std::set<std::string> handlers;
    for (const FormEvent& e : CollectFormEvents(root)) {
      if (e.ownerClass == e.formClass && IsPascalIdentifier(e.handler) &&
          handlers.insert(Lower(e.handler)).second) {
        form.methods.push_back({e.handler, 0, std::nullopt});
      }
    }
  }

  AnalysisViews* analysis_;
  IAnalyzerCore* core_;
  const FormCatalog& catalog_;
  RecoveredProgram program_;
  std::vector<ClassEntry> classes_;  // the scan's classes, read once
  std::multimap<std::string, std::uint32_t> typeRecords_;
  std::optional<ImportedClasses> imports_;
  std::map<std::string, std::string> recoveredUnits_;  // class name, lower case -> unit
  std::map<std::string, std::string> typeUnits_;
  std::map<std::pair<std::uint32_t, std::string>, std::optional<MethodSignature>> signatures_;
};

}  // namespace

std::vector<std::string> DefaultPascalUses(bool dotted) {
  if (dotted) {
    return {"Winapi.Windows",  "Winapi.Messages", "System.SysUtils",
            "System.Variants", "System.Classes",  "Vcl.Graphics",
            "Vcl.Controls",    "Vcl.Forms",       "Vcl.Dialogs"};
  }
  return {"Windows", "Messages", "SysUtils", "Classes", "Graphics", "Controls", "Forms", "Dialogs"};
}

RecoveredProgram ReadRecoveredProgram(AnalysisViews* analysis, const FormCatalog& catalog) {
  return ProgramReader(analysis, catalog).Read();
}

}  // namespace quiva
