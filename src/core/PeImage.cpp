// PE headers and address translation over the in-memory copy of the file.
#include "core/PeImage.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"

namespace quiva {

void PeImage::ReadHeaders() {
  sections_.clear();
  magic_ = 0;
  codeSection_ = SectionHeader{};
  lastSection_ = nullptr;
  runs_.assign(1, RvaRun{});
  recentRun_ = 0;
  ByteCursor dos = CursorAtOffset(0);
  if (!dos.Has(kDosHeaderSize)) throw EReadError();
  // e_lfanew is signed: a negative value is a position far beyond any file.
  dos.Seek(60);
  const std::uint32_t lfanew = dos.U32();
  const ByteCursor ntStart = CursorAtOffset(lfanew);
  if (!ntStart.Has(kNtHeadersSize)) throw EReadError();
  ByteCursor nt = ntStart;
  nt.Skip(6);
  declaredSections_ = nt.U16();
  nt.Skip(12);
  const std::uint16_t optionalHeaderSize = nt.U16();
  nt.Skip(2);
  magic_ = nt.U16();
  nt.Seek(24 + 16);
  entryPointRva_ = nt.U32();
  // NumberOfRvaAndSizes says how many entries of the directory table the
  // file means. A 32-bit file's table sits at the end of the 248 bytes just
  // read; a PE32+ file's optional header is 16 bytes longer (its image base
  // and four sizes are 64-bit), so its table takes what the file holds.
  directories_ = {};
  std::uint32_t directoryTable = 24 + 96;
  nt.Seek(24 + 92);
  std::uint32_t declaredDirectories = nt.U32();
  std::size_t held = kDataDirectoryCount;
  if (magic_ == kPe32PlusMagic) {
    nt.Seek(24 + 24);
    imageBase64_ = nt.U64();
    imageBase_ = static_cast<std::uint32_t>(imageBase64_);
    directoryTable = 24 + 112;
    nt.Seek(24 + 108);
    declaredDirectories = nt.U32();
    held = (nt.Size() - std::min(nt.Size(), std::size_t{directoryTable})) / 8;
  } else {
    nt.Seek(24 + 28);
    imageBase_ = nt.U32();
    imageBase64_ = imageBase_;
  }
  nt.Seek(directoryTable);
  for (std::size_t i = 0; i < kDataDirectoryCount && i < declaredDirectories && i < held; ++i) {
    directories_[i].VirtualAddress = nt.U32();
    directories_[i].Size = nt.U32();
  }

  // Every header the file declares is kept (the count taken mod 256, as the
  // section loops use it); the position is 64-bit so it cannot wrap.
  const std::size_t count = declaredSections_ % 256;
  ByteCursor table = CursorAtOffset(std::uint64_t{lfanew} + 24 + optionalHeaderSize);
  if (!table.Has(count * kSectionHeaderSize)) throw EReadError();
  sections_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SectionHeader s;
    const std::span<const std::uint8_t> name = table.Bytes(s.Name.size());
    std::memcpy(s.Name.data(), name.data(), s.Name.size());
    s.VirtualSize = table.U32();
    s.VirtualAddress = table.U32();
    s.SizeOfRawData = table.U32();
    s.PointerToRawData = table.U32();
    table.Skip(12);  // relocations, line numbers and their counts
    s.Characteristics = table.U32();
    sections_.push_back(s);
  }
  if (!sections_.empty()) codeSection_ = sections_.front();
  MapRuns();
}

