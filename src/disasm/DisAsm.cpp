// The interpreter of the template token language. One call expands the row of
// the first opcode byte in place: control tokens insert further rows (prefixes
// and escapes chain this way, iteratively), operand tokens insert operand text
// after reading their bytes; a second pass turns the size and data markers into
// text; a last step widens direct addresses to eight digits.
#include "disasm/DisAsm.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Errors.h"
#include "disasm/DisAsmTables.h"

namespace quiva {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr std::array<std::string_view, 8> kRegisters8 = {"al", "cl", "dl", "bl",
                                                         "ah", "ch", "dh", "bh"};
constexpr std::array<std::string_view, 8> kRegisters16 = {"ax", "cx", "dx", "bx",
                                                          "sp", "bp", "si", "di"};
constexpr std::array<std::string_view, 8> kRegisters32 = {"eax", "ecx", "edx", "ebx",
                                                          "esp", "ebp", "esi", "edi"};
constexpr std::array<std::string_view, 8> kSegmentRegisters = {"es", "cs", "ss", "ds",
                                                               "fs", "gs", "",   ""};
constexpr std::array<std::string_view, 8> kBases16 = {"[bx+si", "[bx+di", "[bp+si", "[bp+di",
                                                      "[si",    "[di",    "[bp",    "[bx"};
constexpr std::array<std::string_view, 4> kScales = {"", "*2", "*4", "*8"};

std::string_view RegisterName(std::uint32_t size, unsigned number) {
  if (size == 1) return kRegisters8[number & 7];
  if (size == 4) return kRegisters32[number & 7];
  return kRegisters16[number & 7];
}

std::string_view SizeWord(unsigned char size) {
  switch (size) {
    case 1:
      return "byte ptr ";
    case 2:
      return "word ptr ";
    case 4:
      return "dword ptr ";
    case 6:
      return "";
    case 8:
      return "qword ptr ";
    case 10:
      return "tbyte ptr ";
    default:
      return "???? ptr ";
  }
}

// Upper-case hexadecimal with at least minDigits digits.
void AppendHex(std::string& out, std::uint32_t value, unsigned minDigits) {
  char digits[8];
  unsigned count = 0;
  do {
    digits[count++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (unsigned i = count; i < minDigits; ++i) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

std::int32_t SignExtend(std::uint32_t value, std::uint32_t size) {
  if (size == 1) return static_cast<std::int8_t>(value);
  if (size == 2) return static_cast<std::int16_t>(value);
  return static_cast<std::int32_t>(value);
}

[[noreturn]] void Fail(const char* message) { throw EDisAsmError(message); }

// Raised by Read when an instruction would grow past kMaxInstructionLength
// bytes, and caught only by Disassemble; it never leaves the decoder.
struct InstructionTooLong {};

}  // namespace

void TDisAsm::Disassemble(std::span<const std::uint8_t> memory, std::size_t code,
                          std::uint32_t& length, std::string& text, RelativeOperand* relative) {
  length = 0;
  Reset(memory, code);
  try {
    text_.assign(NextOneByteRow());
    ExpandTokens();
    ReplaceMarkers();
    ZeroFillDirectAddress();
  } catch (const EDisAsmError&) {
    length = consumed_;
    throw;
  } catch (const InstructionTooLong&) {
    // The processor refuses such an instruction, so its first byte is shown
    // as data, like an undefined opcode, and the next call starts behind it.
    // Only a run of redundant prefixes gets here: each prefix reads the next
    // byte, so without this bound a run of prefixes (in data, or in a damaged
    // file) made one "instruction" of any length.
    consumed_ = 1;
    text_.assign("DB  $");
    AppendHex(text_, memory_[start_], 2);
    text_ += "  //";
    relative_ = RelativeOperand{};
  }
  length = consumed_;
  text.assign(text_);
  if (relative != nullptr) *relative = relative_;
}

void TDisAsm::Reset(std::span<const std::uint8_t> memory, std::size_t code) {
  memory_ = memory;
  start_ = code;
  consumed_ = 0;
  operandSize_ = 4;
  addressSize_ = 4;
  segment_ = 0;
  modRm_ = -1;
  sib_ = -1;
  currentSize_ = 0;
  sizeWord_ = true;
  memOperand_ = TMemOperand{};
  relative_ = RelativeOperand{};
  protected_.clear();
}

// The one choke point for code bytes: every read is checked against the end
// of the caller's range before it happens, by subtraction so that a wild
// `code` cannot overflow the check.
std::uint32_t TDisAsm::Read(std::uint32_t size) {
  const std::size_t available = start_ <= memory_.size() ? memory_.size() - start_ : 0;
  if (start_ > memory_.size() || consumed_ > available || available - consumed_ < size) {
    Fail("Bad address");
  }
  if (size > kMaxInstructionLength - consumed_) throw InstructionTooLong{};
  const std::uint8_t* bytes = memory_.data() + start_ + consumed_;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  consumed_ += size;
  return value;
}

std::uint8_t TDisAsm::ModRm() {
  if (modRm_ < 0) modRm_ = static_cast<int>(Read(1));
  return static_cast<std::uint8_t>(modRm_);
}

std::uint8_t TDisAsm::Sib() {
  if (sib_ < 0) sib_ = static_cast<int>(Read(1));
  return static_cast<std::uint8_t>(sib_);
}

std::string_view TDisAsm::NextOneByteRow() { return OneByteTemplates[Read(1)]; }

void TDisAsm::Replace(std::size_t position, std::size_t count, std::string_view with) {
  text_.replace(position, count, with);
  if (with.size() == count) return;
  const std::size_t limit = position + count;
  const std::size_t shift = with.size() - count;  // modular: also shifts down
  for (TextRange& range : protected_) {
    if (range.start >= limit) {
      range.start += shift;
      range.end += shift;
    }
  }
  if (relative_.present() && relative_.textPosition >= limit) relative_.textPosition += shift;
}

// Pass 1. A replaced token's text is scanned in its turn, so chains of
// prefixes and escapes unfold here one row at a time, without recursion.
// The scan needs three characters left to look at a token, which is why a
// token must start at least two characters before the end of the text.
void TDisAsm::ExpandTokens() {
  std::size_t i = 0;
  while (i + 2 < text_.size()) {
    if (!protected_.empty() && protected_.back().start <= i) {
      i = std::max(i, protected_.back().end);
      protected_.pop_back();
      continue;
    }
    const char c = text_[i];
    if (c == kOperandToken) {
      ExpandOperand(i);
    } else if (c == kControlToken) {
      ExpandControl(i);
    } else {
      ++i;
    }
  }
}

void TDisAsm::ExpandControl(std::size_t position) {
  const char letter = text_[position + 1];
  const char parameter = text_[position + 2];
  std::string_view with;
  char small[2];
  switch (letter) {
    case 'c':
      if (parameter == '2') {
        with = TwoByteTemplates[Read(1)];
      } else if (parameter >= 'a' && parameter <= 'h') {
        const std::uint8_t modRm = ModRm();
        const std::size_t base = static_cast<std::size_t>(parameter - 'a') * kFpuRowsPerEscape;
        with = modRm < 0xC0 ? FpuTemplates[base + ((modRm >> 3) & 7)]
                            : FpuTemplates[base + kFpuMemoryForms + (modRm - 0xC0)];
      }
      break;
    case 'g':
      if (parameter >= 'a' && parameter <= 'k') {
        const std::uint8_t modRm = ModRm();
        with = GroupTemplates[static_cast<std::size_t>(parameter - 'a') * 8 + ((modRm >> 3) & 7)];
      }
      break;
    case 'h':
      if (parameter >= '1' && parameter <= '4') {
        const std::uint8_t modRm = ModRm();
        with = GroupOperandTemplates[static_cast<std::size_t>(parameter - '1') * 8 +
                                     ((modRm >> 3) & 7)];
      }
      break;
    case 'e':
      if (operandSize_ == 4) {
        small[0] = 'e';
        small[1] = parameter;
        with = std::string_view(small, 2);
      } else {
        small[0] = parameter;
        with = std::string_view(small, 1);
      }
      break;
    case 'o':
      if (parameter == '2') {
        with = operandSize_ == 4 ? "w" : "b";
      } else if (parameter == '4') {
        with = operandSize_ == 4 ? "d" : "w";
      } else if (parameter == '8') {
        with = operandSize_ == 4 ? "q" : "d";
      }
      break;
    case 'm':
      sizeWord_ = true;
      break;
    case 'p':
      if (parameter >= 'a' && parameter <= 'z') {
        segment_ = parameter;
        with = NextOneByteRow();
      }
      break;
    case 's':
      if (parameter == 'o' || parameter == 'a') {
        (parameter == 'o' ? operandSize_ : addressSize_) = 2;
        with = NextOneByteRow();
      }
      break;
    default:
      break;
  }
  Replace(position, kControlTokenLength, with);
}

void TDisAsm::ExpandOperand(std::size_t position) {
  // Only text a hook handed back can end in a cut-off token; its missing
  // fourth character then selects no hook.
  const std::size_t count = std::min(kOperandTokenLength, text_.size() - position);
  const char letter = text_[position + 1];
  const char sizeLetter = text_[position + 2];
  const char kind = count == kOperandTokenLength ? text_[position + 3] : '\0';

  switch (sizeLetter) {
    case 'a':
      currentSize_ = operandSize_ == 2 ? 4 : 8;
      break;
    case 'b':
      currentSize_ = 1;
      break;
    case 'c':
      currentSize_ = operandSize_ == 2 ? 1 : 2;
      break;
    case 'd':
      currentSize_ = 4;
      break;
    case 'p':
      currentSize_ = operandSize_ + 2;
      break;
    case 'q':
      currentSize_ = 8;
      break;
    case 's':
      currentSize_ = 6;
      break;
    case 't':
      currentSize_ = 10;
      break;
    case 'v':
      currentSize_ = operandSize_;
      break;
    case 'w':
      currentSize_ = 2;
      break;
    default:
      break;
  }

  piece_.clear();
  pieceProtected_.clear();
  pieceRelative_ = false;
  switch (letter) {
    case 'A':
      if (sizeLetter != 'p') Fail("Invalid operand");
      AppendFarPointer();
      break;
    case 'C':
    case 'D':
      if (sizeLetter != 'd') Fail("Invalid operand");
      [[fallthrough]];
    case 'T':
      piece_.push_back(letter);
      piece_.push_back(static_cast<char>('0' + ((ModRm() >> 3) & 7)));
      sizeWord_ = false;
      break;
    case 'E':
    case 'M':
    case 'R':
      AppendMemoryOperand();
      break;
    case 'G':
      piece_ += RegisterName(currentSize_, (ModRm() >> 3) & 7);
      sizeWord_ = false;
      break;
    case 'H':
      AppendImmediate(true);
      break;
    case 'I':
      AppendImmediate(false);
      break;
    case 'J':
      AppendRelative(kind);
      break;
    case 'O':
      AppendDirectOffset();
      break;
    case 'P':
      piece_ += "MM";
      piece_.push_back(static_cast<char>('0' + ((ModRm() >> 3) & 7)));
      sizeWord_ = false;
      break;
    case 'Q':
      if ((ModRm() >> 6) == 3) {
        piece_ += "MM";
        piece_.push_back(static_cast<char>('0' + (ModRm() & 7)));
        sizeWord_ = false;
      } else {
        AppendMemoryOperand();
      }
      break;
    case 'S':
      piece_ += kSegmentRegisters[(ModRm() >> 3) & 7];
      break;
    default:
      break;
  }

  Replace(position, count, piece_);
  for (auto it = pieceProtected_.rbegin(); it != pieceProtected_.rend(); ++it) {
    protected_.push_back({position + it->start, position + it->end});
  }
  if (pieceRelative_ && !relative_.present()) {
    relative_ = pieceRelativeOperand_;
    relative_.textPosition = position + pieceRelativeRange_.start;
    relative_.textLength = pieceRelativeRange_.end - pieceRelativeRange_.start;
  }
}

void TDisAsm::AppendProtected(std::string_view text) {
  const std::size_t start = piece_.size();
  piece_ += text;
  pieceProtected_.push_back({start, piece_.size()});
}

void TDisAsm::AppendUnsigned(std::uint32_t value, std::uint32_t bytes) {
  piece_.push_back('$');
  AppendHex(piece_, value, 2 * bytes);
}

void TDisAsm::AppendSigned(std::int32_t value, std::uint32_t bytes) {
  piece_.push_back(value < 0 ? '-' : '+');
  piece_.push_back('$');
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  AppendHex(piece_, magnitude, 2 * bytes);
}

void TDisAsm::AppendAddress32(std::uint32_t value, std::size_t fieldPosition) {
  memOperand_.Displacement += value;
  const std::size_t start = piece_.size();
  piece_.push_back('$');
  AppendHex(piece_, value, 4);
  if (OnAddress) {
    std::string text = piece_.substr(start);
    OnAddress(UserData, fieldPosition, value, text);
    piece_.replace(start, std::string::npos, text);
  }
  pieceProtected_.push_back({start, piece_.size()});
}

void TDisAsm::AppendSegment() {
  if (segment_ == 0) return;
  piece_.push_back(segment_);
  piece_ += "s:";
}

void TDisAsm::AppendSizeMarker() {
  piece_.push_back(kMarkerToken);
  piece_.push_back('s');
  piece_.push_back(static_cast<char>(currentSize_));
}

void TDisAsm::AppendMemoryOperand() {
  const std::uint8_t modRm = ModRm();
  const std::uint8_t mod = modRm >> 6;
  const std::uint8_t rm = modRm & 7;
  if (mod == 3) {
    piece_ += RegisterName(currentSize_, rm);
    return;
  }
  const std::size_t operandStart = piece_.size();
  AppendSizeMarker();
  AppendSegment();
  if (currentSize_ != 4) sizeWord_ = true;

  if (addressSize_ == 4) {
    if (mod == 0 && rm == 5) {
      piece_.push_back('[');
      const std::size_t field = Position();
      AppendAddress32(Read(4), field);
      piece_.push_back(']');
    } else {
      if (rm == 4) {
        const std::uint8_t sib = Sib();
        const std::uint8_t base = sib & 7;
        const std::uint8_t index = (sib >> 3) & 7;
        const std::uint8_t scale = sib >> 6;
        piece_.push_back('[');
        if (base == 5 && mod == 0) {
          const std::size_t field = Position();
          AppendAddress32(Read(4), field);
        } else {
          piece_ += kRegisters32[base];
          memOperand_.BaseReg = base;
          memOperand_.HasBase = 1;
        }
        if (index != 4) {
          piece_.push_back('+');
          piece_ += kRegisters32[index];
          piece_ += kScales[scale];
          memOperand_.IndexReg = index;
          memOperand_.Scale = 1 << scale;
        }
      } else {
        piece_.push_back('[');
        piece_ += kRegisters32[rm];
        memOperand_.IndexReg = rm;
        memOperand_.Scale = 1;
      }
      AppendModDisplacement(mod, true);
    }
  } else if (mod == 0 && rm == 6) {
    piece_.push_back('[');
    const std::uint32_t value = Read(2);
    memOperand_.Displacement += value;
    piece_.push_back('$');
    AppendHex(piece_, value, 4);
    piece_.push_back(']');
  } else {
    piece_ += kBases16[rm];
    AppendModDisplacement(mod, false);
  }
  CallMemoryOperandHook(operandStart);
}

// The displacement part selected by mod, and the closing bracket.
void TDisAsm::AppendModDisplacement(std::uint8_t mod, bool wide32) {
  if (mod == 1) {
    const std::int32_t value = SignExtend(Read(1), 1);
    memOperand_.Displacement += static_cast<std::uint32_t>(value);
    AppendSigned(value, 1);
  } else if (mod == 2) {
    piece_.push_back('+');
    const std::size_t field = Position();
    if (wide32) {
      AppendAddress32(Read(4), field);
    } else {
      const std::uint32_t value = Read(2);
      memOperand_.Displacement += value;
      piece_.push_back('$');
      AppendHex(piece_, value, 4);
    }
  }
  piece_.push_back(']');
}

void TDisAsm::CallMemoryOperandHook(std::size_t operandStart) {
  if (!OnMemoryOperand) return;
  std::string text = piece_.substr(operandStart);
  OnMemoryOperand(UserData, memOperand_, currentSize_, text);
  piece_.replace(operandStart, std::string::npos, text);
  // What the hook hands back is scanned like template text, so nothing in it
  // stays protected.
  std::erase_if(pieceProtected_, [&](const TextRange& r) { return r.end > operandStart; });
}

void TDisAsm::AppendImmediate(bool isSigned) {
  const std::size_t field = Position();
  const std::size_t start = piece_.size();
  if (isSigned) {
    if (currentSize_ != 1 && currentSize_ != 2 && currentSize_ != 4) Fail("Invalid operand size");
    AppendSigned(SignExtend(Read(currentSize_), currentSize_), currentSize_);
  } else if (currentSize_ == 1 || currentSize_ == 2 || currentSize_ == 4) {
    AppendUnsigned(Read(currentSize_), currentSize_);
  } else {
    // No row asks for another size; read it in the widest pieces that fit and
    // print it most significant byte first, as for the usual sizes.
    std::uint8_t bytes[16];
    std::uint32_t count = 0;
    while (count < currentSize_ && count < sizeof bytes) {
      const std::uint32_t chunk = currentSize_ - count >= 4 ? 4 : currentSize_ - count >= 2 ? 2 : 1;
      std::uint32_t value = Read(chunk);
      for (std::uint32_t i = 0; i < chunk; ++i, value >>= 8) {
        bytes[count++] = static_cast<std::uint8_t>(value);
      }
    }
    piece_.push_back('$');
    while (count > 0) AppendHex(piece_, bytes[--count], 2);
  }
  if (OnImmediate) {
    std::string text = piece_.substr(start);
    OnImmediate(UserData, field, currentSize_, isSigned, text);
    piece_.replace(start, std::string::npos, text);
  }
  pieceProtected_.push_back({start, piece_.size()});
}

void TDisAsm::AppendRelative(char kind) {
  if (currentSize_ != 1 && currentSize_ != 2 && currentSize_ != 4) Fail("Invalid operand size");
  const std::size_t field = Position();
  const std::int32_t displacement = SignExtend(Read(currentSize_), currentSize_);
  const std::size_t start = piece_.size();
  AppendSigned(displacement, currentSize_);
  const RelativeHook* hook = kind == 'j' && OnJumpTarget   ? &OnJumpTarget
                             : kind == 'c' && OnCallTarget ? &OnCallTarget
                                                           : nullptr;
  if (hook != nullptr) {
    const std::size_t target =
        field + currentSize_ + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(displacement));
    std::string text = piece_.substr(start);
    (*hook)(UserData, field, target, text);
    piece_.replace(start, std::string::npos, text);
  }
  pieceProtected_.push_back({start, piece_.size()});
  pieceRelative_ = true;
  pieceRelativeRange_ = {start, piece_.size()};
  pieceRelativeOperand_ = RelativeOperand{};
  pieceRelativeOperand_.size = currentSize_;
  pieceRelativeOperand_.kind = kind;
  pieceRelativeOperand_.fieldPosition = field;
  pieceRelativeOperand_.displacement = displacement;
}

void TDisAsm::AppendDirectOffset() {
  AppendSizeMarker();
  AppendSegment();
  if (addressSize_ == 2) {
    piece_ += "[$";
    AppendHex(piece_, Read(2), 4);
    piece_.push_back(']');
    return;
  }
  piece_.push_back('[');
  const std::size_t field = Position();
  AppendAddress32(Read(4), field);
  piece_.push_back(']');
  CallMemoryOperandHook(0);
}

void TDisAsm::AppendFarPointer() {
  AppendSegment();
  const std::size_t field = Position();
  if (operandSize_ == 4) {
    AppendAddress32(Read(4), field);
  } else {
    piece_.push_back('$');
    AppendHex(piece_, Read(2), 2);
  }
  // The selector is not shown, but it is part of the instruction.
  Read(2);
}

// Pass 2: the data form of undefined opcodes and the size words. Every size
// marker gets the size-word switch's final value, so the last operand that
// touched it decides for the whole instruction.
void TDisAsm::ReplaceMarkers() {
  std::size_t i = 0;
  while (i + 2 < text_.size()) {
    if (text_[i] != kMarkerToken) {
      ++i;
      continue;
    }
    const char marker = text_[i + 1];
    if (marker == 'c') {
      piece_.assign("DB  $");
      const std::uint8_t* bytes = memory_.data() + start_;
      AppendHex(piece_, bytes[0], 2);
      for (std::uint32_t k = 1; k < consumed_; ++k) {
        piece_ += ", $";
        AppendHex(piece_, bytes[k], 2);
      }
      piece_ += "  //";
      Replace(i, kMarkerLength, piece_);
    } else if (marker == 's') {
      Replace(i, kMarkerLength,
              sizeWord_ ? SizeWord(static_cast<unsigned char>(text_[i + 2])) : std::string_view());
    } else {
      Replace(i, kMarkerLength, {});
    }
  }
}

// A direct address is widened to eight digits; one followed by an index
// register ("[$401000+eax*4]") is long enough already and keeps its form.
void TDisAsm::ZeroFillDirectAddress() {
  const std::size_t open = text_.find("[$");
  if (open == std::string::npos) return;
  const std::size_t close = text_.find(']', open);
  if (close == std::string::npos) return;
  const std::size_t distance = close - open;
  if (distance < 10) Replace(open + 2, 0, std::string_view("0000000000", 10 - distance));
}

}  // namespace quiva
