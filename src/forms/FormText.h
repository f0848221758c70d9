// The form text: a decoded form printed as the Delphi IDE shows a form's
// "View as Text", which its form reader (and Free Pascal's) reads back.
#pragma once

#include <string>
#include <vector>

#include "forms/FormStream.h"

namespace quiva {

// The lines of the form text, UTF-8, without line ends. A component the
// stream broke off inside has no closing "end" (it was never read).
[[nodiscard]] std::vector<std::string> FormTextLines(const FormComponent& root);

// One value as the form text writes it (a list, collection or long text
// spans several lines, joined by '\n' and indented for nesting level 1).
[[nodiscard]] std::string FormValueText(const FormValue& value);

// A name from the stream (class, component, property, identifier): UTF-8 as
// it stands when it is valid UTF-8, else its bytes read as Windows-1252.
[[nodiscard]] std::string FormNameText(const std::string& bytes);

// A value's text as UTF-16 units: String and LString through Windows-1252,
// Utf8String decoded (bytes that are no UTF-8 through Windows-1252).
[[nodiscard]] std::u16string FormStringUnits(const FormValue& value);

// The shortest decimal that reads back to the same number in the value's
// own precision, laid out as Delphi lays out a float ("1.5", "1E20", "2.5E-7").
[[nodiscard]] std::string FormFloatText(long double value, FormValueType type);

}  // namespace quiva
