// The interpreter of the template token language. Every row is parsed once,
// on first use, into literal and token items; a call walks the items of the
// first opcode byte's row in one loop, and control tokens push further rows
// (prefixes and escapes chain this way, iteratively). Operands are written
// straight into the line with their spans. What only the complete line can
// decide comes last: the size words and the data form, then the widening of a
// direct address to eight digits, then the mnemonic's span.
#include "disasm/DisAsm.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Errors.h"
#include "disasm/DisAsmTables.h"

namespace quiva {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The base registers of 16-bit addressing by r/m; the second is empty for
// one-register forms.
constexpr std::array<std::array<std::string_view, 2>, 8> kBases16 = {{
    {"bx", "si"},
    {"bx", "di"},
    {"bp", "si"},
    {"bp", "di"},
    {"si", ""},
    {"di", ""},
    {"bp", ""},
    {"bx", ""},
}};
constexpr std::array<std::string_view, 4> kScales = {"", "*2", "*4", "*8"};

// Hook text of OnMemoryOperand that expands into another memory operand
// calls the hook again; past this many hook texts in one instruction the
// hook is taken to loop.
constexpr std::size_t kMaxHookTexts = 64;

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

// Every row of every table, parsed.
struct ParsedTables {
  struct Row {
    const char* text;
    std::uint32_t first;
    std::uint32_t count;
  };
  ParsedTemplates parsed;
  std::array<std::vector<Row>, 5> rows;
};

template <std::size_t N>
void ParseTable(const std::array<std::string_view, N>& table, ParsedTables& out,
                std::vector<ParsedTables::Row>& rows) {
  rows.reserve(N);
  for (const std::string_view row : table) {
    const auto first = static_cast<std::uint32_t>(out.parsed.items.size());
    const auto count = static_cast<std::uint32_t>(ParseTemplate(row, out.parsed));
    rows.push_back({row.data(), first, count});
  }
}

const ParsedTables& Tables() {
  static const ParsedTables tables = [] {
    ParsedTables t;
    ParseTable(OneByteTemplates, t, t.rows[0]);
    ParseTable(TwoByteTemplates, t, t.rows[1]);
    ParseTable(GroupTemplates, t, t.rows[2]);
    ParseTable(GroupOperandTemplates, t, t.rows[3]);
    ParseTable(FpuTemplates, t, t.rows[4]);
    return t;
  }();
  return tables;
}

}  // namespace

void TDisAsm::Disassemble(std::span<const std::uint8_t> memory, std::size_t code,
                          std::uint32_t& length, std::string& text, RelativeOperand* relative,
                          std::vector<TextSpan>* spans) {
  length = 0;
  Reset(memory, code);
  try {
    PushRow(Table::OneByte, Read(1));
    Run();
    Finish();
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
    spans_.clear();
    spans_.push_back({SpanKind::Mnemonic, 0, 2, false, 0});
    spans_.push_back({SpanKind::Immediate, 4, 3, true, memory_[start_]});
    relative_ = RelativeOperand{};
  }
  length = consumed_;
  text.assign(text_);
  if (relative != nullptr) *relative = relative_;
  if (spans != nullptr) spans->assign(spans_.begin(), spans_.end());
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
  text_.clear();
  spans_.clear();
  markers_.clear();
  frames_.clear();
  if (!hookTexts_.empty()) hookTexts_.clear();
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

// A row pushed by the last item of its parent replaces the parent, so a
// chain of prefixes keeps one frame.
void TDisAsm::PushFrame(const Frame& frame) {
  if (!frames_.empty() && frames_.back().next == frames_.back().end &&
      frames_.back().closesSpan < 0) {
    frames_.pop_back();
  }
  frames_.push_back(frame);
}

void TDisAsm::PushRow(Table table, std::size_t index) {
  const ParsedTables& tables = Tables();
  const ParsedTables::Row& row = tables.rows[static_cast<std::size_t>(table)][index];
  const TemplateItem* first = tables.parsed.items.data() + row.first;
  PushFrame({first, first + row.count, row.text, tables.parsed.spans.data(), -1});
}

// The one loop: each item of the innermost row in turn; a row that ends
// hands back to the row that pushed it.
void TDisAsm::Run() {
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    if (top.next == top.end) {
      if (top.closesSpan >= 0) {
        TextSpan& span = spans_[static_cast<std::size_t>(top.closesSpan)];
        span.length = static_cast<std::uint32_t>(text_.size() - span.start);
      }
      frames_.pop_back();
      continue;
    }
    const TemplateItem& item = *top.next++;
    switch (item.kind) {
      case ItemKind::Literal:
        EmitLiteral(top, item);
        break;
      case ItemKind::Register: {
        const std::size_t start = text_.size();
        if (operandSize_ == 4) text_.push_back('e');
        text_.append(top.text + item.offset, item.length);
        AddSpan(SpanKind::Register, start);
        break;
      }
      case ItemKind::Operand:
        ExpandOperand(item);
        break;
      case ItemKind::Control:
        ExpandControl(item);
        break;
      case ItemKind::Marker:
        AddMarker(static_cast<MarkerHandler>(item.handler),
                  static_cast<unsigned char>(item.parameter));
        break;
    }
  }
}

