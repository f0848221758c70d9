// The table-driven x86 decoder: turns the bytes of one instruction of 32-bit
// or 64-bit code (the machine mode, given once when the decoder is made) into
// one line of Intel-style text and reports how many bytes it occupies. All
// opcode knowledge lives in DisAsmTables; this class only interprets the
// template token language, so the output syntax is fixed by the rows and by
// the text rules below, character for character (the Delphi annotator compares
// whole lines with fixed texts). 64-bit code is written in the same style:
// "mov     rax, qword ptr [rbp+$10]", "push    r12".
//
// Beside the text, each call can hand back typed spans (core/TextSpan.h), so
// that later stages colour or name operands without reading them back out of
// the characters. Per kind, in this decoder's lines:
//   Mnemonic   the line's first word, up to its first blank: "mov", "rep",
//              "cwde", and the "DB" of the data form. No value.
//   Register   every register name as printed, inside memory operands too
//              (base, index and segment): "eax", "r8d", "fs", "MM0", "xmm9",
//              "C0", "st(1)". No value.
//   Immediate  a number the instruction carries, sign included ("$0008",
//              "-$10", the "1" of "shl eax, 1"), an 8- or 16-bit displacement
//              of a memory operand, and each byte of the data form. Value:
//              the number, sign-extended where the text shows a sign; none
//              for sizes over four bytes.
//   Memory     a whole memory operand, from its size word and segment to its
//              closing bracket. Value: the sum of its displacements and
//              addresses. The spans of its parts lie inside it and follow it.
//   SizeWord   the size word of a memory operand, "dword ptr", without the
//              blank behind it. No value.
//   Relative   the relative operand ("+$11", or what a jump or call hook made
//              of it). Value: the displacement; RelativeOperand says more.
//   Address    an absolute address: a 32-bit address or displacement (the
//              fields OnAddress sees), a 16-bit direct address, the offset of
//              a far pointer, a 64-bit direct address, and the target of a
//              RIP-relative operand, which 64-bit code shows in its place
//              ("[$00412345]": eight digits, sixteen above 4 GB). Value: the
//              address.
// Spans are ordered by start; only a Memory span contains others. The text a
// hook hands back is covered by its operand's span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextSpan.h"
#include "disasm/MachineMode.h"
#include "disasm/TemplateTokens.h"

namespace quiva {

// The memory operand of an instruction, as handed to OnMemoryOperand.
struct TMemOperand {
  std::int32_t Scale = 0;  // 0 when no index register was recorded, else 1, 2, 4 or 8
  std::uint8_t IndexReg = 0;
  std::int32_t HasBase = 0;  // 0 or 1
  std::uint8_t BaseReg = 0;
  // Every displacement and absolute address read for the instruction, summed;
  // 8-bit ones sign-extended (of a 64-bit address, its low 32 bits).
  std::uint32_t Displacement = 0;
  // 64-bit code: the operand is relative to the next instruction's address;
  // Displacement holds the displacement, the line shows the target.
  bool RipRelative = false;
};

// Where the instruction's relative operand (a J token) sits. The text of such
// an operand is a signed displacement, which the routine listing turns into an
// absolute target; this record is how it finds the operand without guessing
// from the characters, since displacements and immediates look alike.
struct RelativeOperand {
  std::uint32_t size = 0;  // bytes of the displacement field: 1, 2 or 4; 0 when there is none
  char kind = ' ';         // the token's fourth character: 'j' for jumps, 'c' for calls
  std::size_t fieldPosition = 0;  // position of the displacement field in memory
  std::int32_t displacement = 0;  // the field's value, sign-extended
  std::size_t textPosition = 0;   // where the operand's text starts in the line
  std::size_t textLength = 0;
  // The address jumped to: the instruction's address and length plus the
  // displacement, within 32 bits in 32-bit code (16 bits for a 16-bit
  // displacement, as the processor cuts the instruction pointer).
  std::uint64_t target = 0;

