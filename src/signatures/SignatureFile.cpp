// The .qsig layout, written and read field by field, little-endian. Every
// count is checked against the bytes left before anything is reserved for
// it, so a file that claims millions of entries fails at once rather than
// after allocating for them.
#include "signatures/SignatureFile.h"

#include <fmt/format.h>

#include "core/ByteCursor.h"

namespace quiva {

namespace {

constexpr char kMagic[4] = {'Q', 'S', 'I', 'G'};
constexpr char kTrailer[4] = {'Q', 'E', 'N', 'D'};
// The fewest bytes a routine record can take: an empty name, a length, a
// one-byte window, no mask runs, a checksum and no callees.
constexpr std::size_t kMinRoutineBytes = 2 + 4 + 1 + 1 + 4 + 8 + 2;
// A class record is at least the length field of an empty name plus a slot count.
constexpr std::size_t kMinClassBytes = 2 + 2;
// A package record is at least its machine, the length fields of an empty name and an empty
// version, and its routine and class counts.
constexpr std::size_t kMinPackageBytes = 2 + 2 + 2 + 4 + 4;

// Builds the file in memory, least significant byte first, so the layout is the same on any host.
class Writer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void Text(const std::string& text) {
    // Longer names are cut to kMaxSignatureText, so the writer never emits a text that the reader
    // would refuse.
    const std::size_t size = std::min(text.size(), kMaxSignatureText);
    U16(static_cast<std::uint16_t>(size));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
  }
  void Raw(std::span<const std::uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
  }
  void Raw(const char (&raw)[4]) {
    for (const char c : raw) U8(static_cast<std::uint8_t>(c));
  }
  // Moves the bytes out, so each Writer yields one file.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads through a bounded cursor and turns every shortfall or broken bound into a
// SignatureFileError that names the source and the byte position.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const std::string& source)
      : cursor_(bytes), source_(source) {}

  [[noreturn]] void Fail(std::string_view what) const {
    throw SignatureFileError(fmt::format("\"{}\" is no usable signature file: {} (at byte {})",
                                         source_, what, cursor_.Position()));
  }
  // Every read first checks that its bytes are there, so the cursor is never asked to read past
  // the end.
  void Need(std::size_t n, std::string_view what) const {
    if (!cursor_.Has(n)) Fail(fmt::format("it ends inside {}", what));
  }
  std::uint8_t U8(std::string_view what) {
    Need(1, what);
    return cursor_.U8();
  }
  std::uint16_t U16(std::string_view what) {
    Need(2, what);
    return cursor_.U16();
  }
  std::uint32_t U32(std::string_view what) {
    Need(4, what);
    return cursor_.U32();
  }
  std::uint64_t U64(std::string_view what) {
    Need(8, what);
    return cursor_.U64();
  }
  std::string Text(std::string_view what) {
    const std::uint16_t size = U16(what);
    // The bound is checked before the length is used, so no text can claim more than
    // kMaxSignatureText bytes.
    if (size > kMaxSignatureText)
      Fail(fmt::format("{} is longer than {} bytes", what, kMaxSignatureText));
    Need(size, what);
    const std::span<const std::uint8_t> raw = cursor_.Bytes(size);
    return std::string(raw.begin(), raw.end());
  }
  std::span<const std::uint8_t> Raw(std::size_t n, std::string_view what) {
    Need(n, what);
    return cursor_.Bytes(n);
  }
  // A count of records of at least minBytes each, checked against the bytes left.
  std::uint32_t Count(std::size_t minBytes, std::string_view what) {
    const std::uint32_t count = U32(what);
    // Widening to 64 bits keeps the product from overflowing. For example, 1,000,000 routines at
    // 22 bytes each need 22,000,000 bytes left, and a file with fewer fails here before anything
    // is reserved.
    if (std::uint64_t{count} * minBytes > cursor_.Left()) {
      Fail(fmt::format("it claims {} {}, more than its size holds", count, what));
    }
    return count;
  }
  [[nodiscard]] std::size_t Left() const { return cursor_.Left(); }

