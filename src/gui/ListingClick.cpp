// The double-click reading of the disassembly pane.
#include "gui/ListingClick.h"

#include "core/IntegerReading.h"

namespace quiva::gui {

std::optional<std::u16string> ClickedText(std::u16string_view whole, std::size_t start,
                                          std::size_t end) {
  // The result covers indices start - 1 to end - 1: start 5 and end 8 give whole.substr(4, 4). If
  // start equals end, only the preceding character remains.
  if (start < 2 || start > end || end > whole.size()) return std::nullopt;
  return std::u16string(whole.substr(start - 1, end - start + 1));
}

std::optional<std::uint32_t> ClickedValue(std::u16string_view whole, std::size_t start,
                                          std::size_t end) {
  const std::optional<std::u16string> text = ClickedText(whole, start, end);
  if (!text) return std::nullopt;
  std::string ascii;
  ascii.reserve(text->size());
  for (const char16_t c : *text) {
    // Narrowing to char keeps the character only below 0x80; anything else fails the whole
    // reading.
    if (c >= 0x80) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const std::optional<std::int32_t> value = quiva::ReadInteger(ascii);
  if (!value) return std::nullopt;
  // A negative reading keeps its bits: "-1" becomes 0xFFFFFFFF.
  return static_cast<std::uint32_t>(*value);
}

}  // namespace quiva::gui
