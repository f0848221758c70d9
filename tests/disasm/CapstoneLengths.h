// Capstone as the yardstick for instruction lengths, and the differences
// the tables are known to have from the processor, each with its reason.
// Shared by the exhaustive sweep and the real-code cross-check; only tests
// link capstone.
#pragma once

#include <capstone.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "disasm/MachineMode.h"

namespace quiva::testing {

// Where the tables knowingly differ from the processor, and why.
constexpr std::string_view kOwnPrefix =
    "OneByte F0, F2, F3: lock, repne and rep are instructions of their own (F2 and F3 but "
    "where they are the mandatory prefix of an SSE row), the processor makes them part of "
    "the next one";
constexpr std::string_view kControlRegisterMemoryForm =
    "TwoByte 20-23: mov to or from a control or debug register takes the R operand from the "
    "ModRM like any r/m operand, so mod 0-2 reads an address; the processor always takes a "
    "register";
constexpr std::string_view kXop =
    "OneByte 8F: with a reg field other than 0 the processor may read an XOP prefix; the "
    "row always decodes pop";

constexpr std::string_view kCapstoneRetImmediate =
    "OneByte C2 under 66 and REX.W in 64-bit code: ret's immediate is 16 bits whatever the "
    "operand size, capstone reads 32";

inline bool IsSizeOrSegmentPrefix(std::uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
         b == 0x67;
}

// Which known difference explains a length mismatch at `bytes`, if any. In
// 64-bit code REX prefixes (40 to 4F) stand among the prefixes too.
inline std::optional<std::string_view> KnownDifference(std::span<const std::uint8_t> bytes,
                                                       MachineMode mode = MachineMode::Legacy32) {
  const bool long64 = mode == MachineMode::Long64;
  std::size_t i = 0;
  bool operandSize16 = false;
  bool rexW = false;
  while (i < bytes.size() &&
         (IsSizeOrSegmentPrefix(bytes[i]) || (long64 && (bytes[i] & 0xF0) == 0x40))) {
    operandSize16 = operandSize16 || bytes[i] == 0x66;
    rexW = (bytes[i] & 0xF8) == 0x48 && long64;
    ++i;
  }
  if (i >= bytes.size()) return std::nullopt;
  const std::uint8_t op = bytes[i];
  if (op == 0xF0 || op == 0xF2 || op == 0xF3) return kOwnPrefix;
  if (op == 0x0F && i + 2 < bytes.size() && bytes[i + 1] >= 0x20 && bytes[i + 1] <= 0x23 &&
      (bytes[i + 2] >> 6) != 3) {
    return kControlRegisterMemoryForm;
  }
  if (op == 0x8F && i + 1 < bytes.size() && ((bytes[i + 1] >> 3) & 7) != 0) return kXop;
  if (op == 0xC2 && operandSize16 && rexW) return kCapstoneRetImmediate;
  return std::nullopt;
}

class Capstone {
 public:
  explicit Capstone(MachineMode mode = MachineMode::Legacy32) {
    const cs_mode csMode = mode == MachineMode::Long64 ? CS_MODE_64 : CS_MODE_32;
    if (cs_open(CS_ARCH_X86, csMode, &handle_) == CS_ERR_OK) insn_ = cs_malloc(handle_);
  }
  ~Capstone() {
    if (insn_ != nullptr) cs_free(insn_, 1);
    if (handle_ != 0) cs_close(&handle_);
  }
  Capstone(const Capstone&) = delete;
  Capstone& operator=(const Capstone&) = delete;

  [[nodiscard]] bool ready() const { return insn_ != nullptr; }
  // The length of the instruction at the start of `bytes`, 0 when capstone
  // finds none.
  std::size_t Length(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t address = 0;
    return cs_disasm_iter(handle_, &p, &left, &address, insn_) ? insn_->size : 0;
  }
  [[nodiscard]] std::string Text() const {
    return std::string(insn_->mnemonic) + " " + insn_->op_str;
  }

 private:
  csh handle_ = 0;
  cs_insn* insn_ = nullptr;
};

}  // namespace quiva::testing
