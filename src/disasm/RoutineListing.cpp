// The listing loop. Names are looked up after a line is annotated, so a
// handler name the annotator adds labels its address when the listing gets
// there.
#include "disasm/RoutineListing.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Errors.h"
#include "disasm/DelphiDisAsm.h"

namespace quiva {

namespace {

constexpr std::size_t kRelative32TextLength = 10;  // sign, "$", eight digits

constexpr std::uint32_t kAddressDigits = 8;
constexpr std::size_t kAddressColumn = kAddressDigits + 1;  // "AAAAAAAA " in front of the text

// Ends the view's update on every way out of the listing, errors included.
class UpdateScope {
 public:
  explicit UpdateScope(ILineView& view) : view_(view) { view_.BeginUpdate(); }
  ~UpdateScope() { view_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  ILineView& view_;
};

}  // namespace

std::string RewriteRelativeTarget(const std::string& text, std::uint32_t address,
                                  std::uint32_t length, const RelativeOperand& relative,
                                  std::vector<TextSpan>* spans) {
  if (relative.size != 4 || relative.textLength != kRelative32TextLength) return text;
  const std::size_t k = relative.textPosition;
  if (k > text.size() || text.size() - k < kRelative32TextLength) return text;
  if ((text[k] != '+' && text[k] != '-') || text[k + 1] != '$') return text;
  const std::uint32_t target = address + length + static_cast<std::uint32_t>(relative.displacement);
  std::string rewritten = fmt::format("{}${:08X}{}", std::string_view(text).substr(0, k), target,
                                      std::string_view(text).substr(k + kRelative32TextLength));
  if (spans != nullptr) {
    const std::uint32_t shrink = static_cast<std::uint32_t>(text.size() - rewritten.size());
    for (TextSpan& span : *spans) {
      if (span.start == k && span.kind == SpanKind::Relative) {
        span = {SpanKind::Address, span.start, span.length - shrink, true, target};
      } else if (span.start > k) {
        span.start -= shrink;
      }
    }
  }
  return rewritten;
}

namespace {

// The listing's walk over the routine: line(address, length, text, relative,
// spans) for each line in turn, until a line returns or more than
// kMaxRoutineLines lines are made. Errors of the annotator propagate.
// One instruction line, with the label line in front of it when its address
// has a name.
void AppendListingLine(const RoutineSource& src, ILineView& view, std::uint32_t a,
                       std::uint32_t length, std::string& text, const RelativeOperand& relative,
                       std::vector<TextSpan>& spans) {
  text = RewriteRelativeTarget(text, a, length, relative, &spans);
  // The decoder counts the target from the instruction's place in the file
  // image; the listing counts from its address, as RewriteRelativeTarget does.
  std::uint32_t target = a + length + static_cast<std::uint32_t>(relative.displacement);
  if (relative.size == 2) target &= 0xFFFF;
  for (TextSpan& span : spans) {
    if (span.kind == SpanKind::Relative && relative.present()) span.value = target;
  }
  const std::string name = src.nameAt(a);
  if (!name.empty()) {
    if (view.LineCount() > 0 && !view.LastLine().empty()) view.Append("");
    const TextSpan label{SpanKind::Label, 0, static_cast<std::uint32_t>(name.size() + 1), true, a};
    view.AppendWithSpans(name + ":", {&label, 1});
  }
  for (TextSpan& span : spans) span.start += kAddressColumn;
  spans.insert(spans.begin(), TextSpan{SpanKind::LineAddress, 0, kAddressDigits, true, a});
  view.AppendWithSpans(fmt::format("{:08X} {}", a, text), spans);
}

template <typename Line>
void WalkRoutine(const RoutineSource& src, std::uint32_t address, bool annotate, Line line) {
  TDelphiDisasm annotator(src.addName);
  annotator.Enabled = annotate;

  std::uint32_t a = address;
  std::size_t p = src.fileOffsetOf(a);
  std::string text;
  RelativeOperand relative;
  std::vector<TextSpan> spans;
  for (std::uint32_t n = 0;;) {
    std::uint32_t length = 0;
    annotator.Disassemble(src.image, p, length, text, &relative, &spans);
    line(a, length, text, relative, spans);
    if (text.compare(0, 3, "ret") == 0) break;

    p += length;
    a += length;
    if (++n > kMaxRoutineLines) break;
  }
}

}  // namespace

void ListRoutineLines(const RoutineSource& src, std::uint32_t address, bool annotate,
                      ILineView& view) {
  UpdateScope update(view);
  view.ClearAll();
  WalkRoutine(src, address, annotate,
              [&](std::uint32_t a, std::uint32_t length, std::string& text,
                  const RelativeOperand& relative, std::vector<TextSpan>& spans) {
                AppendListingLine(src, view, a, length, text, relative, spans);
              });
}

void ListInstructionLines(const RoutineSource& src, std::span<const std::uint32_t> starts,
                          bool annotate, ILineView& view, const GapText& gapText) {
  UpdateScope update(view);
  view.ClearAll();
  TDelphiDisasm annotator(src.addName);
  annotator.Enabled = annotate;
  std::string text;
  RelativeOperand relative;
  std::vector<TextSpan> spans;
  std::uint64_t end = 0;       // behind the last line
  std::uint64_t groupEnd = 0;  // behind the last line that covered several instructions
  bool first = true;
  for (const std::uint32_t a : starts) {
    if (a < groupEnd) continue;
    if (!first && a > end && gapText) {
      const std::string gap = gapText(static_cast<std::uint32_t>(end), a);
      if (!gap.empty()) view.Append(gap);
    }
    std::uint32_t length = 0;
    annotator.Disassemble(src.image, src.fileOffsetOf(a), length, text, &relative, &spans);
    if (text.rfind("{ set SEH", 0) == 0) groupEnd = std::uint64_t{a} + length;
    AppendListingLine(src, view, a, length, text, relative, spans);
    end = std::max<std::uint64_t>(end, std::uint64_t{a} + length);
    first = false;
  }
}

std::uint32_t RoutineExtent(const RoutineSource& src, std::uint32_t address) {
  std::uint64_t covered = 0;
  try {
    WalkRoutine(src, address, true,
                [&](std::uint32_t a, std::uint32_t length, std::string&, const RelativeOperand&,
                    std::vector<TextSpan>&) { covered = std::uint64_t{a - address} + length; });
  } catch (const QuivaError&) {
    // The lines made before the error are the listing's extent.
  }
  return covered > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(covered);
}

}  // namespace quiva
