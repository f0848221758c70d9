// fuzz_decoder: the input bytes decoded instruction after instruction, by the
// plain decoder and by the Delphi annotator (with its annotations on or off,
// as the first byte says), checking what every caller relies on: a line
// covers 1 to 15 bytes (the exception-frame line up to five instructions),
// no template token or marker is left in the text, the relative operand lies
// inside the instruction and its text, every typed span lies inside the text
// (in order, only memory operands holding others, the relative operand's
// span where the relative operand says), and the only error is "Bad address"
// (or the annotator's conversion error). Options come from the first byte:
//   bit 0  annotations on
//   bit 1  decode every position a second time with a fresh decoder and
//          compare (nothing may carry over from one call to the next)
//   bit 2  the machine mode: 64-bit code, at run-time addresses above 4 GB
//          (the annotator, which reads 32-bit code, is left out then); in
//          64-bit code a RIP-relative operand's Address span must hold the
//          target its text shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"
#include "disasm/DelphiDisAsm.h"
#include "disasm/DisAsm.h"
#include "disasm/MachineMode.h"
#include "disasm/RoutineListing.h"

namespace {

using quiva::RelativeOperand;
using quiva::SpanKind;
using quiva::TextSpan;

constexpr std::uint32_t kMaxInstructionLength = 15;
constexpr std::uint32_t kMaxSehLineLength = 5 * kMaxInstructionLength;

[[noreturn]] void Finding(const char* what, std::size_t at, const std::string& text) {
  std::fprintf(stderr, "FINDING at %zu: %s [%s]\n", at, what, text.c_str());
  std::fflush(stderr);
  std::abort();
}

void CheckText(const std::string& text, std::size_t at) {
  if (text.empty()) Finding("empty text", at, text);
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) Finding("a control character in the text", at, text);
    if (c == '#' || c == '@' || c == '%') Finding("a token left in the text", at, text);
  }
}

void CheckRelative(const RelativeOperand& r, std::size_t at, std::uint32_t length,
                   const std::string& text, std::uint64_t address, bool long64) {
  if (!r.present()) return;
  std::uint64_t target =
      address + length + static_cast<std::uint64_t>(std::int64_t{r.displacement});
  if (!long64) target &= 0xFFFFFFFFu;
  if (r.size == 4 && r.target != target) {
    Finding("relative target is not address, length and displacement", at, text);
  }
  if (r.size != 1 && r.size != 2 && r.size != 4) Finding("relative operand size", at, text);
  if (r.fieldPosition < at || r.fieldPosition + r.size > at + length) {
    Finding("relative operand outside the instruction", at, text);
  }
  if (r.textPosition >= text.size() || r.textLength > text.size() - r.textPosition) {
    Finding("relative operand outside the text", at, text);
  }
  if (text[r.textPosition] != '+' && text[r.textPosition] != '-') {
    Finding("relative operand text is no signed number", at, text);
  }
}

// `r` is the line's relative operand; without one (as after the listing's
// rewrite) the relative spans are not matched against it.
void CheckSpans(const std::vector<TextSpan>& spans, const RelativeOperand* r, std::size_t at,
                const std::string& text) {
  std::size_t previousStart = 0;
  std::size_t coveredTo = 0;  // end of the last span that holds no others
  std::size_t memoryEnd = 0;
  bool relativeSeen = false;
  for (const TextSpan& span : spans) {
    if (span.start > text.size() || span.length > text.size() - span.start) {
      Finding("span outside the text", at, text);
    }
    if (span.start < previousStart) Finding("spans out of order", at, text);
    const std::size_t end = span.start + span.length;
    if (span.kind == SpanKind::Memory) {
      if (span.start < coveredTo) Finding("memory span overlaps another", at, text);
      memoryEnd = end;
    } else {
      if (span.start < coveredTo) Finding("spans overlap", at, text);
      if (span.start < memoryEnd && end > memoryEnd)
        Finding("span leaves its memory operand", at, text);
      coveredTo = end;
    }
    if (r != nullptr && span.kind == SpanKind::Relative && !relativeSeen) {
      relativeSeen = true;
      if (!r->present() || r->textPosition != span.start || r->textLength != span.length) {
        Finding("relative span and relative operand differ", at, text);
      }
    }
    previousStart = span.start;
  }
  if (r != nullptr && r->present() && !relativeSeen)
    Finding("relative operand without its span", at, text);
}

