// The studied image's names are bytes in the Windows ANSI code page (1252).
// The core keeps them as bytes; front ends convert them for display, and
// convert what the user types back before they look a name up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quiva {

// Windows-1252 bytes to UTF-8. The five bytes that code page leaves undefined
// map to the C1 control of the same value, so no byte is ever lost.
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 to Windows-1252: the bytes an image holds for a text the user typed,
// the exact inverse of AnsiToUtf8. nullopt when the text is not well-formed
// UTF-8 or holds a character the code page has no byte for; such a text names
// nothing in any image.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// The text itself when it is well-formed UTF-8; otherwise every byte that
// starts no well-formed sequence becomes U+FFFD. For texts from outside the
// image (a path, a message) that land in a format that holds only UTF-8.
std::string WellFormedUtf8(std::string_view text);

// The Unicode code point of one Windows-1252 byte, by AnsiToUtf8's mapping.
char16_t AnsiCodePoint(unsigned char b);

// Appends a code point below 0x110000 as UTF-8 (four bytes above U+FFFF): the
// one UTF-8 encoder of the tool.
void AppendCodePoint(std::string& out, char32_t codePoint);

}  // namespace quiva
