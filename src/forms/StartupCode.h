// What a Delphi program's start-up code says about its project file: the
// program's main block (the entry routine) creates its auto-created forms
// with Application.CreateForm(TFormX, FormX), the first being the main form,
// and may set Application.Title before them. The routine is read with the
// decoder, without any name of the run-time library: a call whose class
// argument (EDX) is the class of one of the program's forms is a CreateForm
// call, its object argument (EAX) is the application object, and a text
// constant handed to that object before the first of them is the title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "core/PeImage.h"

namespace quiva {

// How far the entry routine is read: instructions, and bytes from its start.
// Main blocks of real programs run to a few hundred instructions.
inline constexpr std::size_t kMaxStartupInstructions = 4096;
inline constexpr std::uint32_t kMaxStartupBytes = 0x10000;

struct ProgramStartup {
  // The class references of the forms created, in call order; empty when the
  // code shows no such call (or could not be read).
  std::vector<std::uint32_t> createdForms;
  // The text constant stored as the title, UTF-8; nullopt when none is
  // certain (no text, or texts handed to more than one routine).
  std::optional<std::string> title;
  bool unicodeTitle = false;  // the constant is a Unicode (Delphi 2009 and later) string
};

// Reads the routine at the entry point entry (an address of image).
// formClasses are the class references of the program's forms (those with a
// form resource), which classes knows. Never
// throws for a damaged file: a decoding error or a read outside the image
// ends the walk, and what was found before it stands.
[[nodiscard]] ProgramStartup ReadProgramStartup(const PeImage& image, std::uint32_t entry,
                                                const ClassCatalogue& classes,
                                                const std::vector<std::uint32_t>& formClasses);

}  // namespace quiva
