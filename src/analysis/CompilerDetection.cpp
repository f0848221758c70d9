// Telling a Delphi-built file, naming its compiler version, choosing the VMT
// layout for a version text, and recognising packers.
#include "analysis/CompilerDetection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/CompilerMark.h"
#include "analysis/CppBuilder.h"
#include "analysis/QuivaCore.h"
#include "analysis/RuntimePackages.h"
#include "core/ByteCursor.h"
#include "core/Errors.h"
#include "core/WordBlocks.h"
#include "core/WordWalk.h"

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

// One exact byte of a pattern: the value at the candidate plus index.
struct ExactByte {
  std::uint32_t index;
  std::uint8_t value;
};

// The first of the count candidates at bytes, bytes + 1, ... at which every
// exact byte matches: the first exact byte is looked for with memchr, which
// passes over many bytes at a time, and the others are compared where it is
// found. The caller makes sure that every byte read lies in the buffer.
std::optional<std::uint64_t> FirstMatch(const std::vector<ExactByte>& exact,
                                        const std::uint8_t* bytes, std::uint64_t count) {
  if (count == 0) return std::nullopt;
  if (exact.empty()) return 0;
  const ExactByte& anchor = exact.front();
  const std::uint8_t* from = bytes + anchor.index;
  const std::uint8_t* const end = from + count;
  while (from < end) {
    const auto* hit = static_cast<const std::uint8_t*>(
        std::memchr(from, anchor.value, static_cast<std::size_t>(end - from)));
    if (hit == nullptr) break;
    const std::uint8_t* candidate = hit - anchor.index;
    if (std::all_of(exact.begin() + 1, exact.end(),
                    [candidate](const ExactByte& b) { return candidate[b.index] == b.value; })) {
      return static_cast<std::uint64_t>(candidate - bytes);
    }
    from = hit + 1;
  }
  return std::nullopt;
}

std::uint32_t CodeStartOf(const PeImage& image) {
  return image.ImageBase() + image.CodeSection().VirtualAddress;
}

// The bytes the code section holds in the file (PeImage::SectionBytes), with
// the address of the first: the structural searches below walk them with a
// cursor instead of one read at an address per word.
struct SectionBytes {
  std::uint32_t va = 0;
  std::span<const std::uint8_t> bytes;
};

SectionBytes CodeBytes(const PeImage& image) {
  return {CodeStartOf(image), image.SectionBytes(image.CodeSection())};
}

// The addresses of up to limit occurrences of text in the code section.
std::vector<std::uint32_t> FindText(const SectionBytes& code, std::string_view text,
                                    std::size_t limit) {
  std::vector<std::uint32_t> found;
  std::size_t from = 0;
  while (found.size() < limit && from < code.bytes.size()) {
    // memmem skips along the section many bytes at a time.
    const void* at =
        ::memmem(code.bytes.data() + from, code.bytes.size() - from, text.data(), text.size());
    if (at == nullptr) break;
    const auto offset =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - code.bytes.data());
    found.push_back(code.va + static_cast<std::uint32_t>(offset));
    from = offset + 1;
  }
  return found;
}

// A filter of the values' low 12 bits: a word in the values' range whose
// bit is clear is none of them. A few dozen values leave a word one chance
// in a hundred of a look-up.
class LowBitsFilter {
 public:
  explicit LowBitsFilter(const std::vector<std::uint32_t>& values) {
    for (const std::uint32_t v : values) bits_[(v & kMask) / 64] |= std::uint64_t{1} << (v % 64);
  }
  [[nodiscard]] bool MayHold(std::uint32_t word) const {
    return ((bits_[(word & kMask) / 64] >> (word % 64)) & 1) != 0;
  }

 private:
  static constexpr std::uint32_t kMask = 0xFFF;
  std::array<std::uint64_t, (kMask + 1) / 64> bits_{};
};

