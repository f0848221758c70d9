// The decoder with two habits of Delphi-compiled code: the five-instruction
// set-up of an exception frame becomes one line that names its handler (and
// the handler gets a name), and stack slots around the frame pointer are
// written arg_N ([ebp+N]) and var_N ([ebp-N]).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/DisAsm.h"

namespace quiva {

class TDelphiDisasm {
 public:
  // Receives each name the annotator gives (an exception handler's); the core
  // passes its AddName here.
  using AddNameFn = std::function<void(const std::string& name, std::uint32_t va)>;

  explicit TDelphiDisasm(AddNameFn addName);

  // TDisAsm::Disassemble, except that one line may cover several instructions
  // and carry the annotations. The exception-frame line has no relative
  // operand, and two spans: the Remark "set SEH HANDLER to" and the
  // handler's Address. A frame slot keeps the decoder's spans, less the frame
  // register's, and gets a Name span for "arg_" or "var_"; its number's span
  // starts behind the name. Errors: whatever the decoder raises, also for the four
  // instructions it looks ahead at; EConvertError when the handler operand of
  // an exception-frame set-up is not a number (no name is added then).
  void Disassemble(std::span<const std::uint8_t> memory, std::size_t code, std::uint32_t& length,
                   std::string& text, RelativeOperand* relative = nullptr,
                   std::vector<TextSpan>* spans = nullptr);

  // Annotations on or off; set by the owner before the first call.
  bool Enabled = true;

 private:
  void Prefetch(std::size_t count);
  void TrySehSetup();
  void TryFrameArgument();
  void TryFrameVariable();
  void TryFrameSlot(std::string_view pattern, std::string_view name);

  TDisAsm Decoder;
  std::vector<std::string> Lookahead;
  std::vector<std::uint32_t> lookaheadLengths_;
  std::size_t Code = 0;
  std::uint32_t ResultSize = 0;
  std::string ResultText;
  RelativeOperand resultRelative_;
  std::vector<TextSpan> resultSpans_;
  bool Pending = false;

  std::span<const std::uint8_t> memory_;
  AddNameFn addName_;
};

}  // namespace quiva
