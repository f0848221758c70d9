// The studied image's texts are Windows-1252 bytes; the windows show Unicode.
// Names go through these two conversions and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quiva::gui {

// Image bytes as the window shows them.
[[nodiscard]] QString FromImageText(std::string_view bytes);

// A text the user typed, as the image would hold it; a character that code
// page cannot hold becomes "?", which no name in an image contains.
[[nodiscard]] std::string ToImageText(const QString& text);

// A path as the file layer takes it, and back.
[[nodiscard]] std::string ToLocalPath(const QString& path);
[[nodiscard]] QString FromLocalPath(const std::string& path);

}  // namespace quiva::gui
