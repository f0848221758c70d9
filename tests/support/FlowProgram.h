// The names program (NamesProgram.h) with two more routines, for the tests
// of whole routines and references: `text`, whose bytes read as text
// ("PQRXYZ" and a return), and `f` (exported as RunFlow), which pushes it,
// loads TForm's class reference and runs a try/finally block entered by the
// push-ret idiom, whose handler jumps to `text`.
#pragma once

#include <stdexcept>
#include <string>

#include "FlowAsm.h"
#include "NamesProgram.h"

namespace quiva::testing {

struct FlowProgram {
  NamesProgram p;
  FlowAsm a{0};
  TempFile file;

  // entry: the label the entry point is set to; empty keeps the builder's.
  explicit FlowProgram(const std::string& entry = {})
      : a((p.b.Here() + 3) & ~3u), file(Write(entry)) {}

 private:
  TempFile Write(const std::string& entry) {
    a.Label("text").Raw({'P', 'Q', 'R', 'X', 'Y', 'Z', 0xC3, 0x00});
    a.Label("f").Push("text").Raw({0x58}).Label("loadForm").Raw(OpWith({0xB8}, p.form));
    a.EnterTry("handler").Nop().LeaveTry();
    a.Push("after").Label("finally").Nop().Ret();
    a.Label("handler").Jmp("text").JmpShort("finally");
    a.Label("after").Ret().Label("end").Align4();
    const Va at = p.b.AddCode(a.Finish());
    if (at != a.At("text")) throw std::logic_error("the flow program's code moved");
    p.b.AddExports(
        "flow.exe", 1,
        {{.name = "RunFlow", .address = a.At("f")}, {.name = "Names", .address = p.routine}});
    if (!entry.empty()) p.b.SetEntryPoint(a.At(entry));
    return p.b.WriteTemp();
  }
};

}  // namespace quiva::testing