// The 4-aligned addresses of up to limit words that hold one of the values.
// One pass: a block of words outside the values' range is passed over at
// once; in a block inside it, the words in the range that pass the filter
// are marked without a branch per word, and only those are looked up in the
// sorted values.
std::vector<std::uint32_t> FindWords(const SectionBytes& code, std::vector<std::uint32_t> values,
                                     std::size_t limit) {
  std::vector<std::uint32_t> found;
  if (values.empty()) return found;
  std::sort(values.begin(), values.end());
  const std::uint32_t low = values.front();
  const std::uint32_t span = values.back() - low;
  const LowBitsFilter filter(values);
  const auto take = [&](std::size_t at, std::uint32_t word) {
    if (std::binary_search(values.begin(), values.end(), word)) {
      found.push_back(code.va + static_cast<std::uint32_t>(at));
    }
  };
  ByteCursor words(code.bytes);
  words.Skip((4 - code.va % 4) % 4);
  while (found.size() < limit) {
    const std::span<const std::uint8_t> block = words.Peek(kBlockBytes);
    if (block.empty()) break;
    const std::size_t at = words.Position();
    words.Skip(kBlockBytes);
    if (!AnyWordInRange(block.first<kBlockBytes>(), low, span)) continue;
    std::array<std::uint32_t, kBlockWords> blockWords{};
    ByteCursor inBlock(block);
    unsigned marks = 0;
    for (unsigned k = 0; k < kBlockWords; ++k) {
      const std::uint32_t word = blockWords[k] = inBlock.U32();
      marks |= static_cast<unsigned>(word - low <= span && filter.MayHold(word)) << k;
    }
    for (; marks != 0 && found.size() < limit; marks &= marks - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(marks));
      take(at + 4 * k, blockWords[k]);
    }
  }
  while (words.Has(4) && found.size() < limit) {
    const std::size_t at = words.Position();
    const std::uint32_t word = words.U32();
    if (word - low <= span && filter.MayHold(word)) take(at, word);
  }
  return found;
}

// Bounds of the structural searches: a program holds "TObject" a few times
// (its class name, its type information, parameter types of method types),
// and few words name one of those texts.
constexpr std::size_t kMaxNameCopies = 32;
constexpr std::size_t kMaxNameSlots = 64;

// TObject's instance holds only its VMT pointer, and from Delphi 2009 on the
// monitor as well.
bool IsTObjectSize(std::uint32_t size) { return size == 4 || size == 8; }

std::uint32_t At(std::uint32_t vmt, std::int32_t offset) {
  return vmt + static_cast<std::uint32_t>(offset);
}

// TObject's VMT as one layout reads it: its class reference, and the value
// that the parent slots of its direct descendants hold.
struct TObjectCandidate {
  VmtLayout layout;
  std::uint32_t classRef;
  std::uint32_t parentValue;
};

// TObject's VMT in the layout, when the class-name slot at nameSlot can
// belong to it. Reads that fail raise EReadError.
std::optional<TObjectCandidate> TObjectAt(const PeImage& image, std::uint32_t nameSlot,
                                          VmtLayout layout) {
  VmtOffsets o;
  o.Apply(layout);
  const std::uint32_t vmt = nameSlot - static_cast<std::uint32_t>(o[VmtSlot::ClassName]);
  if (image.ReadDword(At(vmt, o[VmtSlot::Parent])) != 0 ||
      !IsTObjectSize(image.ReadDword(At(vmt, o[VmtSlot::InstanceSize])))) {
    return std::nullopt;
  }
  const std::uint32_t classRef = At(vmt, o[VmtSlot::SelfPtr]);
  if (o.HasSelfPointer()) {
    if (image.ReadDword(classRef) != vmt) return std::nullopt;
    return TObjectCandidate{layout, classRef, classRef};
  }
  // Delphi 2: no self-pointer to confirm; the four virtual method slots in
  // front of the VMT point at code, and a parent slot holds the parent's VMT.
  for (std::int32_t offset = -16; offset < 0; offset += 4) {
    if (!image.IsInCodeSection(image.ReadDword(At(vmt, offset)))) return std::nullopt;
  }
  return TObjectCandidate{layout, classRef, vmt};
}

// Whether the word at parentSlot, which names the candidate's TObject, is the
// parent slot of a VMT that agrees with the layout: a self-pointer where the
// layout has one, and a class name that is an identifier.
bool IsDescendantAt(const PeImage& image, const TObjectCandidate& tobject,
                    std::uint32_t parentSlot) {
  VmtOffsets o;
  o.Apply(tobject.layout);
  const std::uint32_t vmt = parentSlot - static_cast<std::uint32_t>(o[VmtSlot::Parent]);
  try {
    if (o.HasSelfPointer() && image.ReadDword(At(vmt, o[VmtSlot::SelfPtr])) != vmt) return false;
    const std::uint32_t nameAt = image.ReadDword(At(vmt, o[VmtSlot::ClassName]));
    if (!image.IsInSection(nameAt)) return false;
    const std::string name = image.ReadShortString(nameAt);
    return !name.empty() && IsValidIdentifier(name);
  } catch (const EReadError&) {
    // A word near the end of the file: no class there.
    return false;
  }
}

// How many of the classes that the scan of the code section finds under the
// layout have a parent chain that reaches TObject. Reading one layout's VMTs
// with another's offsets finds TObject at best (Delphi 2's test fits the
// TObject of every later layout too), so the count tells the layouts apart
// over the whole file. A read that fails ends a chain, or the scan, there.
std::size_t ClassesReachingTObject(const PeImage& image, VmtLayout layout) {
  VmtOffsets o;
  o.Apply(layout);
  const ClassReader reader(image, o);
  std::size_t count = 0;
  try {
    ScanClassesIn(reader, CodeScanRange(image), [&](std::uint32_t classRef, const std::string&) {
      try {
        if (reader.DescendsFromTObject(classRef)) ++count;
      } catch (const EReadError&) {
        // A chain that runs off the file reaches nothing.
      }
    });
  } catch (const EReadError&) {
    // The classes found before the failing read count.
  }
  return count;
}

