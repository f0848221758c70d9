// The row parser. It reads a row the way the interpreter once scanned its
// working text: a token starts wherever its lead character stands with at
// least two more characters behind it, and everything else is literal text.
#include "disasm/TemplateTokens.h"

#include <algorithm>

namespace quiva {

namespace {

// Offsets, lengths and span starts are stored as uint16_t, so a text cut to this length keeps
// every one of them in range; a blank offset inside a literal stays below kNoBlank.
constexpr std::size_t kMaxTemplateLength = 0xFFFF;
constexpr std::size_t kOperandLength = 4;  // '#', letter, size letter, hook
constexpr std::size_t kControlLength = 3;  // '@', letter, parameter
constexpr std::size_t kMarkerLength = 3;   // '%', letter, byte

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view word) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

// The number of a register among the first eight names of `names`, or -1.
template <std::size_t N>
int RegisterNumber(const std::array<std::string_view, N>& names, std::string_view word) {
  // Only the first eight names are compared, so "r8w" or "r15w" never match and the result is 0 to
  // 7; `names` must hold at least eight entries.
  for (int i = 0; i < 8; ++i) {
    if (names[static_cast<std::size_t>(i)] == word) return i;
  }
  return -1;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Registers and decimal numbers among the words of a literal run; the rows
// write "al", "dx", "st(1)", "1" and the like as plain text.
void FindLiteralSpans(std::string_view text, std::size_t begin, std::size_t end,
                      ParsedTemplates& out, TemplateItem& item) {
  // The first span index is taken before scanning, so spanCount below counts exactly the spans
  // this run appended.
  item.firstSpan = static_cast<std::uint32_t>(out.spans.size());
  std::size_t i = begin;
  while (i < end) {
    // Only blanks and commas split words, so other punctuation stays in the word: "[bx]" is
    // neither a register nor a number and adds no span.
    if (text[i] == ' ' || text[i] == ',') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < end && text[j] != ' ' && text[j] != ',') ++j;
    const std::string_view word = text.substr(i, j - i);
    LiteralSpan span;
    span.start = static_cast<std::uint16_t>(i);
    span.length = static_cast<std::uint16_t>(j - i);
    if (IsRegisterName(word)) {
      span.kind = SpanKind::Register;
      out.spans.push_back(span);
    } else if (word.size() <= 9 && std::all_of(word.begin(), word.end(), IsDigit)) {
      span.kind = SpanKind::Immediate;
      span.hasValue = true;
      // "12" gives 0*10+1 = 1, then 1*10+2 = 12.
      for (const char c : word) span.value = span.value * 10 + (c - '0');
      out.spans.push_back(span);
    }
    i = j;
  }
  item.spanCount = static_cast<std::uint16_t>(out.spans.size() - item.firstSpan);
}

// Each token class looks up its own table and fills in the handler and the known flag; an operand
// also gets its sizes and required size letter.
void Describe(TemplateItem& item) {
  switch (item.kind) {
    case ItemKind::Operand: {
      const auto rule = std::find_if(kOperandRules.begin(), kOperandRules.end(),
                                     [&](const OperandRule& r) { return r.letter == item.letter; });
      const auto size = std::find_if(kSizeRules.begin(), kSizeRules.end(),
                                     [&](const SizeRule& r) { return r.letter == item.parameter; });
      item.handler = static_cast<std::uint8_t>(
          rule != kOperandRules.end() ? rule->handler : OperandHandler::Nothing);
      if (rule != kOperandRules.end()) item.requiredSize = rule->requiredSize;
      // An unknown size letter or a blank leaves size16, size32 and size64 at 0, which means the
      // size of the operand before is kept.
      if (size != kSizeRules.end()) {
        item.size16 = size->size16;
        item.size32 = size->size32;
        item.size64 = size->size64;
      }
      // A blank hook is accepted for every letter, but 'j' and 'c' only for J, as in "#Jvj"; any
      // other hook character leaves the operand unknown.
      const bool hookKnown =
          item.hook == ' ' || ((item.hook == 'j' || item.hook == 'c') && item.letter == 'J');
      item.known = rule != kOperandRules.end() &&
                   (size != kSizeRules.end() || item.parameter == ' ') && hookKnown;
      break;
    }
    case ItemKind::Control: {
      // The first rule in table order wins, and a rule whose firstParameter is 0 takes any
      // parameter: "@c2" is TwoByte, "@cb" is Fpu, "@ex" is Extended.
      const auto rule =
          std::find_if(kControlRules.begin(), kControlRules.end(), [&](const ControlRule& r) {
            return r.letter == item.letter &&
                   (r.firstParameter == 0 ||
                    (item.parameter >= r.firstParameter && item.parameter <= r.lastParameter));
          });
      item.known = rule != kControlRules.end();
      item.handler =
          static_cast<std::uint8_t>(item.known ? rule->handler : ControlHandler::Nothing);
      break;
    }
    case ItemKind::Marker: {
      const auto rule = std::find_if(kMarkerRules.begin(), kMarkerRules.end(),
                                     [&](const MarkerRule& r) { return r.letter == item.letter; });
      item.known = rule != kMarkerRules.end();
      item.handler = static_cast<std::uint8_t>(item.known ? rule->handler : MarkerHandler::Nothing);
      break;
    }
    case ItemKind::Literal:
    case ItemKind::Register:
      break;
  }
}

}  // namespace

