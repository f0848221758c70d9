// The published members of a 64-bit class: its method table (each entry a
// name and the code it stands for, which proves the name) and its field
// table (each entry a name, an offset and the class of the component). The
// tables are the 32-bit ones with 8-byte pointers; reads stay within the
// section that holds the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/Classes64.h"
#include "core/PeImage.h"

namespace quiva {

struct PublishedMethod64 {
  std::string name;  // image bytes
  std::uint64_t address = 0;

  friend bool operator==(const PublishedMethod64&, const PublishedMethod64&) = default;
};

struct PublishedField64 {
  std::string name;  // image bytes
  std::uint32_t offset = 0;
  // The class reference the field class table gives for it; 0 when its
  // index lies beyond that table.
  std::uint64_t classRef = 0;

  friend bool operator==(const PublishedField64&, const PublishedField64&) = default;
};

// The class's own method table: {Count: u16; Count times {Size: u16;
// Code: 8 bytes; Name: ShortString; Size - 11 - length more bytes}}. An
// entry that runs past its section, whose size is shorter than what it
// holds, whose code lies in no code section or whose name is empty ends the
// table there.
[[nodiscard]] std::vector<PublishedMethod64> PublishedMethods64(const PeImage& image,
                                                                const ClassScan64& classes,
                                                                const Class64& c);

// The class's own field table: {Count: u16; ClassTable: 8 bytes; Count
// times {Offset: u32; TypeIndex: u16; Name: ShortString}}, the class table
// {Count: u16; Count pointers to class references}.
[[nodiscard]] std::vector<PublishedField64> PublishedFields64(const PeImage& image,
                                                              const ClassScan64& classes,
                                                              const Class64& c);

}  // namespace quiva
