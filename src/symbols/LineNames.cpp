// Facts from a line's text and their names.
#include "symbols/LineNames.h"

#include <algorithm>

#include "core/Ansi.h"
#include "symbols/StringConstant.h"

namespace quiva {

namespace {

constexpr std::size_t kAddressDigits = 8;

std::optional<std::uint32_t> HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return std::nullopt;
}

bool IsTargetMnemonic(std::string_view m) {
  return m == "call" || m == "jmp" || (m.size() >= 2 && m[0] == 'j');
}

}  // namespace

std::vector<OperandFact> OperandFactsOfText(std::string_view text) {
  std::vector<OperandFact> facts;
  const std::string_view mnemonic = text.substr(0, text.find(' '));
  const bool target = IsTargetMnemonic(mnemonic);
  int depth = 0;
  std::size_t bracketOpen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      ++depth;
      bracketOpen = i;
      continue;
    }
    if (c == ']') {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (c != '$') continue;
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (i + 1 + n < text.size() && n <= kAddressDigits) {
      const auto digit = HexValue(text[i + 1 + n]);
      if (!digit) break;
      value = value * 16 + *digit;
      ++n;
    }
    const std::size_t end = i + 1 + n;
    if (n != kAddressDigits) {
      i = end - 1;
      continue;
    }
    const char before = i > 0 ? text[i - 1] : ' ';
    if (depth > 0) {
      // A bare address: "[$00401000]".
      if (bracketOpen + 1 == i && end < text.size() && text[end] == ']') {
        facts.push_back({mnemonic == "lea" ? OperandKind::Immediate : OperandKind::Memory, value});
      }
    } else if (before != '+' && before != '-') {
      facts.push_back({target ? OperandKind::Target : OperandKind::Immediate, value});
    }
    i = end - 1;
  }
  return facts;
}

std::vector<std::string> NamesOfOperands(const SymbolIndex& index, const PeImage& image,
                                         std::span<const OperandFact> facts) {
  std::vector<std::string> names;
  const auto add = [&names](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  };
  for (const OperandFact& f : facts) {
    if (const auto symbol = index.At(f.value)) {
      add(AnsiToUtf8(symbol->name));
      continue;
    }
    if (f.kind != OperandKind::Immediate) continue;
    if (const auto constant = ReadStringConstant(image, f.value)) add(QuoteConstant(*constant));
  }
  return names;
}

std::vector<std::vector<std::string>> NamesOfListing(const SymbolIndex& index, const PeImage& image,
                                                     std::span<const std::string> lines) {
  std::vector<std::vector<std::string>> names(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() <= kAddressDigits || line[kAddressDigits] != ' ') continue;
    if (!std::all_of(line.begin(), line.begin() + kAddressDigits,
                     [](char c) { return HexValue(c).has_value(); })) {
      continue;
    }
    const auto facts = OperandFactsOfText(std::string_view(line).substr(kAddressDigits + 1));
    names[i] = NamesOfOperands(index, image, facts);
  }
  return names;
}

std::string LineWithNames(std::string line, std::span<const std::string> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += i == 0 ? "  ; " : ", ";
    line += names[i];
  }
  return line;
}

}  // namespace quiva
