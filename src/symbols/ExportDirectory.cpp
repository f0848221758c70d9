// The export directory reader. Counts come from the file, so each table is
// first cut to what its section holds.
#include "symbols/ExportDirectory.h"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>

namespace quiva {

namespace {

// The twelve skipped bytes and the seven 32-bit fields read below make up these 40 bytes.
constexpr std::uint32_t kDirectorySize = 40;

// The entries of `elementSize` bytes at rva that the file holds, at most count.
std::uint32_t EntriesThatFit(const PeImage& image, std::uint32_t rva, std::uint32_t count,
                             std::uint32_t elementSize) {
  // Left() counts the bytes from rva to the end of its section, and the division drops a partial
  // entry: 10 bytes left with 4-byte entries give 2. An RVA in no section leaves 0, so no entries
  // fit.
  const std::size_t available = image.CursorAtRva(rva).Left() / elementSize;
  return count <= available ? count : static_cast<std::uint32_t>(available);
}

// The zero-terminated text at rva, or nullopt where its section ends first.
std::optional<std::string> TextAt(const PeImage& image, std::uint32_t rva) {
  ByteCursor at = image.CursorAtRva(rva);
  std::string text = at.ZeroTerminated(kMaxExportNameLength);
  // The cursor is no longer Ok when the section ends before a NUL.
  if (!at.Ok()) return std::nullopt;
  return text;
}

}  // namespace

ExportDirectory ReadExports(const PeImage& image) {
  ExportDirectory result;
  const DataDirectory dir = image.Directory(kExportDirectoryIndex);
  // A zero address means the file has no export directory: an empty result with no error.
  if (dir.VirtualAddress == 0) return result;
  const auto fail = [&result](std::string message) {
    // Only the first damage is kept; later failures leave the message as it is.
    if (result.error.empty()) result.error = std::move(message);
  };
  ByteCursor directory = image.CursorAtRva(dir.VirtualAddress);
  // Nothing left at all means the RVA maps into no section, which is told apart from a directory
  // cut short.
  if (directory.Left() == 0) {
    fail(fmt::format("export directory at RVA 0x{:X} lies in no section of the file",
                     dir.VirtualAddress));
    return result;
  }
  if (!directory.Has(kDirectorySize)) {
    fail(fmt::format("export directory at RVA 0x{:X} runs past the end of its section",
                     dir.VirtualAddress));
    return result;
  }
  directory.Skip(12);  // Characteristics, TimeDateStamp, the version
  const std::uint32_t nameRva = directory.U32();
  const std::uint32_t base = directory.U32();
  const std::uint32_t numberOfFunctions = directory.U32();
  const std::uint32_t numberOfNames = directory.U32();
  const std::uint32_t addressOfFunctions = directory.U32();
  const std::uint32_t addressOfNames = directory.U32();
  const std::uint32_t addressOfNameOrdinals = directory.U32();

  if (const auto dll = TextAt(image, nameRva)) {
    result.dll = *dll;
  } else {
    fail(fmt::format("export DLL name at RVA 0x{:X} runs past the end of its section", nameRva));
  }

  // The loop over the address table reads only `functions` entries, so its cursor stays inside the
  // section.
  const std::uint32_t functions = EntriesThatFit(image, addressOfFunctions, numberOfFunctions, 4);
  if (functions < numberOfFunctions) {
    fail(fmt::format("export address table at RVA 0x{:X} holds {} of {} entries",
                     addressOfFunctions, functions, numberOfFunctions));
  }
  std::uint32_t names = EntriesThatFit(image, addressOfNames, numberOfNames, 4);
  // Each name reads one entry of both tables, so the count is cut by the name table first and then
  // by the ordinal table.
  names = EntriesThatFit(image, addressOfNameOrdinals, names, 2);
  if (names < numberOfNames) {
    fail(fmt::format("export name tables at RVA 0x{:X} and 0x{:X} hold {} of {} entries",
                     addressOfNames, addressOfNameOrdinals, names, numberOfNames));
  }

  // Names by address-table index, in name-table order.
  // Both tables hold `names` entries: EntriesThatFit cut the count to them.
  std::multimap<std::uint32_t, std::string> named;
  ByteCursor ordinals = image.CursorAtRva(addressOfNameOrdinals);
  ByteCursor nameRvas = image.CursorAtRva(addressOfNames);
  for (std::uint32_t i = 0; i < names; ++i) {
    // The ordinal table holds indexes into the address table, without the ordinal base.
    const std::uint32_t index = ordinals.U16();
    const std::uint32_t textRva = nameRvas.U32();
    const auto text = TextAt(image, textRva);
    if (!text) {
      fail(fmt::format("export name at RVA 0x{:X} runs past the end of its section", textRva));
      continue;
    }
    // A name whose index lies past the entries that fit has no address to go with, so it is noted
    // and dropped.
    if (index >= functions) {
      fail(fmt::format("export name {} refers to entry {} of {}", *text, index, functions));
      continue;
    }
    // The multimap keeps every name of one index, in name-table order.
    named.emplace(index, *text);
  }

  const auto forwards = [&dir](std::uint32_t rva) {
    // The subtraction comes after the lower check so it cannot wrap: with the directory at 0x5000
    // of size 0x100, 0x50FF is a forwarder and 0x5100 is not.
    return rva >= dir.VirtualAddress && rva - dir.VirtualAddress < dir.Size;
  };
  ByteCursor addresses = image.CursorAtRva(addressOfFunctions);
  for (std::uint32_t i = 0; i < functions; ++i) {
    const std::uint32_t rva = addresses.U32();
    if (rva == 0) continue;
    ExportedFunction f;
    f.address = image.ImageBase() + rva;
    f.ordinal = base + i;
    if (forwards(rva)) {
      if (const auto target = TextAt(image, rva)) {
        f.forwarder = *target;
      } else {
        fail(fmt::format("export forwarder at RVA 0x{:X} runs past the end of its section", rva));
      }
    }
    // An entry without names is kept once with an empty name; one with several names is pushed
    // once per name, each copy with the same address and ordinal.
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
