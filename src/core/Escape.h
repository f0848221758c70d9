// The one rule by which text outputs show texts that came from the studied
// file (names, constants, resource names) or from outside it (paths): every
// C0 control character (0x00 to 0x1F) and DEL (0x7F) is written as an
// escape, so a record stays one line and no byte of a name reaches a
// terminal as a control. Tab, line feed and carriage return become \t, \n
// and \r; every other one \x and two upper-case hexadecimal digits. All
// other bytes pass unchanged, so the rule serves UTF-8 and Windows-1252 text
// alike (their control characters are the same bytes) and a text without
// control characters comes out as it went in.
//
// Quotes and backslashes are escaped only where a format quotes text
// (QuoteText). JSON carries texts as they are; the IDC script has its own
// literals.
#pragma once

#include <string>
#include <string_view>

namespace quiva {

// Whether the byte is one that EscapeControls escapes.
[[nodiscard]] constexpr bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The text with its control characters escaped.
[[nodiscard]] std::string EscapeControls(std::string_view text);

// Appends the escape of one control byte ("\t", "\x00", ...) to out.
void AppendControlEscape(std::string& out, unsigned char b);

// The text in double quotes, its control characters escaped and '"' and '\'
// written as \" and \\.
[[nodiscard]] std::string QuoteText(std::string_view text);

}  // namespace quiva