// The instance size of TControl under the given layout; nullopt when its type
// information is not found.
std::optional<std::uint32_t> TControlSize(const PeImage& image, VmtLayout layout);

// From Delphi 2010 on, type information has kinds for class references,
// pointers and procedure types; a record of one of them, with a name that is
// an identifier, is that version's mark.
bool HasNewTypeKinds(const SectionBytes& code) {
  ByteCursor words(code.bytes);
  words.Skip((4 - code.va % 4) % 4);
  std::size_t blockEnd = 0;  // where the words of the last block tested end
  for (; words.Has(6); words.Skip(4)) {
    const std::size_t at = words.Position();
    const std::uint32_t self = code.va + static_cast<std::uint32_t>(at);
    // A block none of whose words holds its own address + 4 holds no cell.
    if (at >= blockEnd) {
      if (const std::span<const std::uint8_t> block = words.Peek(kBlockBytes); !block.empty()) {
        blockEnd = at + kBlockBytes;
        if (!AnyWordAtDistance(block.first<kBlockBytes>(), self, 4)) {
          words.Skip(kBlockBytes - 4);
          continue;
        }
      }
    }
    ByteCursor record = words;
    if (record.U32() != self + 4) continue;
    const std::uint8_t kind = record.U8();
    const std::uint8_t length = record.U8();
    if (kind < 19 || kind > 21 || length == 0) continue;
    const std::span<const std::uint8_t> text = record.Bytes(length);
    if (!record.Ok()) continue;
    const std::string_view name(reinterpret_cast<const char*>(text.data()), text.size());
    if (IsValidIdentifier(name)) return true;
  }
  return false;
}

