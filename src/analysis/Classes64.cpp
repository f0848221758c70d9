// The 64-bit class scan: candidates from self-pointers, each checked for a
// readable name and instance size, then kept only when its parents lead to
// a root without a loop.
#include "analysis/Classes64.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "core/AddressText.h"
#include "core/LittleEndian.h"

namespace quiva {

namespace {

// The longest class name the compiler writes is a ShortString.
bool IsClassName(const std::string& name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name.front());
  const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
  if (!(first == '_' || letter || first >= 0x80)) return false;
  // Generic instances carry their arguments: "TList<System.Integer>".
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

class Reader {
 public:
  explicit Reader(const PeImage& image) : image_(image), base_(image.ImageBase64()) {}

  // The RVA of an address of the image that some section holds.
  [[nodiscard]] std::optional<std::uint32_t> RvaOf(std::uint64_t va) const {
    if (va < base_ || va - base_ > 0xFFFFFFFFu) return std::nullopt;
    const auto rva = static_cast<std::uint32_t>(va - base_);
    if (image_.FindSection(rva) == nullptr) return std::nullopt;
    return rva;
  }
  [[nodiscard]] std::optional<std::uint64_t> Word(std::uint64_t va) const {
    const std::optional<std::uint32_t> rva = RvaOf(va);
    if (!rva) return std::nullopt;
    ByteCursor at = image_.CursorAtRva(*rva, 8);
    const std::uint64_t value = at.U64();
    if (!at.Ok()) return std::nullopt;
    return value;
  }
  [[nodiscard]] std::optional<std::string> ShortString(std::uint64_t va) const {
    const std::optional<std::uint32_t> rva = RvaOf(va);
    if (!rva) return std::nullopt;
    ByteCursor at = image_.CursorAtRva(*rva);
    std::string text = at.ShortString();
    if (!at.Ok()) return std::nullopt;
    return text;
  }
  [[nodiscard]] std::uint64_t Base() const { return base_; }

 private:
  const PeImage& image_;
  std::uint64_t base_;
};

std::optional<Class64> ReadClass(const Reader& reader, Vmt64Layout layout,
                                 std::uint64_t reference) {
  const std::uint64_t vmt = reference - layout.selfPointer;
  const std::optional<std::uint64_t> namePointer = reader.Word(vmt + layout[VmtSlot::ClassName]);
  const std::optional<std::uint64_t> size = reader.Word(vmt + layout[VmtSlot::InstanceSize]);
  const std::optional<std::uint64_t> parent = reader.Word(vmt + layout[VmtSlot::Parent]);
  if (!namePointer || !size || !parent) return std::nullopt;
  // The instance size is an Integer in the low half of its slot.
  const auto instanceSize = static_cast<std::int32_t>(*size & 0xFFFFFFFFu);
  if (instanceSize <= 0) return std::nullopt;
  std::optional<std::string> name = reader.ShortString(*namePointer);
  if (!name || !IsClassName(*name)) return std::nullopt;
  return Class64{reference, vmt, std::move(*name), *parent,
                 static_cast<std::uint32_t>(instanceSize)};
}

// The classes of one layout: candidates whose parents lead to a root.
ClassScan64 ScanLayout(const PeImage& image, const Reader& reader, Vmt64Layout layout) {
  ClassScan64 scan;
  scan.layout = layout;
  std::unordered_map<std::uint64_t, Class64> candidates;
  std::vector<std::uint64_t> order;
  const auto distance = static_cast<std::uint64_t>(-std::int64_t{layout.selfPointer});
  for (const SectionHeader& section : image.Sections()) {
    const std::span<const std::uint8_t> bytes = image.SectionBytes(section);
    // Slots are 8-aligned in the address space.
    std::size_t i = (8 - section.VirtualAddress % 8) % 8;
    for (; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t at = reader.Base() + section.VirtualAddress + i;
      const std::uint64_t word =
          LoadLe32(&bytes[i]) | (std::uint64_t{LoadLe32(&bytes[i + 4])} << 32);
      if (word != at + distance || candidates.contains(at)) continue;
      if (std::optional<Class64> c = ReadClass(reader, layout, at)) {
        candidates.emplace(at, std::move(*c));
        order.push_back(at);
      }
    }
  }
  // Each chain is walked once: every class on it ends good (a root reached)
  // or bad (a loop, or a parent that is no class found).
  enum class State : std::uint8_t { Unknown, Good, Bad };
  std::unordered_map<std::uint64_t, State> state;
  for (const std::uint64_t start : order) {
    std::vector<std::uint64_t> path;
    State outcome = State::Bad;
    bool loops = false;
    for (std::uint64_t at = start;;) {
      const auto known = state.find(at);
      if (known != state.end() && known->second != State::Unknown) {
        outcome = known->second;
        break;
      }
      if (std::find(path.begin(), path.end(), at) != path.end()) {
        loops = true;
        break;
      }
      path.push_back(at);
      const std::uint64_t parent = candidates.at(at).parent;
      if (parent == 0) {
        outcome = State::Good;
        break;
      }
      if (!candidates.contains(parent)) break;
      at = parent;
    }
    for (const std::uint64_t at : path) state[at] = outcome;
    if (loops) {
      scan.notes.push_back("The parents of the class at " + AddressText(image, start) +
                           " loop; the classes on the loop are left out");
    }
  }
  std::sort(order.begin(), order.end());
  for (const std::uint64_t at : order) {
    if (state[at] == State::Good) scan.classes.push_back(candidates.at(at));
  }
  return scan;
}

}  // namespace

const Class64* ClassScan64::Find(std::uint64_t reference) const {
  const auto found =
      std::lower_bound(classes.begin(), classes.end(), reference,
                       [](const Class64& c, std::uint64_t r) { return c.reference < r; });
  return found != classes.end() && found->reference == reference ? &*found : nullptr;
}

bool ClassScan64::HasTObjectFamily() const {
  for (const Class64& root : classes) {
    if (root.parent != 0 || root.name != "TObject") continue;
    for (const Class64& c : classes) {
      if (c.parent == root.reference) return true;
    }
  }
  return false;
}

ClassScan64 ScanClasses64(const PeImage& image) {
  if (!image.IsPe32Plus()) return {};
  const Reader reader(image);
  ClassScan64 current = ScanLayout(image, reader, kVmt64Layout);
  ClassScan64 early = ScanLayout(image, reader, kVmt64LayoutXE2);
  // The layout with the more classes; a tie keeps today's.
  return early.classes.size() > current.classes.size() ? std::move(early) : std::move(current);
}

}  // namespace quiva
