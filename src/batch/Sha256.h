// SHA-256 (FIPS 180-4) of a file's bytes, for the batch records: a corpus is
// keyed by the hash analysts already use for samples.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quiva {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  [[nodiscard]] std::string FinishHex();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes so far
};

// The digest of bytes, as FinishHex gives it.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace quiva
