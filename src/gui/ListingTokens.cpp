// Splitting a listing line into coloured spans.
#include "gui/ListingTokens.h"

#include <algorithm>
#include <array>
#include <string>

#include "disasm/TemplateTokens.h"

namespace quiva::gui {

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '.' || c == '@' || static_cast<unsigned char>(c) >= 0x80;
}

constexpr std::array<std::string_view, 9> kKeywords = {"byte",  "word",   "dword", "qword", "tbyte",
                                                       "fword", "dqword", "ptr",   "short"};
constexpr std::array<std::string_view, 5> kPrefixes = {"lock", "rep", "repe", "repne", "repz"};

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

class Spans {
 public:
  void Add(ListingToken kind, std::size_t length) {
    if (length == 0) return;
    if (!spans_.empty() && spans_.back().kind == kind) {
      spans_.back().length += length;
    } else {
      spans_.push_back({kind, length});
    }
  }
  std::vector<ListingSpan> Take() { return std::move(spans_); }

 private:
  std::vector<ListingSpan> spans_;
};

ListingToken KindOf(SpanKind kind) {
  switch (kind) {
    case SpanKind::Mnemonic:
      return ListingToken::Mnemonic;
    case SpanKind::Register:
      return ListingToken::Register;
    case SpanKind::SizeWord:
      return ListingToken::Keyword;
    case SpanKind::Immediate:
    case SpanKind::Relative:
    case SpanKind::Address:
    case SpanKind::Memory:
      break;
  }
  return ListingToken::Number;
}

// Text between typed spans: words are names, the rest is plain.
void AddGap(Spans& spans, std::string_view gap) {
  std::size_t i = 0;
  while (i < gap.size()) {
    std::size_t j = i;
    const bool word = IsWordChar(gap[i]);
    while (j < gap.size() && IsWordChar(gap[j]) == word) ++j;
    spans.Add(word ? ListingToken::Name : ListingToken::Plain, j - i);
    i = j;
  }
}

std::vector<ListingSpan> TokenizeText(std::string_view line);

}  // namespace

std::vector<ListingSpan> TokenizeListingLine(std::string_view line,
                                             std::span<const TextSpan> typed) {
  if (typed.empty()) return TokenizeText(line);
  std::size_t bodyEnd = line.size();
  while (bodyEnd > 0 && (line[bodyEnd - 1] == '\r' || line[bodyEnd - 1] == '\n')) --bodyEnd;
  const std::string_view body = line.substr(0, bodyEnd);
  Spans spans;
  std::size_t i = 0;
  if (body.size() > 8 && body[8] == ' ' && std::all_of(body.begin(), body.begin() + 8, IsHex)) {
    spans.Add(ListingToken::Address, 8);
    i = 8;
  }
  for (const TextSpan& span : typed) {
    // A memory operand's parts carry its colours; its brackets are plain.
    if (span.kind == SpanKind::Memory) continue;
    if (span.start < i || span.start > body.size() || span.length > body.size() - span.start) {
      continue;
    }
    AddGap(spans, body.substr(i, span.start - i));
    spans.Add(KindOf(span.kind), span.length);
    i = span.start + span.length;
  }
  AddGap(spans, body.substr(i));
  spans.Add(ListingToken::Plain, line.size() - bodyEnd);
  return spans.Take();
}

namespace {

std::vector<ListingSpan> TokenizeText(std::string_view line) {
  Spans spans;
  std::size_t bodyEnd = line.size();
  while (bodyEnd > 0 && (line[bodyEnd - 1] == '\r' || line[bodyEnd - 1] == '\n')) --bodyEnd;
  const std::string_view body = line.substr(0, bodyEnd);

  const bool instruction =
      body.size() > 8 && body[8] == ' ' && std::all_of(body.begin(), body.begin() + 8, IsHex);
  if (!instruction) {
    spans.Add(!body.empty() && body.back() == ':' ? ListingToken::Label : ListingToken::Plain,
              body.size());
    spans.Add(ListingToken::Plain, line.size() - bodyEnd);
    return spans.Take();
  }

  spans.Add(ListingToken::Address, 8);
  std::size_t i = 8;
  bool mnemonicDone = false;
  while (i < body.size()) {
    const char c = body[i];
    if (c == ' ' || c == '\t') {
      spans.Add(ListingToken::Plain, 1);
      ++i;
      continue;
    }
    if (!mnemonicDone) {
      std::size_t j = i;
      while (j < body.size() && body[j] != ' ') ++j;
      const std::string_view word = body.substr(i, j - i);
      spans.Add(ListingToken::Mnemonic, j - i);
      i = j;
      // A prefix stands in front of the instruction it modifies.
      mnemonicDone = !OneOf(word, kPrefixes);
      continue;
    }
    if ((c == '$') || ((c == '+' || c == '-') && i + 1 < body.size() && body[i + 1] == '$')) {
      std::size_t j = i + (c == '$' ? 1 : 2);
      while (j < body.size() && IsHex(body[j])) ++j;
      spans.Add(ListingToken::Number, j - i);
      i = j;
      continue;
    }
    if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < body.size() && IsWordChar(body[j])) ++j;
      const std::string_view word = body.substr(i, j - i);
      ListingToken kind = ListingToken::Name;
      if (IsRegisterName(word)) {
        kind = ListingToken::Register;
      } else if (OneOf(word, kKeywords)) {
        kind = ListingToken::Keyword;
      } else if (std::all_of(word.begin(), word.end(),
                             [](char d) { return d >= '0' && d <= '9'; })) {
        kind = ListingToken::Number;
      }
      spans.Add(kind, j - i);
      i = j;
      continue;
    }
    spans.Add(ListingToken::Plain, 1);
    ++i;
  }
  spans.Add(ListingToken::Plain, line.size() - bodyEnd);
  return spans.Take();
}

}  // namespace

}  // namespace quiva::gui