 private:
  ByteCursor cursor_;
  // Held by reference, so the source string must outlive the Reader; the parameter of
  // ReadSignatureFile does.
  const std::string& source_;
};

void WriteRoutine(Writer& w, const RoutineSignature& r) {
  w.Text(r.name);
  w.U32(r.length);
  w.U8(static_cast<std::uint8_t>(r.window.size()));
  w.Raw(r.window);
  w.U32(static_cast<std::uint32_t>(r.mask.size()));
  for (const MaskRun& run : r.mask) {
    w.U32(run.offset);
    w.U32(run.length);
  }
  w.U64(r.checksum);
  w.U16(static_cast<std::uint16_t>(r.callees.size()));
  for (const std::string& callee : r.callees) w.Text(callee);
}

RoutineSignature ReadRoutine(Reader& r) {
  RoutineSignature routine;
  routine.name = r.Text("a routine's name");
  if (routine.name.empty()) r.Fail("a routine has no name");
  routine.length = r.U32("a routine's length");
  if (routine.length == 0 || routine.length > kMaxSignatureRoutineLength) {
    r.Fail(fmt::format("routine \"{}\" has the length {}", routine.name, routine.length));
  }
  const std::uint8_t window = r.U8("a routine's window");
  // The window must be exactly min(length, kSignatureWindow): 20 bytes for a 20-byte routine, and
  // 32 for a 100-byte one.
  if (window != std::min(routine.length, kSignatureWindow)) {
    r.Fail(fmt::format("routine \"{}\" has a window of {} bytes for {} bytes", routine.name, window,
                       routine.length));
  }
  const std::span<const std::uint8_t> bytes = r.Raw(window, "a routine's window");
  routine.window.assign(bytes.begin(), bytes.end());
  // Each run takes 8 bytes (an offset and a length), so the count is weighed against that.
  const std::uint32_t runs = r.Count(8, "mask runs");
  if (runs > kMaxSignatureMaskRuns)
    r.Fail(fmt::format("routine \"{}\" has {} mask runs", routine.name, runs));
  std::uint64_t end = 0;
  for (std::uint32_t k = 0; k < runs; ++k) {
    MaskRun run;
    run.offset = r.U32("a mask run");
    run.length = r.U32("a mask run");
    // In order, apart, inside the routine: the matcher walks them once.
    if (run.length == 0 || run.offset < end ||
        std::uint64_t{run.offset} + run.length > routine.length) {
      r.Fail(fmt::format("routine \"{}\" has a mask run out of order or outside it", routine.name));
    }
    // end is where the last run stopped, kept in 64 bits so that offset plus length cannot wrap.
    // The next run may begin there but not before: (4,4) then (8,2) passes, while (4,4) then (6,1)
    // fails.
    end = std::uint64_t{run.offset} + run.length;
    routine.mask.push_back(run);
  }
  // No code byte the mask covers is kept.
  for (const MaskRun& run : routine.mask) {
    // Only the window holds raw bytes. Masked bytes past it exist only inside the checksum, so
    // they cannot be checked here.
    for (std::uint32_t at = run.offset; at < run.offset + run.length && at < window; ++at) {
      if (routine.window[at] != 0) {
        r.Fail(fmt::format("routine \"{}\" keeps a masked byte", routine.name));
      }
    }
  }
  routine.checksum = r.U64("a routine's checksum");
  const std::uint16_t callees = r.U16("a routine's callees");
  if (callees > kMaxSignatureCallees) {
    r.Fail(fmt::format("routine \"{}\" has {} callees", routine.name, callees));
  }
  // Each callee's text takes at least its 2-byte length, so the claimed count is weighed against
  // the bytes left before any name is read.
  if (std::size_t{callees} * 2 > r.Left()) r.Fail("it ends inside a routine's callees");
  for (std::uint16_t k = 0; k < callees; ++k) routine.callees.push_back(r.Text("a callee's name"));
  return routine;
}

}  // namespace

