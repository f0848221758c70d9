// The form event handlers as functions for the host exports: each handler
// that a published-method table holds, named "Class.Method" after the class
// that declares it (TForm1.Button1Click). The exporter sits below the forms
// readers, so its callers gather these here and hand them over.
#pragma once

#include <vector>

#include "analysis/AnalysisViews.h"
#include "export/ExportFacts.h"

namespace quiva {

// Every resolved handler of every form of the open file, in resource order,
// once per address and name. Needs the scan's classes; with none, or for a
// damaged form or resource directory, gives what could be resolved; with no
// file open, none.
[[nodiscard]] std::vector<NamedFunction> FormEventFunctions(const AnalysisViews& analysis);

}  // namespace quiva
