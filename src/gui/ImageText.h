// The studied image's texts are Windows-1252 bytes; the windows show Unicode.
// Names go through these two conversions and nowhere else.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace quiva::gui {

// Image bytes as the window shows them.
[[nodiscard]] QString FromImageText(std::string_view bytes);

// Image bytes as one line of a text pane shows them: control characters
// escaped by the library's one rule (core/Escape.h), so a name from the file
// cannot break a pane's line in two.
[[nodiscard]] QString FromImageLine(std::string_view bytes);

// A text the user typed, as the image would hold it (the core's conversion,
// as the command line uses it); nullopt when that code page cannot hold it,
// so that it names nothing.
[[nodiscard]] std::optional<std::string> ToImageText(const QString& text);

// A path as the file layer takes it, and back.
[[nodiscard]] std::string ToLocalPath(const QString& path);
[[nodiscard]] QString FromLocalPath(const std::string& path);

}  // namespace quiva::gui
