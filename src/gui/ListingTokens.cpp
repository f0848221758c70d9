// Turning a listing line's typed spans into coloured runs.
#include "gui/ListingTokens.h"

namespace quiva::gui {

namespace {

class Runs {
 public:
  // Zero lengths are dropped and neighbours of one kind merge, so Plain 2 then Plain 3 gives a
  // single Plain 5.
  void Add(ListingToken kind, std::size_t length) {
    if (length == 0) return;
    if (!runs_.empty() && runs_.back().kind == kind) {
      runs_.back().length += length;
    } else {
      runs_.push_back({kind, length});
    }
  }
  // Moves the runs out; Take is called once per line.
  std::vector<ListingSpan> Take() { return std::move(runs_); }

 private:
  std::vector<ListingSpan> runs_;
};

}  // namespace

ListingToken TokenOf(SpanKind kind) {
  // The operand kinds break out of the switch and become Number. The return after the switch also
  // covers any value outside the enum.
  switch (kind) {
    case SpanKind::Mnemonic:
      return ListingToken::Mnemonic;
    case SpanKind::Register:
      return ListingToken::Register;
    case SpanKind::SizeWord:
      return ListingToken::Keyword;
    case SpanKind::LineAddress:
      return ListingToken::Address;
    case SpanKind::Label:
      return ListingToken::Label;
    case SpanKind::Name:
    case SpanKind::Remark:
      return ListingToken::Name;
    case SpanKind::Immediate:
    case SpanKind::Relative:
    case SpanKind::Address:
    case SpanKind::Memory:
      break;
  }
  return ListingToken::Number;
}

std::vector<ListingSpan> TokenizeListingLine(std::string_view line,
                                             std::span<const TextSpan> typed) {
  Runs runs;
  std::size_t at = 0;
  for (const TextSpan& span : typed) {
    // A memory span is skipped, so its parts, which have their own spans, do the colouring.
    if (span.kind == SpanKind::Memory) continue;
    // at is where the last span taken ended. A span starting before it overlaps and is dropped, as
    // is one that runs off the line. The length is tested by subtraction, so start plus length
    // cannot overflow.
    if (span.start < at || span.start > line.size() || span.length > line.size() - span.start) {
      continue;
    }
    runs.Add(ListingToken::Plain, span.start - at);
    runs.Add(TokenOf(span.kind), span.length);
    at = span.start + span.length;
  }
  // The tail after the last span is plain. Example: a 10-byte line with one span over bytes 2 to 4
  // gives Plain 2, that kind 3, Plain 5.
  runs.Add(ListingToken::Plain, line.size() - at);
  return runs.Take();
}

}  // namespace quiva::gui
