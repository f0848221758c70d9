// Form event handlers named for the host exports.
#include "forms/FormEventNames.h"

#include <set>
#include <utility>

#include "analysis/QuivaCore.h"
#include "core/Ansi.h"
#include "core/Errors.h"
#include "forms/FormEvents.h"
#include "forms/FormResources.h"

namespace quiva {

namespace {

// The class whose own table holds the handler: a form may bind a method that
// an ancestor form declares, and the name should not move with each heir.
std::string DeclaringClass(const ClassCatalogue& classes, const FormEvent& e) {
  try {
    for (const std::string* owner : {&e.ownerClass, &e.formClass}) {
      std::uint32_t ref = classes.FindReference(*owner);
      if (ref == 0 || classes.FindPublishedMethod(ref, e.handler) != e.address) continue;
      for (int step = 0; step < TQUIVACORE::kMaxParentSteps; ++step) {
        const std::uint32_t parent = classes.ParentOf(ref);
        if (parent == 0 || classes.FindPublishedMethod(parent, e.handler) != e.address) break;
        ref = parent;
      }
      return AnsiToUtf8(classes.NameOf(ref));
    }
  } catch (const QuivaError&) {
    // A read that fails keeps the class the form names.
  }
  return e.ownerClass;
}

}  // namespace

std::vector<NamedFunction> FormEventFunctions(const AnalysisViews& analysis) {
  const PeImage* image = analysis.Image();
  if (image == nullptr) return {};
  const ClassCatalogue& classes = analysis.Classes();
  std::vector<NamedFunction> functions;
  std::set<std::pair<std::uint32_t, std::string>> seen;
  const FormCatalog catalog = ReadForms(*image);
  for (const FormResource& form : catalog.forms) {
    std::vector<FormEvent> events = CollectFormEvents(form.form.root);
    ResolveFormEvents(classes, events);
    for (const FormEvent& e : events) {
      if (e.address == 0) continue;
      NamedFunction f{.address = e.address, .name = DeclaringClass(classes, e) + "." + e.handler};
      if (seen.emplace(f.address, f.name).second) functions.push_back(std::move(f));
    }
  }
  return functions;
}

}  // namespace quiva
