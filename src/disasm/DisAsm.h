// The table-driven x86 decoder: turns the bytes of one 32-bit instruction into
// one line of Intel-style text and reports how many bytes it occupies. All
// opcode knowledge lives in DisAsmTables; this class only interprets the
// template token language, so the output syntax is fixed by the rows and by
// the text rules below, character for character (the Delphi annotator compares
// whole lines with fixed texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quiva {

// The memory operand of an instruction, as handed to OnMemoryOperand.
struct TMemOperand {
  std::int32_t Scale = 0;  // 0 when no index register was recorded, else 1, 2, 4 or 8
  std::uint8_t IndexReg = 0;
  std::int32_t HasBase = 0;  // 0 or 1
  std::uint8_t BaseReg = 0;
  // Every displacement and absolute address read for the instruction, summed;
  // 8-bit ones sign-extended.
  std::uint32_t Displacement = 0;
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

  [[nodiscard]] bool present() const { return size != 0; }
};

class TDisAsm {
 public:
  // The longest instruction the processor accepts. Longer byte runs (only
  // redundant prefixes make them) decode as one byte of data, "DB  $xx  //".
  static constexpr std::uint32_t kMaxInstructionLength = 15;

  // Each hook receives UserData first and may replace the operand's text in
  // place. Text returned by the relative, address and immediate hooks is taken
  // literally; text returned by OnMemoryOperand is expanded like template text.
  // Target positions are computed modulo the size of std::size_t.
  using RelativeHook = std::function<void(std::uintptr_t userData, std::size_t fieldPosition,
                                          std::size_t targetPosition, std::string& text)>;
  using AddressHook = std::function<void(std::uintptr_t userData, std::size_t fieldPosition,
                                         std::uint32_t value, std::string& text)>;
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
  // describes the relative operand (its size is 0 when there is none); the
  // length is 1 to kMaxInstructionLength.
  // Throws EDisAsmError: "Bad address" when the instruction runs past the end
  // of `memory` (or `code` lies beyond it), "Invalid operand" and "Invalid
  // operand size" for template rows the token rules cannot form.
  void Disassemble(std::span<const std::uint8_t> memory, std::size_t code, std::uint32_t& length,
                   std::string& text, RelativeOperand* relative = nullptr);

 private:
  struct TextRange {
    std::size_t start;
    std::size_t end;
  };

  void Reset(std::span<const std::uint8_t> memory, std::size_t code);
  void ExpandTokens();
  void ReplaceMarkers();
  void ZeroFillDirectAddress();

  void Replace(std::size_t position, std::size_t count, std::string_view with);
  void ExpandControl(std::size_t position);
  void ExpandOperand(std::size_t position);

  [[nodiscard]] std::size_t Position() const { return start_ + consumed_; }
  std::uint32_t Read(std::uint32_t size);
  std::uint8_t ModRm();
  std::uint8_t Sib();
  std::string_view NextOneByteRow();

  // Operand pieces, written to piece_; protected sub-ranges go to pieceProtected_.
  void AppendProtected(std::string_view text);
  void AppendUnsigned(std::uint32_t value, std::uint32_t bytes);
  void AppendSigned(std::int32_t value, std::uint32_t bytes);
  void AppendAddress32(std::uint32_t value, std::size_t fieldPosition);
  void AppendSegment();
  void AppendSizeMarker();
  void AppendMemoryOperand();
  void AppendModDisplacement(std::uint8_t mod, bool wide32);
  void AppendImmediate(bool isSigned);
  void AppendRelative(char kind);
  void AppendDirectOffset();
  void AppendFarPointer();
  void CallMemoryOperandHook(std::size_t operandStart);

  // Decoding state; set afresh by every call.
  std::span<const std::uint8_t> memory_;
  std::size_t start_ = 0;
  std::uint32_t consumed_ = 0;
  std::uint32_t operandSize_ = 4;
  std::uint32_t addressSize_ = 4;
  char segment_ = 0;  // first letter of the override segment, 0 for none
  int modRm_ = -1;
  int sib_ = -1;
  std::uint32_t currentSize_ = 0;
  bool sizeWord_ = true;
  TMemOperand memOperand_;
  RelativeOperand relative_;

  // Working text and the protected ranges not yet passed by the scan, the
  // nearest last.
  std::string text_;
  std::vector<TextRange> protected_;
  std::string piece_;
  std::vector<TextRange> pieceProtected_;
  bool pieceRelative_ = false;
  TextRange pieceRelativeRange_{0, 0};
  RelativeOperand pieceRelativeOperand_;
};

}  // namespace quiva
