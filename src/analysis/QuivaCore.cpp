// The core's file lifecycle, reads, name table and result lists.
#include "analysis/QuivaCore.h"

#include <fmt/format.h>

#include "analysis/ProgramCode.h"
#include "analysis/SelfFields.h"
#include "core/Errors.h"
#include "core/FileBytes.h"
#include "disasm/RoutineListing.h"
#include "export/IdcExporter.h"
#include "symbols/SymbolIndex.h"
#include "typeinfo/TypePrinters.h"

namespace quiva {

// Holds the catalogue's class count at build time. Symbols() rebuilds the index whenever that
// count has changed.
struct TQUIVACORE::SymbolCache {
  std::size_t classes = 0;
  SymbolIndex index;
};

// This has the same staleness check as SymbolCache, on the class count, used by Code().
struct TQUIVACORE::CodeCache {
  std::size_t classes = 0;
  CodeMap map;
};

// The fields by name and what they were indexed over: the class count and
// the extended type information's class table, whose entries the index
// points into.
struct TQUIVACORE::FieldCache {
  std::size_t classes = 0;
  const ClassRtti* rtti = nullptr;
  std::size_t rttiCount = 0;
  FieldIndex index;
};

TQUIVACORE::TQUIVACORE() = default;
TQUIVACORE::~TQUIVACORE() = default;

// There is one core per process, built on first use. Both interface getters below return this same
// object.
TQUIVACORE& ProcessCore() {
  static TQUIVACORE core;
  return core;
}

IAnalyzerCore& GetAnalyzerCore() { return ProcessCore(); }
AnalysisViews& GetAnalysisViews() { return ProcessCore(); }

const SymbolIndex& TQUIVACORE::Symbols() {
  static const SymbolIndex kNone;
  if (!image_) return kNone;
  const std::size_t classes = catalogue_.Count();
  // The class count is the only staleness test, so a change that keeps the count keeps the old
  // index.
  if (!symbols_ || symbols_->classes != classes) {
    symbols_ =
        std::make_unique<SymbolCache>(SymbolCache{classes, BuildSymbolIndex(*this, *image_)});
  }
  return symbols_->index;
}

const CodeMap& TQUIVACORE::Code() {
  // With no file open, an empty static map is returned without running discovery.
  static const CodeMap kNone;
  if (!image_) return kNone;
  const std::size_t classes = catalogue_.Count();
  if (!code_ || code_->classes != classes) {
    std::vector<std::uint32_t> extra;
    // Each registered seed source is asked again at every rebuild.
    for (const CodeSeedSource& source : seedSources_) source(extra);
    code_ = std::make_unique<CodeCache>(CodeCache{classes, DiscoverProgramCode(*this, extra)});
  }
  return code_->map;
}

bool TQUIVACORE::CodeDiscovered() const {
  // This is true with no file open, because Code() then returns at once without discovery.
  return !image_ || (code_ && code_->classes == catalogue_.Count());
}

void TQUIVACORE::AddFieldSource(FieldSource source) {
  fieldSources_.push_back(std::move(source));
  // Dropping the cache makes the next FieldNames call rebuild with the new source.
  fields_.reset();
}

FieldIndex& TQUIVACORE::FieldNames() {
  const std::size_t classes = catalogue_.Count();
  const ExtendedRtti& rtti = Rtti();
  // The extended type information is compared by table address and size, so a replaced or resized
  // table also forces a rebuild.
  if (!fields_ || fields_->classes != classes || fields_->rtti != rtti.classes.data() ||
      fields_->rttiCount != rtti.classes.size()) {
    std::vector<FieldSource> sources{PublishedFieldSource(catalogue_),
                                     ExtendedFieldSource(rtti, catalogue_)};
    sources.insert(sources.end(), fieldSources_.begin(), fieldSources_.end());
    fields_ =
        std::make_unique<FieldCache>(FieldCache{classes, rtti.classes.data(), rtti.classes.size(),
                                                FieldIndex(catalogue_, std::move(sources))});
  }
  return fields_->index;
}

std::unordered_map<std::uint32_t, std::string> TQUIVACORE::FieldsThroughSelf(
    const Routine& routine) {
  return quiva::FieldsThroughSelf(*this, routine, FieldNames());
}

void TQUIVACORE::AddCodeSeedSource(CodeSeedSource source) {
  seedSources_.push_back(std::move(source));
  // Dropping the map makes the next Code() call run discovery again with the new seeds.
  code_.reset();
}

void TQUIVACORE::OpenFile(const std::string& path) {
  OpenFile(path, std::make_unique<PeImage>(ReadWholeFile(path)));
}

void TQUIVACORE::OpenFile(const std::string& path, std::unique_ptr<PeImage> image) {
  // Every cache was built over the old image and is dropped before the image is replaced. Fresh
  // lists must exist before ReadHeaders, because it adds "start" to the name table.
  lastListing_.reset();
  symbols_.reset();
  code_.reset();
  fields_.reset();
  image_ = std::move(image);
  SetFileName(path);
  lists_ = std::make_unique<Lists>();
  // The imported classes are cleared first, so if ReadHeaders throws they stay empty rather than
  // belonging to the old file.
  importedClasses_ = ImportedClasses();
  ReadHeaders();
}

void TQUIVACORE::CloseFile() {
  // A listing of the closed file is nothing to repeat, and its view may go
  // with it.
  lastListing_.reset();
  // Every field goes back to its no-file state, so the getters answer as they do before any file
  // is opened.
  symbols_.reset();
  code_.reset();
  fields_.reset();
  image_.reset();
  SetFileName(std::string());
  lists_.reset();
  entryPoint_ = 0;
  sectionCount_ = 0;
  memoryDelta_ = 0;
  importedClasses_ = ImportedClasses();
}

std::uint32_t TQUIVACORE::ReadHeaders() {
  if (!image_) throw EReadError();
  image_->ReadHeaders();
  sectionCount_ = image_->DeclaredSectionCount();
  // This is computed in 32 bits and wraps if the image base exceeds kMemoryBase.
  memoryDelta_ = kMemoryBase - image_->ImageBase();
  entryPoint_ = image_->ImageBase() + image_->EntryPointRva();
  importedClasses_ = ImportedClasses(*image_);
  AddName("start", entryPoint_);
  return kMemoryBase;
}

const PeImage& TQUIVACORE::OpenImage() const {
  // Reads with no file open find no bytes at all.
  if (!image_) throw EReadError();
  return *image_;
}

TQUIVACORE::Lists& TQUIVACORE::OpenLists() {
  // The lists exist only while a file is open, so this throws the same error as a read with no
  // file.
  if (!lists_) throw EReadError();
  return *lists_;
}

std::uint32_t TQUIVACORE::RvaToFileOffset(std::uint32_t rva) const {
  // This gives 0 with no file open.
  return image_ ? image_->RvaToFileOffset(rva) : 0;
}

bool TQUIVACORE::IsInSection(std::uint32_t va) const { return image_ && image_->IsInSection(va); }

bool TQUIVACORE::IsInCodeSection(std::uint32_t va) const {
  return image_ && image_->IsInCodeSection(va);
}

std::string TQUIVACORE::ReadShortString(std::uint32_t va) const {
  return OpenImage().ReadShortString(va);
}

void TQUIVACORE::ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const {
  OpenImage().ReadBlock(va, count, destination);
}

std::uint32_t TQUIVACORE::ReadDword(std::uint32_t va) const { return OpenImage().ReadDword(va); }

// Both read four bytes, as the compiler-era reader did: near the very end of
// the file they fail although the byte or word itself exists.
std::uint16_t TQUIVACORE::ReadWord(std::uint32_t va) const {
  return static_cast<std::uint16_t>(ReadDword(va) & 0xFFFF);
}

std::uint8_t TQUIVACORE::ReadByte(std::uint32_t va) const {
  return static_cast<std::uint8_t>(ReadDword(va) & 0xFF);
}

void TQUIVACORE::AddName(const std::string& name, std::uint32_t va) {
  // With no file open, the name is silently dropped.
  if (lists_) lists_->names.Add(name, va);
}

void TQUIVACORE::AddName(std::string&& name, std::uint32_t va) {
  if (lists_) lists_->names.Add(std::move(name), va);
}

std::string TQUIVACORE::GetNameAt(std::uint32_t va) const {
  return lists_ ? lists_->names.NameAt(va) : std::string();
}

std::uint32_t TQUIVACORE::FindName(const std::string& name) const {
  return lists_ ? lists_->names.Find(name) : 0;
}

const TextList* TQUIVACORE::GetFormList() const { return lists_ ? &lists_->forms : nullptr; }
const TextList* TQUIVACORE::GetClassList() const { return lists_ ? &lists_->classes : nullptr; }
const TextList* TQUIVACORE::GetTypeInfoList() const {
  return lists_ ? &lists_->typeInfos : nullptr;
}
const TextList* TQUIVACORE::GetNameTable() const {
  return lists_ ? &lists_->names.List() : nullptr;
}
const TextList* TQUIVACORE::DeclarationLines() const {
  return lists_ ? &lists_->declarationLines : nullptr;
}
const TextList* TQUIVACORE::TypeInfoTextLines() const {
  return lists_ ? &lists_->typeInfoText : nullptr;
}

const TextList* TQUIVACORE::GetTypeInfoText(std::uint32_t typeInfoRef) {
  // This read comes before the lists check, so it throws EReadError when no file is open. The one
  // shared list is cleared at every call, so the text a previous call returned is overwritten. A
  // kind of 0 leaves it empty and returns nullptr.
  const std::uint8_t kind = ReadByte(typeInfoRef + 4);
  if (!lists_) return nullptr;
  TextList& out = lists_->typeInfoText;
  out.Clear();
  if (kind == 0) return nullptr;
  // The fields are looked up only when a property's accessor is one.
  const FieldAtOffset fieldAt = [this](std::uint32_t vmt,
                                       std::uint32_t offset) -> std::optional<std::string> {
    // The self-pointer slot moves from the VMT to the class reference, which is the key FieldNames
    // uses for fields.
    const std::uint32_t classRef = vmt + static_cast<std::uint32_t>(vmt_[VmtSlot::SelfPtr]);
    return FieldNames().FieldOf(classRef, offset);
  };
  PrintTypeInfo(*this, typeInfoRef, out, MaxTypeKind(), fieldAt);
  return &out;
}

void TQUIVACORE::ExportIdcScript(const std::string& path) { WriteIdcScript(*this, path); }

void TQUIVACORE::ListRoutine(std::uint32_t va, bool annotate, ILineView* view) {
  if (view == nullptr) return;
  // The view's lifetime token is kept so that RelistLastRoutine can detect a view that has since
  // been destroyed.
  lastListing_ = LastListing{va, annotate, view, view->Lifetime()};
  const PeImage* image = image_.get();
  RoutineSource source;
  if (image != nullptr) source.image = image->Bytes();
  // With no file open, every address maps to file offset 0.
  source.fileOffsetOf = [image](std::uint32_t address) {
    return image ? image->RvaToFileOffset(address - image->ImageBase()) : 0;
  };
  source.nameAt = [this](std::uint32_t address) { return GetNameAt(address); };
  // Listing can add names to the name table through this hook.
  source.addName = [this](const std::string& name, std::uint32_t address) {
    AddName(name, address);
  };
  ListRoutineLines(source, va, annotate, *view);
}

void TQUIVACORE::ListWholeRoutine(const Routine& routine, bool annotate, ILineView* view) {
  if (view == nullptr || !image_) return;
  const PeImage* image = image_.get();
  const CodeMap& code = Code();
  RoutineSource source;
  source.image = image->Bytes();
  source.fileOffsetOf = [image](std::uint32_t address) {
    return image->RvaToFileOffset(address - image->ImageBase());
  };
  source.nameAt = [this](std::uint32_t address) { return GetNameAt(address); };
  source.addName = [this](const std::string& name, std::uint32_t address) {
    AddName(name, address);
  };
  // Describes bytes between listed instructions. Bytes inside one of this routine's jump tables
  // are checked first, then another routine covering them, then no routine. For example, 16 bytes
  // from 00401000 inside a table give "; 16 bytes at 00401000: jump table".
  const auto gap = [&](std::uint32_t from, std::uint32_t to) {
    const std::uint32_t bytes = to - from;
    for (const CodeRun& table : routine.tables) {
      if (from >= table.start && to <= table.end) {
        return fmt::format("; {} bytes at {:08X}: jump table", bytes, from);
      }
    }
    // The routine's own coverage is excluded, so only other routines are named.
    if (const Routine* other = code.RoutineCovering(from); other != nullptr && other != &routine) {
      return fmt::format("; {} bytes at {:08X} belong to {:08X}", bytes, from, other->start);
    }
    return fmt::format("; {} bytes at {:08X} belong to no routine", bytes, from);
  };
  ListInstructionLines(source, routine.instructions, annotate, *view, gap);
}

std::uint32_t TQUIVACORE::GetRoutineExtent(std::uint32_t va) {
  const PeImage* image = image_.get();
  if (image == nullptr) return 0;
  RoutineSource source;
  source.image = image->Bytes();
  source.fileOffsetOf = [image](std::uint32_t address) {
    return image->RvaToFileOffset(address - image->ImageBase());
  };
  // The name hooks do nothing, so measuring an extent neither reads nor adds names.
  source.nameAt = [](std::uint32_t) { return std::string(); };
  source.addName = [](const std::string&, std::uint32_t) {};
  return RoutineExtent(source, va);
}

void TQUIVACORE::RelistLastRoutine() {
  // With nothing to relist, nothing changes, as before the first listing.
  if (lastListing_ && lastListing_->alive.expired()) lastListing_.reset();
  if (!lastListing_) return;
  // A copy is taken because ListRoutine reassigns lastListing_ while it runs.
  const LastListing last = *lastListing_;
  ListRoutine(last.address, last.annotate, last.view);
}

}  // namespace quiva
