// Form resources: RT_RCDATA entries that start with the form signature.
#include "forms/FormResources.h"

#include "core/TextList.h"
#include "forms/FormErrors.h"

namespace quiva {

FormCatalog ReadForms(const PeImage& image) {
  FormCatalog catalog;
  ResourceTable table;
  try {
    table = ReadResources(image);
  } catch (const QuivaError& e) {
    // Headers too short for the data directory: no resources to speak of.
    catalog.error = e.what();
    return catalog;
  }
  catalog.error = table.error;
  for (const ResourceEntry& entry : table.entries) {
    if (entry.type.named || entry.type.id != kRtRcdata) continue;
    FormResource resource;
    resource.resourceName = entry.name.Text();
    resource.entry = entry;
    try {
      const std::span<const std::uint8_t> data = ResourceData(image, entry);
      if (!IsFormStream(data)) continue;
      resource.stream.assign(data.begin(), data.end());
      resource.form = DecodeFormStream(resource.stream);
    } catch (const EFormError& e) {
      // Data that cannot be read is listed only when it is plausibly a form.
      if (!entry.name.named) continue;
      resource.form.error = e.what();
    }
    catalog.forms.push_back(std::move(resource));
  }
  return catalog;
}

std::vector<const FormResource*> SelectForms(const FormCatalog& catalog,
                                             const std::vector<std::string>& names,
                                             std::vector<std::string>& missing) {
  std::vector<const FormResource*> selected;
  std::vector<bool> found(names.size(), false);
  for (const FormResource& f : catalog.forms) {
    bool wanted = names.empty();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (CompareTextIgnoringCase(names[i], f.resourceName) == 0 ||
          CompareTextIgnoringCase(names[i], f.form.root.className) == 0) {
        wanted = true;
        found[i] = true;
      }
    }
    if (wanted) selected.push_back(&f);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!found[i]) missing.push_back(names[i]);
  }
  return selected;
}

}  // namespace quiva
