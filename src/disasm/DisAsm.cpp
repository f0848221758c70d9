// The interpreter of the template token language. Every row is parsed once,
// on first use, into literal and token items, in one set of tables per
// machine mode (64-bit code replaces some rows); a call walks the items of
// the first opcode byte's row in one loop, and control tokens push further
// rows (prefixes and escapes chain this way, iteratively). Operands are
// written straight into the line with their spans. What only the complete
// line can decide comes last: the size words, RIP-relative targets and the
// data form, then the widening of a direct address to eight digits, then the
// mnemonic's span.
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

// A direct address written in full: "$" and eight digits.
constexpr std::uint32_t kWideAddressText = 9;

// Hook text of OnMemoryOperand that expands into another memory operand
// calls the hook again; past this many hook texts in one instruction the
// hook is taken to loop.
constexpr std::size_t kMaxHookTexts = 64;

std::string_view SizeWord(unsigned char size) {
  switch (size) {
    case 16:
      return "dqword ptr ";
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
void AppendHex(std::string& out, std::uint64_t value, unsigned minDigits) {
  char digits[16];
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

// How many rows a token of `handler` can reach, by the range of its
// parameter: a token in text that a hook hands back is checked by the same
// rules, so the ranges must not pass the tables' ends.
constexpr std::size_t ParameterCount(ControlHandler handler) {
  for (const ControlRule& rule : kControlRules) {
    if (rule.handler == handler) {
      return static_cast<std::size_t>(rule.lastParameter - rule.firstParameter + 1);
    }
  }
  return 0;
}
static_assert(ParameterCount(ControlHandler::Group) * 8 == GroupTemplates.size());
static_assert(ParameterCount(ControlHandler::GroupOperand) * 8 == GroupOperandTemplates.size());
static_assert(ParameterCount(ControlHandler::Fpu) * kFpuRowsPerEscape == FpuTemplates.size());
static_assert(ParameterCount(ControlHandler::SplitByMod) * 2 == SplitTemplates.size());
static_assert(ParameterCount(ControlHandler::SplitByRexB) * 2 == SplitTemplates.size());

// The column of a mandatory prefix in the opcode maps (kMandatoryPrefixes).
std::size_t PrefixColumn(std::uint8_t prefix) {
  for (std::size_t c = 0; c < kMandatoryPrefixes.size(); ++c) {
    if (kMandatoryPrefixes[c] == prefix) return c;
  }
  return 0;
}

}  // namespace

// Every row of every table, parsed, for one machine mode.
struct ParsedTables {
  ParsedTemplates parsed;
  // Indexed like the tables of DisAsmTables.h.
  std::array<std::vector<ParsedRow>, 5> rows;
  std::vector<ParsedRow> split;
  // [map][column][opcode]: map 0 is 0F (its column 0 holds TwoByteTemplates),
  // 1 is 0F 38, 2 is 0F 3A; the columns are those of kMandatoryPrefixes. A row
  // that is not present has no row of its own.
  std::array<std::array<std::array<ParsedRow, 256>, 4>, 3> prefixed;
  // [kind][map][opcode]: kind 0 VEX, 1 EVEX; map 0 for a map that is none of
  // the three.
  std::array<std::array<std::array<ParsedRow, 256>, 4>, 2> vex;

  [[nodiscard]] const std::vector<ParsedRow>& Rows(TemplateTable table) const {
    return rows[static_cast<std::size_t>(table)];
  }

  ParsedRow Parse(std::string_view row) {
    const auto first = static_cast<std::uint32_t>(parsed.items.size());
    const auto count = static_cast<std::uint32_t>(ParseTemplate(row, parsed));
    return {row.data(), first, count};
  }
  template <std::size_t N>
  void ParseTable(const std::array<std::string_view, N>& table, TemplateTable which) {
    std::vector<ParsedRow>& out = rows[static_cast<std::size_t>(which)];
    out.reserve(N);
    for (const std::string_view row : table) out.push_back(Parse(row));
  }
  template <std::size_t N>
  void ParseMap(const std::array<PrefixedTemplate, N>& table, std::size_t map) {
    for (const PrefixedTemplate& row : table) {
      prefixed[map][PrefixColumn(row.prefix)][row.opcode] = Parse(row.row);
    }
  }

  explicit ParsedTables(MachineMode mode) {
    ParseTable(OneByteTemplates, TemplateTable::OneByte);
    ParseTable(TwoByteTemplates, TemplateTable::TwoByte);
    ParseTable(GroupTemplates, TemplateTable::Group);
    ParseTable(GroupOperandTemplates, TemplateTable::GroupOperand);
    ParseTable(FpuTemplates, TemplateTable::Fpu);
    if (mode == MachineMode::Long64) {
      for (const LongModeTemplate& row : LongModeTemplates) {
        rows[static_cast<std::size_t>(row.table)][row.index] = Parse(row.row);
      }
    }
    for (const std::string_view row : SplitTemplates) split.push_back(Parse(row));

    const std::vector<ParsedRow>& twoByte = Rows(TemplateTable::TwoByte);
    std::copy(twoByte.begin(), twoByte.end(), prefixed[0][0].begin());
    ParseMap(TwoBytePrefixedTemplates, 0);
    const ParsedRow undefined = Parse("%c ");
    prefixed[1][0].fill(undefined);
    prefixed[2][0].fill(undefined);
    ParseMap(ThreeByte38Templates, 1);
    ParseMap(ThreeByte3ATemplates, 2);

    std::array<ParsedRow, VexTemplates.size()> vexRows;
    for (std::size_t i = 0; i < VexTemplates.size(); ++i) vexRows[i] = Parse(VexTemplates[i].row);
    for (std::size_t kind = 0; kind < 2; ++kind) {
      for (std::size_t map = 0; map < 4; ++map) {
        for (std::size_t opcode = 0; opcode < 256; ++opcode) {
          for (std::size_t i = 0; i < VexTemplates.size(); ++i) {
            const VexTemplate& v = VexTemplates[i];
            if ((v.kind == 'e') == (kind == 1) && v.map == map && opcode >= v.first &&
                opcode <= v.last) {
              vex[kind][map][opcode] = vexRows[i];
              break;
            }
          }
        }
      }
    }
  }
};

namespace {

const ParsedTables& TablesFor(MachineMode mode) {
  if (mode == MachineMode::Long64) {
    static const ParsedTables long64(MachineMode::Long64);
    return long64;
  }
  static const ParsedTables legacy32(MachineMode::Legacy32);
  return legacy32;
}

// The rows whose first item is a prefix that the processor reads on from:
// segment, operand size, address size, REX.
bool IsPrefixRow(const ParsedTables& tables, std::uint8_t b) {
  const ParsedRow& row = tables.Rows(TemplateTable::OneByte)[b];
  if (row.count == 0) return false;
  const TemplateItem& item = tables.parsed.items[row.first];
  if (item.kind != ItemKind::Control) return false;
  const auto handler = static_cast<ControlHandler>(item.handler);
  return handler == ControlHandler::SegmentPrefix || handler == ControlHandler::OperandSize ||
         handler == ControlHandler::AddressSize || handler == ControlHandler::Rex;
}

// The three-byte map (1 or 2) that the 0F row of `opcode` escapes to, or 0.
std::size_t ThreeByteMapOf(const ParsedTables& tables, std::uint8_t opcode) {
  const ParsedRow& row = tables.prefixed[0][0][opcode];
  if (row.count == 0) return 0;
  const TemplateItem& item = tables.parsed.items[row.first];
  if (item.kind != ItemKind::Control ||
      static_cast<ControlHandler>(item.handler) != ControlHandler::ThreeByte) {
    return 0;
  }
  return item.parameter == '8' ? 1 : 2;
}

}  // namespace

TDisAsm::TDisAsm(MachineMode mode)
    : mode_(mode), long64_(mode == MachineMode::Long64), tables_(&TablesFor(mode)) {}

void TDisAsm::Disassemble(std::span<const std::uint8_t> memory, std::size_t code,
                          std::uint32_t& length, std::string& text, RelativeOperand* relative,
                          std::vector<TextSpan>* spans) {
  Disassemble(memory, code, code, length, text, relative, spans);
}

void TDisAsm::Disassemble(std::span<const std::uint8_t> memory, std::size_t code,
                          std::uint64_t address, std::uint32_t& length, std::string& text,
                          RelativeOperand* relative, std::vector<TextSpan>* spans) {
  length = 0;
  Reset(memory, code, address);
  try {
    PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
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

void TDisAsm::Reset(std::span<const std::uint8_t> memory, std::size_t code, std::uint64_t address) {
  memory_ = memory;
  start_ = code;
  address_ = address;
  consumed_ = 0;
  operandSize_ = 4;
  addressSize_ = long64_ ? 8 : 4;
  prefix66_ = false;
  rex_ = 0;
  repeatColumn_ = 0;
  segment_ = 0;
  modRm_ = -1;
  sib_ = -1;
  currentSize_ = 0;
  sizeWord_ = true;
  memOperand_ = TMemOperand{};
  relative_ = RelativeOperand{};
  text_.clear();
  mnemonicEnd_.reset();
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

// The bytes of a memory operand (SIB and displacement) that "@ym" passes over.
void TDisAsm::SkipModRmOperand() {
  const std::uint8_t modRm = ModRm();
  const std::uint8_t mod = modRm >> 6;
  const std::uint8_t rm = modRm & 7;
  if (mod == 3) return;
  if (addressSize_ == 2) {
    if (mod == 2 || (mod == 0 && rm == 6)) Read(2);
    if (mod == 1) Read(1);
    return;
  }
  const bool noBase = rm == 5 || (rm == 4 && (Sib() & 7) == 5);
  if (mod == 2 || (mod == 0 && noBase)) Read(4);
  if (mod == 1) Read(1);
}

// The general register `number` (0 to 15) at `size` bytes. 32-bit code knows
// eight registers, and names every size other than 1 and 4 as 16-bit; 64-bit
// code names the byte registers 4 to 7 spl to dil under any REX prefix.
std::string_view TDisAsm::GeneralRegister(std::uint32_t size, unsigned number) const {
  if (!long64_) {
    if (size == 1) return kRegisters8[number & 7];
    if (size == 4) return kRegisters32[number & 7];
    return kRegisters16[number & 7];
  }
  number &= 15;
  switch (size) {
    case 1:
      return rex_ == 0 ? kRegisters8[number & 7] : kRegisters8Rex[number];
    case 4:
      return kRegisters32[number];
    case 8:
      return kRegisters64[number];
    default:
      return kRegisters16[number];
  }
}

void TDisAsm::SetOperandSize() { operandSize_ = RexBit(3) != 0 ? 8 : prefix66_ ? 2 : 4; }

// A row pushed by the last item of its parent replaces the parent, so a
// chain of prefixes keeps one frame.
void TDisAsm::PushFrame(const Frame& frame) {
  if (!frames_.empty() && frames_.back().next == frames_.back().end &&
      frames_.back().closesSpan < 0) {
    frames_.pop_back();
  }
  frames_.push_back(frame);
}

void TDisAsm::PushRow(const ParsedRow& row) {
  const TemplateItem* first = tables_->parsed.items.data() + row.first;
  PushFrame({first, first + row.count, row.text, tables_->parsed.spans.data(), -1});
}

// For the tokens that stand for the whole row when they take effect (a
// mandatory prefix, VEX): what the row holds behind them is not expanded.
void TDisAsm::DropRestOfRow() { frames_.back().next = frames_.back().end; }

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
    // The mnemonic ends at the first blank written: a literal knows where its
    // blank lies, a register name has none, and a control's letters or an
    // operand (or the text its hook handed back) are searched from where they
    // began.
    const std::size_t before = text_.size();
    switch (item.kind) {
      case ItemKind::Literal:
        EmitLiteral(top, item);
        if (item.blank != TemplateItem::kNoBlank && !mnemonicEnd_) {
          mnemonicEnd_ = before + item.blank;
        }
        break;
      case ItemKind::Register: {
        const unsigned number = item.reg | (item.letter == 'r' ? RexBit(0) << 3 : 0u);
        AppendRegister(GeneralRegister(item.byteRegister ? 1 : operandSize_, number));
        break;
      }
      case ItemKind::Operand:
        ExpandOperand(item);
        NoteMnemonicEnd(std::min(before, text_.size()));
        break;
      case ItemKind::Control:
        ExpandControl(item);
        NoteMnemonicEnd(std::min(before, text_.size()));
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

// The mnemonic is the line's first word: it ends at the first blank written,
// which the rows put behind it before any operand. Called with where the text
// written last starts.
void TDisAsm::NoteMnemonicEnd(std::size_t from) {
  if (mnemonicEnd_) return;
  const std::size_t blank = text_.find(' ', from);
  if (blank != std::string::npos) mnemonicEnd_ = blank;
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
      ExpandPrefixedRow(0, static_cast<std::uint8_t>(Read(1)));
      break;
    case ControlHandler::ThreeByte:
      ExpandPrefixedRow(parameter == '8' ? 1 : 2, static_cast<std::uint8_t>(Read(1)));
      break;
    case ControlHandler::Fpu: {
      const std::uint8_t modRm = ModRm();
      const std::size_t base = static_cast<std::size_t>(parameter - 'a') * kFpuRowsPerEscape;
      const std::size_t form = modRm < 0xC0 ? ((modRm >> 3) & 7) : kFpuMemoryForms + (modRm - 0xC0);
      PushRow(tables_->Rows(TemplateTable::Fpu)[base + form]);
      break;
    }
    case ControlHandler::Group: {
      const std::size_t group = static_cast<std::size_t>(parameter - 'a');
      PushRow(tables_->Rows(TemplateTable::Group)[group * 8 + ((ModRm() >> 3) & 7)]);
      break;
    }
    case ControlHandler::GroupOperand: {
      const std::size_t group = static_cast<std::size_t>(parameter - '1');
      PushRow(tables_->Rows(TemplateTable::GroupOperand)[group * 8 + ((ModRm() >> 3) & 7)]);
      break;
    }
    case ControlHandler::SplitByMod:
      PushRow(tables_->split[static_cast<std::size_t>(parameter - 'a') * 2 +
                             ((ModRm() >> 6) == 3 ? 1 : 0)]);
      break;
    case ControlHandler::SplitByRexB:
      PushRow(tables_->split[static_cast<std::size_t>(parameter - 'a') * 2 + RexBit(0)]);
      break;
    case ControlHandler::Extended:
      if (operandSize_ >= 4) text_.push_back('e');
      text_.push_back(parameter);
      break;
    case ControlHandler::SizeSuffix: {
      // The letters for 16-, 32- and 64-bit operands.
      const char* letters = parameter == '2' ? "bwd" : parameter == '4' ? "wdq" : "dqo";
      text_.push_back(letters[operandSize_ == 2 ? 0 : operandSize_ == 4 ? 1 : 2]);
      break;
    }
    case ControlHandler::SizeWordOn:
      sizeWord_ = true;
      break;
    case ControlHandler::SegmentPrefix:
      // A REX prefix counts only right in front of the opcode.
      segment_ = parameter;
      rex_ = 0;
      SetOperandSize();
      PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
      break;
    case ControlHandler::OperandSize:
      prefix66_ = true;
      rex_ = 0;
      SetOperandSize();
      PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
      break;
    case ControlHandler::AddressSize:
      addressSize_ = long64_ ? 4 : 2;
      rex_ = 0;
      SetOperandSize();
      PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
      break;
    case ControlHandler::RepeatPrefix: {
      const std::size_t column = PrefixColumn(parameter == '3' ? 0xF3 : 0xF2);
      if (!MandatoryPrefixFollows(column)) break;
      DropRestOfRow();
      repeatColumn_ = static_cast<std::uint8_t>(column);
      rex_ = 0;
      SetOperandSize();
      PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
      break;
    }
    case ControlHandler::Rex:
      rex_ = static_cast<std::uint8_t>(0x40 |
                                       (parameter <= '9' ? parameter - '0' : parameter - 'a' + 10));
      SetOperandSize();
      PushRow(tables_->Rows(TemplateTable::OneByte)[Read(1)]);
      break;
    case ControlHandler::Default64:
      if (long64_) operandSize_ = prefix66_ && RexBit(3) == 0 ? 2 : 8;
      break;
    case ControlHandler::Vex:
      ExpandVex(parameter);
      break;
    case ControlHandler::SkipModRm:
      SkipModRmOperand();
      break;
    case ControlHandler::SkipByte:
      Read(1);
      break;
    case ControlHandler::Nothing:
      break;
  }
}

// The row of an opcode in one of the maps behind 0F: the mandatory prefix's
// own row where it has one, else the row without a prefix. A 66 that selects
// a row of its own no longer makes the operands 16-bit.
void TDisAsm::ExpandPrefixedRow(std::size_t map, std::uint8_t opcode) {
  const auto& columns = tables_->prefixed[map];
  const std::size_t column = repeatColumn_ != 0 ? repeatColumn_ : prefix66_ ? 1 : 0;
  if (column != 0 && columns[column][opcode].present()) {
    if (column == 1) {
      prefix66_ = false;
      SetOperandSize();
    }
    PushRow(columns[column][opcode]);
    return;
  }
  PushRow(columns[0][opcode]);
}

// Whether F2 or F3 (`column`), just read, is the mandatory prefix of the
// instruction behind it: past further prefixes, 0F and an opcode whose row
// for that prefix exists. Looks at the bytes without consuming them; bytes
// beyond the range or past the instruction length limit say no.
bool TDisAsm::MandatoryPrefixFollows(std::size_t column) const {
  std::size_t at = Position();
  auto byteAt = [&](std::size_t k) -> int {
    return k < memory_.size() && k - start_ < kMaxInstructionLength ? memory_[k] : -1;
  };
  while (byteAt(at) >= 0 && IsPrefixRow(*tables_, static_cast<std::uint8_t>(byteAt(at)))) ++at;
  if (byteAt(at) != 0x0F) return false;
  const int opcode = byteAt(at + 1);
  if (opcode < 0) return false;
  if (tables_->prefixed[0][column][opcode].present()) return true;
  const std::size_t map = ThreeByteMapOf(*tables_, static_cast<std::uint8_t>(opcode));
  const int third = byteAt(at + 2);
  return map != 0 && third >= 0 && tables_->prefixed[map][column][third].present();
}

// 32-bit code reads C4 and C5 as VEX only where LES and LDS could not be: in
// front of a ModRM byte of mod 3.
bool TDisAsm::NextByteIsModRmOfMod3() const {
  const std::size_t at = Position();
  return at < memory_.size() && memory_[at] >= 0xC0;
}

// A VEX (kind '2' for C5, '3' for C4) or EVEX ('e') instruction: its payload,
// then the row of its map and opcode, which reads the rest.
void TDisAsm::ExpandVex(char kind) {
  if (!long64_ && !NextByteIsModRmOfMod3()) return;
  DropRestOfRow();
  std::size_t map = 1;
  if (kind == '2') {
    Read(1);
  } else if (kind == '3') {
    map = Read(1) & 0x1F;
    Read(1);
  } else {
    map = Read(1) & 0x07;
    Read(2);
  }
  const auto& rows = tables_->vex[kind == 'e' ? 1 : 0];
  if (map < 1 || map > 3) {
    PushRow(rows[0][0]);
    return;
  }
  PushRow(rows[map][Read(1)]);
}

void TDisAsm::ExpandOperand(const TemplateItem& item) {
  if (item.size16 != 0) {
    currentSize_ = operandSize_ == 2 ? item.size16 : operandSize_ == 8 ? item.size64 : item.size32;
  }
  if (item.requiredSize != 0 && item.parameter != item.requiredSize) Fail("Invalid operand");
  switch (static_cast<OperandHandler>(item.handler)) {
    case OperandHandler::FarPointer:
      AppendFarPointer();
      break;
    case OperandHandler::SpecialRegister:
      AppendNumberedRegister(std::string_view(&item.letter, 1), ((ModRm() >> 3) & 7) | RexBit(2)
                                                                                           << 3);
      sizeWord_ = false;
      break;
    case OperandHandler::ModRm:
      AppendMemoryOperand();
      break;
    case OperandHandler::General:
      AppendRegister(GeneralRegister(currentSize_, ((ModRm() >> 3) & 7) | RexBit(2) << 3));
      sizeWord_ = false;
      break;
    case OperandHandler::SignedImmediate:
      AppendImmediate(true, false);
      break;
    case OperandHandler::Immediate:
      AppendImmediate(false, false);
      break;
    case OperandHandler::LongImmediate:
      AppendImmediate(false, true);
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
    case OperandHandler::XmmRegister:
      AppendNumberedRegister("xmm", ((ModRm() >> 3) & 7) | RexBit(2) << 3);
      sizeWord_ = false;
      break;
    case OperandHandler::XmmOrMemory:
      if ((ModRm() >> 6) == 3) {
        AppendNumberedRegister("xmm", (ModRm() & 7) | RexBit(0) << 3);
        sizeWord_ = false;
      } else {
        AppendMemoryOperand();
      }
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
  if (number >= 10) text_.push_back('1');
  text_.push_back(static_cast<char>('0' + number % 10));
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

// A 32-bit address or displacement: at least four digits. A 64-bit address
// above 4 GB: sixteen.
void TDisAsm::AppendAddress(std::uint64_t value, std::size_t fieldPosition) {
  memOperand_.Displacement += static_cast<std::uint32_t>(value);
  const std::size_t start = text_.size();
  text_.push_back('$');
  AppendHex(text_, value, value > 0xFFFFFFFFu ? 16 : 4);
  if (OnAddress) {
    std::string text = text_.substr(start);
    OnAddress(UserData, fieldPosition, value, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Address, start, true, static_cast<std::int64_t>(value));
}

// 64-bit code's [rip+disp32]: the target is the next instruction's address
// plus the displacement, so it is written once the length is known (the
// marker); until then the operand's value is the displacement.
void TDisAsm::AppendRipRelative() {
  text_.push_back('[');
  ripField_ = Position();
  ripDisplacement_ = static_cast<std::int32_t>(Read(4));
  memOperand_.Displacement += static_cast<std::uint32_t>(ripDisplacement_);
  memOperand_.RipRelative = true;
  AddMarker(MarkerHandler::RipTarget, 0);
  text_.push_back(']');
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
    AppendRegister(GeneralRegister(currentSize_, rm | RexBit(0) << 3));
    return;
  }
  const std::uint32_t displacementBefore = memOperand_.Displacement;
  const std::size_t marker = markers_.size();
  const std::size_t span = OpenMemoryOperand();
  AppendSegment();
  if (currentSize_ != 4) sizeWord_ = true;

  if (addressSize_ != 2) {
    // 32-bit addresses, and 64-bit ones in 64-bit code, where REX.B and
    // REX.X reach registers 8 to 15.
    const auto& registers = addressSize_ == 8 ? kRegisters64 : kRegisters32;
    if (mod == 0 && rm == 5) {
      if (long64_) {
        AppendRipRelative();
      } else {
        text_.push_back('[');
        const std::size_t field = Position();
        AppendAddress(Read(4), field);
        text_.push_back(']');
      }
    } else {
      if (rm == 4) {
        const std::uint8_t sib = Sib();
        const auto base = static_cast<std::uint8_t>((sib & 7) | RexBit(0) << 3);
        const auto index = static_cast<std::uint8_t>(((sib >> 3) & 7) | RexBit(1) << 3);
        const std::uint8_t scale = sib >> 6;
        text_.push_back('[');
        if ((base & 7) == 5 && mod == 0) {
          const std::size_t field = Position();
          AppendAddress(Read(4), field);
        } else {
          AppendRegister(registers[base]);
          memOperand_.BaseReg = base;
          memOperand_.HasBase = 1;
        }
        if (index != 4) {
          text_.push_back('+');
          AppendRegister(registers[index]);
          text_ += kScales[scale];
          memOperand_.IndexReg = index;
          memOperand_.Scale = 1 << scale;
        }
      } else {
        const auto reg = static_cast<std::uint8_t>(rm | RexBit(0) << 3);
        text_.push_back('[');
        AppendRegister(registers[reg]);
        memOperand_.IndexReg = reg;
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
  CallMemoryOperandHook(span, marker);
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
      AppendAddress(Read(4), field);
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
// its markers in place: the size marker in front, a RIP-relative target's
// "%r " inside. What it hands back replaces the operand and is expanded like a
// row, inside the operand's span. `marker` is the index of the operand's
// first marker.
void TDisAsm::CallMemoryOperandHook(std::size_t span, std::size_t marker) {
  if (!OnMemoryOperand) return;
  if (hookTexts_.size() >= kMaxHookTexts) Fail("Invalid operand");
  const std::size_t operandStart = spans_[span].start;
  std::string text;
  std::size_t copied = operandStart;
  for (std::size_t k = marker; k < markers_.size(); ++k) {
    const PendingMarker& m = markers_[k];
    text.append(text_, copied, m.position - copied);
    copied = m.position;
    text.push_back(kMarkerToken);
    if (m.handler == MarkerHandler::SizeWord) {
      text.push_back('s');
      text.push_back(static_cast<char>(m.size));
    } else {
      text += "r ";
    }
  }
  text.append(text_, copied);
  OnMemoryOperand(UserData, memOperand_, currentSize_, text);
  text_.resize(operandStart);
  if (mnemonicEnd_ && *mnemonicEnd_ >= operandStart) {
    mnemonicEnd_.reset();
    NoteMnemonicEnd(0);
  }
  spans_.resize(span + 1);
  markers_.resize(marker);
  HookText& hook = hookTexts_.emplace_back();
  hook.text = std::move(text);
  ParseTemplate(hook.text, hook.parsed);
  const TemplateItem* first = hook.parsed.items.data();
  PushFrame({first, first + hook.parsed.items.size(), hook.text.data(), hook.parsed.spans.data(),
             static_cast<std::int32_t>(span)});
}

// An immediate of the current size. 64-bit code has no 8-byte immediates
// but those of L: the immediate of a 64-bit operand is four bytes, which the
// processor sign-extends (and which I still writes unsigned).
void TDisAsm::AppendImmediate(bool isSigned, bool full) {
  const std::size_t field = Position();
  const std::size_t start = text_.size();
  bool hasValue = true;
  std::int64_t value = 0;
  std::uint32_t size = currentSize_;
  if (long64_ && size == 8 && !full) size = 4;
  if (isSigned) {
    if (size != 1 && size != 2 && size != 4) Fail("Invalid operand size");
    const std::int32_t read = SignExtend(Read(size), size);
    AppendSigned(read, size);
    value = read;
  } else if (size == 1 || size == 2 || size == 4) {
    const std::uint32_t read = Read(size);
    AppendUnsigned(read, size);
    value = read;
  } else if (long64_ && size == 8) {
    const std::uint64_t low = Read(4);
    const std::uint64_t read = low | static_cast<std::uint64_t>(Read(4)) << 32;
    text_.push_back('$');
    AppendHex(text_, read, 16);
    value = static_cast<std::int64_t>(read);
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
    OnImmediate(UserData, field, size, isSigned, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Immediate, start, hasValue, value);
}

// A relative operand; under REX.W in 64-bit code its displacement stays four
// bytes.
void TDisAsm::AppendRelative(char kind) {
  const std::uint32_t size = long64_ && currentSize_ == 8 ? 4 : currentSize_;
  if (size != 1 && size != 2 && size != 4) Fail("Invalid operand size");
  const std::size_t field = Position();
  const std::int32_t displacement = SignExtend(Read(size), size);
  const std::size_t start = text_.size();
  AppendSigned(displacement, size);
  const RelativeHook* hook = kind == 'j' && OnJumpTarget   ? &OnJumpTarget
                             : kind == 'c' && OnCallTarget ? &OnCallTarget
                                                           : nullptr;
  if (hook != nullptr) {
    const std::size_t target =
        field + size + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(displacement));
    std::string text = text_.substr(start);
    (*hook)(UserData, field, target, text);
    text_.replace(start, std::string::npos, text);
  }
  AddSpan(SpanKind::Relative, start, true, displacement);
  if (!relative_.present()) {
    relative_.size = size;
    relative_.kind = kind;
    relative_.fieldPosition = field;
    relative_.displacement = displacement;
  }
}

void TDisAsm::AppendDirectOffset() {
  const std::uint32_t displacementBefore = memOperand_.Displacement;
  const std::size_t marker = markers_.size();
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
  std::uint64_t value = Read(4);
  if (addressSize_ == 8) value |= static_cast<std::uint64_t>(Read(4)) << 32;
  AppendAddress(value, field);
  text_.push_back(']');
  CloseMemoryOperand(span, displacementBefore);
  if (addressSize_ == 8) spans_[span].value = static_cast<std::int64_t>(value);
  CallMemoryOperandHook(span, marker);
}

void TDisAsm::AppendFarPointer() {
  AppendSegment();
  const std::size_t field = Position();
  if (operandSize_ == 4) {
    AppendAddress(Read(4), field);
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
  // No blank lies in front of the mnemonic's end: a blank inserted there is
  // the new end, and otherwise the end moves with the text.
  if (!mnemonicEnd_ || position <= *mnemonicEnd_) {
    const std::size_t blank = with.find(' ');
    if (blank != std::string_view::npos) {
      mnemonicEnd_ = position + blank;
    } else if (mnemonicEnd_) {
      *mnemonicEnd_ += shift;
    }
  }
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

// The data form of an undefined opcode, a size word, or a RIP-relative
// target. Every size marker gets the size-word switch's final value, so the
// last operand that touched it decides for the whole instruction.
void TDisAsm::ResolveMarker(const PendingMarker& marker) {
  if (marker.handler == MarkerHandler::RipTarget) {
    std::uint64_t target = address_ + consumed_ +
                           static_cast<std::uint64_t>(static_cast<std::int64_t>(ripDisplacement_));
    if (addressSize_ == 4) target &= 0xFFFFFFFFu;
    std::string text("$");
    AppendHex(text, target, target > 0xFFFFFFFFu ? 16 : 8);
    if (OnAddress) OnAddress(UserData, ripField_, target, text);
    InsertText(marker.position, text, false);
    spans_.insert(
        spans_.begin() + marker.spanIndex,
        TextSpan{SpanKind::Address, marker.position, static_cast<std::uint32_t>(text.size()), true,
                 static_cast<std::int64_t>(target)});
    // The memory operand around it is worth the target, not the displacement.
    for (std::size_t k = marker.spanIndex; k-- > 0;) {
      if (spans_[k].kind == SpanKind::Memory && spans_[k].start < marker.position) {
        spans_[k].value = static_cast<std::int64_t>(target);
        break;
      }
    }
    return;
  }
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
  // The rule applies to the line's first address that opens its brackets,
  // when it fills them alone ("[$4F046C]"), and to its text as a hook may
  // have written it.
  for (const TextSpan& span : spans_) {
    if (span.kind != SpanKind::Address || span.start == 0 || text_[span.start - 1] != '[' ||
        span.length == 0 || text_[span.start] != '$') {
      continue;
    }
    const std::size_t end = std::size_t{span.start} + span.length;
    if (end < text_.size() && text_[end] == ']' && span.length < kWideAddressText) {
      InsertText(span.start + 1, std::string_view("00000000", kWideAddressText - span.length),
                 false);
    }
    break;
  }

  const std::size_t mnemonic = mnemonicEnd_ ? *mnemonicEnd_ : text_.size();
  if (mnemonic > 0) {
    spans_.insert(spans_.begin(),
                  TextSpan{SpanKind::Mnemonic, 0, static_cast<std::uint32_t>(mnemonic), false, 0});
  }

  if (relative_.present()) {
    const auto span = std::find_if(spans_.begin(), spans_.end(),
                                   [](const TextSpan& s) { return s.kind == SpanKind::Relative; });
    relative_.textPosition = span->start;
    relative_.textLength = span->length;
    std::uint64_t target =
        address_ + consumed_ +
        static_cast<std::uint64_t>(static_cast<std::int64_t>(relative_.displacement));
    if (relative_.size == 2) {
      target &= 0xFFFFu;
    } else if (!long64_) {
      target &= 0xFFFFFFFFu;
    }
    relative_.target = target;
  }
}

}  // namespace quiva
