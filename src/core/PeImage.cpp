// PE headers and address translation over the in-memory copy of the file.
#include "core/PeImage.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"
#include "core/LittleEndian.h"

namespace quiva {

void PeImage::ReadHeaders() {
  sections_.clear();
  magic_ = 0;
  codeSection_ = SectionHeader{};
  lastSection_ = nullptr;
  const std::uint8_t* dos = At(0, kDosHeaderSize);
  // e_lfanew is signed: a negative value is a position far beyond any file.
  const std::uint32_t lfanew = LoadLe32(dos + 60);
  const std::uint8_t* nt = At(lfanew, kNtHeadersSize);
  declaredSections_ = LoadLe16(nt + 6);
  const std::uint16_t optionalHeaderSize = LoadLe16(nt + 20);
  magic_ = LoadLe16(nt + 24);
  entryPointRva_ = LoadLe32(nt + 24 + 16);
  // NumberOfRvaAndSizes says how many entries of the directory table the
  // file means. A 32-bit file's table sits at the end of the 248 bytes just
  // read; a PE32+ file's optional header is 16 bytes longer (its image base
  // and four sizes are 64-bit), so its table takes what the file holds.
  directories_ = {};
  std::uint32_t directoryTable = 24 + 96;
  std::uint32_t declaredDirectories = LoadLe32(nt + 24 + 92);
  std::size_t held = kDataDirectoryCount;
  if (magic_ == kPe32PlusMagic) {
    imageBase64_ = LoadLe32(nt + 24 + 24) | (std::uint64_t{LoadLe32(nt + 24 + 28)} << 32);
    imageBase_ = static_cast<std::uint32_t>(imageBase64_);
    directoryTable = 24 + 112;
    declaredDirectories = LoadLe32(nt + 24 + 108);
    const std::uint64_t tableAt = std::uint64_t{lfanew} + directoryTable;
    held = tableAt < bytes_.size() ? static_cast<std::size_t>((bytes_.size() - tableAt) / 8) : 0;
  } else {
    imageBase_ = LoadLe32(nt + 24 + 28);
    imageBase64_ = imageBase_;
  }
  for (std::size_t i = 0; i < kDataDirectoryCount && i < declaredDirectories && i < held; ++i) {
    const std::uint8_t* entry = bytes_.data() + std::size_t{lfanew} + directoryTable + 8 * i;
    directories_[i] = {LoadLe32(entry), LoadLe32(entry + 4)};
  }

  // Every header the file declares is kept (the count taken mod 256, as the
  // section loops use it); the position is 64-bit so it cannot wrap.
  const std::size_t count = declaredSections_ % 256;
  const std::uint64_t tableStart = std::uint64_t{lfanew} + 24 + optionalHeaderSize;
  if (tableStart > bytes_.size() || count * kSectionHeaderSize > bytes_.size() - tableStart) {
    throw EReadError();
  }
  sections_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* h = bytes_.data() + tableStart + i * kSectionHeaderSize;
    SectionHeader s;
    std::memcpy(s.Name.data(), h, s.Name.size());
    s.VirtualSize = LoadLe32(h + 8);
    s.VirtualAddress = LoadLe32(h + 12);
    s.SizeOfRawData = LoadLe32(h + 16);
    s.PointerToRawData = LoadLe32(h + 20);
    s.Characteristics = LoadLe32(h + 36);
    sections_.push_back(s);
  }
  if (!sections_.empty()) codeSection_ = sections_.front();
}

const SectionHeader* PeImage::FindSection(std::uint32_t rva) const {
  // The lower-numbered entry wins among overlapping sections, so the cached
  // section may answer only when no earlier entry holds the address too.
  if (lastSection_ != nullptr && lastSection_->Holds(rva)) {
    bool earlier = false;
    for (const SectionHeader* s = sections_.data(); s != lastSection_; ++s) {
      if (s->Holds(rva)) {
        earlier = true;
        break;
      }
    }
    if (!earlier) return lastSection_;
  }
  for (const SectionHeader& s : sections_) {
    if (s.Holds(rva)) {
      lastSection_ = &s;
      return &s;
    }
  }
  return nullptr;
}

