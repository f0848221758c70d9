// The Ghidra script, over the flat API that Ghidra 10 and 11 share, in the
// syntax both Jython 2.7 and Python 3 accept: u"" literals of pure ASCII, no
// print statement, no f-strings. Facts are data tables; names only ever land
// inside escaped literals.
#include <fmt/format.h>

#include "export/HostExporters.h"
#include "export/HostNames.h"
#include "export/PythonTables.h"

namespace quiva {

namespace {

constexpr const char* kBody = R"(

def quiva_vmt_type():
    vmt = StructureDataType(VMT_NAME, 0)
    for name, pointer in VMT_FIELDS:
        if pointer:
            field = Pointer32DataType.dataType
        else:
            field = UnsignedIntegerDataType.dataType
        vmt.add(field, 4, name, None)
    manager = currentProgram.getDataTypeManager()
    return manager.addDataType(vmt, DataTypeConflictHandler.REPLACE_HANDLER)


vmt_type = quiva_vmt_type()

for address, name, comment in VMTS:
    at = toAddr(address)
    clearListing(at, at.add(vmt_type.getLength() - 1))
    createData(at, vmt_type)
    createLabel(at, name, True)
    if comment:
        setPlateComment(at, comment)

for address, name, comment in FUNCTIONS:
    at = toAddr(address)
    function = getFunctionAt(at)
    if function is None:
        disassemble(at)
        function = createFunction(at, name)
    if function is None:
        createLabel(at, name, True)
    else:
        function.setName(name, SourceType.USER_DEFINED)
    if comment:
        setEOLComment(at, comment)

for address, name, comment in LABELS:
    at = toAddr(address)
    createLabel(at, name, True)
    if comment:
        setEOLComment(at, comment)
)";

}  // namespace

std::string BuildGhidraScript(const ExportFacts& facts) {
  const std::vector<std::string> names = HostNames(facts, NameHost::Ghidra);
  std::string out;
  out += "# Ghidra script for Ghidra 10 and 11 (Jython 2.7 or Python 3): the classes, methods\n";
  out += "# and types QUIVA found in " + PythonLiteral(facts.moduleName) +
         fmt::format(", for a program of that file at its image base 0x{:X}.\n", facts.imageBase);
  out += "# @category QUIVA\n";
  out += "from ghidra.program.model.data import DataTypeConflictHandler, Pointer32DataType\n";
  out += "from ghidra.program.model.data import StructureDataType, UnsignedIntegerDataType\n";
  out += "from ghidra.program.model.symbol import SourceType\n\n";
  out += fmt::format("VMT_NAME = u\"{}\"\n", kVmtStructName);
  out += "VMT_FIELDS = [\n";
  for (const VmtHeaderMember& f : VmtHeaderMembers(facts.vmtLayout)) {
    out += fmt::format("    (u\"{}\", {}),\n", f.name, f.pointer ? "True" : "False");
  }
  out += "]\n";

  AppendPythonSymbolTables(out, facts, names);
  out += kBody;
  return out;
}

}  // namespace quiva
