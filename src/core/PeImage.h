// The studied file held in memory: its headers, its section table, the
// conversions between the kinds of address, and the one place that decides
// which of the file's bytes an address or a section has. Readers take those
// bytes as a ByteCursor and read them through it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ByteCursor.h"
#include "core/LittleEndian.h"

namespace quiva {

struct SectionHeader {
  std::array<char, 8> Name{};
  std::uint32_t VirtualSize = 0;
  std::uint32_t VirtualAddress = 0;
  std::uint32_t SizeOfRawData = 0;
  std::uint32_t PointerToRawData = 0;
  std::uint32_t Characteristics = 0;

  // Whether the RVA lies in the section's virtual range; the subtraction keeps
  // the test free of overflow for sections that reach 4 GiB.
  [[nodiscard]] bool Holds(std::uint32_t rva) const {
    return rva >= VirtualAddress && rva - VirtualAddress < VirtualSize;
  }
};

// A run of addresses, end exclusive; the end is wide, so that a range that
// reaches the top of the address space does not wrap.
struct AddressRange {
  std::uint32_t start = 0;
  std::int64_t end = 0;
};

// How far into the code section a walk of its addresses goes.
enum class CodeExtent {
  RawSize,      // SizeOfRawData: the class and type scans
  VirtualSize,  // VirtualSize: the compiler version detection
};

// One entry of the optional header's data directory table.
struct DataDirectory {
  std::uint32_t VirtualAddress = 0;
  std::uint32_t Size = 0;
};

class PeImage {
 public:
  static constexpr std::size_t kDosHeaderSize = 64;
  static constexpr std::size_t kNtHeadersSize = 248;
  static constexpr std::size_t kSectionHeaderSize = 40;
  static constexpr std::size_t kDataDirectoryCount = 16;
  // No limit on the bytes BytesAtRva hands back.
  static constexpr std::uint32_t kAllBytes = 0xFFFFFFFF;
  static constexpr std::uint16_t kPe32PlusMagic = 0x20B;

  // Takes the whole file; nothing is parsed yet.
  explicit PeImage(std::vector<std::uint8_t> bytes)
      : bytes_(std::move(bytes)),
        readLimit_(std::min<std::uint64_t>(bytes_.size(), std::uint64_t{1} << 32)) {}

  // Reads the DOS and NT headers and the section table afresh. Throws
  // EReadError when they run past the end of the file; what was read before
  // the failure stays.
  void ReadHeaders();

  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // The image base as the address space uses it: for a 64-bit (PE32+) file
  // its low 32 bits, so that VA - ImageBase() is still the RVA.
  [[nodiscard]] std::uint32_t ImageBase() const { return imageBase_; }
  // The whole image base; above 32 bits only in a PE32+ file.
  [[nodiscard]] std::uint64_t ImageBase64() const { return imageBase64_; }
  [[nodiscard]] std::uint32_t EntryPointRva() const { return entryPointRva_; }
  // The optional header's Magic: 0x10B for a 32-bit program, 0x20B for a
  // 64-bit one (PE32+). Of a PE32+ file the headers, the section table and
  // the data directories are read (the file's own directories read alike);
  // its code is not studied.
  [[nodiscard]] std::uint16_t OptionalHeaderMagic() const { return magic_; }
  [[nodiscard]] bool IsPe32Plus() const { return magic_ == kPe32PlusMagic; }
  // NumberOfSections as the file declares it; the section loops use it mod 256.
  [[nodiscard]] std::uint32_t DeclaredSectionCount() const { return declaredSections_; }
  [[nodiscard]] const std::vector<SectionHeader>& Sections() const { return sections_; }
  // Entry 1 of the section table, whatever its name; zeroes when there is none.
  [[nodiscard]] const SectionHeader& CodeSection() const { return codeSection_; }
  // Entry `index` of the data directory table; zeroes when the index is at or
  // past NumberOfRvaAndSizes (the file declares fewer) or past the table.
  [[nodiscard]] DataDirectory Directory(std::size_t index) const;

  // The width of the program's pointers: 8 bytes in a PE32+ image, else 4.
  [[nodiscard]] PointerWidth Width() const {
    return IsPe32Plus() ? PointerWidth::Bits64 : PointerWidth::Bits32;
  }

  // --- Which bytes an address has ---
  //
  // Every reader asks one of the four questions below, and only here are
  // they answered:
  //  1. A read at a virtual address (CursorAt, and ReadDword etc. on it):
  //     the RVA's file offset as RvaToFileOffset gives it (the first section
  //     whose virtual range holds it; offset 0 for an address in no section),
  //     and from there every byte up to the end of the file. SizeOfRawData
  //     plays no part: such a read runs out only where the file ends.
  //  2. A file structure at an RVA (CursorAtRva, BytesAtRva): the bytes that
  //     the RVA's section holds from there, cut where its raw data or its
  //     virtual size ends, and nothing for an RVA in no section, so that a
  //     directory never takes the headers for a table.
  //  3. The bytes a section holds (SectionBytes): from PointerToRawData as far
  //     as both its raw size and its virtual size reach, cut where the file
  //     ends. A section whose VirtualSize is 0 holds none: it holds no
  //     address either (rule 1), so nothing found there could be read back.
  //  4. The code section's addresses a walk visits (CodeRange): the class and
  //     type scans go as far as its raw size, the version detection as far
  //     as its virtual size; the addresses are read by rule 1.

