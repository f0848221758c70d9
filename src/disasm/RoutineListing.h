// The listing of one routine: from a virtual address, one line per
// instruction (or per annotated group of instructions) until the routine
// returns or 301 lines of code are made, with label lines for named addresses
// and 32-bit relative targets shown as absolute addresses. The core's
// ListRoutine and RelistLastRoutine call it; it knows the core only through
// the callbacks of RoutineSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/LineView.h"
#include "core/TextSpan.h"
#include "disasm/DisAsm.h"

namespace quiva {

struct RoutineSource {
  std::span<const std::uint8_t> image;                          // the whole file image
  std::function<std::uint32_t(std::uint32_t va)> fileOffsetOf;  // RvaToFileOffset(va - image base)
  std::function<std::string(std::uint32_t va)> nameAt;          // first name for an address, or ""
  std::function<void(const std::string& name, std::uint32_t va)> addName;
};

// The most instruction lines a listing makes; the count is tested after a line
// is appended, so a routine that never returns shows one more than this.
inline constexpr std::uint32_t kMaxRoutineLines = 300;

// Replaces the view's lines with the listing of the code at `address`, inside
// one BeginUpdate/EndUpdate. With `annotate` the Delphi annotator names frame
// slots and exception-frame set-ups (and adds the handlers' names through
// src.addName). Every line but the empty one in front of a label goes to the
// view with its typed spans (ILineView::AppendWithSpans), positions counted
// from the line's start: an instruction line with its LineAddress and the
// decoder's and annotator's spans behind it, a label line with its Label. A
// decoding or conversion error ends the listing: the lines made so far stay,
// the update is still ended, and the error propagates ("Bad address" when the
// code runs off the end of the image). A relative operand the listing leaves
// relative (an 8- or 16-bit one) keeps its Relative span, whose value is then
// the absolute target rather than the decoder's displacement.
void ListRoutineLines(const RoutineSource& src, std::uint32_t address, bool annotate,
                      ILineView& view);

// A whole routine's listing: the lines of the instructions that start at
// `starts` (in address order), as ListRoutineLines makes them, without a
// limit of lines and without stopping at a return. An instruction inside an
// annotated group (the exception-frame line) is not listed again. Where the
// next start lies behind the end of the line before, gapText(from, to) is
// asked for a line that marks the skipped bytes (appended without spans; no
// line when it answers ""). Errors as ListRoutineLines: the lines so far stay.
using GapText = std::function<std::string(std::uint32_t from, std::uint32_t to)>;
void ListInstructionLines(const RoutineSource& src, std::span<const std::uint32_t> starts,
                          bool annotate, ILineView& view, const GapText& gapText);

// The bytes that ListRoutineLines with annotation would cover at address,
// from there to the end of its last line; a decoding or conversion error ends
// the count where the listing would end (0 when the first line fails). The
// annotator's handler names still go to src.addName: pass one that drops
// them to leave the name table as it is.
[[nodiscard]] std::uint32_t RoutineExtent(const RoutineSource& src, std::uint32_t address);

// Shows a 32-bit relative operand of the line `text` (the instruction at
// address `address`, `length` bytes long) as its absolute target,
// "$" and eight hex digits. Only the operand the decoder marked as relative is
// touched, and the target comes from the displacement the decoder read, never
// from the characters; displacements and immediates that look the same stay
// as they are. Returns `text` unchanged when there is no such operand or its
// text is not the decoder's own sign, "$" and eight digits (a hook replaced
// it). When `spans` are given (the line's, from the decoder), they follow the
// text: the operand's span becomes an Address span whose value is the target,
// and the spans behind it move.
std::string RewriteRelativeTarget(const std::string& text, std::uint32_t address,
                                  std::uint32_t length, const RelativeOperand& relative,
                                  std::vector<TextSpan>* spans = nullptr);

}  // namespace quiva