  [[nodiscard]] bool present() const { return size != 0; }
};

struct ParsedTables;

class TDisAsm {
 public:
  // The longest instruction the processor accepts. Longer byte runs (only
  // redundant prefixes make them) decode as one byte of data, "DB  $xx  //".
  static constexpr std::uint32_t kMaxInstructionLength = 15;

  // A decoder of 32-bit or of 64-bit code, for good. The tables of a mode
  // are parsed once per process, when its first decoder is made.
  explicit TDisAsm(MachineMode mode = MachineMode::Legacy32);

  [[nodiscard]] MachineMode Mode() const { return mode_; }

  // Each hook receives UserData first and may replace the operand's text in
  // place. Text returned by the relative, address and immediate hooks is taken
  // literally; text returned by OnMemoryOperand is expanded like a template
  // row of its own (a token cut off at its end stays text, except an operand
  // token without its hook character). Target positions are computed modulo
  // the size of std::size_t.
  using RelativeHook = std::function<void(std::uintptr_t userData, std::size_t fieldPosition,
                                          std::size_t targetPosition, std::string& text)>;
  // OnAddress sees a RIP-relative operand's target once the instruction's
  // length is known, at the end of the call, with the displacement's field.
  using AddressHook = std::function<void(std::uintptr_t userData, std::size_t fieldPosition,
                                         std::uint64_t value, std::string& text)>;
  using MemoryOperandHook = std::function<void(std::uintptr_t userData, const TMemOperand& operand,
                                               std::uint32_t operandSize, std::string& text)>;
  using ImmediateHook = std::function<void(std::uintptr_t userData, std::size_t fieldPosition,
                                           std::uint32_t size, bool isSigned, std::string& text)>;

  RelativeHook OnJumpTarget;
  RelativeHook OnCallTarget;
  AddressHook OnAddress;
  MemoryOperandHook OnMemoryOperand;
  ImmediateHook OnImmediate;
  std::uintptr_t UserData = 0;

  // Decodes the instruction starting at `code` in `memory`; reads never go
  // past the end of `memory`. `length` is set to 0 first and advanced by every
  // read, so after a failure it tells how far decoding got. On success `text`
  // is the line (no address, no line break) and `relative`, when given,
  // describes the relative operand (its size is 0 when there is none) and
  // `spans`, when given, receives the line's typed spans (see above); the
  // length is 1 to kMaxInstructionLength.
  // Throws EDisAsmError: "Bad address" when the instruction runs past the end
  // of `memory` (or `code` lies beyond it), "Invalid operand" and "Invalid
  // operand size" for template rows the token rules cannot form (and when
  // OnMemoryOperand keeps handing back text that expands into itself).
  // `relative` and `spans` are left as they were when it throws.
  // The instruction's address is taken to be `code`.
  void Disassemble(std::span<const std::uint8_t> memory, std::size_t code, std::uint32_t& length,
                   std::string& text, RelativeOperand* relative = nullptr,
                   std::vector<TextSpan>* spans = nullptr);
  // The same for the instruction at the run-time address `address` (a virtual
  // address of the image): RIP-relative operands and relative targets are
  // counted from it.
  void Disassemble(std::span<const std::uint8_t> memory, std::size_t code, std::uint64_t address,
                   std::uint32_t& length, std::string& text, RelativeOperand* relative = nullptr,
                   std::vector<TextSpan>* spans = nullptr);

 private:
  // A row being expanded: its items not yet done, and where its literal text
  // and literal spans are. A frame of hook text closes its memory operand's
  // span when it ends.
  struct Frame {
    const TemplateItem* next;
    const TemplateItem* end;
    const char* text;
    const LiteralSpan* spans;
    std::int32_t closesSpan;
  };
  // A marker, resolved when the line is complete: the size word waits for
  // the size-word switch's final value, the data form for the last byte.
  struct PendingMarker {
    std::uint32_t position;
    std::uint32_t spanIndex;  // where spans made for it go
    MarkerHandler handler;
    unsigned char size;
  };
  struct HookText {
    std::string text;
    ParsedTemplates parsed;
  };
  void Reset(std::span<const std::uint8_t> memory, std::size_t code, std::uint64_t address);
  void Run();
  void Finish();
  void PushRow(const ParsedRow& row);
  void PushFrame(const Frame& frame);
  void DropRestOfRow();

