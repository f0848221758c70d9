// The studied image's names are bytes in the Windows ANSI code page (1252).
// The core keeps them as bytes; front ends convert them for display.
#pragma once

#include <string>
#include <string_view>

namespace quiva {

// Windows-1252 bytes to UTF-8. The five bytes that code page leaves undefined
// map to the C1 control of the same value, so no byte is ever lost.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace quiva