std::uint64_t SignatureChecksum(std::span<const std::uint8_t> bytes) {
  // These are FNV-1a's standard 64-bit offset basis and prime. An empty span returns the offset
  // basis unchanged.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Fields are written in exactly the order ReadSignatureFile reads them, so the two must change
// together.
std::vector<std::uint8_t> WriteSignatureFile(const SignatureFile& file) {
  Writer w;
  w.Raw(kMagic);
  w.U16(kSignatureFormatVersion);
  // The second header word is written as 0, and the reader skips it.
  w.U16(0);
  w.U32(static_cast<std::uint32_t>(file.packages.size()));
  for (const PackageSignatures& p : file.packages) {
    w.U16(p.machine);
    w.Text(p.package);
    w.Text(p.version);
    w.U32(static_cast<std::uint32_t>(p.routines.size()));
    for (const RoutineSignature& r : p.routines) WriteRoutine(w, r);
    w.U32(static_cast<std::uint32_t>(p.classes.size()));
    for (const ClassSlots& c : p.classes) {
      w.Text(c.name);
      // Slot names are capped at kMaxSignatureSlots, the bound ReadSignatureFile holds files to.
      w.U16(static_cast<std::uint16_t>(std::min(c.slotNames.size(), kMaxSignatureSlots)));
      for (std::size_t k = 0; k < c.slotNames.size() && k < kMaxSignatureSlots; ++k)
        w.Text(c.slotNames[k]);
    }
  }
  // The end mark lets the reader tell a whole file from one cut short at a record boundary.
  w.Raw(kTrailer);
  return w.Take();
}

SignatureFile ReadSignatureFile(std::span<const std::uint8_t> bytes, const std::string& source) {
  Reader r(bytes, source);
  const std::span<const std::uint8_t> magic = r.Raw(4, "its header");
  if (!std::equal(magic.begin(), magic.end(), kMagic)) {
    r.Fail("it does not start with \"QSIG\"");
  }
  const std::uint16_t version = r.U16("its header");
  // A file of another format version gets its own message saying how to remake it, instead of
  // failing at whichever field differs.
  if (version != kSignatureFormatVersion) {
    throw SignatureFileError(fmt::format(
        "\"{}\" is a signature file of format version {}; this build reads version {}; make it "
        "again with 'quiva-cli signatures make'",
        source, version, kSignatureFormatVersion));
  }
  (void)r.U16("its header");
  SignatureFile file;
  const std::uint32_t packages = r.Count(kMinPackageBytes, "packages");
  for (std::uint32_t p = 0; p < packages; ++p) {
    PackageSignatures package;
    package.machine = r.U16("a package's machine");
    // Only the two machine values the header defines are accepted.
    if (package.machine != kMachineI386 && package.machine != kMachineAmd64) {
      r.Fail(fmt::format("a package has the unknown machine 0x{:04X}", package.machine));
    }
    package.package = r.Text("a package's name");
    package.version = r.Text("a package's version");
    const std::uint32_t routines = r.Count(kMinRoutineBytes, "routines");
    package.routines.reserve(routines);
    for (std::uint32_t k = 0; k < routines; ++k) package.routines.push_back(ReadRoutine(r));
    const std::uint32_t classes = r.Count(kMinClassBytes, "classes");
    for (std::uint32_t k = 0; k < classes; ++k) {
      ClassSlots c;
      c.name = r.Text("a class's name");
      const std::uint16_t slots = r.U16("a class's slots");
      if (slots > kMaxSignatureSlots)
        r.Fail(fmt::format("class \"{}\" has {} slots", c.name, slots));
      // Each slot name takes at least its 2-byte length field.
      if (std::size_t{slots} * 2 > r.Left()) r.Fail("it ends inside a class's slots");
      for (std::uint16_t s = 0; s < slots; ++s) c.slotNames.push_back(r.Text("a slot's name"));
      package.classes.push_back(std::move(c));
    }
    file.packages.push_back(std::move(package));
  }
  const std::span<const std::uint8_t> trailer = r.Raw(4, "its end mark");
  if (!std::equal(trailer.begin(), trailer.end(), kTrailer)) r.Fail("its end mark is missing");
  // Bytes after the end mark make the file unusable, so padded or joined files are refused.
  if (r.Left() != 0) r.Fail("bytes follow its end mark");
  return file;
}

}  // namespace quiva