std::size_t ParseTemplate(std::string_view text, ParsedTemplates& out) {
  text = text.substr(0, std::min(text.size(), kMaxTemplateLength));
  const std::size_t before = out.items.size();
  // The start of the literal run not yet turned into an item; each token moves it past its own
  // text.
  std::size_t literal = 0;
  auto flushLiteral = [&](std::size_t end) {
    // Two adjacent tokens leave an empty run between them, which adds no item.
    if (end <= literal) return;
    TemplateItem item;
    item.offset = static_cast<std::uint16_t>(literal);
    item.length = static_cast<std::uint16_t>(end - literal);
    FindLiteralSpans(text, literal, end, out, item);
    // The blank's position is counted from the run's start, not from the row's start.
    const std::size_t blank = text.substr(literal, end - literal).find(' ');
    if (blank != std::string_view::npos) item.blank = static_cast<std::uint16_t>(blank);
    out.items.push_back(item);
  };
  auto addToken = [&](std::size_t at, TemplateItem item, std::size_t length) {
    flushLiteral(at);
    item.offset = static_cast<std::uint16_t>(at);
    item.length = static_cast<std::uint16_t>(length);
    Describe(item);
    out.items.push_back(item);
    literal = at + length;
  };

  std::size_t i = 0;
  // A lead character needs two more characters behind it: in "ab#I" the '#' has only one, so the
  // loop ends and "#I" stays literal.
  while (i + 2 < text.size()) {
    const char c = text[i];
    TemplateItem item;
    item.letter = text[i + 1];
    item.parameter = text[i + 2];
    if (c == '#') {
      // Three remaining characters give a three-character operand, such as "#Iv" at the very end,
      // whose hook is then 0.
      const std::size_t length = std::min(kOperandLength, text.size() - i);
      item.kind = ItemKind::Operand;
      item.hook = length == kOperandLength ? text[i + 3] : '\0';
      addToken(i, item, length);
      i += length;
    } else if (c == '@') {
      // "@eax" is one register, widened by the operand size: the parameter
      // and the letters behind it name a 16-bit register ("@r" also an 8-bit
      // one).
      const bool registerLetter = item.letter == 'e' || item.letter == 'r';
      // For "@e" and "@r", the whole run of lower-case letters from the parameter on must be a
      // name: in "@eax," the scan stops at the comma and reads "ax" (0), "@ral" gives byte
      // register 0, and "@eaxb" fails and is parsed as a control token.
      std::size_t end = i + 2;
      while (registerLetter && end < text.size() && IsLower(text[end])) ++end;
      const std::string_view name = text.substr(i + 2, end - (i + 2));
      const int word = registerLetter ? RegisterNumber(kRegisters16, name) : -1;
      const int byte = item.letter == 'r' ? RegisterNumber(kRegisters8, name) : -1;
      if (word >= 0 || byte >= 0) {
        flushLiteral(i);
        item.kind = ItemKind::Register;
        // The item covers only the name, not the '@' and letter in front of it.
        item.offset = static_cast<std::uint16_t>(i + 2);
        item.length = static_cast<std::uint16_t>(end - (i + 2));
        item.reg = static_cast<std::uint8_t>(word >= 0 ? word : byte);
        // A byte register is marked only when the 16-bit lookup failed.
        item.byteRegister = word < 0;
        out.items.push_back(item);
        literal = end;
        i = end;
      } else {
        item.kind = ItemKind::Control;
        addToken(i, item, kControlLength);
        i += kControlLength;
      }
    } else if (c == '%') {
      item.kind = ItemKind::Marker;
      addToken(i, item, kMarkerLength);
      i += kMarkerLength;
    } else {
      // Any other character stays in the pending literal run.
      ++i;
    }
  }
  flushLiteral(text.size());
  // Only the items added by this call are counted, since `out` may already hold other rows.
  return out.items.size() - before;
}

bool IsRegisterName(std::string_view word) {
  if (Contains(kRegisters8, word) || Contains(kRegisters8Rex, word) ||
      Contains(kRegisters16, word) || Contains(kRegisters32, word) ||
      Contains(kRegisters64, word) || (!word.empty() && Contains(kSegmentRegisters, word))) {
    return true;
  }
  if (word == "st") return true;
  // Only digits 0 to 7 count, the numbers of st(0) to st(7) and MM0 to MM7.
  auto digitAt = [&](std::size_t k) { return word.size() > k && word[k] >= '0' && word[k] <= '7'; };
  if (word.size() == 5 && word.substr(0, 3) == "st(" && digitAt(3) && word[4] == ')') return true;
  if (word.size() == 3 && word.substr(0, 2) == "MM" && digitAt(2)) return true;
  // Register numbers up to 15: "xmm9", "xmm15", "C8".
  auto number = [&](std::size_t from) {
    // The min keeps substr in range when the word is shorter than the prefix.
    const std::string_view n = word.substr(std::min(from, word.size()));
    // One digit, or 10 to 15: "xmm15" passes, while "xmm16" and "xmm01" do not.
    return (n.size() == 1 && n[0] >= '0' && n[0] <= '9') ||
           (n.size() == 2 && n[0] == '1' && n[1] >= '0' && n[1] <= '5');
  };
  if (word.substr(0, 3) == "xmm" && number(3)) return true;
  // One upper-case letter and a number are needed, so "C8" and "T3" pass but "C" alone does not.
  return word.size() >= 2 && (word[0] == 'C' || word[0] == 'D' || word[0] == 'T') && number(1);
}

}  // namespace quiva
