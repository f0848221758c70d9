// The IDAPython script. It keeps to the modules IDA 7.4 to 9.x all have:
// ida_struct is gone in IDA 9, so the VMT structure is a C declaration parsed
// and applied through ida_typeinf. The facts are data tables at the top and
// the calls are a few loops below them, so a name only ever lands inside an
// escaped string literal.
#include <fmt/format.h>

#include "export/CallPrototypes.h"
#include "export/HostExporters.h"
#include "export/HostNames.h"
#include "export/PythonTables.h"

namespace quiva {

namespace {

constexpr const char* kBody = R"(

def quiva_name(ea, name):
    # SN_FORCE makes a name unique the way IDA does; SN_NOWARN keeps it silent.
    ida_name.set_name(ea, name, ida_name.SN_NOWARN | ida_name.SN_FORCE)


def quiva_comment(ea, text):
    if text:
        ida_bytes.set_cmt(ea, text, False)


ida_typeinf.parse_decls(None, VMT_DECLARATION, None, ida_typeinf.HTI_DCL)
vmt_type = ida_typeinf.tinfo_t()
vmt_type.get_named_type(None, VMT_NAME)

for ea, name, comment in VMTS:
    ida_bytes.del_items(ea, ida_bytes.DELIT_SIMPLE, VMT_SIZE)
    ida_typeinf.apply_tinfo(ea, vmt_type, ida_typeinf.TINFO_DEFINITE)
    quiva_name(ea, name)
    quiva_comment(ea, comment)

for ea, name, comment in FUNCTIONS:
    ida_bytes.del_items(ea, ida_bytes.DELIT_SIMPLE, 1)
    ida_funcs.add_func(ea)
    quiva_name(ea, name)
    quiva_comment(ea, comment)

for ea, name, comment in LABELS:
    quiva_name(ea, name)
    quiva_comment(ea, comment)
)";

// The types of the methods the file proves (Delphi 2010+); files without
// them get no table and no loop.
constexpr const char* kPrototypeBody = R"(
for ea, prototype in PROTOTYPES:
    tif = ida_typeinf.tinfo_t()
    if ida_typeinf.parse_decl(tif, None, prototype, ida_typeinf.PT_SIL) is not None:
        ida_typeinf.apply_tinfo(ea, tif, ida_typeinf.TINFO_DEFINITE)
)";

// The functions the exception directory gives without a name.
constexpr const char* kStartBody = R"(
for ea in STARTS:
    ida_bytes.del_items(ea, ida_bytes.DELIT_SIMPLE, 1)
    ida_funcs.add_func(ea)
)";

void AppendPrototypes(std::string& out, const ExportFacts& facts,
                      const std::vector<std::string>& names) {
  std::string table;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const ExportSymbol& s = facts.symbols[i];
    if (!s.call) continue;
    if (const std::optional<std::string> prototype = IdaPrototype(*s.call, names[i]))
      table += fmt::format("    ({}, {}),\n", AddressLiteral(facts, s.address),
                           PythonLiteral(*prototype));
  }
  if (table.empty()) return;
  out += "\nPROTOTYPES = [\n" + table + "]\n";
  out += kPrototypeBody;
}

}  // namespace

std::string BuildIdaPythonScript(const ExportFacts& facts) {
  const std::vector<std::string> names = HostNames(facts, NameHost::Ida);
  std::string out;
  out += "# IDAPython script for IDA 7.4 to 9.x: the classes, methods and types QUIVA found\n";
  out += "# in " + PythonLiteral(facts.moduleName) +
         fmt::format(", for a database of that file at its image base 0x{:X}.\n", facts.imageBase);
  out += "import ida_bytes\nimport ida_funcs\nimport ida_name\nimport ida_typeinf\n\n";
  out += fmt::format("VMT_NAME = \"{}\"\n", kVmtStructName);
  // A 64-bit database's pointers are 8 bytes, as the 64-bit header's members.
  const ExportVmtHeader header = VmtHeaderOf(facts);
  out += fmt::format("VMT_SIZE = {}\n", header.memberSize * header.members.size());
  out += fmt::format("VMT_DECLARATION = \"struct {} {{", kVmtStructName);
  const char* number = header.memberSize == 8 ? "unsigned __int64" : "unsigned int";
  for (const VmtHeaderMember& f : header.members) {
    out += fmt::format(" {} {};", f.pointer ? "void *" : number, f.name);
  }
  out += " };\"\n";

  AppendPythonSymbolTables(out, facts, names);
  const bool starts = AppendPythonStarts(out, facts);
  out += kBody;
  if (starts) out += kStartBody;
  AppendPrototypes(out, facts, names);
  return out;
}

}  // namespace quiva
