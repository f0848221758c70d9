// Pattern passes over the decoder's lines. Each pass looks at the text the
// decoder produced, never at the bytes, so any encoding that prints the same
// text is recognised the same way.
#include "disasm/DelphiDisAsm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/Errors.h"
#include "core/IntegerReading.h"

namespace quiva {

namespace {

constexpr std::size_t kSehLines = 5;
constexpr std::string_view kSehPrefix = "{ set SEH HANDLER to ";
// The remark's words, between the brace and the handler's blank.
constexpr std::uint32_t kSehRemarkStart = 2;
constexpr std::uint32_t kSehRemarkLength = kSehPrefix.size() - kSehRemarkStart - 1;

}  // namespace

TDelphiDisasm::TDelphiDisasm(AddNameFn addName) : addName_(std::move(addName)) {}

void TDelphiDisasm::Disassemble(std::span<const std::uint8_t> memory, std::size_t code,
                                std::uint32_t& length, std::string& text, RelativeOperand* relative,
                                std::vector<TextSpan>* spans) {
  text.clear();
  length = 0;
  memory_ = memory;
  Code = code;
  ResultSize = 0;
  resultRelative_ = RelativeOperand{};
  resultSpans_.clear();
  if (Enabled) {
    Pending = true;
    TrySehSetup();
    TryFrameArgument();
    TryFrameVariable();
  }
  if (ResultSize == 0) {
    Decoder.Disassemble(memory_, Code, ResultSize, ResultText, &resultRelative_, &resultSpans_);
  }
  text = ResultText;
  length = ResultSize;
  if (relative != nullptr) *relative = resultRelative_;
  if (spans != nullptr) *spans = resultSpans_;
}

void TDelphiDisasm::Prefetch(std::size_t count) {
  Lookahead.clear();
  lookaheadLengths_.clear();
  std::size_t position = Code;
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    Decoder.Disassemble(memory_, position, length, line);
    Lookahead.push_back(line);
    lookaheadLengths_.push_back(length);
    position += length;
  }
}

void TDelphiDisasm::TrySehSetup() {
  if (!Pending) return;
  Prefetch(kSehLines);
  if (Lookahead[0] != "xor     eax, eax" || Lookahead[1] != "push    ebp" ||
      Lookahead[2].compare(0, 4, "push") != 0 || Lookahead[3] != "push    dword ptr fs:[eax]" ||
      Lookahead[4] != "mov     fs:[eax], esp") {
    return;
  }
  // The handler is the operand of the third line: "$" and eight digits for
  // the compiler's push of a 32-bit immediate.
  const std::string handler = Lookahead[2].size() >= 8 ? Lookahead[2].substr(8, 9) : std::string();
  const std::optional<std::int32_t> address = ReadInteger(handler);
  if (!address) throw EConvertError(handler);
  addName_("seh_handler_" + handler, static_cast<std::uint32_t>(*address));
  ResultText = std::string(kSehPrefix) + handler + " }";
  resultSpans_ = {TextSpan{SpanKind::Remark, kSehRemarkStart, kSehRemarkLength, false, 0},
                  TextSpan{SpanKind::Address, static_cast<std::uint32_t>(kSehPrefix.size()),
                           static_cast<std::uint32_t>(handler.size()), true,
                           static_cast<std::uint32_t>(*address)}};
  // The five lines are matched by their text, so other encodings of the same
  // instructions (a push of an 8-bit immediate, say) match too; the line
  // covers exactly their bytes, which is 14 for the compiler's own encoding.
  ResultSize = 0;
  for (const std::uint32_t length : lookaheadLengths_) ResultSize += length;
  resultRelative_ = RelativeOperand{};
  Pending = false;
}

void TDelphiDisasm::TryFrameArgument() { TryFrameSlot("[ebp+", "arg_"); }

void TDelphiDisasm::TryFrameVariable() { TryFrameSlot("[ebp-", "var_"); }

// "[ebp+" and "arg_" (or "[ebp-" and "var_") have the same length, so the
// rewrite moves no other part of the line, except for a local written as a
// 32-bit displacement, whose number gets shorter.
void TDelphiDisasm::TryFrameSlot(std::string_view pattern, std::string_view name) {
  if (!Pending) return;
  std::string line;
  std::uint32_t length = 0;
  RelativeOperand relative;
  std::vector<TextSpan> spans;
  Decoder.Disassemble(memory_, Code, length, line, &relative, &spans);
  const std::size_t open = line.find(pattern);
  if (open == std::string::npos) return;
  const std::size_t close = line.find(']', open);
  if (close == std::string::npos) return;
  const std::size_t slot = open + pattern.size();

  // The decoder writes a 32-bit displacement unsigned behind a plus sign, so
  // [ebp-$154] comes as [ebp+$FFFFFEAC]. Below the frame pointer lie the
  // locals: it is named as one, with the displacement's magnitude in the
  // decoder's digits for 32-bit displacements (at least four). The number's
  // span, which the decoder gave, says what it is.
  std::optional<TextSpan> local;
  if (pattern == "[ebp+") {
    for (const TextSpan& span : spans) {
      if (span.kind == SpanKind::Address && span.hasValue && span.start == slot &&
          span.start + span.length == close && span.value >= 0x80000000) {
        local = span;
      }
    }
  }
  std::string number = line.substr(slot, close - slot);
  std::int64_t numberValue = 0;
  if (local) {
    const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(local->value);
    number = fmt::format("${:04X}", magnitude);
    numberValue = -std::int64_t{magnitude};
    name = "var_";
  }
  ResultText.assign(line, 0, open + 1);
  ResultText += name;
  ResultText += number;
  ResultText.append(line, close, std::string::npos);
  ResultSize = length;
  // How far the text from the closing bracket on moved.
  const std::int64_t shift =
      static_cast<std::int64_t>(ResultText.size()) - static_cast<std::int64_t>(line.size());
  resultRelative_ = relative;
  if (resultRelative_.present() && resultRelative_.textPosition >= close) {
    resultRelative_.textPosition =
        static_cast<std::size_t>(static_cast<std::int64_t>(resultRelative_.textPosition) + shift);
  }
  // The name takes the frame register's place and the sign's: spans inside
  // them go, a span that began there (the sign of the number) starts behind.
  resultSpans_.clear();
  for (TextSpan span : spans) {
    const std::size_t end = span.start + span.length;
    if (local && span == *local) {
      // A local's number: the signed displacement, as [ebp-$04] has it.
      span = {SpanKind::Immediate, static_cast<std::uint32_t>(slot),
              static_cast<std::uint32_t>(number.size()), true, numberValue};
    } else if (span.start > open && span.start < slot) {
      if (end <= slot) continue;
      span.length = static_cast<std::uint32_t>(end - slot);
      span.start = static_cast<std::uint32_t>(slot);
    } else if (span.start >= close) {
      span.start = static_cast<std::uint32_t>(span.start + shift);
    } else if (span.start <= open && end > close) {
      span.length = static_cast<std::uint32_t>(span.length + shift);
    }
    resultSpans_.push_back(span);
  }
  // The name, where the frame register stood: ordered by start, it follows
  // the memory operand that holds it and the size word at that operand's start.
  resultSpans_.push_back({SpanKind::Name, static_cast<std::uint32_t>(open + 1),
                          static_cast<std::uint32_t>(name.size()), false, 0});
  std::stable_sort(resultSpans_.begin(), resultSpans_.end(),
                   [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
}

}  // namespace quiva
