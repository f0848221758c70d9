// The PE resource directory: the tree of types, names and languages that
// leads to each resource's data. The reader walks it through the image's
// bounded reads and returns plain records, one per resource.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

// A type or name of the directory: a 16-bit number or a string.
struct ResourceId {
  bool named = false;
  std::uint16_t id = 0;
  std::string name;  // UTF-8, for a named entry
  // The name, or the number in decimal.
  [[nodiscard]] std::string Text() const;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;
  std::uint32_t dataRva = 0;
  std::uint32_t size = 0;
  std::uint32_t codePage = 0;
};

inline constexpr std::uint16_t kRtRcdata = 10;

struct ResourceTable {
  std::vector<ResourceEntry> entries;  // in directory order
  // Empty when the whole directory was read; else what stopped the walk (the
  // entries before it stay).
  std::string error;
};

// The resources of the image; none when it has no resource directory. A
// damaged directory gives the entries read before the damage and the error.
// The walk is bounded: at most the directory's size in entries per level and
// kMaxResources in all, so entries that share subdirectories cannot multiply.
[[nodiscard]] ResourceTable ReadResources(const PeImage& image);
inline constexpr std::size_t kMaxResources = 65536;

// The data of one resource. Throws EFormError when the image holds fewer
// bytes at its RVA than its size says.
[[nodiscard]] std::span<const std::uint8_t> ResourceData(const PeImage& image,
                                                         const ResourceEntry& entry);

}  // namespace quiva
