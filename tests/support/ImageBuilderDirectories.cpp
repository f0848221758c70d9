// The image builder's import and export directories and text constants,
// written into the code section like everything else it builds: tables
// first, with room left for addresses that are poked in once the texts they
// point at are placed.
#include "ImageBuilder.h"

namespace quiva::testing {

namespace {
constexpr std::uint32_t kDescriptorSize = 20;
constexpr std::uint32_t kDelayDescriptorSize = 32;
constexpr std::uint32_t kExportDirectorySize = 40;
// Where a bound address table says its functions were found.
constexpr std::uint32_t kBoundAddressBase = 0x7C800000;
}  // namespace

// Entries are kept by index, so a later call for the same index, such as the one AddImports makes
// for index 1, replaces an earlier one.
void ImageBuilder::SetDataDirectory(std::size_t index, std::uint32_t rva, std::uint32_t size) {
  directories_[index] = {rva, size};
}

// Reserves the zeroed descriptors first. Then, for each descriptor in turn, it writes its lookup
// table, its address table and its DLL name. Each hint/name entry is appended behind these, and
// its RVA is poked back into the table slots, so the tables need no sizes known in advance.
std::vector<std::array<std::uint32_t, 3>> ImageBuilder::AddImportTables(
    const std::vector<ImportSpec>& descriptors, std::uint32_t descriptorSize, ImportHandle& h) {
  // A PE32+ image's tables hold 64-bit entries, the ordinal flag in bit 63.
  const std::uint32_t entrySize = pe32PlusHigh_ ? 8 : 4;
  std::vector<std::array<std::uint32_t, 3>> tables;
  Align(4);
  h.directory = Here();
  // One descriptor more than given stays all zero and ends the list; for example, two descriptors
  // take (2 + 1) * 20 = 60 bytes.
  code().resize(code().size() + (descriptors.size() + 1) * descriptorSize, 0);
  for (const ImportSpec& spec : descriptors) {
    // Each table has one zero entry more than it has functions, to end it; for example, three
    // functions take 16 bytes in a 32-bit image and 32 in a PE32+ one.
    const std::size_t tableBytes = (spec.functions.size() + 1) * entrySize;
    Align(4);
    const Va lookup = spec.noLookupTable ? 0 : Here();
    if (!spec.noLookupTable) code().resize(code().size() + tableBytes, 0);
    const Va address = Here();
    code().resize(code().size() + tableBytes, 0);
    const Va dllName = Here();
    code().insert(code().end(), spec.dll.begin(), spec.dll.end());
    Put8(0);

    std::vector<Va> entries;
    std::vector<Va> names;
    for (std::size_t j = 0; j < spec.functions.size(); ++j) {
      const ImportEntrySpec& f = spec.functions[j];
      std::uint32_t entry = 0;
      std::uint32_t entryHigh = 0;
      Va name = 0;
      // An ordinal import sets the top bit of the entry (bit 31, or bit 63 through the high dword
      // for PE32+) and gets no hint/name entry, so its name stays 0.
      if (f.ordinal) {
        entry = *f.ordinal;
        (pe32PlusHigh_ ? entryHigh : entry) |= 0x80000000u;
      } else {
        // The hint is a 16-bit word, so each hint/name entry starts 2-aligned; the table entry
        // holds the entry's RVA.
        Align(2);
        name = Here();
        Put16(f.hint);
        code().insert(code().end(), f.name.begin(), f.name.end());
        Put8(0);
        entry = name - imageBase_;
      }
      const auto offset = static_cast<std::uint32_t>(entrySize * j);
      if (lookup != 0) {
        PokeDword(lookup + offset, entry);
        if (pe32PlusHigh_) PokeDword(lookup + offset + 4, entryHigh);
      }
      // A bound slot gets a made-up address spaced 16 apart per byte of offset; for example, entry
      // 2 of a 32-bit table (offset 8) gets 0x7C800080.
      PokeDword(address + offset, spec.bound ? kBoundAddressBase + 16 * offset : entry);
      if (pe32PlusHigh_) PokeDword(address + offset + 4, spec.bound ? 0 : entryHigh);
      entries.push_back(address + offset);
      names.push_back(name);
    }
    // A missing lookup table stays 0 here rather than becoming 0 - imageBase_.
    tables.push_back(
        {lookup == 0 ? 0 : lookup - imageBase_, address - imageBase_, dllName - imageBase_});
    h.lookupTables.push_back(lookup);
    h.addressSlots.push_back(std::move(entries));
    h.dllNames.push_back(dllName);
    h.names.push_back(std::move(names));
  }
  return tables;
}

ImportHandle ImageBuilder::AddImports(const std::vector<ImportSpec>& descriptors) {
  ImportHandle h;
  const auto tables = AddImportTables(descriptors, kDescriptorSize, h);
  for (std::size_t d = 0; d < descriptors.size(); ++d) {
    const ImportSpec& spec = descriptors[d];
    const Va descriptor = h.directory + static_cast<std::uint32_t>(d) * kDescriptorSize;
    // The descriptor is laid out as OriginalFirstThunk, TimeDateStamp, ForwarderChain, Name,
    // FirstThunk; a bound descriptor sets the middle two to -1.
    PokeDword(descriptor, tables[d][0]);
    PokeDword(descriptor + 4, spec.bound ? 0xFFFFFFFF : 0);
    PokeDword(descriptor + 8, spec.bound ? 0xFFFFFFFF : 0);
    PokeDword(descriptor + 12, tables[d][2]);
    PokeDword(descriptor + 16, tables[d][1]);
  }
  // The size includes the terminating zero descriptor.
  SetDataDirectory(1, h.directory - imageBase_,
                   static_cast<std::uint32_t>((descriptors.size() + 1) * kDescriptorSize));
  return h;
}

ImportHandle ImageBuilder::AddDelayImports(const std::vector<ImportSpec>& descriptors,
                                           bool virtualAddresses) {
  ImportHandle h;
  const auto tables = AddImportTables(descriptors, kDelayDescriptorSize, h);
  // Where each slot points until the first call: a stub that loads the DLL.
  const Va stub = AddCode({0xC3});
  // With virtualAddresses, adding the image base turns each RVA from AddImportTables into a VA;
  // otherwise the RVAs are used as they are.
  const std::uint32_t base = virtualAddresses ? imageBase_ : 0;
  for (std::size_t d = 0; d < descriptors.size(); ++d) {
    Align(4);
    const Va moduleHandle = Here();
    Put32(0);
    // These pokes replace the name RVAs or ordinals that AddImportTables put in the address table.
    for (const Va slot : h.addressSlots[d]) {
      PokeDword(slot, stub);
      if (pe32PlusHigh_) PokeDword(slot + 4, *pe32PlusHigh_);
    }
    if (virtualAddresses) {
      // The name table's entries are virtual addresses too.
      for (std::size_t j = 0; j < h.names[d].size(); ++j) {
        // Ordinal entries (name 0) keep the value AddImportTables wrote.
        if (h.names[d][j] != 0)
          PokeDword(h.lookupTables[d] + 4 * static_cast<std::uint32_t>(j), h.names[d][j]);
      }
    }
    const Va descriptor = h.directory + static_cast<std::uint32_t>(d) * kDelayDescriptorSize;
    // The fields that follow are name, module handle slot, address table and name table. The last
    // 12 bytes stay zero.
    PokeDword(descriptor, virtualAddresses ? 0 : 1);  // grAttrs: dlattrRva
    PokeDword(descriptor + 4, base + tables[d][2]);
    PokeDword(descriptor + 8, base + moduleHandle - imageBase_);
    PokeDword(descriptor + 12, base + tables[d][1]);
    PokeDword(descriptor + 16, tables[d][0] == 0 ? 0 : base + tables[d][0]);
  }
  SetDataDirectory(13, h.directory - imageBase_,
                   static_cast<std::uint32_t>((descriptors.size() + 1) * kDelayDescriptorSize));
  return h;
}

ExportHandle ImageBuilder::AddExports(std::string_view dll, std::uint32_t ordinalBase,
                                      const std::vector<ExportEntrySpec>& entries) {
  ExportHandle h;
  Align(4);
  h.directory = Here();
  code().resize(code().size() + kExportDirectorySize, 0);
  h.addressTable = Here();
  code().resize(code().size() + 4 * entries.size(), 0);
  std::vector<std::uint16_t> namedIndexes;
  // The indexes are stored as 16-bit values because the ordinal table holds 16-bit positions in
  // the address table (i, not ordinalBase + i).
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].name.empty()) namedIndexes.push_back(static_cast<std::uint16_t>(i));
  }
  h.nameTable = Here();
  code().resize(code().size() + 4 * namedIndexes.size(), 0);
  h.ordinalTable = Here();
  code().resize(code().size() + 2 * namedIndexes.size(), 0);
  const Va dllName = Here();
  code().insert(code().end(), dll.begin(), dll.end());
  Put8(0);
  // Name pointers follow the order the entries were given in.
  for (std::size_t m = 0; m < namedIndexes.size(); ++m) {
    const std::string& name = entries[namedIndexes[m]].name;
    const Va text = Here();
    code().insert(code().end(), name.begin(), name.end());
    Put8(0);
    PokeDword(h.nameTable + static_cast<std::uint32_t>(4 * m), text - imageBase_);
    Poke(h.ordinalTable + static_cast<std::uint32_t>(2 * m),
         {static_cast<std::uint8_t>(namedIndexes[m]),
          static_cast<std::uint8_t>(namedIndexes[m] >> 8)});
    h.names.push_back(text);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Va target = entries[i].address;
    // A forwarder's text is placed inside the directory's span, so its RVA falls within data
    // directory 0; this is what marks an export as forwarded.
    if (!entries[i].forwarder.empty()) {
      target = Here();
      code().insert(code().end(), entries[i].forwarder.begin(), entries[i].forwarder.end());
      Put8(0);
    }
    // An address of 0 is written as 0 rather than as 0 - imageBase_.
    PokeDword(h.addressTable + static_cast<std::uint32_t>(4 * i),
              target == 0 ? 0 : target - imageBase_);
  }
  // The size covers everything from the directory through the last forwarder text. Poke does not
  // grow the section, so measuring the size before these pokes is safe.
  const std::uint32_t size = Here() - h.directory;
  // Bytes 0 to 11 (characteristics, time stamp, versions) stay zero. From offset 12 come the name,
  // base, entry count, name count and the three table RVAs.
  PokeDword(h.directory + 12, dllName - imageBase_);
  PokeDword(h.directory + 16, ordinalBase);
  PokeDword(h.directory + 20, static_cast<std::uint32_t>(entries.size()));
  PokeDword(h.directory + 24, static_cast<std::uint32_t>(namedIndexes.size()));
  PokeDword(h.directory + 28, h.addressTable - imageBase_);
  PokeDword(h.directory + 32, h.nameTable - imageBase_);
  PokeDword(h.directory + 36, h.ordinalTable - imageBase_);
  SetDataDirectory(0, h.directory - imageBase_, size);
  return h;
}

Va ImageBuilder::AddLongString(std::string_view text) {
  Align(4);
  // The header is a reference count of -1 and the length, so the length lies at chars - 4; for
  // example, after aligning to 0x401004, chars is 0x40100C.
  Put32(0xFFFFFFFF);
  Put32(static_cast<std::uint32_t>(text.size()));
  const Va chars = Here();
  code().insert(code().end(), text.begin(), text.end());
  Put8(0);
  return chars;
}

Va ImageBuilder::AddUnicodeString(std::u16string_view text) {
  Align(4);
  // In front of the reference count and the length come the code page and the element size, so
  // chars starts 12 bytes after the aligned start. The length is counted in 16-bit units and a
  // 16-bit zero ends the text.
  Put16(1200);  // UTF-16LE
  Put16(2);
  Put32(0xFFFFFFFF);
  Put32(static_cast<std::uint32_t>(text.size()));
  const Va chars = Here();
  for (const char16_t c : text) Put16(static_cast<std::uint16_t>(c));
  Put16(0);
  return chars;
}

}  // namespace quiva::testing
