// Facts from a line's spans and their names.
#include "symbols/LineNames.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Ansi.h"
#include "core/Escape.h"
#include "symbols/StringConstant.h"

namespace quiva {

namespace {

// How the decoder writes an address in full: "$" and eight hex digits. A
// shorter number is a count, a displacement or a small constant.
constexpr std::uint32_t kFullAddressLength = 9;

// Any mnemonic of two or more letters that starts with 'j' counts, so jz, jnz and jecxz all mark
// targets; an empty mnemonic, when the line has no Mnemonic span, marks none.
bool IsTargetMnemonic(std::string_view m) {
  return m == "call" || m == "jmp" || (m.size() >= 2 && m[0] == 'j');
}

// The caller has already checked that the span is non-empty and ends inside the line, so
// line[span.start] is in range. Example: "$00401000" has length 9 and passes, while "$1F" has
// length 3 and is passed over.
bool IsFullAddress(std::string_view line, const TextSpan& span) {
  return (span.kind == SpanKind::Immediate || span.kind == SpanKind::Address) && span.hasValue &&
         span.length == kFullAddressLength && line[span.start] == '$';
}

}  // namespace

std::vector<OperandFact> OperandFactsOfLine(std::string_view line,
                                            std::span<const TextSpan> spans) {
  std::vector<OperandFact> facts;
  // The first Mnemonic span that fits inside the line gives the mnemonic; a later one is never
  // looked at.
  std::string_view mnemonic;
  for (const TextSpan& span : spans) {
    if (span.kind == SpanKind::Mnemonic && span.start + span.length <= line.size()) {
      mnemonic = line.substr(span.start, span.length);
      break;
    }
  }
  const bool target = IsTargetMnemonic(mnemonic);
  // A memory operand's parts follow its own span and lie inside it.
  std::size_t memoryEnd = 0;
  for (const TextSpan& span : spans) {
    const std::size_t end = std::size_t{span.start} + span.length;
    if (span.length == 0 || end > line.size()) continue;
    // A Memory span only records where it ends; each following span that starts before that end is
    // one of its parts and is tested against the brackets below.
    if (span.kind == SpanKind::Memory) {
      memoryEnd = end;
      continue;
    }
    if (!IsFullAddress(line, span)) continue;
    const auto value = static_cast<std::uint32_t>(span.value);
    // Outside any memory operand: "call $00401234" gives Target 0x401234, and "push $00401234"
    // gives Immediate 0x401234.
    if (span.start >= memoryEnd) {
      facts.push_back({target ? OperandKind::Target : OperandKind::Immediate, value});
    } else if (span.start > 0 && line[span.start - 1] == '[' && end < line.size() &&
               line[end] == ']') {
      facts.push_back({mnemonic == "lea" ? OperandKind::Immediate : OperandKind::Memory, value});
    }
  }
  return facts;
}

std::vector<std::string> NamesOfOperands(const SymbolIndex& index, const PeImage& image,
                                         std::span<const OperandFact> facts,
                                         const std::function<bool(std::uint32_t va)>& isCode) {
  std::vector<std::string> names;
  // Keeps the first occurrence in fact order and drops later equal names by a linear search.
  const auto add = [&names](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  };
  for (const OperandFact& f : facts) {
    // A symbol at the value names every kind of fact; only an unnamed immediate goes on to be
    // tried as a text constant.
    if (const auto symbol = index.At(f.value)) {
      add(AnsiToUtf8(symbol->name));
      continue;
    }
    if (f.kind != OperandKind::Immediate) continue;
    // With an empty isCode, the default, this test is skipped and every unnamed immediate is tried
    // as a constant.
    if (isCode && isCode(f.value)) continue;
    if (const auto constant = ReadStringConstant(image, f.value)) add(QuoteConstant(*constant));
  }
  return names;
}

std::vector<std::vector<std::string>> NamesOfListing(const SymbolIndex& index, const PeImage& image,
                                                     std::span<const std::string> lines,
                                                     std::span<const std::vector<TextSpan>> spans) {
  std::vector<std::vector<std::string>> names(lines.size());
  // Both lengths bound the loop, so lines past the end of spans keep an empty entry. No isCode is
  // passed, so immediates in code may still be read as text.
  for (std::size_t i = 0; i < lines.size() && i < spans.size(); ++i) {
    if (spans[i].empty()) continue;
    names[i] = NamesOfOperands(index, image, OperandFactsOfLine(lines[i], spans[i]));
  }
  return names;
}

std::optional<std::uint32_t> ShortJumpTargetOfLine(std::span<const TextSpan> spans) {
  for (const TextSpan& span : spans) {
    if (span.kind == SpanKind::Relative && span.hasValue) {
      return static_cast<std::uint32_t>(span.value);
    }
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> NamesOfFlowListing(
    const SymbolIndex& index, const PeImage& image, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans,
    const std::function<bool(std::uint32_t va)>& isCode,
    const std::function<std::optional<std::string>(std::uint32_t va)>& fieldAt) {
  std::vector<std::vector<std::string>> names(lines.size());
  for (std::size_t i = 0; i < lines.size() && i < spans.size(); ++i) {
    if (spans[i].empty()) continue;
    // Order within a line: the short-jump note first, then the operand names, then the Self field.
    // The note stands even when the target has no symbol, e.g. "-> 004941E5".
    if (const auto target = ShortJumpTargetOfLine(spans[i])) {
      std::string note = fmt::format("-> {:08X}", *target);
      if (const auto symbol = index.At(*target)) note += " " + AnsiToUtf8(symbol->name);
      names[i].push_back(std::move(note));
    }
    // Operand names are appended without a check against the jump note, so a name can appear in
    // both.
    for (std::string& name :
         NamesOfOperands(index, image, OperandFactsOfLine(lines[i], spans[i]), isCode)) {
      names[i].push_back(std::move(name));
    }
    if (!fieldAt) continue;
    // Only a line with a LineAddress span is asked; fieldAt is expected to return nullopt for an
    // address it does not know.
    if (const auto va = LineAddressOf(spans[i])) {
      if (auto field = fieldAt(*va)) names[i].push_back(AnsiToUtf8(*field));
    }
  }
  return names;
}

std::optional<std::uint32_t> LineAddressOf(std::span<const TextSpan> spans) {
  for (const TextSpan& span : spans) {
    if (span.kind == SpanKind::LineAddress && span.hasValue) {
      return static_cast<std::uint32_t>(span.value);
    }
  }
  return std::nullopt;
}

std::string NamesNote(std::span<const std::string> names) {
  std::string note;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Example: names {"a", "b"} give "; a, b"; no names give "".
    note += i == 0 ? "; " : ", ";
    note += EscapeControls(names[i]);
  }
  return note;
}

std::string LineWithNames(std::string line, std::span<const std::string> names) {
  if (names.empty()) return line;
  return line + "  " + NamesNote(names);
}

}  // namespace quiva
