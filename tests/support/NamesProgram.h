// A small Delphi 2009 program for the tests of the names beside a listing:
// its routine calls an import through its thunk, calls another through its
// slot and loads two text constants. The open flow detects it and finds its
// classes, so the command line and the window run on it unchanged.
#pragma once

#include "ImageBuilder.h"

namespace quiva::testing {

inline ByteVector Le32Of(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

inline ByteVector OpWith(ByteVector opcode, std::uint32_t operand) {
  for (const std::uint8_t b : Le32Of(operand)) opcode.push_back(b);
  return opcode;
}

struct NamesProgram {
  ImageBuilder b{VmtLayout::Delphi2009};
  ImportHandle imports;
  Va thunk = 0, routine = 0, caption = 0, message = 0;
  Va form = 0;  // TForm's class reference

  // extraImports: descriptors after the program's own three.
  explicit NamesProgram(const std::vector<ImportSpec>& extraImports = {}) {
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});  // a Delphi fingerprint
    const ClassHandle tobject = b.AddClass({.name = "TObject", .unit = "System"});
    const ClassHandle control = b.AddClass(
        {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
    form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"}).ref;
    std::vector<ImportSpec> descriptors = {
        {.dll = "kernel32.dll", .functions = {{.name = "GetModuleHandleA"}}},
        {.dll = "user32.dll", .functions = {{.name = "MessageBoxW"}}},
        {.dll = "kernel32.dll", .functions = {{.ordinal = 9}}}};
    descriptors.insert(descriptors.end(), extraImports.begin(), extraImports.end());
    imports = b.AddImports(descriptors);
    thunk = b.AddCode(OpWith({0xFF, 0x25}, imports.addressSlots[0][0]));
    caption = b.AddUnicodeString(u"Caption");
    message = b.AddBytes({'H', 'e', 'l', 'l', 'o', 0});
    routine = b.Here() + (4 - b.Here() % 4) % 4;
    ByteVector code = OpWith({0xE8}, thunk - (routine + 5));                   // call thunk
    const ByteVector load = OpWith({0xBA}, caption);                           // mov edx, caption
    const ByteVector slot = OpWith({0xFF, 0x15}, imports.addressSlots[1][0]);  // call [slot]
    const ByteVector push = OpWith({0x68}, message);                           // push message
    code.insert(code.end(), load.begin(), load.end());
    code.insert(code.end(), slot.begin(), slot.end());
    code.insert(code.end(), push.begin(), push.end());
    code.push_back(0xC3);
    b.AddCode(code);
  }
};

}  // namespace quiva::testing
