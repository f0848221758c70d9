// The reader of form text back into the binary form stream, as the IDE's
// form reader converts a .dfm text: integers in the smallest type that holds
// them, floats without suffix as extended, text as a short, long or wide
// string by its length and characters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quiva {

// The stream ("TPF0" and the root component) of the text. Throws EFormError
// naming the line of the first thing it cannot read.
[[nodiscard]] std::vector<std::uint8_t> FormTextToStream(std::string_view text);

}  // namespace quiva