void TDisAsm::EmitLiteral(const Frame& frame, const TemplateItem& item) {
  const std::size_t base = text_.size();
  text_.append(frame.text + item.offset, item.length);
  for (std::uint32_t k = 0; k < item.spanCount; ++k) {
    const LiteralSpan& s = frame.spans[item.firstSpan + k];
    spans_.push_back({s.kind, static_cast<std::uint32_t>(base + s.start - item.offset), s.length,
                      s.hasValue, s.value});
  }
}

void TDisAsm::AddSpan(SpanKind kind, std::size_t start, bool hasValue, std::int64_t value) {
  spans_.push_back({kind, static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(text_.size() - start), hasValue, value});
}

void TDisAsm::AddMarker(MarkerHandler handler, unsigned char size) {
  if (handler == MarkerHandler::Nothing) return;
  markers_.push_back({static_cast<std::uint32_t>(text_.size()),
                      static_cast<std::uint32_t>(spans_.size()), handler, size});
}

void TDisAsm::ExpandControl(const TemplateItem& item) {
  const char parameter = item.parameter;
  switch (static_cast<ControlHandler>(item.handler)) {
    case ControlHandler::TwoByte:
      PushRow(Table::TwoByte, Read(1));
      break;
    case ControlHandler::Fpu: {
      const std::uint8_t modRm = ModRm();
      const std::size_t base = static_cast<std::size_t>(parameter - 'a') * kFpuRowsPerEscape;
      PushRow(Table::Fpu,
              modRm < 0xC0 ? base + ((modRm >> 3) & 7) : base + kFpuMemoryForms + (modRm - 0xC0));
      break;
    }
    case ControlHandler::Group:
      PushRow(Table::Group, static_cast<std::size_t>(parameter - 'a') * 8 + ((ModRm() >> 3) & 7));
      break;
    case ControlHandler::GroupOperand:
      PushRow(Table::GroupOperand,
              static_cast<std::size_t>(parameter - '1') * 8 + ((ModRm() >> 3) & 7));
      break;
    case ControlHandler::Extended:
      if (operandSize_ == 4) text_.push_back('e');
      text_.push_back(parameter);
      break;
    case ControlHandler::SizeSuffix:
      if (parameter == '2') {
        text_.push_back(operandSize_ == 4 ? 'w' : 'b');
      } else if (parameter == '4') {
        text_.push_back(operandSize_ == 4 ? 'd' : 'w');
      } else {
        text_.push_back(operandSize_ == 4 ? 'q' : 'd');
      }
      break;
    case ControlHandler::SizeWordOn:
      sizeWord_ = true;
      break;
    case ControlHandler::SegmentPrefix:
      segment_ = parameter;
      PushRow(Table::OneByte, Read(1));
      break;
    case ControlHandler::OperandSize:
      operandSize_ = 2;
      PushRow(Table::OneByte, Read(1));
      break;
    case ControlHandler::AddressSize:
      addressSize_ = 2;
      PushRow(Table::OneByte, Read(1));
      break;
    case ControlHandler::Nothing:
      break;
  }
}