// Managed records (kind 22) came with Delphi 10.4: a record of that kind,
// its cell in front and a name that is an identifier. The kind byte is
// looked for with memchr, which passes over many bytes at a time; a record's
// kind byte follows its 4-aligned cell.
bool HasManagedRecords(const SectionBytes& code) {
  constexpr std::uint8_t kManagedRecord = 22;
  const std::uint8_t* const begin = code.bytes.data();
  const std::uint8_t* const end = begin + code.bytes.size();
  for (const std::uint8_t* at = begin; at < end; ++at) {
    at = static_cast<const std::uint8_t*>(
        std::memchr(at, kManagedRecord, static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
    const auto offset = static_cast<std::size_t>(at - begin);
    const std::uint32_t va = code.va + static_cast<std::uint32_t>(offset);
    if (offset < 4 || va % 4 != 0) continue;
    ByteCursor record(code.bytes);
    record.Seek(offset - 4);
    if (record.U32() != va) continue;
    record.Skip(1);
    const std::uint8_t length = record.U8();
    const std::span<const std::uint8_t> text = record.Bytes(length);
    if (length == 0 || !record.Ok()) continue;
    const std::string_view name(reinterpret_cast<const char*>(text.data()), text.size());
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
  // The compiler's own line names the release, unless the file's managed
  // records prove a later version than the line says (10.3 writes the line
  // but has no managed records).
  const std::optional<CompilerMark> mark = FindCompilerMark(image);
  const bool managed = !(mark && mark->major >= 34) && HasManagedRecords(code);
  if (mark && !managed) {
    if (std::optional<std::string> release = ReleaseOfCompilerMark(*mark)) return *release;
  }
  if (managed) return "Delphi 10.4 or later";
  if (HasDottedRtlUnits(code)) return "Delphi XE2 or later";
  if (HasNewTypeKinds(code)) return "Delphi 2010 or later";
  return "Delphi 2009 or later";
}

// The VMT address that TControl's class type information names; nullopt
// when no such record is found.
std::optional<std::uint32_t> FindTControlVmt(const PeImage& image) {
  const AddressRange code = image.CodeRange(CodeExtent::VirtualSize);
  // The end is wide: a section smaller than 8 bytes gives no candidate
  // instead of a walk around the whole address space.
  std::optional<std::uint32_t> vmt;
  WalkWords(image, code.start, code.end - 8, 4u, 4, [&](const WordStep& step) {
    const std::uint32_t p = step.Va();
    if (step.Dword() == p + 4 && (image.ReadDword(p + 4) & 0xFF) < 16 &&
        image.ReadShortString(p + 5) == "TControl") {
      // Behind "TControl": the first field of the class's type data, its VMT.
      vmt = image.ReadDword(p + 14);
      return false;
    }
    return true;
  });
  return vmt;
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
  // A pair that can never match fails every candidate.
  if (std::any_of(pairs.begin(), pairs.end(),
                  [](const PatternPair& pair) { return pair.kind == PatternPair::Kind::Never; })) {
    return 0;
  }
  // The exact pairs with the byte index each reads: an 8-bit index, so a
  // pattern holds at most 256 pairs and a longer one reads its first bytes
  // again.
  std::vector<ExactByte> exact;
  std::uint32_t reach = 0;  // one past the largest index read
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].kind != PatternPair::Kind::Byte) continue;
    exact.push_back({static_cast<std::uint32_t>(k % 256), pairs[k].value});
    reach = std::max(reach, exact.back().index + 1);
  }
  try {
    for (std::uint32_t p = start;;) {
      // Every address in no section reads the file's first bytes and never
      // fails, so a range that leaves the sections (a code section whose start
      // wraps around the address space, in a damaged file) would be searched
      // for billions of candidates that all read the same bytes. The search
      // ends at the first such candidate, as the scans end theirs.
      if (!image.IsInSection(p)) break;
      // Where every byte a candidate reads lies in the file through p's
      // section, the candidates are compared in the file's bytes; a byte is
      // read as four there too, so the last three of the file are left to the
      // bounded reads and their error.
      const PeImage::MappedRun run = image.MappedRunAt(p);
      const std::size_t left = run.bytes.Left();
      const std::uint64_t readable = std::min<std::uint64_t>(run.count, left < 3 ? 0 : left - 3);
      const std::uint64_t need = std::max<std::uint32_t>(reach, 1);
      if (readable >= need) {
        const std::uint64_t count =
            std::min<std::uint64_t>(readable - need + 1, std::uint64_t{last} - p + 1);
        const std::span<const std::uint8_t> bytes =
            run.bytes.Peek(static_cast<std::size_t>(count + need - 1));
        if (const std::optional<std::uint64_t> i = FirstMatch(exact, bytes.data(), count)) {
          return p + static_cast<std::uint32_t>(*i);
        }
        if (std::uint64_t{p} + count - 1 >= last) break;
        p += static_cast<std::uint32_t>(count);
        continue;
      }
      // A byte is read as four, as every byte read of the core is.
      bool matched = true;
      for (const ExactByte& b : exact) {
        if ((image.ReadDword(p + b.index) & 0xFF) != b.value) {
          matched = false;
          break;
        }
      }
      if (matched) return p;
      if (p == last) break;
      ++p;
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
  // Every layout's reading of every slot that names "TObject": Delphi 2's
  // test fits the TObject of each later layout too (its slots read the later
  // layouts' own slots there), so the first that fits decides nothing.
  constexpr VmtLayout kLayouts[] = {VmtLayout::Delphi3, VmtLayout::Delphi4To2007,
                                    VmtLayout::Delphi2009, VmtLayout::Delphi2};
  std::vector<TObjectCandidate> candidates;
  for (const std::uint32_t slot : FindWords(code, names, kMaxNameSlots)) {
    for (const VmtLayout layout : kLayouts) {
      try {
        if (const std::optional<TObjectCandidate> c = TObjectAt(image, slot, layout)) {
          candidates.push_back(*c);
        }
      } catch (const EReadError&) {
        // Not TObject in this layout.
      }
    }
  }
  // TObject alone confirms no layout: a descendant must agree with it. The
  // words that name any candidate as parent come from one pass.
  std::vector<std::uint32_t> parentValues;
  for (const TObjectCandidate& c : candidates) parentValues.push_back(c.parentValue);
  std::vector<VmtLayout> confirmed;
  const std::vector<std::uint32_t> parentSlots =
      FindWords(code, parentValues, code.bytes.size() / 4 + 1);
  for (const TObjectCandidate& c : candidates) {
    if (std::find(confirmed.begin(), confirmed.end(), c.layout) != confirmed.end()) continue;
    for (const std::uint32_t slot : parentSlots) {
      ByteCursor word(code.bytes);
      word.Seek(slot - code.va);
      if (word.U32() == c.parentValue && IsDescendantAt(image, c, slot)) {
        confirmed.push_back(c.layout);
        break;
      }
    }
  }
  if (confirmed.size() <= 1) {
    if (confirmed.empty()) return std::nullopt;
    return confirmed.front();
  }
  // More than one layout agrees somewhere: the one under which more of the
  // file's classes reach TObject. Ties go to the layout named first: a
  // self-pointer is better evidence than Delphi 2's looser test.
  std::optional<VmtLayout> best;
  std::size_t bestCount = 0;
  for (const VmtLayout layout : kLayouts) {
    if (std::find(confirmed.begin(), confirmed.end(), layout) == confirmed.end()) continue;
    const std::size_t count = ClassesReachingTObject(image, layout);
    if (count > bestCount) {
      best = layout;
      bestCount = count;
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