void PeImage::MapRuns() {
  // Between two neighbouring section edges every address is held by the
  // same sections, so the first of them at the lower edge holds the piece.
  std::vector<std::uint64_t> edges;
  for (const SectionHeader& s : sections_) {
    if (s.VirtualSize == 0) continue;
    edges.push_back(s.VirtualAddress);
    edges.push_back(
        std::min(std::uint64_t{s.VirtualAddress} + s.VirtualSize, std::uint64_t{1} << 32));
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<RvaRun> runs;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const auto start = static_cast<std::uint32_t>(edges[i]);
    const auto first = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const SectionHeader& s) { return s.Holds(start); });
    if (first == sections_.end()) continue;
    // A count of 2^32 does not fit; the top address then takes the slow path.
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(edges[i + 1] - start, 0xFFFFFFFF));
    runs.push_back({start, count, start - first->VirtualAddress + first->PointerToRawData});
  }
  if (!runs.empty()) runs_ = std::move(runs);
}

void PeImage::RememberRun(std::uint32_t rva) const {
  const auto after =
      std::upper_bound(runs_.begin(), runs_.end(), rva,
                       [](std::uint32_t r, const RvaRun& run) { return r < run.start; });
  if (after == runs_.begin()) return;
  const auto run = std::prev(after);
  if (rva - run->start < run->count) recentRun_ = static_cast<std::size_t>(run - runs_.begin());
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
  if (const std::uint64_t at = RecentOffset(rva); at != kNoOffset)
    return static_cast<std::uint32_t>(at);
  RememberRun(rva);
  const SectionHeader* s = FindSection(rva);
  return s == nullptr ? 0 : rva - s->VirtualAddress + s->PointerToRawData;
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
  // Where the 32-bit offset wraps around, the reads land at the wrapped
  // offset and go on one to one from there, as the cursor does.
  const std::uint32_t offset = rva - s->VirtualAddress + s->PointerToRawData;
  return {static_cast<std::uint32_t>(end - rva), CursorAtOffset(offset)};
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

ByteCursor PeImage::CursorAtOffset(std::uint64_t offset) const {
  if (offset <= bytes_.size()) {
    return ByteCursor(std::span<const std::uint8_t>(bytes_).subspan(offset), Width());
  }
  // Past the end: a cursor with no bytes that has already run out.
  ByteCursor none(std::span<const std::uint8_t>(), Width());
  none.Skip(1);
  return none;
}

ByteCursor PeImage::CursorAt(std::uint32_t va) const {
  return CursorAtOffset(RvaToFileOffset(va - imageBase_));
}

std::span<const std::uint8_t> PeImage::SectionBytes(const SectionHeader& section) const {
  if (section.PointerToRawData >= bytes_.size()) return {};
  const std::size_t size = std::min<std::size_t>(
      {section.SizeOfRawData, section.VirtualSize, bytes_.size() - section.PointerToRawData});
  return std::span<const std::uint8_t>(bytes_).subspan(section.PointerToRawData, size);
}

AddressRange PeImage::CodeRange(CodeExtent extent) const {
  const std::uint32_t start = imageBase_ + codeSection_.VirtualAddress;
  const std::uint32_t size =
      extent == CodeExtent::RawSize ? codeSection_.SizeOfRawData : codeSection_.VirtualSize;
  return {start, std::int64_t{start} + size};
}

void PeImage::ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const {
  ByteCursor at = CursorAt(va);
  const std::span<const std::uint8_t> bytes = at.Bytes(count);
  if (!at.Ok()) throw EReadError();
  if (count != 0) std::memcpy(destination, bytes.data(), count);
}

std::uint32_t PeImage::ReadDwordSlowly(std::uint32_t va) const {
  ByteCursor at = CursorAt(va);
  const std::uint32_t value = at.U32();
  if (!at.Ok()) throw EReadError();
  return value;
}

std::uint64_t PeImage::ReadPointer(std::uint32_t va) const {
  ByteCursor at = CursorAt(va);
  const std::uint64_t value = at.Pointer();
  if (!at.Ok()) throw EReadError();
  return value;
}

std::string PeImage::ReadShortString(std::uint32_t va) const {
  // A length that runs past the end of the file is a read error, like any other.
  ByteCursor at = CursorAt(va);
  std::string text = at.ShortString();
  if (!at.Ok()) throw EReadError();
  return text;
}

}  // namespace quiva
