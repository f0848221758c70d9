// A few x86 instructions with labels, for the control-flow shapes the code
// discovery tests build: each routine is written at a known address, and
// forward links are filled in when the code is finished.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageBuilder.h"

namespace quiva::testing {

class FlowAsm {
 public:
  explicit FlowAsm(Va base) : base_(base) {}

  [[nodiscard]] Va Here() const { return base_ + static_cast<Va>(bytes_.size()); }
  [[nodiscard]] Va At(const std::string& label) const { return labels_.at(label); }

  FlowAsm& Label(const std::string& name) {
    labels_[name] = Here();
    return *this;
  }
  FlowAsm& Raw(const ByteVector& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  FlowAsm& Align4() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0x90);
    return *this;
  }
  FlowAsm& Ret() { return Raw({0xC3}); }
  FlowAsm& Nop() { return Raw({0x90}); }
  FlowAsm& Call(const std::string& to) { return Rel32({0xE8}, to); }
  FlowAsm& Jmp(const std::string& to) { return Rel32({0xE9}, to); }
  FlowAsm& Jcc(std::uint8_t cc, const std::string& to) {
    return Rel32({0x0F, static_cast<std::uint8_t>(0x80 | cc)}, to);
  }
  FlowAsm& JmpShort(const std::string& to) { return Rel8(0xEB, to); }
  FlowAsm& JccShort(std::uint8_t cc, const std::string& to) {
    return Rel8(static_cast<std::uint8_t>(0x70 | cc), to);
  }
  FlowAsm& Push(const std::string& label) { return Absolute({0x68}, label); }
  FlowAsm& CallSlot(Va slot) { return Dword({0xFF, 0x15}, slot); }
  FlowAsm& JmpSlot(Va slot) { return Dword({0xFF, 0x25}, slot); }
  FlowAsm& JmpTable(const std::string& table) { return Absolute({0xFF, 0x24, 0x85}, table); }
  FlowAsm& Entry(const std::string& label) { return Absolute({}, label); }
  // The exception frame of a try block whose handler is at `handler`.
  FlowAsm& EnterTry(const std::string& handler) {
    Raw({0x33, 0xC0, 0x55});
    Push(handler);
    return Raw({0x64, 0xFF, 0x30, 0x64, 0x89, 0x20});
  }
  FlowAsm& LeaveTry() { return Raw({0x33, 0xC0, 0x5A, 0x59, 0x59, 0x64, 0x89, 0x10}); }

  // The bytes with every link filled in.
  [[nodiscard]] ByteVector Finish() const {
    ByteVector out = bytes_;
    for (const Fixup& f : fixups_) {
      const Va target = labels_.at(f.label);
      const std::uint32_t value = f.relative ? target - (base_ + f.at + f.size) : target;
      if (f.size == 1) {
        const auto d = static_cast<std::int64_t>(target) - (base_ + f.at + 1);
        if (d < -128 || d > 127) throw std::out_of_range("short jump too far: " + f.label);
      }
      for (std::uint32_t k = 0; k < f.size; ++k) {
        out[f.at + k] = static_cast<std::uint8_t>(value >> (8 * k));
      }
    }
    return out;
  }

 private:
  struct Fixup {
    std::uint32_t at;
    std::uint32_t size;
    bool relative;
    std::string label;
  };
  FlowAsm& Rel32(const ByteVector& opcode, const std::string& to) {
    Raw(opcode);
    fixups_.push_back({static_cast<std::uint32_t>(bytes_.size()), 4, true, to});
    return Raw({0, 0, 0, 0});
  }
  FlowAsm& Rel8(std::uint8_t opcode, const std::string& to) {
    Raw({opcode});
    fixups_.push_back({static_cast<std::uint32_t>(bytes_.size()), 1, true, to});
    return Raw({0});
  }
  FlowAsm& Absolute(const ByteVector& opcode, const std::string& label) {
    Raw(opcode);
    fixups_.push_back({static_cast<std::uint32_t>(bytes_.size()), 4, false, label});
    return Raw({0, 0, 0, 0});
  }
  FlowAsm& Dword(const ByteVector& opcode, std::uint32_t value) {
    Raw(opcode);
    for (int k = 0; k < 4; ++k) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return *this;
  }

  Va base_;
  ByteVector bytes_;
  std::map<std::string, Va> labels_;
  std::vector<Fixup> fixups_;
};

}  // namespace quiva::testing
