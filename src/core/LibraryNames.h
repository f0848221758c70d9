// The names given to the run-time library's routines in the studied file by
// signatures made from the user's own packages (signatures/). They are no
// proof the file gives: each carries where it came from, and whether the
// VMT slots of the library's classes confirmed it. An analysis that has them
// offers this beside IAnalyzerCore, so that the exporters, which see only
// that interface, state them and say their source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/ScriptNames.h"

namespace quiva {

struct LibraryName {
  std::string name;    // Delphi's form, "System.SysUtils.Format"
  std::string origin;  // "signatures of rtl280.bpl"
  // A VMT slot of a library class the program links holds it, and the
  // package's VMT of that class holds the same name in that slot.
  bool slotChecked = false;

  friend bool operator==(const LibraryName&, const LibraryName&) = default;
};

class LibraryNames {
 public:
  virtual ~LibraryNames() = default;
  // The library name given to a code address, or nullptr.
  [[nodiscard]] virtual const LibraryName* LibraryNameAt(std::uint32_t code) const = 0;
  // Every one, in address order.
  virtual void ForEachLibraryName(
      const std::function<void(std::uint32_t code, const LibraryName& name)>& visit) const = 0;
};

// The scripts' spelling: the dots between unit, class and routine as
// underscores ("System_SysUtils_Format"), and whatever else no host takes
// (core/ScriptNames.h); the host's own rules apply after.
[[nodiscard]] inline std::string LibraryScriptName(std::string name) {
  return ScriptNameOf(std::move(name));
}

}  // namespace quiva