  void ExpandControl(const TemplateItem& item);
  void ExpandOperand(const TemplateItem& item);
  void ExpandPrefixedRow(std::size_t map, std::uint8_t opcode);
  void ExpandVex(char kind);
  bool MandatoryPrefixFollows(std::size_t column) const;
  bool NextByteIsModRmOfMod3() const;
  void SetOperandSize();
  void EmitLiteral(const Frame& frame, const TemplateItem& item);
  void NoteMnemonicEnd(std::size_t from);
  void AddMarker(MarkerHandler handler, unsigned char size);
  void InsertText(std::size_t position, std::string_view with, bool memoryGrows);
  void ResolveMarker(const PendingMarker& marker);

  [[nodiscard]] std::size_t Position() const { return start_ + consumed_; }
  std::uint32_t Read(std::uint32_t size);
  std::uint8_t ModRm();
  std::uint8_t Sib();
  void SkipModRmOperand();
  [[nodiscard]] unsigned RexBit(unsigned bit) const { return (rex_ >> bit) & 1u; }
  [[nodiscard]] std::string_view GeneralRegister(std::uint32_t size, unsigned number) const;

  // Operand pieces, written straight to the line with their spans.
  void AddSpan(SpanKind kind, std::size_t start, bool hasValue = false, std::int64_t value = 0);
  void AppendRegister(std::string_view name);
  void AppendNumberedRegister(std::string_view stem, unsigned number);
  void AppendUnsigned(std::uint32_t value, std::uint32_t bytes);
  void AppendSigned(std::int32_t value, std::uint32_t bytes);
  void AppendAddress(std::uint64_t value, std::size_t fieldPosition);
  void AppendRipRelative();
  void AppendSegment();
  void AppendMemoryOperand();
  void AppendModDisplacement(std::uint8_t mod, bool wide32);
  void AppendImmediate(bool isSigned, bool full);
  void AppendRelative(char kind);
  void AppendDirectOffset();
  void AppendFarPointer();
  std::size_t OpenMemoryOperand();
  void CloseMemoryOperand(std::size_t span, std::uint32_t displacementBefore);
  void CallMemoryOperandHook(std::size_t span, std::size_t marker);

  MachineMode mode_;
  bool long64_;
  const ParsedTables* tables_;

  // Decoding state; set afresh by every call.
  std::span<const std::uint8_t> memory_;
  std::size_t start_ = 0;
  std::uint64_t address_ = 0;
  std::uint32_t consumed_ = 0;
  std::uint32_t operandSize_ = 4;  // 2, 4 or 8, from prefix66_, rex_ and the row
  std::uint32_t addressSize_ = 4;
  bool prefix66_ = false;
  std::uint8_t rex_ = 0;           // the REX prefix in force, 0 for none
  std::uint8_t repeatColumn_ = 0;  // 2 for F3, 3 for F2 as a mandatory prefix, else 0
  std::int32_t ripDisplacement_ = 0;
  std::size_t ripField_ = 0;
  char segment_ = 0;  // first letter of the override segment, 0 for none
  int modRm_ = -1;
  int sib_ = -1;
  std::uint32_t currentSize_ = 0;
  bool sizeWord_ = true;
  TMemOperand memOperand_;
  RelativeOperand relative_;

  // The line as it grows (never scanned again), its spans, the markers still
  // to resolve, the rows being expanded and the hook texts they point into.
  std::string text_;
  // Where the mnemonic ends: the first blank of the line, once one is written.
  std::optional<std::size_t> mnemonicEnd_;
  std::vector<TextSpan> spans_;
  std::vector<PendingMarker> markers_;
  std::vector<Frame> frames_;
  std::deque<HookText> hookTexts_;
};

}  // namespace quiva
