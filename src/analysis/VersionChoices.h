// The compiler version texts a user may choose from when detection cannot
// name one: the window's version dialog and quiva-cli's --compiler both offer
// this one list. A new compiler family adds its text here, and
// TQUIVACORE::SetCompilerVersion learns its layout.
#pragma once

#include <array>

namespace quiva {

inline constexpr std::array<const char*, 6> kVersionChoices = {
    "Borland Delphi 2.0",       "Borland Delphi 3.0",
    "Borland Delphi 4.0 - 5.0", "Borland Delphi 6.0 - 7.0 and higher",
    "Borland Delphi 2009",      "Embarcadero Delphi 2010 - 12"};

}  // namespace quiva
