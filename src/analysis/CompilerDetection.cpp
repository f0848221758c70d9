// Telling a Delphi-built file, naming its compiler version, choosing the VMT
// layout for a version text, and recognising packers.
#include "analysis/CompilerDetection.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/CppBuilder.h"
#include "analysis/QuivaCore.h"
#include "analysis/RuntimePackages.h"
#include "core/Errors.h"
#include "core/LittleEndian.h"

namespace quiva {

namespace {

// Fingerprints of the compiler's run-time library, tried in this order. Each
// pair of characters is one byte; "::" matches any byte. Pattern 5 holds the
// pairs "0:" and ":0" and so never matches; it is kept as the fingerprint list
// has always been.
constexpr const char* kDelphiPatterns[] = {
    "C3E9::::::FF8D40",
    "E8::::::::6A::E8::::::::8905::::::::E8::::::::8905::::::::C705::::::::0A::::::B8::::::::C3",
    "506A::E8::::FFFFBA::::::::528905::::::::894204",
    "BA::::::::837D0C0175::5052C605::::::::::8B4D08890D::::::::894A04",
    "538BD833C0A30::::::06A00E80::::0FFA30::::::0A10::::::0A30::::::033C0A30::::::033C0A30::::::"
    "0E8",
    "538BD833C0A3::::::::6A00E8::::::FFA3::::::::A1::::::::A3::::::::33C0A3::::::::33C0A3::::::::"
    "E8",
    "558BEC83C4",
    "EB1066623A432B2B484F4F4B90",
};

// A length byte of 7 and "Boolean": the name of the first type-information
// record of a Delphi program, read as two little-endian words.
constexpr std::uint32_t kBoolean1 = 0x6F6F4207;
constexpr std::uint32_t kBoolean2 = 0x6E61656C;

// One pattern pair: any byte, one exact byte, or a pair that can never match
// (lower-case digits, a single colon, any other character).
struct PatternPair {
  enum class Kind { Any, Byte, Never } kind;
  std::uint8_t value;
};

int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<PatternPair> ParsePattern(const std::string& pattern) {
  std::vector<PatternPair> pairs;
  pairs.reserve(pattern.size() / 2);
  for (std::size_t i = 0; i + 1 < pattern.size(); i += 2) {
    const char hi = pattern[i];
    const char lo = pattern[i + 1];
    if (hi == ':' && lo == ':') {
      pairs.push_back({PatternPair::Kind::Any, 0});
    } else if (UpperHexDigit(hi) >= 0 && UpperHexDigit(lo) >= 0) {
      pairs.push_back({PatternPair::Kind::Byte,
                       static_cast<std::uint8_t>(UpperHexDigit(hi) * 16 + UpperHexDigit(lo))});
    } else {
      pairs.push_back({PatternPair::Kind::Never, 0});
    }
  }
  return pairs;
}

std::uint32_t CodeStartOf(const PeImage& image) {
  return image.ImageBase() + image.CodeSection().VirtualAddress;
}

// The raw bytes of the code section that the file holds, with the address of
// the first: the structural searches below look at them directly instead of
// one bounded read per word.
struct SectionBytes {
  std::uint32_t va = 0;
  std::span<const std::uint8_t> bytes;
};

SectionBytes CodeBytes(const PeImage& image) {
  const SectionHeader& code = image.CodeSection();
  const std::span<const std::uint8_t> file = image.Bytes();
  if (code.PointerToRawData >= file.size()) return {CodeStartOf(image), {}};
  const std::size_t size = std::min<std::size_t>(
      {code.SizeOfRawData, code.VirtualSize == 0 ? code.SizeOfRawData : code.VirtualSize,
       file.size() - code.PointerToRawData});
  return {CodeStartOf(image), file.subspan(code.PointerToRawData, size)};
}

// The addresses of up to limit occurrences of text in the code section.
std::vector<std::uint32_t> FindText(const SectionBytes& code, std::string_view text,
                                    std::size_t limit) {
  std::vector<std::uint32_t> found;
  auto from = code.bytes.begin();
  while (found.size() < limit) {
    const auto at = std::search(from, code.bytes.end(), text.begin(), text.end());
    if (at == code.bytes.end()) break;
    found.push_back(code.va + static_cast<std::uint32_t>(at - code.bytes.begin()));
    from = at + 1;
  }
  return found;
}

// The 4-aligned addresses of up to limit words that hold one of the values.
std::vector<std::uint32_t> FindWords(const SectionBytes& code,
                                     const std::vector<std::uint32_t>& values, std::size_t limit) {
  std::vector<std::uint32_t> found;
  if (values.empty()) return found;
  const std::size_t skip = (4 - code.va % 4) % 4;
  for (std::size_t at = skip; at + 4 <= code.bytes.size() && found.size() < limit; at += 4) {
    const std::uint32_t word = LoadLe32(&code.bytes[at]);
    if (std::find(values.begin(), values.end(), word) != values.end()) {
      found.push_back(code.va + static_cast<std::uint32_t>(at));
    }
  }
  return found;
}

// Bounds of the structural searches: a program holds "TObject" a few times
// (its class name, its type information, a few texts), and no more than a
// few hundred direct descendants of TObject are looked at.
constexpr std::size_t kMaxNameCopies = 32;
constexpr std::size_t kMaxNameSlots = 64;
constexpr std::size_t kMaxChildren = 256;

// TObject's instance holds only its VMT pointer, and from Delphi 2009 on the
// monitor as well.
bool IsTObjectSize(std::uint32_t size) { return size == 4 || size == 8; }

std::uint32_t At(std::uint32_t vmt, std::int32_t offset) {
  return vmt + static_cast<std::uint32_t>(offset);
}

// The layout in which the class-name slot at nameSlot belongs to TObject's
// VMT, with TObject's class reference.
std::optional<VmtLayout> TObjectLayoutAt(const PeImage& image, std::uint32_t nameSlot,
                                         std::uint32_t& classRef) {
  for (const VmtLayout layout :
       {VmtLayout::Delphi3, VmtLayout::Delphi4To2007, VmtLayout::Delphi2009}) {
    VmtOffsets o;
    o.Apply(layout);
    const std::uint32_t ref =
        nameSlot - static_cast<std::uint32_t>(o[VmtSlot::ClassName] - o[VmtSlot::SelfPtr]);
    const std::uint32_t vmt = ref - static_cast<std::uint32_t>(o[VmtSlot::SelfPtr]);
    if (image.ReadDword(ref) == vmt && image.ReadDword(At(vmt, o[VmtSlot::Parent])) == 0 &&
        IsTObjectSize(image.ReadDword(At(vmt, o[VmtSlot::InstanceSize])))) {
      classRef = ref;
      return layout;
    }
  }
  // Delphi 2: no self-pointer to confirm; the parent slot 0, TObject's size
  // and the four virtual method slots in front of the VMT pointing at code.
  VmtOffsets o;
  o.Apply(VmtLayout::Delphi2);
  const std::uint32_t vmt = nameSlot - static_cast<std::uint32_t>(o[VmtSlot::ClassName]);
  if (image.ReadDword(At(vmt, o[VmtSlot::Parent])) != 0 ||
      !IsTObjectSize(image.ReadDword(At(vmt, o[VmtSlot::InstanceSize])))) {
    return std::nullopt;
  }
  for (std::int32_t offset = -16; offset < 0; offset += 4) {
    if (!image.IsInCodeSection(image.ReadDword(At(vmt, offset)))) return std::nullopt;
  }
  classRef = vmt + static_cast<std::uint32_t>(o[VmtSlot::SelfPtr]);
  return VmtLayout::Delphi2;
}

// How many classes name TObject (reference tobjectRef, in layout) as their
// parent with a VMT that agrees with the layout.
std::size_t CountChildren(const PeImage& image, const SectionBytes& code, VmtLayout layout,
                          std::uint32_t tobjectRef) {
  VmtOffsets o;
  o.Apply(layout);
  const ClassReader reader(image, o);
  const std::uint32_t parentValue = o.ParentIsVmt() ? reader.VmtOf(tobjectRef) : tobjectRef;
  std::size_t children = 0;
  for (const std::uint32_t slot : FindWords(code, {parentValue}, kMaxChildren)) {
    const std::uint32_t vmt = slot - static_cast<std::uint32_t>(o[VmtSlot::Parent]);
    const std::uint32_t ref = vmt + static_cast<std::uint32_t>(o[VmtSlot::SelfPtr]);
    try {
      if (o.HasSelfPointer() && image.ReadDword(ref) != vmt) continue;
      const std::uint32_t nameAt = image.ReadDword(At(vmt, o[VmtSlot::ClassName]));
      if (!image.IsInSection(nameAt)) continue;
      const std::string name = image.ReadShortString(nameAt);
      if (!name.empty() && IsValidIdentifier(name)) ++children;
    } catch (const EReadError&) {
      // A word near the end of the file: no class there.
    }
  }
  return children;
}

// The instance size of TControl under the given layout; nullopt when its type
// information is not found.
std::optional<std::uint32_t> TControlSize(const PeImage& image, VmtLayout layout);

// From Delphi 2010 on, type information has kinds for class references,
// pointers and procedure types; a record of one of them, with a name that is
// an identifier, is that version's mark.
bool HasNewTypeKinds(const SectionBytes& code) {
  const std::size_t skip = (4 - code.va % 4) % 4;
  for (std::size_t at = skip; at + 6 <= code.bytes.size(); at += 4) {
    const std::uint32_t self = code.va + static_cast<std::uint32_t>(at);
    if (LoadLe32(&code.bytes[at]) != self + 4) continue;
    const std::uint8_t kind = code.bytes[at + 4];
    const std::size_t length = code.bytes[at + 5];
    if (kind < 19 || kind > 21 || length == 0 || at + 6 + length > code.bytes.size()) continue;
    const std::string_view name(reinterpret_cast<const char*>(code.bytes.data() + at + 6), length);
    if (IsValidIdentifier(name)) return true;
  }
  return false;
}

// The run-time library's units carry dotted names from Delphi XE2 on.
bool HasDottedRtlUnits(const SectionBytes& code) {
  using namespace std::string_view_literals;
  return !FindText(code,
                   "\x0F"
                   "System.SysUtils"sv,
                   1)
              .empty() ||
         !FindText(code,
                   "\x0E"
                   "System.Classes"sv,
                   1)
              .empty();
}

std::string NameWithinFamily(const PeImage& image, VmtLayout layout) {
  switch (layout) {
    case VmtLayout::Delphi2:
      return "Delphi 2";
    case VmtLayout::Delphi3:
      return "Delphi 3";
    case VmtLayout::Delphi4To2007:
      // Seen with some Delphi 6 and 7 builds, and with no other version.
      if (TControlSize(image, layout) == 300u) return "Delphi 6 - 7";
      return "Delphi 4 - 2007";
    case VmtLayout::Delphi2009:
      break;
  }
  const SectionBytes code = CodeBytes(image);
  if (HasDottedRtlUnits(code)) return "Delphi XE2 or later";
  if (HasNewTypeKinds(code)) return "Delphi 2010 or later";
  return "Delphi 2009 or later";
}

// The VMT address that TControl's class type information names; nullopt
// when no such record is found.
std::optional<std::uint32_t> FindTControlVmt(const PeImage& image) {
  const std::uint32_t s = CodeStartOf(image);
  // Computed wide: a section smaller than 8 bytes gives no candidate instead
  // of a walk around the whole address space.
  const std::int64_t e = std::int64_t{s} + image.CodeSection().VirtualSize - 8;
  for (std::int64_t p64 = s; p64 <= e; p64 += 4) {
    const auto p = static_cast<std::uint32_t>(p64);
    // As in the scans: past the sections every address reads the file's first
    // bytes, and a huge section size would walk the whole address space.
    if (!image.IsInSection(p)) break;
    if (image.ReadDword(p) == p + 4 && (image.ReadDword(p + 4) & 0xFF) < 16 &&
        image.ReadShortString(p + 5) == "TControl") {
      // Behind "TControl": the first field of the class's type data, its VMT.
      return image.ReadDword(p + 14);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> TControlSize(const PeImage& image, VmtLayout layout) {
  try {
    const std::optional<std::uint32_t> vmt = FindTControlVmt(image);
    if (!vmt) return std::nullopt;
    VmtOffsets o;
    o.Apply(layout);
    return image.ReadDword(At(*vmt, o[VmtSlot::InstanceSize]));
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

}  // namespace

std::uint32_t FindPatternIn(const PeImage& image, std::uint32_t start, std::uint32_t end,
                            const std::string& pattern) {
  // The bound subtracts the number of characters, not of bytes: a match that
  // starts in the last n bytes of the range is never found. It is computed
  // wide: a code section of size 0 at image base 0 (a damaged file) would make
  // the 32-bit difference wrap around, and the range the whole address space,
  // four billion reads of the file's first bytes (where no section is mapped).
  const auto n = static_cast<std::uint32_t>(pattern.size());
  if (n % 2 != 0 || std::int64_t{end} - n - 1 <= std::int64_t{start}) return 0;
  const std::uint32_t last = end - n - 1;
  const std::vector<PatternPair> pairs = ParsePattern(pattern);
  try {
    for (std::uint32_t p = start;; ++p) {
      // Every address in no section reads the file's first bytes and never
      // fails, so a range that leaves the sections (a code section whose start
      // wraps around the address space, in a damaged file) would be searched
      // for billions of candidates that all read the same bytes. The search
      // ends at the first such candidate, as the scans end theirs.
      if (!image.IsInSection(p)) break;
      bool matched = true;
      // An 8-bit index, so a pattern holds at most 256 pairs.
      std::uint8_t k = 0;
      for (const PatternPair& pair : pairs) {
        // A byte is read as four, as every byte read of the core is.
        if (pair.kind != PatternPair::Kind::Any &&
            (pair.kind == PatternPair::Kind::Never ||
             (image.ReadDword(p + k) & 0xFF) != pair.value)) {
          matched = false;
          break;
        }
        ++k;
      }
      if (matched) return p;
      if (p == last) break;
    }
  } catch (const EReadError&) {
    return 0;
  }
  return 0;
}

bool LooksLikeDelphi(const PeImage& image) {
  const std::uint32_t s = CodeStartOf(image);
  const std::uint32_t at5 = image.ReadDword(s + 5);
  const std::uint32_t at9 = image.ReadDword(s + 9);
  const std::uint32_t at1 = image.ReadDword(s + 1);
  if ((at5 == kBoolean1 && at9 == kBoolean2) || (at1 == kBoolean1 && at5 == kBoolean2)) {
    return true;
  }
  const std::uint32_t end = s + image.CodeSection().VirtualSize;
  for (const char* pattern : kDelphiPatterns) {
    if (FindPatternIn(image, s, end, pattern) != 0) return true;
  }
  // Built with runtime packages, the program's code holds none of the
  // library the fingerprints come from.
  return DetectRuntimePackages(image).has_value();
}

std::string DetectFromTControl(const PeImage& image) {
  const std::optional<std::uint32_t> found = FindTControlVmt(image);
  if (!found) return "unknown";
  const std::uint32_t vmt = *found;
  const std::uint32_t d = image.ReadDword(vmt - 40);  // instance size, Delphi 4-2007 layout
  const std::uint32_t e2 = image.ReadDword(vmt - 84);
  const bool d7Mark = e2 == 0x40100000 || e2 == 0x00100000;
  std::string result = "unknown";
  switch (d) {
    case 0:
      result = e2 == 0x746E4907 ? "Delphi 3" : "Delphi 2";
      break;
    case 276:
      result = "Delphi 4";
      break;
    case 288:
      result = "Delphi 5";
      break;
    case 296:
      result = "Delphi 6";
      break;
    case 348:
    case 352:
      result = d7Mark ? "Delphi 7" : "Delphi 6";
      break;
    case 356:
      result = "Delphi 7 - 2005";
      break;
    case 400:
      result = "Delphi 2007";
      break;
    default:
      break;
  }
  // The instance-size slot of the Delphi 2009 layout.
  if (result == "unknown" && image.ReadDword(vmt - 52) == 420) result = "Delphi 2009";
  return result;
}

std::optional<VmtLayout> DetectLayoutFamily(const PeImage& image) {
  const SectionBytes code = CodeBytes(image);
  using namespace std::string_view_literals;
  const std::vector<std::uint32_t> names = FindText(code, "\x07TObject"sv, kMaxNameCopies);
  std::optional<VmtLayout> best;
  std::size_t bestChildren = 0;
  for (const std::uint32_t slot : FindWords(code, names, kMaxNameSlots)) {
    std::uint32_t tobjectRef = 0;
    std::optional<VmtLayout> layout;
    try {
      layout = TObjectLayoutAt(image, slot, tobjectRef);
    } catch (const EReadError&) {
      continue;
    }
    if (!layout) continue;
    const std::size_t children = CountChildren(image, code, *layout, tobjectRef);
    if (children > bestChildren) {
      best = layout;
      bestChildren = children;
    }
  }
  return best;
}

std::string DetectCompiler(const PeImage& image) {
  std::string result = DetectFromTControl(image);
  if (result != "unknown") return NameCppBuilder(image, result);
  if (const std::optional<VmtLayout> family = DetectLayoutFamily(image)) {
    return NameCppBuilder(image, NameWithinFamily(image, *family));
  }
  if (const std::optional<RuntimePackageEvidence> packages = DetectRuntimePackages(image)) {
    return packages->release.compiler + std::string(kRuntimePackagesNote);
  }
  return result;
}

std::optional<PackerInfo> DetectPacker(const PeImage& image) {
  struct Mark {
    std::string_view section;
    const char* name;
    const char* advice;
  };
  // Section names the packers give their stubs; the packed program's own
  // sections are gone.
  static constexpr Mark kMarks[] = {
      {"UPX0", "UPX", "upx -d"},
      {"UPX1", "UPX", "upx -d"},
      {"UPX!", "UPX", "upx -d"},
      {".aspack", "ASPack", "an ASPack unpacker"},
      {".adata", "ASPack", "an ASPack unpacker"},
      {"PEC2", "PECompact", "a PECompact unpacker"},
      {"pec1", "PECompact", "a PECompact unpacker"},
      {".MPRESS1", "MPRESS", "an MPRESS unpacker"},
      {".petite", "Petite", "a Petite unpacker"},
      {".nsp0", "NsPack", "an NsPack unpacker"},
      {"FSG!", "FSG", "an FSG unpacker"},
      {".themida", "Themida", "a Themida unpacker"},
      {".vmp0", "VMProtect", "a VMProtect unpacker"},
  };
  for (const SectionHeader& section : image.Sections()) {
    const std::string_view name(
        section.Name.data(),
        std::find(section.Name.begin(), section.Name.end(), '\0') - section.Name.begin());
    for (const Mark& mark : kMarks) {
      if (name == mark.section) return PackerInfo{mark.name, mark.advice};
    }
  }
  return std::nullopt;
}

std::string PackedFileNotice(const PackerInfo& packer) {
  return "This file seems to be packed with " + packer.name + "; unpack it first (" +
         packer.advice + ")";
}

// --- the core's operations ---

std::uint32_t TQUIVACORE::FindPattern(std::uint32_t start, std::uint32_t end,
                                      const std::string& pattern) const {
  // With no file open there is nothing to match, as in an empty range.
  if (!image_) return 0;
  return FindPatternIn(OpenImage(), start, end, pattern);
}

bool TQUIVACORE::IsDelphiFile() { return LooksLikeDelphi(OpenImage()); }

std::string TQUIVACORE::DetectCompilerVersion() { return DetectCompiler(OpenImage()); }

std::string TQUIVACORE::SetCompilerVersion(const std::string& version) {
  const int number = CompilerNumberOf(version);
  VmtLayout layout{};
  if (!LayoutOfCompiler(number, layout)) return std::string();
  vmt_.Apply(layout);
  compilerNumber_ = number;
  return version;
}

}  // namespace quiva