void TDisAsm::ExpandOperand(const TemplateItem& item) {
  if (item.size16 != 0) currentSize_ = operandSize_ == 2 ? item.size16 : item.size32;
  if (item.requiredSize != 0 && item.parameter != item.requiredSize) Fail("Invalid operand");
  switch (static_cast<OperandHandler>(item.handler)) {
    case OperandHandler::FarPointer:
      AppendFarPointer();
      break;
    case OperandHandler::SpecialRegister:
      AppendNumberedRegister(std::string_view(&item.letter, 1), (ModRm() >> 3) & 7);
      sizeWord_ = false;
      break;
    case OperandHandler::ModRm:
      AppendMemoryOperand();
      break;
    case OperandHandler::General:
      AppendRegister(RegisterName(currentSize_, (ModRm() >> 3) & 7));
      sizeWord_ = false;
      break;
    case OperandHandler::SignedImmediate:
      AppendImmediate(true);
      break;
    case OperandHandler::Immediate:
      AppendImmediate(false);
      break;
    case OperandHandler::Relative:
      AppendRelative(item.hook);
      break;
    case OperandHandler::DirectOffset:
      AppendDirectOffset();
      break;
    case OperandHandler::MmxRegister:
      AppendNumberedRegister("MM", (ModRm() >> 3) & 7);
      sizeWord_ = false;
      break;
    case OperandHandler::MmxOrMemory:
      if ((ModRm() >> 6) == 3) {
        AppendNumberedRegister("MM", ModRm() & 7);
        sizeWord_ = false;
      } else {
        AppendMemoryOperand();
      }
      break;
    case OperandHandler::Segment:
      AppendRegister(kSegmentRegisters[(ModRm() >> 3) & 7]);
      break;
    case OperandHandler::Nothing:
      break;
  }
}

void TDisAsm::AppendRegister(std::string_view name) {
  if (name.empty()) return;
  const std::size_t start = text_.size();
  text_ += name;
  AddSpan(SpanKind::Register, start);
}

void TDisAsm::AppendNumberedRegister(std::string_view stem, unsigned number) {
  const std::size_t start = text_.size();
  text_ += stem;
  text_.push_back(static_cast<char>('0' + number));
  AddSpan(SpanKind::Register, start);
}

void TDisAsm::AppendUnsigned(std::uint32_t value, std::uint32_t bytes) {
  text_.push_back('$');
  AppendHex(text_, value, 2 * bytes);
}

void TDisAsm::AppendSigned(std::int32_t value, std::uint32_t bytes) {
  text_.push_back(value < 0 ? '-' : '+');
  text_.push_back('$');
  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  AppendHex(text_, magnitude, 2 * bytes);
}

