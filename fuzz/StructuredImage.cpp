// The fuzzed program and the edits applied to it.
#include "StructuredImage.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace quiva::fuzz {

namespace {

using testing::ByteVector;
using testing::ClassHandle;
using testing::ImageBuilder;
using testing::Va;

// Where the builder puts the headers (ImageBuilder's constants).
constexpr std::uint32_t kNt = ImageBuilder::kNtHeadersOffset;
// The NT headers start with a 4-byte signature and a 20-byte file header (24 bytes), followed by a
// 224-byte optional header; the section table comes right after that.
constexpr std::uint32_t kSectionTable = kNt + 24 + 224;
constexpr std::uint32_t kSectionHeaderSize = 40;

// Boundary values for operation 4.
constexpr std::array<std::uint32_t, 12> kBoundaries = {
    0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFC, 0xFFFFFFFF};

// Gathers the landmarks while the image is being built. Virtual-address landmarks get their file
// offsets only in Finish, after all of the layout is known. Header landmarks already carry their
// file offset and keep va 0.
class Recorder {
 public:
  explicit Recorder(ImageBuilder& b) : b_(b) {}
  // The offset is left at 0 here; Finish fills it in from the virtual address.
  void At(Va va, std::uint8_t width) { vas_.push_back({0, width, va}); }
  void Dwords(Va va, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) At(va + 4 * i, 4);
  }
  void Header(std::uint32_t offset, std::uint8_t width) { headers_.push_back({offset, width, 0}); }

  // The type-info reference's cell, kind and name length, and the type data
  // at every byte offset up to span bytes behind the name.
  void Type(Va ref, std::size_t nameLength, std::uint32_t span) {
    At(ref, 4);
    At(ref + 4, 1);
    At(ref + 5, 1);
    const Va data = ref + 6 + static_cast<std::uint32_t>(nameLength);
    for (std::uint32_t k = 0; k < span; ++k) At(data + k, k % 4 == 0 ? 4 : 1);
  }

  void Class(const ClassHandle& h, testing::VmtLayout layout, std::size_t virtuals) {
    const testing::VmtSlots slots = testing::SlotsOf(layout);
    // selfPtr is negative, so this loop records each 4-byte slot from the self pointer up to the
    // VMT address, not including the VMT address itself.
    for (int offset = slots.selfPtr; offset < 0; offset += 4) At(h.vmt + offset, 4);
    // At least one virtual slot is recorded, even for a class that has none.
    Dwords(h.vmt, static_cast<std::uint32_t>(std::max<std::size_t>(virtuals, 1)));
    At(h.name, 1);
    if (h.typeInfo != 0) At(h.typeInfo + 4, 1);
    // These are the field table's word count, the dword field-class-table pointer, the first
    // field's dword offset, its word class index and its name-length byte. The last two entries
    // here are the class table's count and its first entry.
    if (h.fieldTable != 0) {
      At(h.fieldTable, 2);
      At(h.fieldTable + 2, 4);
      At(h.fieldTable + 6, 4);
      At(h.fieldTable + 10, 2);
      At(h.fieldTable + 12, 1);
      At(h.fieldClassTable, 2);
      At(h.fieldClassTable + 2, 4);
    }
    if (h.methodTable != 0) {
      At(h.methodTable, 2);
      At(h.methodTable + 2, 2);
      At(h.methodTable + 4, 4);
      At(h.methodTable + 8, 1);
    }
    if (h.dynamicTable != 0) {
      At(h.dynamicTable, 2);
      At(h.dynamicTable + 2, 2);
    }
  }

  // Header landmarks come first, then the virtual-address ones in recording order. ApplyEdits
  // picks landmarks by index, so this order decides which field each index hits.
  std::vector<Landmark> Finish() const {
    std::vector<Landmark> out = headers_;
    for (Landmark l : vas_) {
      l.offset = b_.FileOffsetOf(l.va);
      out.push_back(l);
    }
    return out;
  }

