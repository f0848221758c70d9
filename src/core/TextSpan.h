// Typed facts beside a line of text: which characters of the line are a
// mnemonic, a register, a number and so on, with the value behind them. The
// decoder makes them beside each instruction's text (disasm/DisAsm.h says
// what each kind means there), the annotator beside what it writes
// (disasm/DelphiDisAsm.h) and the routine listing beside its address column
// and label lines (disasm/RoutineListing.h); line views receive them with the
// line, so that later stages colour or name operands without reading them
// back out of the characters. They are the one vocabulary of a listing's
// tokens. The record is plain and has no dependencies, so every layer can
// pass it on.
#pragma once

#include <cstdint>
#include <string_view>

namespace quiva {

enum class SpanKind : std::uint8_t {
  Mnemonic,   // the instruction's name
  Register,   // a register, as printed
  Immediate,  // a number the instruction carries
  Memory,     // a whole memory operand; its parts have spans of their own inside it
  SizeWord,   // the size word of a memory operand, "dword ptr" and the like
  Relative,   // a relative jump or call target
  Address,    // an absolute address (of 32-bit or of 64-bit code)
  // Made around the decoder's text, never by the decoder:
  LineAddress,  // the address a listing line opens with; value: that address
  Label,        // a label line's name and colon; value: the address it names
  Name,         // a name the annotator writes into an operand: "arg_", "var_"
  Remark,       // the annotator's words about a line: "set SEH HANDLER to"
};

struct TextSpan {
  SpanKind kind = SpanKind::Mnemonic;
  std::uint32_t start = 0;   // in bytes of the line
  std::uint32_t length = 0;  // start + length never passes the end of the line
  bool hasValue = false;
  std::int64_t value = 0;  // meaningful when hasValue

  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The kind's name as tests and dumps print it.
constexpr std::string_view SpanKindName(SpanKind kind) {
  switch (kind) {
    case SpanKind::Mnemonic:
      return "mnemonic";
    case SpanKind::Register:
      return "register";
    case SpanKind::Immediate:
      return "immediate";
    case SpanKind::Memory:
      return "memory";
    case SpanKind::SizeWord:
      return "size";
    case SpanKind::Relative:
      return "relative";
    case SpanKind::Address:
      return "address";
    case SpanKind::LineAddress:
      return "line address";
    case SpanKind::Label:
      return "label";
    case SpanKind::Name:
      return "name";
    case SpanKind::Remark:
      return "remark";
  }
  return "?";
}

}  // namespace quiva
