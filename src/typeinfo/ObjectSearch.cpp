// The object search over a class tree.
#include "typeinfo/ObjectSearch.h"

namespace quiva {

// Each input byte becomes one output byte, except the sharp s, which becomes two, so the result
// can be longer than the text; reserve only sizes for the common case.
std::string UpperCaseAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII a..z move down by 0x20 to A..Z; any other ASCII byte, including digits and
    // punctuation, reaches the final branch unchanged.
    if (b >= 'a' && b <= 'z') {
      out += static_cast<char>(b - 0x20);
    } else if (b == 0xDF) {
      out += "SS";
    } else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) {
      // 0xF7 is excluded above, so that byte keeps its value.
      out += static_cast<char>(b - 0x20);  // à..þ to À..Þ
    } else if (b == 0x9A || b == 0x9C || b == 0x9E) {
      out += static_cast<char>(b - 0x10);  // š œ ž to Š Œ Ž
    } else if (b == 0xFF) {
      out += static_cast<char>(0x9F);  // ÿ to Ÿ
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<TextListEntry> SearchObjects(const NodeTree& tree, std::string_view wanted,
                                         bool exact) {
  std::vector<TextListEntry> found;
  // An empty needle would be found in every node's text, so it returns nothing instead.
  if (wanted.empty()) return found;
  const std::string upperWanted = UpperCaseAnsi(wanted);
  tree.ForEachDepthFirst([&](const TreeNode& node) {
    // Both sides are upper-cased, so "tform" finds "TForm1" when not exact.
    const std::string text = UpperCaseAnsi(node.text);
    if (exact ? text == upperWanted : text.find(upperWanted) != std::string::npos) {
      // The node's own text is stored, not the upper-cased copy.
      found.push_back({node.text, node.address});
    }
    return true;
  });
  return found;
}

}  // namespace quiva