void TDisAsm::AppendAddress32(std::uint32_t value, std::size_t fieldPosition) {
  memOperand_.Displacement += value;
  const std::size_t start = text_.size();
  text_.push_back('$');
  AppendHex(text_, value, 4);
  if (OnAddress) {
    std::string text = text_.substr(start);
    OnAddress(UserData, fieldPosition, value, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Address, start, true, value);
}

void TDisAsm::AppendSegment() {
  if (segment_ == 0) return;
  const std::size_t start = text_.size();
  text_.push_back(segment_);
  text_.push_back('s');
  AddSpan(SpanKind::Register, start);
  text_.push_back(':');
}

// The memory operand's span, and the size marker at its start.
std::size_t TDisAsm::OpenMemoryOperand() {
  const std::size_t span = spans_.size();
  spans_.push_back({SpanKind::Memory, static_cast<std::uint32_t>(text_.size()), 0, true, 0});
  AddMarker(MarkerHandler::SizeWord, static_cast<unsigned char>(currentSize_));
  return span;
}

void TDisAsm::CloseMemoryOperand(std::size_t span, std::uint32_t displacementBefore) {
  TextSpan& s = spans_[span];
  s.length = static_cast<std::uint32_t>(text_.size() - s.start);
  s.value = static_cast<std::int32_t>(memOperand_.Displacement - displacementBefore);
}

void TDisAsm::AppendMemoryOperand() {
  const std::uint8_t modRm = ModRm();
  const std::uint8_t mod = modRm >> 6;
  const std::uint8_t rm = modRm & 7;
  if (mod == 3) {
    AppendRegister(RegisterName(currentSize_, rm));
    return;
  }
  const std::uint32_t displacementBefore = memOperand_.Displacement;
  const std::size_t span = OpenMemoryOperand();
  AppendSegment();
  if (currentSize_ != 4) sizeWord_ = true;

  if (addressSize_ == 4) {
    if (mod == 0 && rm == 5) {
      text_.push_back('[');
      const std::size_t field = Position();
      AppendAddress32(Read(4), field);
      text_.push_back(']');
    } else {
      if (rm == 4) {
        const std::uint8_t sib = Sib();
        const std::uint8_t base = sib & 7;
        const std::uint8_t index = (sib >> 3) & 7;
        const std::uint8_t scale = sib >> 6;
        text_.push_back('[');
        if (base == 5 && mod == 0) {
          const std::size_t field = Position();
          AppendAddress32(Read(4), field);
        } else {
          AppendRegister(kRegisters32[base]);
          memOperand_.BaseReg = base;
          memOperand_.HasBase = 1;
        }
        if (index != 4) {
          text_.push_back('+');
          AppendRegister(kRegisters32[index]);
          text_ += kScales[scale];
          memOperand_.IndexReg = index;
          memOperand_.Scale = 1 << scale;
        }
      } else {
        text_.push_back('[');
        AppendRegister(kRegisters32[rm]);
        memOperand_.IndexReg = rm;
        memOperand_.Scale = 1;
      }
      AppendModDisplacement(mod, true);
    }
  } else if (mod == 0 && rm == 6) {
    text_.push_back('[');
    const std::uint32_t value = Read(2);
    memOperand_.Displacement += value;
    const std::size_t start = text_.size();
    AppendUnsigned(value, 2);
    AddSpan(SpanKind::Address, start, true, value);
    text_.push_back(']');
  } else {
    text_.push_back('[');
    AppendRegister(kBases16[rm][0]);
    if (!kBases16[rm][1].empty()) {
      text_.push_back('+');
      AppendRegister(kBases16[rm][1]);
    }
    AppendModDisplacement(mod, false);
  }
  CloseMemoryOperand(span, displacementBefore);
  CallMemoryOperandHook(span);
}

// The displacement part selected by mod, and the closing bracket.
void TDisAsm::AppendModDisplacement(std::uint8_t mod, bool wide32) {
  if (mod == 1) {
    const std::int32_t value = SignExtend(Read(1), 1);
    memOperand_.Displacement += static_cast<std::uint32_t>(value);
    const std::size_t start = text_.size();
    AppendSigned(value, 1);
    AddSpan(SpanKind::Immediate, start, true, value);
  } else if (mod == 2) {
    text_.push_back('+');
    const std::size_t field = Position();
    if (wide32) {
      AppendAddress32(Read(4), field);
    } else {
      const std::uint32_t value = Read(2);
      memOperand_.Displacement += value;
      const std::size_t start = text_.size();
      AppendUnsigned(value, 2);
      AddSpan(SpanKind::Immediate, start, true, value);
    }
  }
  text_.push_back(']');
}

// The hook sees the operand as the interpreter's working text once held it,
// its size marker in front; what it hands back replaces the operand and is
// expanded like a row, inside the operand's span.
void TDisAsm::CallMemoryOperandHook(std::size_t span) {
  if (!OnMemoryOperand) return;
  if (hookTexts_.size() >= kMaxHookTexts) Fail("Invalid operand");
  const std::size_t operandStart = spans_[span].start;
  std::string text;
  text.push_back(kMarkerToken);
  text.push_back('s');
  text.push_back(static_cast<char>(markers_.back().size));
  text.append(text_, operandStart);
  OnMemoryOperand(UserData, memOperand_, currentSize_, text);
  text_.resize(operandStart);
  spans_.resize(span + 1);
  markers_.pop_back();
  HookText& hook = hookTexts_.emplace_back();
  hook.text = std::move(text);
  ParseTemplate(hook.text, hook.parsed);
  const TemplateItem* first = hook.parsed.items.data();
  PushFrame({first, first + hook.parsed.items.size(), hook.text.data(), hook.parsed.spans.data(),
             static_cast<std::int32_t>(span)});
}

void TDisAsm::AppendImmediate(bool isSigned) {
  const std::size_t field = Position();
  const std::size_t start = text_.size();
  bool hasValue = true;
  std::int64_t value = 0;
  if (isSigned) {
    if (currentSize_ != 1 && currentSize_ != 2 && currentSize_ != 4) Fail("Invalid operand size");
    const std::int32_t read = SignExtend(Read(currentSize_), currentSize_);
    AppendSigned(read, currentSize_);
    value = read;
  } else if (currentSize_ == 1 || currentSize_ == 2 || currentSize_ == 4) {
    const std::uint32_t read = Read(currentSize_);
    AppendUnsigned(read, currentSize_);
    value = read;
  } else {
    // No row asks for another size; read it in the widest pieces that fit and
    // print it most significant byte first, as for the usual sizes.
    std::uint8_t bytes[16];
    std::uint32_t count = 0;
    while (count < currentSize_ && count < sizeof bytes) {
      const std::uint32_t chunk = currentSize_ - count >= 4 ? 4 : currentSize_ - count >= 2 ? 2 : 1;
      std::uint32_t read = Read(chunk);
      for (std::uint32_t i = 0; i < chunk; ++i, read >>= 8) {
        bytes[count++] = static_cast<std::uint8_t>(read);
      }
    }
    text_.push_back('$');
    while (count > 0) AppendHex(text_, bytes[--count], 2);
    hasValue = false;
  }
  if (OnImmediate) {
    std::string text = text_.substr(start);
    OnImmediate(UserData, field, currentSize_, isSigned, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Immediate, start, hasValue, value);
}

void TDisAsm::AppendRelative(char kind) {
  if (currentSize_ != 1 && currentSize_ != 2 && currentSize_ != 4) Fail("Invalid operand size");
  const std::size_t field = Position();
  const std::int32_t displacement = SignExtend(Read(currentSize_), currentSize_);
  const std::size_t start = text_.size();
  AppendSigned(displacement, currentSize_);
  const RelativeHook* hook = kind == 'j' && OnJumpTarget   ? &OnJumpTarget
                             : kind == 'c' && OnCallTarget ? &OnCallTarget
                                                           : nullptr;
  if (hook != nullptr) {
    const std::size_t target =
        field + currentSize_ + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(displacement));
    std::string text = text_.substr(start);
    (*hook)(UserData, field, target, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Relative, start, true, displacement);
  if (!relative_.present()) {
    relative_.size = currentSize_;
    relative_.kind = kind;
    relative_.fieldPosition = field;
    relative_.displacement = displacement;
  }
}

void TDisAsm::AppendDirectOffset() {
  const std::uint32_t displacementBefore = memOperand_.Displacement;
  const std::size_t span = OpenMemoryOperand();
  AppendSegment();
  text_.push_back('[');
  if (addressSize_ == 2) {
    // The 16-bit form is neither summed nor offered to the hooks.
    text_.push_back('$');
    const std::uint32_t value = Read(2);
    AppendHex(text_, value, 4);
    spans_.push_back(
        {SpanKind::Address, static_cast<std::uint32_t>(text_.size() - 5), 5, true, value});
    text_.push_back(']');
    CloseMemoryOperand(span, displacementBefore);
    spans_[span].value = value;
    return;
  }
  const std::size_t field = Position();
  AppendAddress32(Read(4), field);
  text_.push_back(']');
  CloseMemoryOperand(span, displacementBefore);
  CallMemoryOperandHook(span);
}

void TDisAsm::AppendFarPointer() {
  AppendSegment();
  const std::size_t field = Position();
  if (operandSize_ == 4) {
    AppendAddress32(Read(4), field);
  } else {
    const std::size_t start = text_.size();
    const std::uint32_t value = Read(2);
    text_.push_back('$');
    AppendHex(text_, value, 2);
    AddSpan(SpanKind::Address, start, true, value);
  }
  // The selector is not shown, but it is part of the instruction.
  Read(2);
}

// Inserts text into the finished line and moves the spans behind it; a span
// the text lands inside grows, and with memoryGrows so does a memory operand
// that starts where the text goes (its size word).
void TDisAsm::InsertText(std::size_t position, std::string_view with, bool memoryGrows) {
  text_.insert(position, with);
  const auto shift = static_cast<std::uint32_t>(with.size());
  for (TextSpan& span : spans_) {
    const bool grows = span.start == position
                           ? memoryGrows && span.kind == SpanKind::Memory
                           : span.start < position && span.start + span.length > position;
    if (grows) {
      span.length += shift;
    } else if (span.start >= position) {
      span.start += shift;
    }
  }
}

// The data form of an undefined opcode, or a size word. Every size marker
// gets the size-word switch's final value, so the last operand that touched
// it decides for the whole instruction.
void TDisAsm::ResolveMarker(const PendingMarker& marker) {
  if (marker.handler == MarkerHandler::SizeWord) {
    const std::string_view word = sizeWord_ ? SizeWord(marker.size) : std::string_view();
    if (word.empty()) return;
    InsertText(marker.position, word, true);
    spans_.insert(spans_.begin() + marker.spanIndex,
                  TextSpan{SpanKind::SizeWord, marker.position,
                           static_cast<std::uint32_t>(word.size() - 1), false, 0});
    return;
  }
  std::string form("DB  ");
  std::vector<TextSpan> bytes;
  for (std::uint32_t k = 0; k < consumed_; ++k) {
    if (k > 0) form += ", ";
    const auto start = static_cast<std::uint32_t>(marker.position + form.size());
    const std::uint8_t byte = memory_[start_ + k];
    form.push_back('$');
    AppendHex(form, byte, 2);
    bytes.push_back({SpanKind::Immediate, start, 3, true, byte});
  }
  form += "  //";
  InsertText(marker.position, form, false);
  spans_.insert(spans_.begin() + marker.spanIndex, bytes.begin(), bytes.end());
}

void TDisAsm::Finish() {
  // Last marker first: an insertion moves only what lies behind it.
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) ResolveMarker(*it);

  // A direct address is widened to eight digits; one followed by an index
  // register ("[$401000+eax*4]") is long enough already and keeps its form.
  // The rule reads the finished line, as the annotator's patterns do: it is
  // the first "[$" of the line, wherever it came from.
  const std::size_t open = text_.find("[$");
  if (open != std::string::npos) {
    const std::size_t close = text_.find(']', open);
    if (close != std::string::npos && close - open < 10) {
      InsertText(open + 2, std::string_view("0000000000", 10 - (close - open)), false);
    }
  }

  const std::size_t blank = text_.find(' ');
  const std::size_t mnemonic = blank == std::string::npos ? text_.size() : blank;
  if (mnemonic > 0) {
    spans_.insert(spans_.begin(),
                  TextSpan{SpanKind::Mnemonic, 0, static_cast<std::uint32_t>(mnemonic), false, 0});
  }

  if (relative_.present()) {
    const auto span = std::find_if(spans_.begin(), spans_.end(),
                                   [](const TextSpan& s) { return s.kind == SpanKind::Relative; });
    relative_.textPosition = span->start;
    relative_.textLength = span->length;
  }
}

}  // namespace quiva