 private:
  ImageBuilder& b_;
  std::vector<Landmark> vas_;
  std::vector<Landmark> headers_;
};

// Writes little-endian. Any byte that falls past the end is dropped, so edits aimed beyond a file
// that a cut shortened change nothing.
void Store(ByteVector& bytes, std::uint32_t offset, std::uint8_t width, std::uint32_t value) {
  for (std::uint8_t i = 0; i < width; ++i) {
    if (offset + i < bytes.size()) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Bytes past the end read as zero.
std::uint32_t Load(const ByteVector& bytes, std::uint32_t offset, std::uint8_t width) {
  std::uint32_t value = 0;
  for (std::uint8_t i = 0; i < width; ++i) {
    if (offset + i < bytes.size()) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  }
  return value;
}

}  // namespace

Program BuildProgram(testing::VmtLayout layout) {
  ImageBuilder b(layout);
  Recorder r(b);

  // Type information of every kind; Boolean first, as in every Delphi program.
  const Va boolean = b.AddEnum("Boolean", {"False", "True"}, "System");
  // The name length must match the name ("Boolean" has 7 characters), because the type data is
  // located just after the name.
  r.Type(boolean, 7, 40);
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  r.Type(integer, 7, 9);
  const Va ansiChar = b.AddOrdinal(TypeKind::Char, "AnsiChar", 0, 255, 1);
  r.Type(ansiChar, 8, 9);
  r.Type(b.AddOrdinal(TypeKind::WChar, "Char", 0, 65535, 3), 4, 9);
  const Va align = b.AddEnum("TAlign", {"alNone", "alTop", "alClient"}, "Controls");
  r.Type(align, 6, 40);
  r.Type(b.AddEnum({.name = "TSub", .unit = "Controls", .low = 0, .high = 1, .base = align}), 4,
         22);
  r.Type(b.AddFloat("Double", 1), 6, 1);
  r.Type(b.AddPlainType(TypeKind::String, "ShortString", {0xFF}), 11, 1);
  r.Type(b.AddSet("TAlignSet", align), 9, 5);
  r.Type(b.AddMethodType({.name = "TGetTextEvent",
                          .kind = 1,
                          .params = {{.name = "Sender", .type = "TObject"},
                                     {.flags = 1, .name = "Text", .type = "string"},
                                     {.flags = 2, .name = "Index", .type = "Integer"}},
                          .result = "Boolean"}),
         13, 48);
  const Va ustring = b.AddPlainType(TypeKind::UString, "UnicodeString");
  r.Type(ustring, 13, 0);
  r.Type(b.AddStaticArray("TNames", 16, 4, ustring), 6, 12);
  r.Type(b.AddRecord("TSearchRec", 0x250, {{ustring, 0x14}, {integer, 0x18}}), 10, 24);
  r.Type(b.AddInterface({.name = "IInterface",
                         .guid = testing::ParseGuid("{00000000-0000-0000-C000-000000000046}"),
                         .unit = "System"}),
         10, 24);
  r.Type(b.AddPlainType(TypeKind::LString, "AnsiString", {0, 0}), 10, 0);
  r.Type(b.AddPlainType(TypeKind::WString, "WideString"), 10, 0);
  r.Type(b.AddPlainType(TypeKind::Variant, "Variant"), 7, 0);
  r.Type(b.AddPlainType(TypeKind::Int64, "Int64", ByteVector(16, 0)), 5, 0);
  r.Type(b.AddPlainType(TypeKind::DynArray, "TBytes", ByteVector(12, 0)), 6, 0);

  // Routines: a stub, a routine with frame slots and calls, and one with the
  // compiler's exception-frame set-up.
  const Va stub = b.AddCode({0xC3});
  b.SetHeaderMethod(stub);
  b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});  // a Delphi fingerprint
  const Va frame = b.AddCode({0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x89, 0x45, 0xFC, 0x85, 0xC0,
                              0x74, 0x05, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x5D, 0xC2, 0x04, 0x00});
  // Rounds up to a multiple of 4. If Here() % 4 is 1, (4 - 1) % 4 = 3 is added; if Here() is
  // already aligned, (4 - 0) % 4 = 0 is added.
  const Va seh = b.Here() + (4 - b.Here() % 4) % 4;
  const Va handler = seh + 3 + 14 + 8;  // the jmp behind the frame removal
  ByteVector sehCode = {0x55, 0x8B, 0xEC, 0x33, 0xC0, 0x55, 0x68};
  // The handler address becomes the little-endian operand of the push (0x68) at seh+6.
  for (int i = 0; i < 4; ++i) sehCode.push_back(static_cast<std::uint8_t>(handler >> (8 * i)));
  sehCode.insert(sehCode.end(), {0x64, 0xFF, 0x30, 0x64, 0x89, 0x20, 0x33, 0xC0, 0x5A, 0x59, 0x59,
                                 0x64, 0x89, 0x10, 0xE9, 0x00, 0x00, 0x00, 0x00, 0x5D, 0xC3});
  // The handler address is already embedded in the code, so the routine must land exactly at the
  // address it was computed for.
  if (b.AddCode(sehCode) != seh) throw std::logic_error("exception-frame routine misplaced");
  // Records seh+3 to seh+14 one byte at a time, which covers the frame set-up including the four
  // handler-address bytes.
  for (std::uint32_t k = 0; k < 12; ++k) r.At(seh + 3 + k, 1);
  for (std::uint32_t k = 0; k < 22; ++k) r.At(frame + k, 1);

  // Classes from TObject to a form.
  const ClassHandle tobject = b.AddClass({.name = "TObject", .virtuals = {stub}});
  // The virtual count passed here matches the length of .virtuals, so every slot the builder wrote
  // is recorded.
  r.Class(tobject, layout, 1);
  const ClassHandle tcontrol = b.AddClass({.name = "TControl",
                                           .parent = tobject.ref,
                                           .unit = "Controls",
                                           .virtuals = {stub, frame},
                                           .dynamics = {{0xFFF0, frame}},
                                           .instanceSize = 420,
                                           .propCount = 2});
  r.Class(tcontrol, layout, 2);
  const ClassHandle tbutton = b.AddClass(
      {.name = "TButton", .parent = tcontrol.ref, .unit = "StdCtrls", .virtuals = {stub, frame}});
  r.Class(tbutton, layout, 2);
  const ClassHandle tform = b.AddClass(
      {.name = "TForm", .parent = tcontrol.ref, .unit = "Forms", .virtuals = {stub, frame}});
  r.Class(tform, layout, 2);
  const ClassHandle tform1 =
      b.AddClass({.name = "TForm1",
                  .parent = tform.ref,
                  .unit = "Unit1",
                  .fields = {{"Button1", 0x390, tbutton.ref}, {"Button2", 0x394, tbutton.ref}},
                  .methods = {{"Button1Click", seh}, {"FormCreate", frame}},
                  .virtuals = {stub, frame, seh},
                  .dynamics = {{0x0233, seh}, {0xFFF1, frame}},
                  .instanceSize = 0x398});
  r.Class(tform1, layout, 3);

  const Va entry = b.AddCode({0x55, 0x8B, 0xEC, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xA1, 0x00, 0x10,
                              0x40, 0x00, 0x8B, 0xE5, 0x5D, 0xC3});
  for (std::uint32_t k = 0; k < 17; ++k) r.At(entry + k, 1);
  b.SetEntryPoint(entry);
  // The loop below records the header fields of exactly two sections.
  b.AddSection({.name = "DATA", .data = ByteVector(0x20, 0)});

  // Offset 60 is the DOS header's pointer to the NT headers. kNt+6 and kNt+20 are the section
  // count and the optional-header size. The two after them are the entry point and the image base.
  r.Header(60, 4);
  r.Header(kNt + 6, 2);
  r.Header(kNt + 20, 2);
  r.Header(kNt + 24 + 16, 4);
  r.Header(kNt + 24 + 28, 4);
  for (std::uint32_t s = 0; s < 2; ++s) {
    // In each section header, offsets 8, 12, 16 and 20 are the virtual size, virtual address, raw
    // size and raw-data pointer.
    for (std::uint32_t field = 8; field <= 20; field += 4) {
      r.Header(kSectionTable + s * kSectionHeaderSize + field, 4);
    }
  }
  return {b.Bytes(), r.Finish()};
}

