// A made-up run-time library, built twice: once as a package (a DLL that
// exports its routines and two classes' VMTs under mangled symbols, with
// base relocations, import thunks and a PACKAGEINFO resource) and once
// linked into a Delphi 2009 program at other addresses, with other data
// addresses in its relocated operands and its own import thunk. The
// signature tests make signatures from the one and find the routines in
// the other.
//
// The library's routines:
//   LStrAsg  @System@@LStrAsg$qqrv         reads a global (relocated), calls GetTickCount
//   Format   @System@Sysutils@Format$qqrv  calls LStrAsg twice, loads a global's address
//   Get/Put  @Classes@TList@Get$qqri, @Classes@TList@Put$qqrip: equal bytes, one calls
//            LStrAsg, the other Format
//   Foo      @Classes@TThing@Foo$qqrv      in no VMT
//   Bar      @Classes@TThing@Bar$qqrv      slot 0 of TThing's VMT in the package
//   Run      @Classes@TRunner@Run$qqrv     slot 0 of TRunner's VMT
// In the program, TThing's slot 0 holds a copy of Foo (so the bytes say Foo
// and the package's VMT says Bar), and TRunner's slot 0 a copy of Run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FlowAsm.h"
#include "ImageBuilder.h"
#include "NamesProgram.h"

namespace quiva::testing {

struct LibraryCode {
  std::map<std::string, Va> at;  // each routine's address by its short name
  std::vector<Va> relocated;     // the absolute fields the code holds
};

// Writes the library's routines at `base`: `thunk` is the import thunk of
// GetTickCount, g1 and g2 two globals. `before` bytes of filler come first,
// so that the two links place the routines differently.
inline ByteVector WriteLibraryCode(Va base, Va thunk, Va g1, Va g2, LibraryCode& out) {
  FlowAsm a(base);
  std::vector<std::uint32_t> fields;  // offsets of absolute fields from base
  const auto absolute = [&](ByteVector opcode, Va value) {
    fields.push_back(static_cast<std::uint32_t>(a.Here() - base + opcode.size()));
    a.Raw(OpWith(std::move(opcode), value));
  };
  a.Align4().Label("LStrAsg").Raw({0x53, 0x8B, 0xD8});
  absolute({0xA1}, g1);  // mov eax, [g1]
  a.Raw(OpWith({0xE8}, thunk - (a.Here() + 5)));
  a.Raw({0x89, 0x03, 0x8B, 0x43, 0x04, 0x5B, 0xC3});
  a.Align4().Label("Format").Raw({0x55, 0x8B, 0xEC}).Call("LStrAsg");
  absolute({0xB8}, g2);  // mov eax, g2
  a.Call("LStrAsg").Raw({0x8B, 0xE5, 0x5D, 0xC3});
  a.Align4().Label("Get").Raw({0x56, 0x8B, 0xF0, 0x33, 0xD2}).Call("LStrAsg");
  a.Raw({0x8B, 0xC6, 0x5E, 0xC3});
  a.Align4().Label("Put").Raw({0x56, 0x8B, 0xF0, 0x33, 0xD2}).Call("Format");
  a.Raw({0x8B, 0xC6, 0x5E, 0xC3});
  a.Align4().Label("Foo").Raw({0xB8, 0x11, 0x22, 0x33, 0x44, 0x83, 0xC0, 0x07, 0x40, 0xC3});
  a.Align4().Label("Bar").Raw({0xB8, 0x55, 0x66, 0x77, 0x08, 0x83, 0xE8, 0x03, 0x48, 0xC3});
  a.Align4().Label("Run").Raw({0x8B, 0x40, 0x10, 0x85, 0xC0, 0x74, 0x03, 0x8B, 0x40, 0x04, 0xC3});
  a.Align4();
  for (const char* name : {"LStrAsg", "Format", "Get", "Put", "Foo", "Bar", "Run"}) {
    out.at[name] = a.At(name);
  }
  for (const std::uint32_t f : fields) out.relocated.push_back(base + f);
  return a.Finish();
}

// The mangled symbol of each routine.
inline const std::map<std::string, std::string>& LibrarySymbols() {
  static const std::map<std::string, std::string> symbols = {
      {"LStrAsg", "@System@@LStrAsg$qqrv"}, {"Format", "@System@Sysutils@Format$qqrv"},
      {"Get", "@Classes@TList@Get$qqri"},   {"Put", "@Classes@TList@Put$qqrip"},
      {"Foo", "@Classes@TThing@Foo$qqrv"},  {"Bar", "@Classes@TThing@Bar$qqrv"},
      {"Run", "@Classes@TRunner@Run$qqrv"}};
  return symbols;
}

// The PACKAGEINFO resource: no required packages, three contained units.
inline ByteVector PackageInfo(const std::vector<std::string>& units) {
  ByteVector data = {0, 0, 0, 0, 0, 0, 0, 0};
  for (const std::uint8_t b : Le32Of(static_cast<std::uint32_t>(units.size()))) data.push_back(b);
  for (const std::string& unit : units) {
    data.push_back(0);
    data.push_back(0);
    data.insert(data.end(), unit.begin(), unit.end());
    data.push_back(0);
  }
  return data;
}

// The base relocation directory for 4-byte fields, one block per page.
inline ByteVector RelocationBlocks(Va imageBase, std::vector<Va> fields) {
  std::sort(fields.begin(), fields.end());
  ByteVector out;
  for (std::size_t k = 0; k < fields.size();) {
    const std::uint32_t page = (fields[k] - imageBase) & ~0xFFFu;
    std::vector<std::uint16_t> entries;
    for (; k < fields.size() && ((fields[k] - imageBase) & ~0xFFFu) == page; ++k) {
      entries.push_back(static_cast<std::uint16_t>(0x3000 | ((fields[k] - imageBase) & 0xFFF)));
    }
    if (entries.size() % 2 != 0) entries.push_back(0);
    for (const std::uint8_t b : Le32Of(page)) out.push_back(b);
    for (const std::uint8_t b : Le32Of(static_cast<std::uint32_t>(8 + 2 * entries.size()))) {
      out.push_back(b);
    }
    for (const std::uint16_t e : entries) {
      out.push_back(static_cast<std::uint8_t>(e));
      out.push_back(static_cast<std::uint8_t>(e >> 8));
    }
  }
  return out;
}

struct LibraryPackage {
  ImageBuilder b{VmtLayout::Delphi2009, 0x50000000};
  LibraryCode code;
  Va thingVmt = 0, runnerVmt = 0;

