// The forms' members of the JSON report: each form's text and its events.
#include <nlohmann/json.hpp>

#include "analysis/QuivaCore.h"
#include "forms/FormEvents.h"
#include "forms/FormResources.h"
#include "forms/FormText.h"
#include "report/ReportParts.h"

namespace quiva {

void AddFormsToReport(TQUIVACORE& core, nlohmann::json& report) {
  const PeImage* image = core.Image();
  if (image == nullptr || !report.contains("forms")) return;
  const FormCatalog catalog = ReadForms(*image);
  for (nlohmann::json& entry : report["forms"]) {
    const std::string text = entry.value("text", std::string());
    const std::size_t dot = text.rfind('.');
    const std::string className = dot == std::string::npos ? text : text.substr(dot + 1);
    std::vector<std::string> missing;
    const std::vector<const FormResource*> found = SelectForms(catalog, {className}, missing);
    // A form without a resource has no form text and no events: the members
    // are there all the same, so every form has the same shape.
    if (found.empty()) {
      entry["form_text"] = nullptr;
      entry["events"] = nlohmann::json::array();
      continue;
    }
    const FormResource& form = *found.front();
    entry["form_text"] = FormTextLines(form.form.root);
    if (!form.form.error.empty()) entry["form_error"] = form.form.error;
    std::vector<FormEvent> events = CollectFormEvents(form.form.root);
    ResolveFormEvents(core.Classes(), events);
    nlohmann::json list = nlohmann::json::array();
    for (const FormEvent& e : events) {
      list.push_back({{"component", e.component},
                      {"event", e.event},
                      {"handler", e.handler},
                      {"address", e.address}});
    }
    entry["events"] = std::move(list);
  }
}

}  // namespace quiva