std::uint32_t PeImage::RvaToFileOffset(std::uint32_t rva) const {
  const SectionHeader* s = FindSection(rva);
  return s == nullptr ? 0 : rva - s->VirtualAddress + s->PointerToRawData;
}

bool PeImage::IsInSection(std::uint32_t va) const {
  return va >= imageBase_ && FindSection(va - imageBase_) != nullptr;
}

bool PeImage::IsInCodeSection(std::uint32_t va) const {
  // The last address at which a 32-bit read stays inside the section's virtual
  // size; computed wide so that a tiny or huge section cannot wrap the test.
  const std::int64_t start = std::int64_t{imageBase_} + codeSection_.VirtualAddress;
  const std::int64_t last = start + codeSection_.VirtualSize - 4;
  return start <= va && va <= last;
}

PeImage::MappedRun PeImage::MappedRunAt(std::uint32_t va) const {
  if (va < imageBase_) return {};
  const std::uint32_t rva = va - imageBase_;
  const SectionHeader* s = FindSection(rva);
  if (s == nullptr) return {};
  // Computed wide: a section may reach past 4 GiB, and the addresses stop
  // where the address space does.
  std::uint64_t end = std::min(std::uint64_t{s->VirtualAddress} + s->VirtualSize,
                               (std::uint64_t{1} << 32) - imageBase_);
  for (const SectionHeader* e = sections_.data(); e != s; ++e) {
    // No earlier entry holds rva itself, or s would not be the first.
    if (e->VirtualSize != 0 && e->VirtualAddress > rva && e->VirtualAddress < end) {
      end = e->VirtualAddress;
    }
  }
  MappedRun run;
  run.count = static_cast<std::uint32_t>(end - rva);
  const std::uint32_t offset = rva - s->VirtualAddress + s->PointerToRawData;
  // Where the 32-bit offset wraps around, reads land elsewhere in the file:
  // no run of bytes then, and the bounded reads decide.
  if (offset >= bytes_.size() || offset < s->PointerToRawData) return {run.count, {}};
  run.bytes = std::span<const std::uint8_t>(bytes_).subspan(offset);
  return run;
}

DataDirectory PeImage::Directory(std::size_t index) const {
  return index < kDataDirectoryCount ? directories_[index] : DataDirectory{};
}

std::span<const std::uint8_t> PeImage::BytesAtRva(std::uint32_t rva, std::uint32_t count) const {
  std::uint64_t offset = 0;
  std::uint64_t available = 0;
  if (const SectionHeader* s = FindSection(rva)) {
    const std::uint32_t into = rva - s->VirtualAddress;
    if (into >= s->SizeOfRawData) return {};
    offset = std::uint64_t{s->PointerToRawData} + into;
    available = std::min(s->SizeOfRawData - into, s->VirtualSize - into);
  } else {
    // Below every section the image maps the headers one to one.
    std::uint32_t lowest = 0xFFFFFFFF;
    for (const SectionHeader& h : sections_) lowest = std::min(lowest, h.VirtualAddress);
    if (sections_.empty() || rva >= lowest) return {};
    offset = rva;
    available = lowest - rva;
  }
  if (offset >= bytes_.size()) return {};
  available = std::min<std::uint64_t>({available, bytes_.size() - offset, count});
  return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(offset),
                                                       static_cast<std::size_t>(available));
}

const std::uint8_t* PeImage::At(std::uint32_t offset, std::uint32_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset) throw EReadError();
  return bytes_.data() + offset;
}

void PeImage::ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const {
  const std::uint8_t* p = At(RvaToFileOffset(va - imageBase_), count);
  if (count != 0) std::memcpy(destination, p, count);
}

std::uint32_t PeImage::ReadDword(std::uint32_t va) const {
  return LoadLe32(At(RvaToFileOffset(va - imageBase_), 4));
}

std::string PeImage::ReadShortString(std::uint32_t va) const {
  const std::uint32_t offset = RvaToFileOffset(va - imageBase_);
  const std::uint8_t length = *At(offset, 1);
  // A length that runs past the end of the file is a read error, like any other.
  const std::uint8_t* text = At(offset + 1, length);
  std::string result(length, '\0');
  for (std::size_t i = 0; i < length && text[i] != 0; ++i) result[i] = static_cast<char>(text[i]);
  return result;
}

}  // namespace quiva
