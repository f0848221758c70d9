// The forms of an image: the RT_RCDATA resources whose data is a form
// stream, each decoded. Readable in any PE32 file, whatever its compiler.
#pragma once

#include <string>
#include <vector>

#include "core/PeImage.h"
#include "forms/FormStream.h"
#include "forms/ResourceDirectory.h"

namespace quiva {

struct FormResource {
  std::string resourceName;  // the form class name in upper case, as the compiler names it
  ResourceEntry entry;
  DecodedForm form;  // form.error tells of a damaged stream or unreadable data
  // The stream as the resource holds it (for a form whose data could be read).
  std::vector<std::uint8_t> stream;
};

struct FormCatalog {
  std::vector<FormResource> forms;  // in resource directory order
  std::string error;                // a damaged resource directory; the forms before it stay
};

// Every form resource of the image. Never throws for a damaged file: the
// catalog and each form carry their errors.
[[nodiscard]] FormCatalog ReadForms(const PeImage& image);

// The forms whose resource name or root class name is one of names (any
// case), in catalog order; names that match no form are returned in missing.
[[nodiscard]] std::vector<const FormResource*> SelectForms(const FormCatalog& catalog,
                                                           const std::vector<std::string>& names,
                                                           std::vector<std::string>& missing);

}  // namespace quiva