  // A cursor at the bytes of a virtual address (rule 1); one that has run out
  // (Ok() false) when the address maps past the end of the file.
  [[nodiscard]] ByteCursor CursorAt(std::uint32_t va) const;
  // A cursor over BytesAtRva(rva, count) (rule 2).
  [[nodiscard]] ByteCursor CursorAtRva(std::uint32_t rva, std::uint32_t count = kAllBytes) const {
    return ByteCursor(BytesAtRva(rva, count), Width());
  }
  // The file's bytes of a section (rule 3).
  [[nodiscard]] std::span<const std::uint8_t> SectionBytes(const SectionHeader& section) const;
  // The code section's addresses from its start (rule 4).
  [[nodiscard]] AddressRange CodeRange(CodeExtent extent) const;

  // The file's bytes behind an RVA, at most `count` of them: within the
  // section whose virtual range holds the RVA, cut where its raw data or its
  // virtual size ends; an RVA below every section reads the headers up to
  // the first section; always cut where the file ends. Empty for an RVA in no
  // section, beyond a section's raw data or outside the file. Unlike the reads
  // below, nothing falls back to offset 0, so readers of the file's own
  // tables never take the headers for a table.
  [[nodiscard]] std::span<const std::uint8_t> BytesAtRva(std::uint32_t rva,
                                                         std::uint32_t count = kAllBytes) const;

  // The file offset of an RVA: the first section whose virtual range holds it,
  // else 0 (an address in no section reads the file's first bytes).
  [[nodiscard]] std::uint32_t RvaToFileOffset(std::uint32_t rva) const;
  // The first section whose virtual range holds the RVA, or nullptr.
  [[nodiscard]] const SectionHeader* FindSection(std::uint32_t rva) const;
  [[nodiscard]] bool IsInSection(std::uint32_t va) const {
    if (va < imageBase_) return false;
    return RecentOffset(va - imageBase_) != kNoOffset || FindSection(va - imageBase_) != nullptr;
  }
  [[nodiscard]] bool IsInCodeSection(std::uint32_t va) const;

  // The addresses from va on that reads map through va's section, one to one
  // onto the file: up to the end of the section's virtual range, or up to
  // where an earlier entry of the section table takes over. count is how many
  // addresses that is; bytes is CursorAt(va), so that a read of n bytes at
  // va + i (i < count) is a read of n bytes at position i of bytes. Walks
  // that look at every word of a section take their words from here. Count 0
  // for an address in no section or below the image base.
  struct MappedRun {
    std::uint32_t count = 0;
    ByteCursor bytes;
  };
  [[nodiscard]] MappedRun MappedRunAt(std::uint32_t va) const;

  // Reads at a virtual address through CursorAt; EReadError when the image
  // holds too few bytes. Word and byte read four bytes, as the compiler-era
  // reader did: within the file's last three bytes they fail although the
  // word or byte itself exists.
  void ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const;
  [[nodiscard]] std::uint32_t ReadDword(std::uint32_t va) const {
    const std::uint64_t at = RecentOffset(va - imageBase_);
    if (at + 4 <= readLimit_) return LoadLe32(bytes_.data() + at);
    return ReadDwordSlowly(va);
  }
  [[nodiscard]] std::uint16_t ReadWord(std::uint32_t va) const {
    return static_cast<std::uint16_t>(ReadDword(va) & 0xFFFF);
  }
  [[nodiscard]] std::uint8_t ReadByte(std::uint32_t va) const {
    return static_cast<std::uint8_t>(ReadDword(va) & 0xFF);
  }
  // A pointer of the image's width; a 32-bit one zero-extended.
  [[nodiscard]] std::uint64_t ReadPointer(std::uint32_t va) const;
  // A length-prefixed string; the characters from a NUL byte on are NULs.
  [[nodiscard]] std::string ReadShortString(std::uint32_t va) const;

 private:
  // A cursor at a file offset; one that has run out past the end of the file.
  [[nodiscard]] ByteCursor CursorAtOffset(std::uint64_t offset) const;

  // A run of RVAs that the first section holding them maps one to one onto
  // the file: [start, start + count) to the offsets from `offset` on. The
  // runs, made once from the section table, answer rule 1 for the addresses
  // of the sections without a walk of the table; reads cluster, so the run
  // that answered last is asked first.
  struct RvaRun {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::uint32_t offset = 0;
  };
  static constexpr std::uint64_t kNoOffset = std::uint64_t{1} << 62;
  void MapRuns();
  // RvaToFileOffset(rva) when the run that answered last holds rva, else
  // kNoOffset; the offset before the 32-bit wrap, so that one past 4 GiB
  // fails the read limit and takes the slow path.
  [[nodiscard]] std::uint64_t RecentOffset(std::uint32_t rva) const {
    const RvaRun& run = runs_[recentRun_];
    const std::uint32_t into = rva - run.start;
    return into < run.count ? std::uint64_t{run.offset} + into : kNoOffset;
  }
  // Makes the run holding rva, if any, the one asked first.
  void RememberRun(std::uint32_t rva) const;
  [[nodiscard]] std::uint32_t ReadDwordSlowly(std::uint32_t va) const;

  std::vector<std::uint8_t> bytes_;
  std::uint32_t imageBase_ = 0;
  std::uint64_t imageBase64_ = 0;
  std::uint32_t entryPointRva_ = 0;
  std::uint32_t declaredSections_ = 0;
  std::uint16_t magic_ = 0;
  std::array<DataDirectory, kDataDirectoryCount> directories_{};
  std::vector<SectionHeader> sections_;
  SectionHeader codeSection_;
  // The section of the last successful lookup: scans read one section for long runs.
  mutable const SectionHeader* lastSection_ = nullptr;
  // Never empty: a run of no addresses stands in when no section maps any.
  std::vector<RvaRun> runs_{RvaRun{}};
  mutable std::size_t recentRun_ = 0;
  // Reads end where the file does, and at 4 GiB, where offsets wrap.
  std::uint64_t readLimit_ = 0;
};

}  // namespace quiva
