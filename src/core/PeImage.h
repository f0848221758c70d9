// The studied file held in memory: its headers, its section table, the
// conversions between the kinds of address, and the bounded reads at a
// virtual address. Readers get their bytes here, as a bounded read or as the
// span of a section's bytes from an address on (BytesAtRva), which the scans
// then walk themselves.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
  explicit PeImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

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
  [[nodiscard]] bool IsInSection(std::uint32_t va) const;
  [[nodiscard]] bool IsInCodeSection(std::uint32_t va) const;

  // The addresses from va on that the reads below map through va's section,
  // one to one onto the file: up to the end of the section's virtual range, or
  // up to where an earlier entry of the section table takes over. count is how
  // many addresses that is; bytes are the file's bytes from va's offset to the
  // end of the file, so that a read of n bytes at va + i (i < count) returns
  // bytes[i .. i + n) when i + n <= bytes.size(); past that the bounded reads
  // decide. Scans that look at every word of a section take the words from
  // here and leave the bounded reads to the few candidates. Count 0 for an
  // address in no section or below the image base.
  struct MappedRun {
    std::uint32_t count = 0;
    std::span<const std::uint8_t> bytes;
  };
  [[nodiscard]] MappedRun MappedRunAt(std::uint32_t va) const;

  // Reads at a virtual address; EReadError when the image holds too few bytes.
  void ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const;
  [[nodiscard]] std::uint32_t ReadDword(std::uint32_t va) const;
  // A length-prefixed string; the characters from a NUL byte on are NULs.
  [[nodiscard]] std::string ReadShortString(std::uint32_t va) const;

 private:
  // Checks that count bytes exist at the file offset; EReadError otherwise.
  [[nodiscard]] const std::uint8_t* At(std::uint32_t offset, std::uint32_t count) const;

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
};

}  // namespace quiva
