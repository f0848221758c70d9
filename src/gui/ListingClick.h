// What a double-click in the disassembly pane reads. The pane's editor first
// selects the word under the mouse; the window then takes the character just
// before the selection together with the selected word, so that a "$" in
// front of hexadecimal digits, or a blank in front of decimal ones, decides
// how the word reads as an integer.
//
// Positions count characters from the start of the pane's whole text, and a
// line break counts as two characters (CR LF): the pane holds its lines with
// CR LF breaks, so its own positions are these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quiva::gui {

// The character at start - 1 followed by the characters from start to end;
// nullopt when start is less than 2 or the selection lies outside the text.
[[nodiscard]] std::optional<std::u16string> ClickedText(std::u16string_view whole,
                                                        std::size_t start, std::size_t end);

// ClickedText read as an integer (core/IntegerReading.h), as a 32-bit address;
// nullopt when there is no text or it does not read. A text holding anything
// beyond ASCII never reads.
[[nodiscard]] std::optional<std::uint32_t> ClickedValue(std::u16string_view whole,
                                                        std::size_t start, std::size_t end);

}  // namespace quiva::gui
