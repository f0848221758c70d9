// The resource section of built images: a three-level directory (type,
// name, language) laid out the way resource compilers lay it out.
#include <algorithm>

#include "ImageBuilder.h"

namespace quiva::testing {

namespace {

using Key = std::variant<std::uint16_t, std::string>;

void Put32(ByteVector& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(ByteVector& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Keys in directory order: named ones first, each group in first-seen order.
template <typename Get>
std::vector<Key> KeysOf(const std::vector<const ResourceSpec*>& items, Get get) {
  std::vector<Key> keys;
  for (bool named : {true, false}) {
    for (const ResourceSpec* r : items) {
      const Key& k = get(*r);
      if (std::holds_alternative<std::string>(k) == named &&
          std::find(keys.begin(), keys.end(), k) == keys.end()) {
        keys.push_back(k);
      }
    }
  }
  return keys;
}

struct Directory {
  std::uint32_t offset = 0;
  std::vector<std::pair<Key, std::uint32_t>> entries;  // key, target (high bit: directory)
};

}  // namespace

ByteVector ResourceSectionBytes(const std::vector<ResourceSpec>& resources, std::uint32_t rva) {
  std::vector<const ResourceSpec*> all;
  for (const ResourceSpec& r : resources) all.push_back(&r);

  // Directories first, then data entries, strings and data.
  std::vector<Directory> directories;
  std::uint32_t next = 0;
  const auto reserve = [&](std::size_t entries) {
    directories.push_back(Directory{next, {}});
    next += 16 + 8 * static_cast<std::uint32_t>(entries);
    return directories.size() - 1;
  };
  struct Leaf {
    const ResourceSpec* spec;
    std::size_t directory;
    std::size_t entry;
  };
  std::vector<Leaf> leaves;
  const std::vector<Key> types =
      KeysOf(all, [](const ResourceSpec& r) -> const Key& { return r.type; });
  const std::size_t root = reserve(types.size());
  for (const Key& type : types) {
    std::vector<const ResourceSpec*> ofType;
    for (const ResourceSpec* r : all) {
      if (r->type == type) ofType.push_back(r);
    }
    const std::vector<Key> names =
        KeysOf(ofType, [](const ResourceSpec& r) -> const Key& { return r.name; });
    const std::size_t typeDir = reserve(names.size());
    directories[root].entries.emplace_back(type, 0x80000000u | directories[typeDir].offset);
    for (const Key& name : names) {
      const std::size_t nameDir = reserve(0);
      std::uint32_t count = 0;
      for (const ResourceSpec* r : ofType) {
        if (r->name != name) continue;
        leaves.push_back({r, nameDir, count++});
        directories[nameDir].entries.emplace_back(std::uint16_t{r->language}, 0);
      }
      next += 8 * count;
      directories[typeDir].entries.emplace_back(name, 0x80000000u | directories[nameDir].offset);
    }
  }
  std::uint32_t dataEntries = next;
  next += 16 * static_cast<std::uint32_t>(leaves.size());
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    directories[leaves[i].directory].entries[leaves[i].entry].second =
        dataEntries + 16 * static_cast<std::uint32_t>(i);
  }
  // Strings.
  std::vector<std::pair<std::string, std::uint32_t>> strings;
  const auto stringAt = [&](const std::string& s) {
    for (const auto& [text, at] : strings) {
      if (text == s) return at;
    }
    strings.emplace_back(s, next);
    const std::uint32_t at = next;
    next += 2 + 2 * static_cast<std::uint32_t>(s.size());
    return at;
  };
  for (Directory& d : directories) {
    for (auto& [key, target] : d.entries) {
      if (std::holds_alternative<std::string>(key)) stringAt(std::get<std::string>(key));
    }
  }
  next = (next + 3) & ~3u;
  std::vector<std::uint32_t> dataAt;
  for (const Leaf& l : leaves) {
    dataAt.push_back(next);
    next = (next + static_cast<std::uint32_t>(l.spec->data.size()) + 3) & ~3u;
  }

  ByteVector out(std::max<std::uint32_t>(next, 16), 0);
  for (const Directory& d : directories) {
    std::uint16_t named = 0;
    for (const auto& e : d.entries) named += std::holds_alternative<std::string>(e.first) ? 1 : 0;
    Put16(out, d.offset + 12, named);
    Put16(out, d.offset + 14, static_cast<std::uint16_t>(d.entries.size() - named));
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
      const auto& [key, target] = d.entries[i];
      const std::size_t at = d.offset + 16 + 8 * i;
      if (const auto* s = std::get_if<std::string>(&key)) {
        Put32(out, at, 0x80000000u | stringAt(*s));
      } else {
        Put32(out, at, std::get<std::uint16_t>(key));
      }
      Put32(out, at + 4, target);
    }
  }
  for (const auto& [text, at] : strings) {
    Put16(out, at, static_cast<std::uint16_t>(text.size()));
    // Names are ASCII in the tests; each byte is one UTF-16 unit.
    for (std::size_t i = 0; i < text.size(); ++i) {
      Put16(out, at + 2 + 2 * i, static_cast<unsigned char>(text[i]));
    }
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const std::size_t at = dataEntries + 16 * i;
    Put32(out, at, rva + dataAt[i]);
    Put32(out, at + 4, static_cast<std::uint32_t>(leaves[i].spec->data.size()));
    std::copy(leaves[i].spec->data.begin(), leaves[i].spec->data.end(), out.begin() + dataAt[i]);
  }
  return out;
}

}  // namespace quiva::testing
