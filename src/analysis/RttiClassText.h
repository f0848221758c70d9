// A class's extended type information (Delphi 2010 and later) as Delphi
// source declares it: the visibility sections that take the place of the
// declaration's closing placeholders, and an attribute as it is written in
// brackets. One printer for every place that shows a declaration (decl, the
// report, the window's panes, the host exports' comments).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/ExtendedRtti.h"

namespace quiva {

class PeImage;

// What the printer may ask the image, each optional: the kind byte and the
// bytes behind the name of a type-information record (for attribute
// arguments), and where a routine that starts with a jump goes.
struct RttiTextSources {
  const ExtendedRtti* all = nullptr;  // the file's classes: attribute constructors
  std::function<std::uint8_t(std::uint32_t record)> kindOf;
  // The ordinal type byte of an Integer, Char or Enumeration record.
  std::function<std::uint8_t(std::uint32_t record)> ordTypeOf;
  // The target of a jump at a routine's start; 0 when it starts otherwise.
  std::function<std::uint32_t(std::uint32_t code)> jumpTarget;
};

// The sources over the open image, bounded by the sections (a byte past
// them reads as 0).
[[nodiscard]] RttiTextSources ImageRttiSources(const PeImage& image, const ExtendedRtti& all);

// "[TFooAttribute]" or, where the constructor's signature gives the
// arguments' types and they use up the stored bytes exactly,
// "[TFooAttribute(42, 'text')]". Names stay image bytes.
[[nodiscard]] std::string AttributeText(const RttiAttribute& attribute,
                                        const RttiTextSources& sources);

// The sections "private", "protected", "public" and "published" (those
// that hold something, in that order): fields with their types and offsets,
// methods with their declarations (" overload;" where a name repeats) and
// the address of proven code, properties with type and accessors, each
// preceded by its attributes; the class's own attributes and any damage
// note come first, as comments. Without "end;".
[[nodiscard]] std::vector<std::string> RttiSectionLines(const ClassRtti& rtti,
                                                        const RttiTextSources& sources);

// The methods with proven code, for the list of methods a declaration
// offers to open: each declaration (" overload;" where a name repeats) and
// its code address.
struct RttiMethodCaption {
  std::string text;
  std::uint32_t code = 0;
};
[[nodiscard]] std::vector<RttiMethodCaption> RttiMethodCaptions(const ClassRtti& rtti);

// Whether a class's declaration shows its extended data: a class that has
// members or attributes there.
[[nodiscard]] bool ShowsRtti(const ClassRtti& rtti);

[[nodiscard]] const char* VisibilityName(RttiVisibility visibility);

}  // namespace quiva
