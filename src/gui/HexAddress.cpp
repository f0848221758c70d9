// The go-to dialog's address.
#include "gui/HexAddress.h"

#include "core/IntegerReading.h"

namespace quiva::gui {

std::optional<std::uint32_t> ReadHexAddress(std::string_view text) {
  if (text.size() > 8) return std::nullopt;
  return ReadHexDigits(text);
}

}  // namespace quiva::gui
