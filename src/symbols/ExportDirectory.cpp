// The export directory reader. Counts come from the file, so each table is
// first cut to what its section holds.
#include "symbols/ExportDirectory.h"

#include <fmt/format.h>

#include <map>

#include "symbols/BoundedRead.h"

namespace quiva {

namespace {

using symbols::Dword;
using symbols::Word;
using symbols::ZeroTerminated;

constexpr std::uint32_t kDirectorySize = 40;

// The entries of `elementSize` bytes at rva that the file holds, at most count.
std::uint32_t EntriesThatFit(const PeImage& image, std::uint32_t rva, std::uint32_t count,
                             std::uint32_t elementSize) {
  const std::size_t available = image.BytesAtRva(rva).size() / elementSize;
  return count <= available ? count : static_cast<std::uint32_t>(available);
}

}  // namespace

ExportDirectory ReadExports(const PeImage& image) {
  ExportDirectory result;
  const DataDirectory dir = image.Directory(kExportDirectoryIndex);
  if (dir.VirtualAddress == 0) return result;
  const auto fail = [&result](std::string message) {
    if (result.error.empty()) result.error = std::move(message);
  };
  if (image.BytesAtRva(dir.VirtualAddress).empty()) {
    fail(fmt::format("export directory at RVA 0x{:X} lies in no section of the file",
                     dir.VirtualAddress));
    return result;
  }
  if (image.BytesAtRva(dir.VirtualAddress).size() < kDirectorySize) {
    fail(fmt::format("export directory at RVA 0x{:X} runs past the end of its section",
                     dir.VirtualAddress));
    return result;
  }
  const std::uint32_t at = dir.VirtualAddress;
  const std::uint32_t nameRva = *Dword(image, at + 12);
  const std::uint32_t base = *Dword(image, at + 16);
  const std::uint32_t numberOfFunctions = *Dword(image, at + 20);
  const std::uint32_t numberOfNames = *Dword(image, at + 24);
  const std::uint32_t addressOfFunctions = *Dword(image, at + 28);
  const std::uint32_t addressOfNames = *Dword(image, at + 32);
  const std::uint32_t addressOfNameOrdinals = *Dword(image, at + 36);

  if (const auto dll = ZeroTerminated(image, nameRva, kMaxExportNameLength)) {
    result.dll = *dll;
  } else {
    fail(fmt::format("export DLL name at RVA 0x{:X} runs past the end of its section", nameRva));
  }

  const std::uint32_t functions = EntriesThatFit(image, addressOfFunctions, numberOfFunctions, 4);
  if (functions < numberOfFunctions) {
    fail(fmt::format("export address table at RVA 0x{:X} holds {} of {} entries",
                     addressOfFunctions, functions, numberOfFunctions));
  }
  std::uint32_t names = EntriesThatFit(image, addressOfNames, numberOfNames, 4);
  names = EntriesThatFit(image, addressOfNameOrdinals, names, 2);
  if (names < numberOfNames) {
    fail(fmt::format("export name tables at RVA 0x{:X} and 0x{:X} hold {} of {} entries",
                     addressOfNames, addressOfNameOrdinals, names, numberOfNames));
  }

  // Names by address-table index, in name-table order.
  std::multimap<std::uint32_t, std::string> named;
  for (std::uint32_t i = 0; i < names; ++i) {
    const std::uint32_t index = *Word(image, addressOfNameOrdinals + 2 * i);
    const std::uint32_t textRva = *Dword(image, addressOfNames + 4 * i);
    const auto text = ZeroTerminated(image, textRva, kMaxExportNameLength);
    if (!text) {
      fail(fmt::format("export name at RVA 0x{:X} runs past the end of its section", textRva));
      continue;
    }
    if (index >= functions) {
      fail(fmt::format("export name {} refers to entry {} of {}", *text, index, functions));
      continue;
    }
    named.emplace(index, *text);
  }

  const auto forwards = [&dir](std::uint32_t rva) {
    return rva >= dir.VirtualAddress && rva - dir.VirtualAddress < dir.Size;
  };
  for (std::uint32_t i = 0; i < functions; ++i) {
    const std::uint32_t rva = *Dword(image, addressOfFunctions + 4 * i);
    if (rva == 0) continue;
    ExportedFunction f;
    f.address = image.ImageBase() + rva;
    f.ordinal = base + i;
    if (forwards(rva)) {
      if (const auto target = ZeroTerminated(image, rva, kMaxExportNameLength)) {
        f.forwarder = *target;
      } else {
        fail(fmt::format("export forwarder at RVA 0x{:X} runs past the end of its section", rva));
      }
    }
    const auto [first, last] = named.equal_range(i);
    if (first == last) {
      result.functions.push_back(f);
      continue;
    }
    for (auto it = first; it != last; ++it) {
      f.name = it->second;
      result.functions.push_back(f);
    }
  }
  return result;
}

}  // namespace quiva
