// The import directory reader. Each descriptor is read on its own: a damaged
// one is noted and skipped, and the ones after it are still read, since a
// Delphi program spreads one DLL over many descriptors and most stay sound.
#include "symbols/ImportDirectory.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace quiva {

namespace {

constexpr std::uint32_t kDescriptorSize = 20;
constexpr std::uint32_t kDelayDescriptorSize = 32;
// ImgDelayDescr.grAttrs: set when the descriptor's fields are RVAs. The
// first delay-load helpers wrote virtual addresses instead.
constexpr std::uint32_t kDelayRvaAttribute = 1;

// The zero-terminated text at rva, or nullopt where its section ends first.
std::optional<std::string> TextAt(ByteCursor at) {
  std::string text = at.ZeroTerminated(kMaxImportNameLength);
  if (!at.Ok()) return std::nullopt;
  return text;
}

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
        entrySize_(static_cast<std::uint32_t>(image.Width())),
        what_(delayLoad ? "delay-load import" : "import") {}

  ImportDirectory Read() {
    const DataDirectory dir =
        image_.Directory(delayLoad_ ? kDelayImportDirectoryIndex : kImportDirectoryIndex);
    if (dir.VirtualAddress == 0) return std::move(result_);
    const std::uint32_t size = delayLoad_ ? kDelayDescriptorSize : kDescriptorSize;
    // The table ends at an all-zero descriptor; its section bounds the walk.
    for (std::uint32_t rva = dir.VirtualAddress;; rva += size) {
      const ByteCursor bytes = image_.CursorAtRva(rva);
      if (bytes.Left() == 0 && rva == dir.VirtualAddress) {
        Fail(fmt::format("{} directory at RVA 0x{:X} lies in no section of the file", what_, rva));
        break;
      }
      if (!bytes.Has(size)) {
        Fail(fmt::format("{} descriptor at RVA 0x{:X} runs past the end of its section", what_,
                         rva));
        break;
      }
      const std::optional<Descriptor> d =
          delayLoad_ ? DelayDescriptorAt(bytes) : DescriptorAt(bytes);
      if (!d) break;
      if (!ReadDescriptor(*d, rva)) break;
    }
    return std::move(result_);
  }

 private:
  // nullopt for the all-zero descriptor that ends the table.
  // Each reads a whole descriptor, which the caller has made sure is there.
  static std::optional<Descriptor> DescriptorAt(ByteCursor at) {
    const std::uint32_t originalFirstThunk = at.U32();
    const std::uint32_t timeDateStamp = at.U32();
    at.Skip(4);  // ForwarderChain
    const std::uint32_t name = at.U32();
    const std::uint32_t firstThunk = at.U32();
    if (originalFirstThunk == 0 && name == 0 && firstThunk == 0) return std::nullopt;
    // A bound address table holds resolved addresses; only the lookup table
    // still names the functions. Without one the names are gone.
    const bool bound = timeDateStamp != 0;
    return Descriptor{originalFirstThunk != 0 ? originalFirstThunk : firstThunk, firstThunk, name,
                      bound && originalFirstThunk == 0};
  }

  std::optional<Descriptor> DelayDescriptorAt(ByteCursor at) {
    const std::uint32_t attributes = at.U32();
    const std::uint32_t name = at.U32();
    at.Skip(4);  // the module handle's slot
    const std::uint32_t addressTable = at.U32();
    const std::uint32_t nameTable = at.U32();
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
    const auto dll = TextAt(image_.CursorAtRva(d.name));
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
      // An entry is a pointer of the image's width.
      ByteCursor entry = image_.CursorAtRva(d.lookupTable + entrySize_ * i);
      const std::uint64_t value = entry.Pointer();
      if (!entry.Ok()) {
        Fail(
            fmt::format("{} lookup table of {} at RVA 0x{:X} runs past the end of its "
                        "section",
                        what_, *dll, d.lookupTable));
        return true;
      }
      if (value == 0) return true;
      if (result_.functions.size() >= kMaxImportedFunctions) {
        Fail(fmt::format("more than {} imported functions", kMaxImportedFunctions));
        return false;
      }
      ImportedFunction f;
      f.slot = image_.ImageBase() + d.addressTable + entrySize_ * i;
      f.dll = *dll;
      f.delayLoad = delayLoad_;
      // The ordinal flag is the entry's top bit: bit 31, or bit 63 in PE32+.
      const bool byOrdinal = (value >> (8 * entrySize_ - 1)) != 0;
      if (byOrdinal) {
        f.byOrdinal = true;
        f.ordinal = static_cast<std::uint16_t>(value);
      } else {
        const std::uint32_t hintName = Rva(static_cast<std::uint32_t>(value));
        ByteCursor hintAndName = image_.CursorAtRva(hintName);
        const std::uint16_t hint = hintAndName.U16();
        const auto name = TextAt(hintAndName);
        if (!hintAndName.Ok() || !name) {
          Fail(fmt::format("{} name at RVA 0x{:X} ({}) runs past the end of its section", what_,
                           hintName, *dll));
          continue;
        }
        f.hint = hint;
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
