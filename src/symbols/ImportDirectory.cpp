// The import directory reader. Each descriptor is read on its own: a damaged
// one is noted and skipped, and the ones after it are still read, since a
// Delphi program spreads one DLL over many descriptors and most stay sound.
#include "symbols/ImportDirectory.h"

#include <fmt/format.h>

#include "symbols/BoundedRead.h"

namespace quiva {

namespace {

using symbols::Dword;
using symbols::Word;
using symbols::ZeroTerminated;

constexpr std::uint32_t kDescriptorSize = 20;
constexpr std::uint32_t kOrdinalFlag = 0x80000000;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;

struct Descriptor {
  std::uint32_t OriginalFirstThunk;  // the lookup table; 0 in files of some older linkers
  std::uint32_t TimeDateStamp;       // non-zero: the address table was bound
  std::uint32_t ForwarderChain;
  std::uint32_t Name;
  std::uint32_t FirstThunk;  // the address table
};

class Reader {
 public:
  explicit Reader(const PeImage& image) : image_(image) {}

  ImportDirectory Read() {
    const DataDirectory dir = image_.Directory(kImportDirectoryIndex);
    if (dir.VirtualAddress == 0) return std::move(result_);
    // A 64-bit file places its directories and entries differently.
    if (image_.OptionalHeaderMagic() == kPe32PlusMagic) {
      Fail("the file is PE32+ (64-bit); its imports are not read");
      return std::move(result_);
    }
    // The table ends at an all-zero descriptor; its section bounds the walk.
    for (std::uint32_t rva = dir.VirtualAddress;; rva += kDescriptorSize) {
      const auto bytes = image_.BytesAtRva(rva);
      if (bytes.empty() && rva == dir.VirtualAddress) {
        Fail(fmt::format("import directory at RVA 0x{:X} lies in no section of the file", rva));
        break;
      }
      if (bytes.size() < kDescriptorSize) {
        Fail(fmt::format("import descriptor at RVA 0x{:X} runs past the end of its section", rva));
        break;
      }
      const Descriptor d = DescriptorAt(rva);
      if (d.OriginalFirstThunk == 0 && d.Name == 0 && d.FirstThunk == 0) break;
      if (!ReadDescriptor(d, rva)) break;
    }
    return std::move(result_);
  }

 private:
  Descriptor DescriptorAt(std::uint32_t rva) const {
    return {*Dword(image_, rva), *Dword(image_, rva + 4), *Dword(image_, rva + 8),
            *Dword(image_, rva + 12), *Dword(image_, rva + 16)};
  }

  void Fail(std::string message) {
    if (result_.error.empty()) result_.error = std::move(message);
  }

  // False when the walk must end (the function bound is reached).
  bool ReadDescriptor(const Descriptor& d, std::uint32_t at) {
    const auto dll = ZeroTerminated(image_, d.Name, kMaxImportNameLength);
    if (!dll) {
      Fail(
          fmt::format("DLL name at RVA 0x{:X} (descriptor at RVA 0x{:X}) runs past the end of "
                      "its section",
                      d.Name, at));
      return true;
    }
    // A bound address table holds resolved addresses; only the lookup table
    // still names the functions. Without one the names are gone.
    const bool bound = d.TimeDateStamp != 0;
    const std::uint32_t table = d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
    if (table == 0 || (bound && d.OriginalFirstThunk == 0)) {
      Fail(fmt::format("imports of {} (descriptor at RVA 0x{:X}) have no lookup table", *dll, at));
      return true;
    }
    for (std::uint32_t i = 0;; ++i) {
      const std::uint32_t entryRva = table + 4 * i;
      const auto entry = Dword(image_, entryRva);
      if (!entry) {
        Fail(
            fmt::format("import lookup table of {} at RVA 0x{:X} runs past the end of its "
                        "section",
                        *dll, table));
        return true;
      }
      if (*entry == 0) return true;
      if (result_.functions.size() >= kMaxImportedFunctions) {
        Fail(fmt::format("more than {} imported functions", kMaxImportedFunctions));
        return false;
      }
      ImportedFunction f;
      f.slot = image_.ImageBase() + d.FirstThunk + 4 * i;
      f.dll = *dll;
      if ((*entry & kOrdinalFlag) != 0) {
        f.byOrdinal = true;
        f.ordinal = static_cast<std::uint16_t>(*entry);
      } else {
        const auto hint = Word(image_, *entry);
        const auto name = ZeroTerminated(image_, *entry + 2, kMaxImportNameLength);
        if (!hint || !name) {
          Fail(fmt::format("import name at RVA 0x{:X} ({}) runs past the end of its section",
                           *entry, *dll));
          continue;
        }
        f.hint = *hint;
        f.name = *name;
      }
      result_.functions.push_back(std::move(f));
    }
  }

  const PeImage& image_;
  ImportDirectory result_;
};

}  // namespace

ImportDirectory ReadImports(const PeImage& image) { return Reader(image).Read(); }

std::string QualifiedImportName(const ImportedFunction& function) {
  std::string module = function.dll;
  if (const auto dot = module.rfind('.'); dot != std::string::npos && dot > 0) module.resize(dot);
  return function.byOrdinal ? fmt::format("{}.#{}", module, function.ordinal)
                            : fmt::format("{}.{}", module, function.name);
}

}  // namespace quiva
