// The import directory reader. Each descriptor is read on its own: a damaged
// one is noted and skipped, and the ones after it are still read, since a
// Delphi program spreads one DLL over many descriptors and most stay sound.
#include "symbols/ImportDirectory.h"

#include <fmt/format.h>

#include <optional>

#include "symbols/BoundedRead.h"

namespace quiva {

namespace {

using symbols::Dword;
using symbols::Word;
using symbols::ZeroTerminated;

constexpr std::uint32_t kDescriptorSize = 20;
constexpr std::uint32_t kDelayDescriptorSize = 32;
// ImgDelayDescr.grAttrs: set when the descriptor's fields are RVAs. The
// first delay-load helpers wrote virtual addresses instead.
constexpr std::uint32_t kDelayRvaAttribute = 1;

// What the reader needs of one descriptor, of either directory.
struct Descriptor {
  std::uint32_t lookupTable;   // the names (OriginalFirstThunk, the delay INT); 0 for none
  std::uint32_t addressTable;  // the slots the code calls through
  std::uint32_t name;
  bool bound;  // the address table holds resolved addresses, not names
};

class Reader {
 public:
  Reader(const PeImage& image, bool delayLoad)
      : image_(image),
        delayLoad_(delayLoad),
        entrySize_(image.IsPe32Plus() ? 8 : 4),
        what_(delayLoad ? "delay-load import" : "import") {}

  ImportDirectory Read() {
    const DataDirectory dir =
        image_.Directory(delayLoad_ ? kDelayImportDirectoryIndex : kImportDirectoryIndex);
    if (dir.VirtualAddress == 0) return std::move(result_);
    const std::uint32_t size = delayLoad_ ? kDelayDescriptorSize : kDescriptorSize;
    // The table ends at an all-zero descriptor; its section bounds the walk.
    for (std::uint32_t rva = dir.VirtualAddress;; rva += size) {
      const auto bytes = image_.BytesAtRva(rva);
      if (bytes.empty() && rva == dir.VirtualAddress) {
        Fail(fmt::format("{} directory at RVA 0x{:X} lies in no section of the file", what_, rva));
        break;
      }
      if (bytes.size() < size) {
        Fail(fmt::format("{} descriptor at RVA 0x{:X} runs past the end of its section", what_,
                         rva));
        break;
      }
      const std::optional<Descriptor> d = delayLoad_ ? DelayDescriptorAt(rva) : DescriptorAt(rva);
      if (!d) break;
      if (!ReadDescriptor(*d, rva)) break;
    }
    return std::move(result_);
  }

 private:
  // nullopt for the all-zero descriptor that ends the table.
  std::optional<Descriptor> DescriptorAt(std::uint32_t rva) const {
    const std::uint32_t originalFirstThunk = *Dword(image_, rva);
    const std::uint32_t timeDateStamp = *Dword(image_, rva + 4);
    const std::uint32_t name = *Dword(image_, rva + 12);
    const std::uint32_t firstThunk = *Dword(image_, rva + 16);
    if (originalFirstThunk == 0 && name == 0 && firstThunk == 0) return std::nullopt;
    // A bound address table holds resolved addresses; only the lookup table
    // still names the functions. Without one the names are gone.
    const bool bound = timeDateStamp != 0;
    return Descriptor{originalFirstThunk != 0 ? originalFirstThunk : firstThunk, firstThunk, name,
                      bound && originalFirstThunk == 0};
  }

  std::optional<Descriptor> DelayDescriptorAt(std::uint32_t rva) {
    const std::uint32_t attributes = *Dword(image_, rva);
    const std::uint32_t name = *Dword(image_, rva + 4);
    const std::uint32_t addressTable = *Dword(image_, rva + 12);
    const std::uint32_t nameTable = *Dword(image_, rva + 16);
    if (name == 0 && addressTable == 0 && nameTable == 0) return std::nullopt;
    delayVas_ = (attributes & kDelayRvaAttribute) == 0 && !image_.IsPe32Plus();
    // The address table holds the addresses of the loading stubs until the
    // first call: only the name table names the functions.
    return Descriptor{Rva(nameTable), Rva(addressTable), Rva(name), nameTable == 0};
  }

  // A field of a delay-load descriptor or name table as an RVA.
  std::uint32_t Rva(std::uint32_t field) const {
    return delayVas_ && field != 0 ? field - image_.ImageBase() : field;
  }

  void Fail(std::string message) {
    if (result_.error.empty()) result_.error = std::move(message);
  }

  // False when the walk must end (the function bound is reached).
  bool ReadDescriptor(const Descriptor& d, std::uint32_t at) {
    const auto dll = ZeroTerminated(image_, d.name, kMaxImportNameLength);
    if (!dll) {
      Fail(
          fmt::format("DLL name at RVA 0x{:X} ({}descriptor at RVA 0x{:X}) runs past the end of "
                      "its section",
                      d.name, delayLoad_ ? "delay-load " : "", at));
      return true;
    }
    if (d.lookupTable == 0 || d.bound) {
      Fail(fmt::format("{}s of {} (descriptor at RVA 0x{:X}) have no lookup table", what_, *dll,
                       at));
      return true;
    }
    for (std::uint32_t i = 0;; ++i) {
      const std::uint32_t entryRva = d.lookupTable + entrySize_ * i;
      const auto low = Dword(image_, entryRva);
      const auto high =
          entrySize_ == 8 ? Dword(image_, entryRva + 4) : std::optional<std::uint32_t>(0);
      if (!low || !high) {
        Fail(
            fmt::format("{} lookup table of {} at RVA 0x{:X} runs past the end of its "
                        "section",
                        what_, *dll, d.lookupTable));
        return true;
      }
      if (*low == 0 && *high == 0) return true;
      if (result_.functions.size() >= kMaxImportedFunctions) {
        Fail(fmt::format("more than {} imported functions", kMaxImportedFunctions));
        return false;
      }
      ImportedFunction f;
      f.slot = image_.ImageBase() + d.addressTable + entrySize_ * i;
      f.dll = *dll;
      f.delayLoad = delayLoad_;
      // The ordinal flag is the entry's top bit: bit 31, or bit 63 in PE32+.
      const bool byOrdinal = ((entrySize_ == 8 ? *high : *low) & 0x80000000u) != 0;
      if (byOrdinal) {
        f.byOrdinal = true;
        f.ordinal = static_cast<std::uint16_t>(*low);
      } else {
        const std::uint32_t hintName = Rva(*low);
        const auto hint = Word(image_, hintName);
        const auto name = ZeroTerminated(image_, hintName + 2, kMaxImportNameLength);
        if (!hint || !name) {
          Fail(fmt::format("{} name at RVA 0x{:X} ({}) runs past the end of its section", what_,
                           hintName, *dll));
          continue;
        }
        f.hint = *hint;
        f.name = *name;
      }
      result_.functions.push_back(std::move(f));
    }
  }

  const PeImage& image_;
  const bool delayLoad_;
  const std::uint32_t entrySize_;
  const char* const what_;
  bool delayVas_ = false;
  ImportDirectory result_;
};

}  // namespace

ImportDirectory ReadImports(const PeImage& image) { return Reader(image, false).Read(); }

ImportDirectory ReadDelayImports(const PeImage& image) { return Reader(image, true).Read(); }

std::string QualifiedImportName(const ImportedFunction& function) {
  std::string module = function.dll;
  if (const auto dot = module.rfind('.'); dot != std::string::npos && dot > 0) module.resize(dot);
  return function.byOrdinal ? fmt::format("{}.#{}", module, function.ordinal)
                            : fmt::format("{}.{}", module, function.name);
}

}  // namespace quiva
