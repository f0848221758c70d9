// The JSON report of a 64-bit program, from its own analysis.
#include <nlohmann/json.hpp>

#include "analysis/Declaration64.h"
#include "analysis/Members64.h"
#include "core/Ansi.h"
#include "report/JsonReport.h"
#include "report/ReportParts.h"

namespace quiva {

namespace {

nlohmann::json Class64Entry(const Program64& program, const Class64& c) {
  const PeImage& image = program.Image();
  // A parent of 0 means none and prints as null; "address" is the class reference, with "vmt" kept
  // beside it.
  nlohmann::json entry = {{"address", c.reference},
                          {"name", AnsiToUtf8(c.name)},
                          {"vmt", c.vmt},
                          {"parent", c.parent != 0 ? nlohmann::json(c.parent) : nullptr},
                          {"instance_size", c.instanceSize}};
  const std::vector<std::string> declaration = ClassDeclaration64(program, c);
  // An empty declaration leaves out the member altogether rather than writing an empty array; the
  // header gives a class without parent as the case that has none.
  if (!declaration.empty()) {
    nlohmann::json lines = nlohmann::json::array();
    for (const std::string& line : declaration) lines.push_back(AnsiToUtf8(line));
    entry["declaration"] = std::move(lines);
  }
  nlohmann::json fields = nlohmann::json::array();
  // Each list here is read from the image and the class table, not taken from a core as in the
  // 32-bit report.
  for (const PublishedField64& f : PublishedFields64(image, program.Classes(), c)) {
    fields.push_back(
        {{"offset", f.offset}, {"text", AnsiToUtf8(PublishedFieldText64(program, f))}});
  }
  entry["published_fields"] = std::move(fields);
  nlohmann::json methods = nlohmann::json::array();
  for (const PublishedMethod64& m : PublishedMethods64(image, program.Classes(), c)) {
    methods.push_back({{"address", m.address}, {"text", AnsiToUtf8(m.name)}});
  }
  entry["published_methods"] = std::move(methods);
  nlohmann::json virtuals = nlohmann::json::array();
  // Virtual methods are bare code addresses, the same shape as the 32-bit "virtual_methods".
  for (const std::uint64_t code : program.VirtualMethods(c)) virtuals.push_back(code);
  entry["virtual_methods"] = std::move(virtuals);
  return entry;
}

}  // namespace

nlohmann::json BuildJsonReport64(const Program64& program, const std::string& path) {
  nlohmann::json report;
  report["file"] = WellFormedUtf8(path);
  report["compiler"] = WellFormedUtf8(program.Compiler());
  report["platform"] = "Win64";
  nlohmann::json log = nlohmann::json::array();
  // The log is built for the path as shown, and each of its lines passes WellFormedUtf8.
  for (const std::string& line : program.Log(path)) log.push_back(WellFormedUtf8(line));
  report["log"] = std::move(log);

  nlohmann::json classes = nlohmann::json::array();
  for (const Class64& c : program.Classes().classes) classes.push_back(Class64Entry(program, c));
  report["classes"] = std::move(classes);

  nlohmann::json names = nlohmann::json::array();
  for (const Name64& n : program.Names()) {
    names.push_back({{"address", n.address}, {"name", AnsiToUtf8(n.name)}});
  }
  report["names"] = std::move(names);

  // Function bounds are offsets from the image base: with base 0x140000000 and start 0x1000 the
  // routine's address is 0x140001000, and that whole address is also what NameAt looks up.
  const std::uint64_t base = program.Image().ImageBase64();
  nlohmann::json routines = nlohmann::json::array();
  for (const FunctionBounds& f : program.Functions().functions) {
    const std::string* name = program.NameAt(base + f.start);
    routines.push_back({{"address", base + f.start},
                        {"end", base + f.end},
                        {"name", name != nullptr ? nlohmann::json(AnsiToUtf8(*name)) : nullptr}});
  }
  report["routines"] = std::move(routines);
  // Imports and exports need no analysis, so the 64-bit report takes them straight from the image.
  AddDirectoriesToReport(program.Image(), report);
  return report;
}

}  // namespace quiva
