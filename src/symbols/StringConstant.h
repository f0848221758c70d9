// Text constants that code points at: a Delphi long-string constant (its
// reference count -1 and its length in the 8 bytes in front of the
// characters; from Delphi 2009 on a code page and an element size of 2 in
// front of those, and UTF-16 characters), a short string (a length byte, then
// the characters), a zero-terminated text, a WideString constant (UTF-16
// characters with their length in bytes in the 4 bytes in front, then a zero
// character) or a zero-terminated UTF-16 text (as C++Builder writes L"...",
// one behind another).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/PeImage.h"

namespace quiva {

enum class StringKind { Long, Unicode, Short, ZeroTerminated, Wide, WideZeroTerminated };

struct StringConstant {
  StringKind kind = StringKind::ZeroTerminated;
  std::string text;  // UTF-8, cut after kMaxConstantChars characters
  bool cut = false;  // the constant goes on past text
};

// How much of a constant is read; a name beside a listing line needs only its start.
inline constexpr std::size_t kMaxConstantChars = 64;
// The fewest characters a short string or a zero-terminated text must have
// (with nothing but printable characters) to count: shorter runs are too
// often code or numbers that happen to look like text.
inline constexpr std::size_t kMinPlainTextChars = 2;
// Lengths above this are no Delphi constant the listing would name.
inline constexpr std::uint32_t kMaxLongStringLength = 0x100000;
// Without a header, UTF-16 text counts only when every character lies below
// this (tab, line ends and the printable characters of Latin-1): other
// values are too often numbers in a table.
inline constexpr std::uint32_t kPlainWideTextLimit = 0x100;

// The constant whose characters start at va (for a short string: its length
// byte), or nullopt; its text cut after maxChars characters. Every byte
// looked at lies in the section that holds va (PeImage::BytesAtRva); an
// address in no section is never text.
[[nodiscard]] std::optional<StringConstant> ReadStringConstant(
    const PeImage& image, std::uint32_t va, std::size_t maxChars = kMaxConstantChars);

// `units` UTF-16LE code units of bytes (which holds at least 2 * units) as
// UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, std::size_t units);

// The text as QuoteText quotes it (core/Escape.h), cut after
// maxChars characters with "..." behind the quote when shortened.
[[nodiscard]] std::string QuoteConstant(const StringConstant& constant, std::size_t maxChars = 40);

}  // namespace quiva
