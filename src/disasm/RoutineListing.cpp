// The listing loop. Names are looked up after a line is annotated, so a
// handler name the annotator adds labels its address when the listing gets
// there.
#include "disasm/RoutineListing.h"

#include <fmt/format.h>

#include "disasm/DelphiDisAsm.h"

namespace quiva {

namespace {

constexpr std::size_t kRelative32TextLength = 10;  // sign, "$", eight digits

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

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
                                  std::uint32_t length, const RelativeOperand& relative) {
  if (relative.size != 4) return text;
  const std::size_t k = relative.textPosition;
  if (k > text.size() || text.size() - k < kRelative32TextLength) return text;
  if ((text[k] != '+' && text[k] != '-') || text[k + 1] != '$') return text;
  std::uint32_t magnitude = 0;
  for (std::size_t i = k + 2; i < k + kRelative32TextLength; ++i) {
    if (!IsHexDigit(text[i])) return text;
    magnitude = magnitude * 16 +
                static_cast<std::uint32_t>(text[i] <= '9' ? text[i] - '0' : text[i] - 'A' + 10);
  }
  const std::uint32_t displacement = text[k] == '-' ? 0u - magnitude : magnitude;
  const std::uint32_t target = address + length + displacement;
  return fmt::format("{}${:08X}{}", std::string_view(text).substr(0, k), target,
                     std::string_view(text).substr(k + kRelative32TextLength));
}

void ListRoutineLines(const RoutineSource& src, std::uint32_t address, bool annotate,
                      ILineView& view) {
  UpdateScope update(view);
  view.ClearAll();

  TDelphiDisasm annotator(src.addName);
  annotator.Enabled = annotate;

  std::uint32_t a = address;
  std::size_t p = src.fileOffsetOf(a);
  std::string text;
  RelativeOperand relative;
  for (std::uint32_t n = 0;;) {
    std::uint32_t length = 0;
    annotator.Disassemble(src.image, p, length, text, &relative);
    text = RewriteRelativeTarget(text, a, length, relative);

    const std::string name = src.nameAt(a);
    if (!name.empty()) {
      if (view.LineCount() > 0 && !view.LastLine().empty()) view.Append("");
      view.Append(name + ":");
    }
    view.Append(fmt::format("{:08X} {}", a, text));
    if (text.compare(0, 3, "ret") == 0) break;

    p += length;
    a += length;
    if (++n > kMaxRoutineLines) break;
  }
}

}  // namespace quiva
