// The one reader of the studied file's bytes: a cursor over a bounded run of
// them that reads little-endian numbers, pointers of the image's width and
// strings, and never past its end. Running out is a sticky failure, as with
// a stream: the read that runs out and every read after it give 0 (or an
// empty text) and leave the position where it was, so a record is read field
// by field and checked once with Ok(). Callers whose contract is an exception
// (the core's reads at an address) turn a failure into EReadError where they
// check.
//
// Everything is inline and works on the span alone, so that a walk over a
// section through a cursor compiles to the loads of a walk over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/LittleEndian.h"

namespace quiva {

// The size of a pointer in the studied program: 4 in a 32-bit (PE32) image,
// 8 in a 64-bit (PE32+) one. Readers that read an address say so by reading
// a pointer, so that only this width and a layout's offsets tell the two apart.
enum class PointerWidth : std::uint8_t { Bits32 = 4, Bits64 = 8 };

class ByteCursor {
 public:
  constexpr ByteCursor() = default;
  constexpr explicit ByteCursor(std::span<const std::uint8_t> bytes,
                                PointerWidth width = PointerWidth::Bits32)
      : bytes_(bytes), width_(width) {}

  [[nodiscard]] constexpr std::size_t Position() const { return position_; }
  [[nodiscard]] constexpr std::size_t Size() const { return bytes_.size(); }
  [[nodiscard]] constexpr std::size_t Left() const { return bytes_.size() - position_; }
  [[nodiscard]] constexpr PointerWidth Width() const { return width_; }
  [[nodiscard]] constexpr std::size_t PointerSize() const {
    return static_cast<std::size_t>(width_);
  }
  // False once any read ran out of bytes; stays false.
  [[nodiscard]] constexpr bool Ok() const { return !failed_; }
  // Whether n more bytes can be read (and nothing failed before).
  [[nodiscard]] constexpr bool Has(std::size_t n) const { return !failed_ && n <= Left(); }

  // Moves to an offset from the start of the run; past its end is a failure.
  constexpr void Seek(std::size_t offset) {
    if (failed_ || offset > bytes_.size()) {
      failed_ = true;
      return;
    }
    position_ = offset;
  }
  constexpr void Skip(std::size_t n) { (void)Take(n); }

  // The next n bytes, without moving; empty when fewer are left.
  [[nodiscard]] constexpr std::span<const std::uint8_t> Peek(std::size_t n) const {
    if (!Has(n)) return {};
    return bytes_.subspan(position_, n);
  }
  // The next n bytes, moving past them; empty (and a failure) when fewer are left.
  [[nodiscard]] constexpr std::span<const std::uint8_t> Bytes(std::size_t n) {
    const std::uint8_t* p = Take(n);
    return p == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(p, n);
  }

  constexpr std::uint8_t U8() {
    const std::uint8_t* p = Take(1);
    return p == nullptr ? 0 : p[0];
  }
  constexpr std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return p == nullptr ? 0 : LoadLe16(p);
  }
  constexpr std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return p == nullptr ? 0 : LoadLe32(p);
  }
  constexpr std::uint64_t U64() {
    const std::uint8_t* p = Take(8);
    return p == nullptr ? 0 : LoadLe32(p) | (std::uint64_t{LoadLe32(p + 4)} << 32);
  }
  // An address stored in the image, as wide as the image's pointers.
  constexpr std::uint64_t Pointer() { return width_ == PointerWidth::Bits64 ? U64() : U32(); }

  // A length byte and that many characters (a ShortString): the characters
  // from a NUL byte on are NULs, so that the text always has the length the
  // byte gives, which callers stepping through tables rely on. Empty, and a
  // failure, when the characters run past the end.
  std::string ShortString() { return Counted(U8()); }
  // The same with a 16- or 32-bit length in front (prefixBytes 2 or 4), as
  // longer texts in streams and tables are stored; a length beyond what is
  // left is a failure.
  std::string LengthPrefixed(std::size_t prefixBytes) {
    const std::size_t length = prefixBytes == 1 ? U8() : prefixBytes == 2 ? U16() : U32();
    return Counted(length);
  }
  // The bytes up to a NUL, moving past the NUL; a failure when no NUL comes
  // within maxLength bytes or before the end.
  std::string ZeroTerminated(std::size_t maxLength) {
    if (failed_) return std::string();
    const std::size_t window = Left() < maxLength + 1 ? Left() : maxLength + 1;
    for (std::size_t i = 0; i < window; ++i) {
      if (bytes_[position_ + i] == 0) {
        std::string text(reinterpret_cast<const char*>(bytes_.data() + position_), i);
        position_ += i + 1;
        return text;
      }
    }
    failed_ = true;
    return std::string();
  }

 private:
  // The address of the next n bytes, moving past them, or nullptr (and the
  // failure) when fewer are left. The test is by subtraction, so no n wraps it.
  constexpr const std::uint8_t* Take(std::size_t n) {
    if (failed_ || n > bytes_.size() - position_) {
      failed_ = true;
      return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }

  std::string Counted(std::size_t length) {
    const std::uint8_t* p = Take(length);
    if (p == nullptr) return std::string();
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length && p[i] != 0; ++i) text[i] = static_cast<char>(p[i]);
    return text;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  PointerWidth width_ = PointerWidth::Bits32;
  bool failed_ = false;
};

}  // namespace quiva
