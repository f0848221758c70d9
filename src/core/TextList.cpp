// Ordered and sorted text lists.
#include "core/TextList.h"

#include <algorithm>

#include "core/Errors.h"

namespace quiva {

namespace {
unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
}  // namespace

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = FoldAscii(static_cast<unsigned char>(a[i]));
    const int cb = FoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void TextList::Add(std::string text, std::uint32_t value) {
  if (!sorted_) {
    entries_.push_back({std::move(text), value});
    return;
  }
  auto pos = std::lower_bound(entries_.begin(), entries_.end(), text,
                              [](const TextListEntry& e, const std::string& t) {
                                return CompareTextIgnoringCase(e.text, t) < 0;
                              });
  if (pos != entries_.end() && CompareTextIgnoringCase(pos->text, text) == 0) return;
  entries_.insert(pos, {std::move(text), value});
}

const TextListEntry& TextList::At(std::size_t index) const {
  if (index >= entries_.size()) throw EListError(static_cast<std::int64_t>(index));
  return entries_[index];
}

}  // namespace quiva