  // extraExports: entries after the library's own (hostile cases).
  explicit LibraryPackage(const std::vector<ExportEntrySpec>& extraExports = {}) {
    const ImportHandle imports =
        b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "GetTickCount"}}}});
    const Va g1 = b.AddBytes({0, 0, 0, 0});
    const Va g2 = b.AddBytes({0, 0, 0, 0});
    const Va thunk = b.AddCode(OpWith({0xFF, 0x25}, imports.addressSlots[0][0]));
    const Va base = (b.Here() + 3) & ~3u;
    b.AddCode(WriteLibraryCode(base, thunk, g1, g2, code));
    code.relocated.push_back(thunk + 2);
    const ClassHandle tobject = b.AddClass({.name = "TObject", .unit = "System"});
    thingVmt = b.AddClass({.name = "TThing",
                           .parent = tobject.ref,
                           .unit = "Classes",
                           .virtuals = {code.at["Bar"]}})
                   .vmt;
    runnerVmt = b.AddClass({.name = "TRunner",
                            .parent = tobject.ref,
                            .unit = "Classes",
                            .virtuals = {code.at["Run"]}})
                    .vmt;
    std::vector<ExportEntrySpec> exports;
    for (const auto& [name, symbol] : LibrarySymbols()) {
      exports.push_back({.name = symbol, .address = code.at[name]});
    }
    exports.push_back({.name = "@Classes@TThing@", .address = thingVmt});
    exports.push_back({.name = "@Classes@TRunner@", .address = runnerVmt});
    exports.insert(exports.end(), extraExports.begin(), extraExports.end());
    b.AddExports("rtltest.bpl", 1, exports);
    b.AddResources({{.type = std::uint16_t{10},
                     .name = std::string("PACKAGEINFO"),
                     .data = PackageInfo({"System", "System.SysUtils", "Classes"})}});
    const std::size_t reloc = b.AddSection({.name = ".reloc"});
    b.Section(reloc).data = RelocationBlocks(b.ImageBase(), code.relocated);
    b.SetDataDirectory(5, b.SectionVa(reloc) - b.ImageBase(),
                       static_cast<std::uint32_t>(b.Section(reloc).data.size()));
  }
};

// A Delphi 2009 program that links the library: the open flow detects it
// and finds its classes. Its start-up code calls the routines that no VMT
// holds.
struct LibraryProgram {
  ImageBuilder b{VmtLayout::Delphi2009};
  LibraryCode code;
  Va entry = 0;

  LibraryProgram() {
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});  // a Delphi fingerprint
    const ClassHandle tobject = b.AddClass({.name = "TObject", .unit = "System"});
    const ClassHandle control = b.AddClass(
        {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
    b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
    const ImportHandle imports =
        b.AddImports({{.dll = "kernel32.dll",
                       .functions = {{.name = "GetModuleHandleA"}, {.name = "GetTickCount"}}}});
    b.AddBytes(ByteVector(24, 0xCC));  // moves the library against the package's layout
    const Va g1 = b.AddBytes({0, 0, 0, 0, 0, 0, 0, 0});
    const Va g2 = b.AddBytes({0, 0, 0, 0});
    const Va thunk = b.AddCode(OpWith({0xFF, 0x25}, imports.addressSlots[0][1]));
    const Va base = (b.Here() + 3) & ~3u;
    b.AddCode(WriteLibraryCode(base, thunk, g1 + 4, g2, code));
    b.AddClass(
        {.name = "TThing", .parent = tobject.ref, .unit = "Classes", .virtuals = {code.at["Foo"]}});
    b.AddClass({.name = "TRunner",
                .parent = tobject.ref,
                .unit = "Classes",
                .virtuals = {code.at["Run"]}});
    entry = (b.Here() + 3) & ~3u;
    FlowAsm start(entry);
    start.Raw(OpWith({0xE8}, code.at["LStrAsg"] - (entry + 5)));
    for (const char* name : {"Format", "Get", "Put", "Foo"}) {
      start.Raw(OpWith({0xE8}, code.at[name] - (start.Here() + 5)));
    }
    start.Ret();
    b.AddCode(start.Finish());
    b.SetEntryPoint(entry);
  }
};

}  // namespace quiva::testing