// Edits apply in order to one copy, so each edit sees the results of the earlier ones. A trailing
// part shorter than kEditSize is ignored.
ByteVector ApplyEdits(const Program& program, const std::uint8_t* edits, std::size_t size) {
  ByteVector bytes = program.bytes;
  const std::vector<Landmark>& marks = program.landmarks;
  for (std::size_t at = 0; at + kEditSize <= size; at += kEditSize) {
    const std::uint8_t* e = edits + at;
    // Bytes 1-2 are read as a little-endian index and reduced modulo the count. For example,
    // 0x0102 with 100 landmarks picks 258 % 100 = 58.
    const Landmark& mark = marks[(e[1] | (e[2] << 8)) % marks.size()];
    const std::uint32_t operand = std::uint32_t{e[3]} | std::uint32_t{e[4]} << 8 |
                                  std::uint32_t{e[5]} << 16 | std::uint32_t{e[6]} << 24;
    constexpr std::array<std::uint8_t, 4> kWidths = {0, 1, 2, 4};
    // Bits 3-4 select the width. For example, e[0] = 0x11 means operation 1 with width index 2, so
    // 2 bytes. Index 0 falls back to the landmark's own width.
    const std::uint8_t width =
        kWidths[(e[0] >> 3) & 3] != 0 ? kWidths[(e[0] >> 3) & 3] : mark.width;
    switch (e[0] & 7) {
      case 0:
        Store(bytes, mark.offset, width, operand);
        break;
      case 1:
        Store(bytes, mark.offset, width, Load(bytes, mark.offset, width) ^ operand);
        break;
      case 2:
        // The low byte is sign-extended, so 0xFF adds 0xFFFFFFFF, which subtracts 1 modulo 2^32.
        // Store then keeps only the low width bytes.
        Store(bytes, mark.offset, width,
              Load(bytes, mark.offset, width) +
                  static_cast<std::uint32_t>(static_cast<std::int8_t>(operand & 0xFF)));
        break;
      case 3: {
        // Header landmarks have va 0, so if the target is one of them, only the signed delta is
        // stored.
        const Landmark& target = marks[(operand & 0xFFFFFF) % marks.size()];
        const auto delta = static_cast<std::int8_t>(operand >> 24);
        Store(bytes, mark.offset, width, target.va + static_cast<std::uint32_t>(delta));
        break;
      }
      case 4:
        Store(bytes, mark.offset, width, kBoundaries[operand % kBoundaries.size()]);
        break;
      case 5:
        // The width selection is ignored here; exactly one byte is written, up to 255 bytes past
        // the field.
        Store(bytes, mark.offset + ((operand >> 8) & 0xFF), 1, operand & 0xFF);
        break;
      case 6:
        // The file only ever shrinks. For example, mark.offset 0x400 with low byte 0x10 cuts the
        // file to 0x410 bytes, unless it is already shorter.
        bytes.resize(std::min<std::size_t>(bytes.size(), mark.offset + (operand & 0xFF)));
        break;
      case 7:
        // For a header landmark this stores 0.
        Store(bytes, mark.offset, width, mark.va);
        break;
    }
  }
  return bytes;
}

}  // namespace quiva::fuzz
