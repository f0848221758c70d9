// How quiva-cli writes its text: every text that came from the file or from
// outside passes one escaping rule (core/Escape.h) on its way to a line, and
// every error goes to the error stream with the program's prefix, after what
// was printed so far.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quiva::cli {

// Image text (Windows-1252) as a line shows it: UTF-8, controls escaped.
[[nodiscard]] std::string ShownImageText(std::string_view ansi);

// UTF-8 (or any outside text) as a line shows it: controls escaped.
[[nodiscard]] std::string ShownText(std::string_view text);

// Flushes out, then writes "quiva-cli: " and the message (controls escaped)
// as one line to err.
void ReportError(std::ostream& out, std::ostream& err, std::string_view message);

}  // namespace quiva::cli
