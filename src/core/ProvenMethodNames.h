// The method names that the studied file proves beyond its published
// methods (Delphi 2010+ extended type information: a name whose code address
// was checked against the class's VMT slot, dynamic table or code section).
// An analysis that has them offers this beside IAnalyzerCore, so that the
// exporters, which see only that interface, state them where they would
// otherwise make up a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/ScriptNames.h"

namespace quiva {

class ProvenMethodNames {
 public:
  virtual ~ProvenMethodNames() = default;
  // The proven "Class.Method" of a code address, or nullptr.
  [[nodiscard]] virtual const std::string* ProvenMethodName(std::uint32_t code) const = 0;
  // Every proven address with its name, in the order the classes give them.
  virtual void ForEachProvenMethod(
      const std::function<void(std::uint32_t code, const std::string& name)>& visit) const = 0;
};

// The scripts' spelling of a proven name: "TFoo_Method", as a published
// method is spelled there; a nested type's dots and an operator's '&' go
// too (core/ScriptNames.h).
[[nodiscard]] inline std::string ProvenScriptName(std::string name) {
  return ScriptNameOf(std::move(name));
}

}  // namespace quiva
