// Telling a Delphi-built file, naming its compiler version, and choosing the
// VMT layout for a version text.
#include "analysis/QuivaCore.h"
#include "core/Errors.h"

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
      pairs.push_back(
          {PatternPair::Kind::Byte, static_cast<std::uint8_t>(UpperHexDigit(hi) * 16 + UpperHexDigit(lo))});
    } else {
      pairs.push_back({PatternPair::Kind::Never, 0});
    }
  }
  return pairs;
}

}  // namespace

std::uint32_t TQUIVACORE::FindPattern(std::uint32_t start, std::uint32_t end,
                                      const std::string& pattern) const {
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
      if (!IsInSection(p)) break;
      bool matched = true;
      // An 8-bit index, so a pattern holds at most 256 pairs.
      std::uint8_t k = 0;
      for (const PatternPair& pair : pairs) {
        if (pair.kind != PatternPair::Kind::Any &&
            (pair.kind == PatternPair::Kind::Never || ReadByte(p + k) != pair.value)) {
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

bool TQUIVACORE::IsDelphiFile() {
  const std::uint32_t s = CodeStart();
  const std::uint32_t at5 = ReadDword(s + 5);
  const std::uint32_t at9 = ReadDword(s + 9);
  const std::uint32_t at1 = ReadDword(s + 1);
  if ((at5 == kBoolean1 && at9 == kBoolean2) || (at1 == kBoolean1 && at5 == kBoolean2)) {
    return true;
  }
  const std::uint32_t end = s + OpenImage().CodeSection().VirtualSize;
  for (const char* pattern : kDelphiPatterns) {
    if (FindPattern(s, end, pattern) != 0) return true;
  }
  return false;
}

std::string TQUIVACORE::DetectCompilerVersion() {
  const std::uint32_t s = CodeStart();
  // Computed wide: a section smaller than 8 bytes gives no candidate instead
  // of a walk around the whole address space.
  const std::int64_t e = std::int64_t{s} + OpenImage().CodeSection().VirtualSize - 8;
  std::uint32_t vmt = 0;
  bool found = false;
  for (std::int64_t p64 = s; p64 <= e; p64 += 4) {
    const auto p = static_cast<std::uint32_t>(p64);
    // As in the scans: past the sections every address reads the file's first
    // bytes, and a huge section size would walk the whole address space.
    if (!IsInSection(p)) break;
    if (ReadDword(p) == p + 4 && ReadByte(p + 4) < 16 && ReadShortString(p + 5) == "TControl") {
      // Behind "TControl": the first field of the class's type data, its VMT.
      vmt = ReadDword(p + 14);
      found = true;
      break;
    }
  }
  if (!found) return "unknown";

  const std::uint32_t d = ReadDword(vmt - 40);  // instance size, Delphi 4-2007 layout
  const std::uint32_t e2 = ReadDword(vmt - 84);
  const bool d7Mark = e2 == 0x40100000 || e2 == 0x00100000;
  std::string result = "unknown";
  switch (d) {
    case 0: result = e2 == 0x746E4907 ? "Delphi 3" : "Delphi 2"; break;
    case 276: result = "Delphi 4"; break;
    case 288: result = "Delphi 5"; break;
    case 296: result = "Delphi 6"; break;
    case 348:
    case 352: result = d7Mark ? "Delphi 7" : "Delphi 6"; break;
    case 356: result = "Delphi 7 - 2005"; break;
    case 400: result = "Delphi 2007"; break;
    default: break;
  }
  // The instance-size slot of the Delphi 2009 layout.
  if (result == "unknown" && ReadDword(vmt - 52) == 420) result = "Delphi 2009";
  return result;
}

std::string TQUIVACORE::SetCompilerVersion(const std::string& version) {
  switch (CompilerNumberOf(version)) {
    case 2:
    case 3: vmt_.Apply(VmtLayout::Delphi2To3); break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 2007: vmt_.Apply(VmtLayout::Delphi4To2007); break;
    case 2009: vmt_.Apply(VmtLayout::Delphi2009); break;
    default: return std::string();
  }
  return version;
}

}  // namespace quiva
