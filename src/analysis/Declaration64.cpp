// Declarations of 64-bit classes.
#include "analysis/Declaration64.h"

#include <fmt/format.h>

#include "analysis/Members64.h"

namespace quiva {

std::string PublishedFieldText64(const Program64& program, const PublishedField64& field) {
  const Class64* type = program.Classes().Find(field.classRef);
  return field.name + ": " + (type != nullptr ? type->name : "?");
}

std::vector<std::string> ClassDeclaration64(const Program64& program, const Class64& c) {
  const Class64* parent = program.Classes().Find(c.parent);
  if (parent == nullptr) return {};
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{{ class addr = {:X} }}", c.reference));
  lines.push_back(fmt::format("{{ vmt addr = {:X} }}", c.vmt));
  lines.push_back(c.name + " = class(" + parent->name + ")");
  for (const PublishedField64& f : PublishedFields64(program.Image(), program.Classes(), c)) {
    lines.push_back("  " + PublishedFieldText64(program, f) +
                    fmt::format("; {{ID:{:X}}}", f.offset));
  }
  for (const PublishedMethod64& m : PublishedMethods64(program.Image(), program.Classes(), c)) {
    lines.push_back("  procedure " + m.name + fmt::format("; {{@{:X}}}", m.address));
  }
  // The slots the class adds are virtual; the ones it fills anew override.
  const std::vector<std::uint64_t> own = program.VirtualMethods(c);
  const std::vector<std::uint64_t> inherited = program.VirtualMethods(*parent);
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (i < inherited.size() && inherited[i] == own[i]) continue;
    lines.push_back(fmt::format("  procedure method_{:X}; {};", own[i],
                                i < inherited.size() ? "override" : "virtual"));
  }
  lines.push_back(fmt::format("  {{ instance size = ${:X} }}", c.instanceSize));
  lines.push_back("end;");
  return lines;
}

}  // namespace quiva
