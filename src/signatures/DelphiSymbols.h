// The names Delphi and C++Builder packages export, read back into Delphi's
// dotted form. A package exports each routine under its C++Builder-compatible
// symbol: '@', the qualifiers joined by '@' (unit name parts, class, routine),
// then '$' and the calling convention and parameters. The unit name parts
// are written with only their first letter in upper case ("Sysutils"), so
// their true spelling comes from the unit names the package lists; a name
// that starts with '@' itself (the run-time library's helpers) is written
// after an empty qualifier:
//   @System@@LStrAsg$qqrv                 System.@LStrAsg
//   @System@Sysutils@Format$qqrx...       System.SysUtils.Format
//   @Vcl@Controls@TControl@WndProc$qqrr.. Vcl.Controls.TControl.WndProc
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiva {

// The routine a symbol names, in Delphi's form, or nullopt for a symbol that
// names no routine or whose name cannot be told for sure: a variable or a
// class's VMT (no '$' part), type information ("@$xp$..."), a unit's
// initialization and finalization ("@@Unit@Initialize"), constructors and
// destructors (their symbols do not keep the Pascal name), generic instances
// with other than named type arguments, and anything malformed. unitNames
// (any order, "System.SysUtils") restore the spelling of a unit's name; a
// unit not among them keeps the symbol's spelling.
[[nodiscard]] std::optional<std::string> DelphiRoutineName(
    std::string_view symbol, const std::vector<std::string>& unitNames = {});

}  // namespace quiva