void CheckError(const quiva::QuivaError& error, bool annotator, std::size_t at) {
  const std::string_view message = error.what();
  if (message == "Bad address") return;
  if (annotator && dynamic_cast<const quiva::EConvertError*>(&error) != nullptr) return;
  Finding("undocumented error", at, std::string(message));
}

// An Address span written as "$" and eight or sixteen digits holds the
// number it shows.
void CheckAddresses(const std::vector<TextSpan>& spans, std::size_t at, const std::string& text) {
  for (const TextSpan& span : spans) {
    if (span.kind != SpanKind::Address || (span.length != 9 && span.length != 17)) continue;
    if (text[span.start] != '$') continue;
    std::uint64_t value = 0;
    for (std::size_t i = span.start + 1; i < span.start + span.length; ++i) {
      const char c = text[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return;
      value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (!span.hasValue || static_cast<std::uint64_t>(span.value) != value) {
      Finding("address span and its text differ", at, text);
    }
  }
}

template <typename Decode>
void Sweep(std::span<const std::uint8_t> memory, bool annotator, Decode decode, bool twice,
           std::uint64_t base, bool long64) {
  std::size_t p = 0;
  while (p < memory.size()) {
    std::uint32_t length = 0;
    std::string text;
    RelativeOperand relative;
    std::vector<TextSpan> spans;
    try {
      decode(memory, p, length, text, relative, spans);
    } catch (const quiva::QuivaError& error) {
      CheckError(error, annotator, p);
      // After a failure the length tells how far decoding got; it never
      // passes the end of the bytes.
      if (length > memory.size() - p) Finding("length past the end after an error", p, "");
      ++p;
      continue;
    }
    const bool sehLine = annotator && text.starts_with("{ set SEH HANDLER to ");
    if (length < 1 || length > (sehLine ? kMaxSehLineLength : kMaxInstructionLength)) {
      Finding("instruction length out of range", p, text);
    }
    if (length > memory.size() - p) Finding("instruction runs past the end", p, text);
    CheckText(text, p);
    CheckRelative(relative, p, length, text, base + p, long64);
    CheckSpans(spans, &relative, p, text);
    CheckAddresses(spans, p, text);
    // The listing's rewrite must stay inside the text whatever it is given.
    const std::string listed =
        quiva::RewriteRelativeTarget(text, static_cast<std::uint32_t>(p), length, relative, &spans);
    CheckSpans(spans, nullptr, p, listed);
    if (twice) {
      std::uint32_t again = 0;
      std::string textAgain;
      RelativeOperand relativeAgain;
      std::vector<TextSpan> spansAgain;
      decode(memory, p, again, textAgain, relativeAgain, spansAgain);
      if (again != length || textAgain != text) Finding("a second decode differs", p, text);
    }
    p += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::span<const std::uint8_t> memory(data + 1, size - 1);
  const bool twice = (options & 2) != 0;
  const bool long64 = (options & 4) != 0;
  const std::uint64_t base = long64 ? 0x0000000140001000 : 0;

  quiva::TDisAsm decoder(long64 ? quiva::MachineMode::Long64 : quiva::MachineMode::Legacy32);
  Sweep(
      memory, false,
      [&](std::span<const std::uint8_t> m, std::size_t p, std::uint32_t& length, std::string& text,
          RelativeOperand& relative, std::vector<TextSpan>& spans) {
        decoder.Disassemble(m, p, base + p, length, text, &relative, &spans);
      },
      twice, base, long64);
  if (long64) return 0;

  quiva::TDelphiDisasm annotator([](const std::string& name, std::uint32_t /*va*/) {
    if (!name.starts_with("seh_handler_")) std::abort();
  });
  annotator.Enabled = (options & 1) != 0;
  Sweep(
      memory, true,
      [&](std::span<const std::uint8_t> m, std::size_t p, std::uint32_t& length, std::string& text,
          RelativeOperand& relative, std::vector<TextSpan>& spans) {
        annotator.Disassemble(m, p, length, text, &relative, &spans);
      },
      twice, 0, false);
  return 0;
}
