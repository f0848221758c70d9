// The object search: the nodes of a class tree whose text matches what the
// user typed, ignoring case. The window's search and quiva-cli's share it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/TextList.h"
#include "typeinfo/ClassTree.h"

namespace quiva {

// text in upper case, byte for byte in the image's code page (Windows-1252):
// the letters of both halves of the code page, and the sharp s as "SS".
[[nodiscard]] std::string UpperCaseAnsi(std::string_view text);

// Every node of tree in display order whose text, in upper case, equals the
// wanted text in upper case (exact) or contains it; each as its text in its
// own case and its address. An empty wanted text finds nothing.
[[nodiscard]] std::vector<TextListEntry> SearchObjects(const NodeTree& tree,
                                                       std::string_view wanted, bool exact);

}  // namespace quiva
