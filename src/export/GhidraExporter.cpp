// The Ghidra script, over the flat API that Ghidra 10 and 11 share, in the
// syntax both Jython 2.7 and Python 3 accept: u"" literals of pure ASCII, no
// print statement, no f-strings. Facts are data tables; names only ever land
// inside escaped literals.
#include <fmt/format.h>

#include "export/CallPrototypes.h"
#include "export/HostExporters.h"
#include "export/HostNames.h"
#include "export/PythonTables.h"

namespace quiva {

namespace {

// The VMT structure's members: 4-byte ones in a 32-bit program, 8-byte ones
// in a 64-bit program.
constexpr const char* kVmtType = R"(

def quiva_vmt_type():
    vmt = StructureDataType(VMT_NAME, 0)
    for name, pointer in VMT_FIELDS:
        if pointer:
            field = {}.dataType
        else:
            field = {}.dataType
        vmt.add(field, {}, name, None)
    manager = currentProgram.getDataTypeManager()
    return manager.addDataType(vmt, DataTypeConflictHandler.REPLACE_HANDLER)
)";

// The body reads the VMTS, FUNCTIONS and LABELS tables, which must already be defined above it. It
// clears the listing over the whole VMT structure first so createData can lay the structure over
// bytes already typed. A function that exists is only renamed. Otherwise the address is
// disassembled and a function created, and if creation fails the name still lands as a label.
constexpr const char* kBody = R"(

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

// The functions the exception directory gives without a name.
constexpr const char* kStartBody = R"(
for address in STARTS:
    at = toAddr(address)
    if getFunctionAt(at) is None:
        disassemble(at)
        createFunction(at, None)
)";

// The types of the methods the file proves (Delphi 2010+), each value where
// the file says it travels; files without them get none of this.
constexpr const char* kSignatureBody = R"(
from ghidra.program.model.data import DoubleDataType, FloatDataType, IntegerDataType
from ghidra.program.model.data import LongLongDataType, PointerDataType, VoidDataType
from ghidra.program.model.listing import Function, ParameterImpl, ReturnParameterImpl
from ghidra.program.model.listing import VariableStorage

QUIVA_TYPES = {
    u"int": IntegerDataType.dataType,
    u"pointer": PointerDataType.dataType,
    u"longlong": LongLongDataType.dataType,
    u"float": FloatDataType.dataType,
    u"double": DoubleDataType.dataType,
}


def quiva_storage(registers, offset, size):
    if registers:
        return VariableStorage(currentProgram, *[currentProgram.getRegister(r) for r in registers])
    return VariableStorage(currentProgram, offset, size)


for address, result, parameters in SIGNATURES:
    function = getFunctionAt(toAddr(address))
    if function is None:
        continue
    result_type, result_registers = result
    if result_registers:
        returned = ReturnParameterImpl(QUIVA_TYPES[result_type],
                                       quiva_storage(result_registers, 0, 0), currentProgram)
    else:
        returned = ReturnParameterImpl(VoidDataType.dataType, currentProgram)
    values = []
    for name, kind, registers, offset in parameters:
        data_type = QUIVA_TYPES[kind]
        storage = quiva_storage(registers, offset, data_type.getLength())
        values.append(ParameterImpl(name, data_type, storage, currentProgram))
    function.setCustomVariableStorage(True)
    function.updateFunction(None, returned, values, Function.FunctionUpdateType.CUSTOM_STORAGE,
                            True, SourceType.USER_DEFINED)
)";

// Builds a Python list of the names as PythonLiteral writes them, with no names giving "[]".
// out.size() > 1 is true once anything follows the opening bracket, so only the first name goes
// without ", ".
std::string Registers(const std::vector<std::string>& registers) {
  std::string out = "[";
  for (const std::string& r : registers) out += (out.size() > 1 ? ", " : "") + PythonLiteral(r);
  return out + "]";
}

// Each row is (address, (result type, result registers), [(name, type, registers, offset), ...]).
// Symbols without a proven call are skipped, and so are those GhidraCustomStorage turns down, such
// as stdcall, cdecl or an unplaceable value.
void AppendSignatures(std::string& out, const ExportFacts& facts) {
  std::string table;
  for (const ExportSymbol& s : facts.symbols) {
    if (!s.call) continue;
    const std::optional<GhidraStorage> storage = GhidraCustomStorage(*s.call);
    if (!storage) continue;
    table += fmt::format("    ({}, ({}, {}), [", AddressLiteral(facts, s.address),
                         PythonLiteral(storage->result.type), Registers(storage->result.registers));
    for (std::size_t i = 0; i < storage->parameters.size(); ++i) {
      const GhidraValue& v = storage->parameters[i];
      // Only the first parameter tuple goes without a leading ", ".
      table += fmt::format("{}({}, {}, {}, {})", i == 0 ? "" : ", ", PythonLiteral(v.name),
                           PythonLiteral(v.type), Registers(v.registers), v.stackOffset);
    }
    table += "]),\n";
  }
  // With no rows, neither SIGNATURES nor the body that imports and reads it is written.
  if (table.empty()) return;
  out += "\nSIGNATURES = [\n" + table + "]\n";
  out += kSignatureBody;
}

}  // namespace

// The order of the script matters. The imports and VMT_FIELDS come first, then the symbol tables,
// then the definition of quiva_vmt_type. The body that calls that function follows, then the
// unnamed starts. Signatures come last, because they look up functions through getFunctionAt and
// so need the functions the body creates.
std::string BuildGhidraScript(const ExportFacts& facts) {
  const std::vector<std::string> names = HostNames(facts, NameHost::Ghidra);
  std::string out;
  out += "# Ghidra script for Ghidra 10 and 11 (Jython 2.7 or Python 3): the classes, methods\n";
  out += "# and types QUIVA found in " + PythonLiteral(facts.moduleName) +
         fmt::format(", for a program of that file at its image base 0x{:X}.\n", facts.imageBase);
  out += "# @category QUIVA\n";
  const ExportVmtHeader header = VmtHeaderOf(facts);
  // Member size 8 selects the 64-bit pointer and number types. For example, Pointer64DataType and
  // UnsignedLongLongDataType serve as the field types at 8 bytes each.
  const bool wide = header.memberSize == 8;
  const char* pointer = wide ? "Pointer64DataType" : "Pointer32DataType";
  const char* number = wide ? "UnsignedLongLongDataType" : "UnsignedIntegerDataType";
  out +=
      fmt::format("from ghidra.program.model.data import DataTypeConflictHandler, {}\n", pointer);
  out += fmt::format("from ghidra.program.model.data import StructureDataType, {}\n", number);
  out += "from ghidra.program.model.symbol import SourceType\n\n";
  out += fmt::format("VMT_NAME = u\"{}\"\n", kVmtStructName);
  out += "VMT_FIELDS = [\n";
  for (const VmtHeaderMember& f : header.members) {
    out += fmt::format("    (u\"{}\", {}),\n", f.name, f.pointer ? "True" : "False");
  }
  out += "]\n";

  AppendPythonSymbolTables(out, facts, names);
  // Tells whether a STARTS table was written, since kStartBody reads it.
  const bool starts = AppendPythonStarts(out, facts);
  // The three placeholders take, in order, the pointer type, the number type and the member size
  // passed to vmt.add.
  out += fmt::format(fmt::runtime(kVmtType), pointer, number, header.memberSize);
  out += kBody;
  if (starts) out += kStartBody;
  AppendSignatures(out, facts);
  return out;
}

}  // namespace quiva
