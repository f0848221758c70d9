// fuzz_forms: the form readers on hostile bytes. The first byte chooses:
//   bit 0 clear  the rest is a form stream: decoded, printed, and the text
//                read back; a text that reads back must decode again
//   bit 0 set    the rest is a whole file: its resource directory walked and
//                every form resource decoded and printed
// Checked: nothing throws out of the decoder or the catalog, the decoder
// never claims more bytes than it was given, no printed line holds a line
// break, and only EFormError comes out of the text reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/PeImage.h"
#include "forms/FormErrors.h"
#include "forms/FormResources.h"
#include "forms/FormText.h"
#include "forms/FormTextReader.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s [%s]\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string PrintChecked(const quiva::DecodedForm& form, std::size_t size) {
  if (form.used > size) Finding("decoder used more bytes than it was given", form.error);
  std::string text;
  for (const std::string& line : quiva::FormTextLines(form.root)) {
    if (line.find('\n') != std::string::npos) Finding("a line break inside a line", line);
    text += line + "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const quiva::DecodedForm form = quiva::DecodeFormStream(rest);
    const std::string text = PrintChecked(form, rest.size());
    try {
      const std::vector<std::uint8_t> again = quiva::FormTextToStream(text);
      PrintChecked(quiva::DecodeFormStream(again), again.size());
    } catch (const quiva::EFormError&) {
      // Text of a damaged or odd stream (a name with blanks, an unfinished
      // component) need not read back.
    }
    return 0;
  }
  quiva::PeImage image(std::vector<std::uint8_t>(rest.begin(), rest.end()));
  try {
    image.ReadHeaders();
  } catch (const quiva::QuivaError&) {
    return 0;
  }
  const quiva::FormCatalog catalog = quiva::ReadForms(image);
  for (const quiva::FormResource& f : catalog.forms) PrintChecked(f.form, f.stream.size());
  return 0;
}
