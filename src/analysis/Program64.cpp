// The 64-bit analysis: the exception directory, the class scan, the compiler
// line and the names.
#include "analysis/Program64.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysis/CompilerMark.h"
#include "analysis/Members64.h"
#include "core/AddressText.h"

namespace quiva {

namespace {

constexpr std::uint32_t kExecutable = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint32_t kCode = 0x00000020;        // IMAGE_SCN_CNT_CODE
// No VMT of the runtime library comes near; a damaged one stops here.
constexpr std::size_t kMaxVirtualSlots = 4096;

// The release a mark names, the platform after the product.
std::string WithPlatform(std::string release) {
  // If the marker is not found, the platform goes at the end. For example, "Delphi 11 Alexandria
  // (compiler version 35.0)" becomes "Delphi 11 Alexandria (64-bit) (compiler version 35.0)".
  const std::size_t source = release.find(" (compiler version ");
  release.insert(source == std::string::npos ? release.size() : source, " (64-bit)");
  return release;
}

std::string DetectCompiler64(const PeImage& image, const ClassScan64& classes) {
  // A compiler mark that names a release decides the result. The class scan is used only when
  // there is no mark or no release for it.
  if (const std::optional<CompilerMark> mark = FindCompilerMark(image)) {
    if (std::optional<std::string> release = ReleaseOfCompilerMark(*mark)) {
      return WithPlatform(std::move(*release));
    }
  }
  // IsDelphi compares against this exact text, so every other result counts as a recognised
  // compiler.
  if (!classes.HasTObjectFamily()) return "unknown";
  // Only the first 64-bit compilers leave out the three virtual methods.
  return classes.layout == kVmt64LayoutXE2 ? "Delphi XE2 - XE4 (64-bit)"
                                           : "Delphi XE2 or later (64-bit)";
}

// Gives upper-case hex with no prefix or padding, for example 0x140001A2F becomes "140001A2F".
std::string Hex(std::uint64_t value) { return fmt::format("{:X}", value); }

}  // namespace

// The order is needed. DetectCompiler64 reads the class scan, and names are added only for a
// recognised compiler. AddName keeps the first name of an address, so "start" outranks a published
// name, which outranks a virtual one. The index is built last because every AddName call comes
// from this constructor.
Program64::Program64(std::unique_ptr<PeImage> image) : image_(std::move(image)) {
  functions_ = ReadExceptionDirectory(*image_);
  // Functions() promises the entries ordered by start, so the exception directory's own order is
  // not relied on.
  std::sort(functions_.functions.begin(), functions_.functions.end(),
            [](const FunctionBounds& a, const FunctionBounds& b) { return a.start < b.start; });
  classes_ = ScanClasses64(*image_);
  compiler_ = DetectCompiler64(*image_, classes_);
  if (IsDelphi()) {
    AddName(EntryPoint(), "start");
    NamePublishedMethods();
    NameVirtualMethods();
  }
  // The pairs are unique by address because named_ lets each address in only once, so NameAt finds
  // at most one match.
  for (std::size_t i = 0; i < names_.size(); ++i) nameIndex_.emplace_back(names_[i].address, i);
  std::sort(nameIndex_.begin(), nameIndex_.end());
}

bool Program64::IsDelphi() const { return compiler_ != "unknown"; }

std::optional<std::uint32_t> Program64::RvaOf(std::uint64_t address) const {
  const std::uint64_t base = image_->ImageBase64();
  // An RVA is 32 bits wide. An address below the image base, or more than 0xFFFFFFFF past it, has
  // no RVA. For example, base 0x140000000 and address 0x140001000 give 0x1000, provided a section
  // holds it.
  if (address < base || address - base > 0xFFFFFFFFu) return std::nullopt;
  const auto rva = static_cast<std::uint32_t>(address - base);
  if (image_->FindSection(rva) == nullptr) return std::nullopt;
  return rva;
}

bool Program64::IsCode(std::uint64_t address) const {
  const std::optional<std::uint32_t> rva = RvaOf(address);
  if (!rva) return false;
  // This is never null, because RvaOf has just found a section for the same RVA.
  const SectionHeader* s = image_->FindSection(*rva);
  // Either flag is enough to count as code.
  return (s->Characteristics & (kExecutable | kCode)) != 0;
}

std::vector<std::uint64_t> Program64::VirtualMethods(const Class64& c) const {
  // The slots end before whatever the header points at behind the VMT (the
  // name, the tables) and before the next class.
  std::uint64_t end = c.vmt + 8 * kMaxVirtualSlots;
  // layout[slot] is an offset from the VMT. Only header pointers that lie above the VMT can
  // shorten the walk; a zero or backward pointer is ignored. For example, a class name at vmt+0x40
  // leaves room for 8 slots.
  const Vmt64Layout layout = classes_.layout;
  for (VmtSlot slot :
       {VmtSlot::IntfTable, VmtSlot::AutoTable, VmtSlot::InitTable, VmtSlot::TypeInfo,
        VmtSlot::FieldTable, VmtSlot::MethodTable, VmtSlot::DynamicTable, VmtSlot::ClassName}) {
    const std::optional<std::uint32_t> rva = RvaOf(c.vmt + layout[slot]);
    if (!rva) continue;
    ByteCursor at = image_->CursorAtRva(*rva, 8);
    const std::uint64_t target = at.U64();
    if (at.Ok() && target > c.vmt) end = std::min(end, target);
  }
  // This relies on classes_.classes being ordered by reference; it finds the first class whose
  // reference lies past this VMT.
  const auto next =
      std::upper_bound(classes_.classes.begin(), classes_.classes.end(), c.vmt,
                       [](std::uint64_t v, const Class64& other) { return v < other.reference; });
  if (next != classes_.classes.end()) end = std::min(end, next->reference);

  std::vector<std::uint64_t> methods;
  // The walk stops at the first slot that no section holds, that cannot be read, or whose value is
  // not code. The result is therefore the unbroken run of slots from the VMT, and a nil slot ends
  // it.
  for (std::uint64_t slot = c.vmt; slot + 8 <= end; slot += 8) {
    const std::optional<std::uint32_t> rva = RvaOf(slot);
    if (!rva) break;
    ByteCursor at = image_->CursorAtRva(*rva, 8);
    const std::uint64_t code = at.U64();
    if (!at.Ok() || !IsCode(code)) break;
    methods.push_back(code);
  }
  return methods;
}

void Program64::NameVirtualMethods() {
  std::map<std::uint64_t, std::vector<std::uint64_t>> slots;  // reference -> methods
  // Every class's slots are gathered first, so that the parent walk below can look them up by
  // reference.
  for (const Class64& c : classes_.classes) slots[c.reference] = VirtualMethods(c);
  // Per slot, the class that introduced it with that code; an address whose
  // owners differ (unrelated classes share the code) goes without one.
  struct Use {
    std::uint64_t code;
    const Class64* owner;
  };
  std::vector<Use> uses;
  std::map<std::uint64_t, std::set<const Class64*>> owners;
  for (const Class64& c : classes_.classes) {
    const std::vector<std::uint64_t>& own = slots[c.reference];
    // The owner climbs the parents for as long as each one has the same code in slot k. For
    // example, if TB inherits TA's unchanged slot 3, the owner is TA. If TB overrides it, the
    // owner is TB.
    for (std::size_t k = 0; k < own.size(); ++k) {
      const Class64* owner = &c;
      // The parents lead to a root (the scan checked), so this ends.
      for (const Class64* p = classes_.Find(owner->parent); p != nullptr;
           p = classes_.Find(p->parent)) {
        const std::vector<std::uint64_t>& theirs = slots[p->reference];
        if (k >= theirs.size() || theirs[k] != own[k]) break;
        owner = p;
      }
      uses.push_back({own[k], owner});
      owners[own[k]].insert(owner);
    }
  }
  // Names are added only after every owner is known. The same code introduced by two unrelated
  // classes gets the bare "VirtMethod_" name, and a single owner gives the same name at each use.
  for (const Use& use : uses) {
    const std::string method = "VirtMethod_" + Hex(use.code);
    AddName(use.code, owners[use.code].size() == 1 ? use.owner->name + "." + method : method);
  }
}

// This runs before NameVirtualMethods, so a method that is both published and virtual keeps its
// published name.
void Program64::NamePublishedMethods() {
  for (const Class64& c : classes_.classes) {
    for (const PublishedMethod64& m : PublishedMethods64(*image_, classes_, c)) {
      AddName(m.address, c.name + "." + m.name);
    }
  }
}

void Program64::AddName(std::uint64_t address, std::string name) {
  // The first name given to an address wins, and later ones are dropped.
  if (named_.insert(address).second) names_.push_back({address, std::move(name)});
}

const Class64* Program64::ClassAt(std::uint64_t address) const {
  if (const Class64* c = classes_.Find(address)) return c;
  // If the address is not a reference, it is taken as a VMT and moved by the signed self-pointer
  // offset to where the reference lies. The cast through int64 lets a negative offset wrap
  // correctly.
  return classes_.Find(
      address + static_cast<std::uint64_t>(static_cast<std::int64_t>(classes_.layout.selfPointer)));
}

const std::string* Program64::NameAt(std::uint64_t address) const {
  // This is a binary search over the address-sorted index built in the constructor.
  const auto found = std::lower_bound(
      nameIndex_.begin(), nameIndex_.end(), address,
      [](const std::pair<std::uint64_t, std::size_t>& e, std::uint64_t a) { return e.first < a; });
  if (found == nameIndex_.end() || found->first != address) return nullptr;
  return &names_[found->second].name;
}

std::vector<std::string> Program64::Log(const std::string& shownPath) const {
  std::vector<std::string> log;
  log.push_back("Opened: " + shownPath);
  log.push_back("Compiler: " + compiler_);
  log.push_back(fmt::format("Sections count: 0x{:X}", image_->DeclaredSectionCount()));
  log.push_back(fmt::format("Functions found: 0x{:X}", functions_.functions.size()));
  // The skipped and missing lines appear only when their count is not zero. The class scan's notes
  // come last.
  if (functions_.skipped != 0) {
    log.push_back(fmt::format("Exception directory: 0x{:X} entries out of range skipped",
                              functions_.skipped));
  }
  if (functions_.missing != 0) {
    log.push_back(fmt::format("Exception directory: 0x{:X} entries past the end of its section",
                              functions_.missing));
  }
  log.push_back(fmt::format("Objects found: 0x{:X}", classes_.classes.size()));
  for (const std::string& note : classes_.notes) log.push_back(note);
  return log;
}

}  // namespace quiva
