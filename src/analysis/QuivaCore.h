// TQUIVACORE: the analysis of one open file at a time, behind IAnalyzerCore
// and the typed views beside it (analysis/AnalysisViews.h). The process uses
// one instance (GetAnalyzerCore, GetAnalysisViews); tests make their own.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>

#include "analysis/AnalysisViews.h"
#include "analysis/AnalyzerCore.h"
#include "analysis/ClassScanner.h"
#include "analysis/ExtendedRtti.h"
#include "analysis/MethodOwners.h"
#include "analysis/RttiNames.h"
#include "analysis/TableDamage.h"
#include "core/LibraryNames.h"
#include "core/MethodSignatures.h"
#include "core/NameTable.h"
#include "core/PeImage.h"
#include "core/ProvenMethodNames.h"
#include "core/VmtLayout.h"

namespace quiva {

struct MemberReports;

struct Routine;
class FieldIndex;

class TQUIVACORE final : public IAnalyzerCore,
                         public AnalysisViews,
                         public ProvenMethodNames,
                         public LibraryNames,
                         public MethodSignatures {
 public:
  // Bounds that keep a damaged or hostile file from driving a walk forever.
  static constexpr int kMaxParentSteps = 500;

  TQUIVACORE();
  ~TQUIVACORE() override;
  TQUIVACORE(const TQUIVACORE&) = delete;
  TQUIVACORE& operator=(const TQUIVACORE&) = delete;

  bool IsDelphiFile() override;
  std::string DetectCompilerVersion() override;
  std::string GetFileName() const override { return fileName_; }
  void SetFileName(const std::string& path) override { fileName_ = path; }
  std::uint32_t GetEntryPoint() const override { return entryPoint_; }
  void SetEntryPoint(std::uint32_t va) override { entryPoint_ = va; }
  void OpenFile(const std::string& path) override;
  // Opens a file whose bytes were read, and whose headers were checked,
  // before: the open flow decides on a new file before the open one gives
  // way to it, and the analysis then studies the very bytes it checked.
  void OpenFile(const std::string& path, std::unique_ptr<PeImage> image);
  void CloseFile() override;
  std::uint32_t ReadHeaders() override;
  std::uint32_t RvaToMemory(std::uint32_t rva) const override { return rva + kMemoryBase; }
  std::uint32_t MemoryToRva(std::uint32_t memory) const override { return memory - kMemoryBase; }
  std::uint32_t RvaToFileOffset(std::uint32_t rva) const override;
  std::uint32_t MemoryToFileOffset(std::uint32_t memory) const override {
    return RvaToFileOffset(MemoryToRva(memory));
  }
  bool IsInSection(std::uint32_t va) const override;
  void RelistLastRoutine() override;
  void ListRoutine(std::uint32_t va, bool annotate, ILineView* view) override;
  void AddName(const std::string& name, std::uint32_t va) override;
  // The same for a name made for the call: it moves into the table.
  void AddName(std::string&& name, std::uint32_t va);
  std::string GetNameAt(std::uint32_t va) const override;
  std::uint32_t FindName(const std::string& name) const override;
  const TextList* GetFormList() const override;
  const TextList* GetClassList() const override;
  const TextList* GetTypeInfoList() const override;
  const TextList* GetNameTable() const override;
  void ExportIdcScript(const std::string& path) override;
  std::string GetClassNameOf(std::uint32_t classRef) const override;
  std::uint32_t GetParentOf(std::uint32_t classRef) const override;
  std::uint32_t GetTypeInfoOf(std::uint32_t classRef) const override;
  std::uint32_t GetDynamicTableOf(std::uint32_t classRef) const override;
  std::string GetUnitNameOf(std::uint32_t record) const override;
  std::uint16_t GetPropCountOf(std::uint32_t record) const override;
  std::string ReadShortString(std::uint32_t va) const override;
  void ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const override;
  std::uint32_t ReadDword(std::uint32_t va) const override;
  std::uint16_t ReadWord(std::uint32_t va) const override;
  std::uint8_t ReadByte(std::uint32_t va) const override;
  const TextList* ScanTypeInfos() override;
  void ScanClasses() override;
  const TextList* GetTypeInfoText(std::uint32_t typeInfoRef) override;
  bool GetClassDeclaration(std::uint32_t classRef, const TextList*& lines,
                           const TextList*& methods) override;
  const TextList* GetPublishedFields(std::uint32_t classRef) override;
  const TextList* GetPublishedMethods(std::uint32_t classRef) override;
  const TextList* GetDynamicMethods(std::uint32_t classRef) override;
  const TextList* GetVirtualMethods(std::uint32_t classRef) override;
  std::string GetFilePath() const override { return fileName_; }
  TQUIVACORE* GetCoreObject() override { return this; }
  std::uint32_t GetMemoryDelta() const override { return memoryDelta_; }
  std::uint32_t GetSectionCount() const override { return sectionCount_; }
  void SetProgressCallback(ProgressCallback callback) override { progress_ = std::move(callback); }
  bool IsValidIdentifier(const std::string& text) const override;
  bool InheritsFromName(std::uint32_t classRef, const std::string& name) const override;
  bool IsInCodeSection(std::uint32_t va) const override;
  bool DescendsFromTObject(std::uint32_t classRef) const override;
  bool IsImportedClass(std::uint32_t classRef) const override;
  std::string SetCompilerVersion(const std::string& version) override;
  std::uint32_t FindPattern(std::uint32_t start, std::uint32_t end,
                            const std::string& pattern) const override;
  VmtLayout GetVmtLayout() const override { return vmt_.Layout(); }
  std::string GetMethodOwner(std::uint32_t classRef, MethodSlotKind kind,
                             std::uint32_t code) override;
  std::uint32_t GetRoutineExtent(std::uint32_t va) override;
  // The whole routine (flow/CodeMap.h) into the view: its instructions in
  // address order, annotated as ListRoutine annotates, with a line marking
  // each run of bytes it skips. Runs code discovery on first need. Not
  // remembered as the last listing. Decoding errors propagate, the lines so
  // far kept.
  void ListWholeRoutine(const Routine& routine, bool annotate, ILineView* view) override;

  // The declaration lines and the type printout as they stand, also after an
  // error cut them short (the front ends show what was printed before it).
  [[nodiscard]] const TextList* DeclarationLines() const;
  [[nodiscard]] const TextList* TypeInfoTextLines() const;

  // The views (analysis/AnalysisViews.h).
  IAnalyzerCore& Core() override { return *this; }
  [[nodiscard]] const PeImage* Image() const override { return image_.get(); }
  [[nodiscard]] const ClassCatalogue& Classes() const override { return catalogue_; }
  [[nodiscard]] const SymbolIndex& Symbols() override;
  [[nodiscard]] const TableDamageLog* DamagedTables() const override;
  [[nodiscard]] const CodeMap& Code() override;
  [[nodiscard]] bool CodeDiscovered() const override;
  void AddCodeSeedSource(CodeSeedSource source) override;
  void AddFieldSource(FieldSource source) override;
  [[nodiscard]] std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(
      const Routine& routine) override;
  [[nodiscard]] const ExtendedRtti& Rtti() const override;
  // Names proven by the extended type information (core/ProvenMethodNames.h).
  [[nodiscard]] const std::string* ProvenMethodName(std::uint32_t code) const override;
  void ForEachProvenMethod(
      const std::function<void(std::uint32_t, const std::string&)>& visit) const override;

  // Names of library routines (core/LibraryNames.h), given by signatures
  // after the open flow: each enters the name table as the address's last
  // name, so that every name the file gives comes first; an address in
  // `replace` has its first name (a made-up VirtMethod_ or DynMethod_ name)
  // replaced instead. They last until the next file is opened.
  void AddLibraryNames(const std::map<std::uint32_t, LibraryName>& names,
                       const std::unordered_set<std::uint32_t>& replace);
  [[nodiscard]] const LibraryName* LibraryNameAt(std::uint32_t code) const override;
  void ForEachLibraryName(
      const std::function<void(std::uint32_t, const LibraryName&)>& visit) const override;

  [[nodiscard]] const VmtOffsets& Vmt() const { return vmt_; }

  // How the proven methods are called (core/MethodSignatures.h; analysis/RttiCalls.cpp).
  [[nodiscard]] std::unordered_map<std::uint32_t, MethodCall> ProvenCalls() const override;

 private:
  // Stands for the location of the file image in the memory-address
  // conversions; any 32-bit number serves, and a fixed one keeps them repeatable.
  static constexpr std::uint32_t kMemoryBase = 0x10000000;

  // The eleven result lists of an open file.
  struct Lists {
    NameTable names;
    TextList classes;
    TextList publishedFields;
    TextList publishedMethods;
    TextList virtualMethods;
    TextList dynamicMethods;
    TextList forms{true};
    TextList declarationLines;
    TextList declarationMethods;
    TextList typeInfos;
    TextList typeInfoText;
    MethodOwners owners;
    TableDamageLog damage;
    ExtendedRtti rtti;
    RttiNames provenNames;
    std::map<std::uint32_t, LibraryName> libraryNames;
  };

  // The open file's image and lists; EReadError when no file is open.
  [[nodiscard]] const PeImage& OpenImage() const;
  [[nodiscard]] Lists& OpenLists();
  // The code section's start and the end of its raw data, as the scans walk it.
  [[nodiscard]] std::uint32_t CodeStart() const;
  [[nodiscard]] std::int32_t Slot(VmtSlot slot) const { return vmt_[slot]; }
  [[nodiscard]] ClassReader Reader() const {
    return ClassReader(OpenImage(), vmt_, &importedClasses_);
  }
  // Where the member readers report: the open file's name table, method
  // owners (for the layout in force) and damage log.
  [[nodiscard]] MemberReports Reports();
  // After the class scan: checks the tables of the classes it added from
  // position first of the class list on, studies their method owners and
  // names their published, virtual and dynamic methods, class by class.
  void NameScannedMembers(std::size_t first);
  // Reads the extended type information of the classes (Delphi 2010 and
  // later only); fresh starts the file's model anew, else it is added to.
  void ReadRttiOf(std::span<const std::uint32_t> classes, bool fresh);
  // Names the proven methods that no name names yet (static ones: the
  // virtual and dynamic ones took theirs with the slots).
  void NameStaticRttiMethods();
  // The records among the type-information references (Delphi 2010+), and
  // the names of their methods.
  void ReadRecordRttiOf(const TextList& typeInfos);
  // Kinds 19 and on exist only from Delphi 2010 on; for earlier versions a
  // record of such a kind is a chance match.
  [[nodiscard]] std::uint8_t MaxTypeKind() const { return compilerNumber_ >= 2010 ? 22 : 18; }

  std::string fileName_;
  std::unique_ptr<PeImage> image_;
  std::unique_ptr<Lists> lists_;
  std::unique_ptr<NameTable> names_;
  // The package import slots of the open file (none unless it was built
  // with runtime packages).
  ImportedClasses importedClasses_;
  std::uint32_t entryPoint_ = 0;
  std::uint32_t sectionCount_ = 0;
  std::uint32_t memoryDelta_ = 0;

  // Core-wide: they outlive any one open file.
  VmtOffsets vmt_;
  int compilerNumber_ = 2009;
  ProgressCallback progress_;
  // The view is the caller's: the listing is forgotten once it is destroyed
  // (alive expires), and when the file is closed.
  struct LastListing {
    std::uint32_t address;
    bool annotate;
    ILineView* view;
    std::weak_ptr<const void> alive;
  };
  std::optional<LastListing> lastListing_;
  ClassCatalogue catalogue_{*this};
  // The symbol index and the class count it was built for; reset when a
  // file is opened or closed.
  struct SymbolCache;
  std::unique_ptr<SymbolCache> symbols_;
  // The code map and the class count it was discovered for; reset with the
  // symbol index.
  struct CodeCache;
  std::unique_ptr<CodeCache> code_;
  std::vector<CodeSeedSource> seedSources_;
  // The sources added after the published field tables and the extended
  // type information.
  std::vector<FieldSource> fieldSources_;
  // The fields by name of the open file; reset with the code map and when a
  // source is added.
  struct FieldCache;
  std::unique_ptr<FieldCache> fields_;
  // The fields by name, indexed afresh when the class list, the extended
  // type information or the sources changed.
  FieldIndex& FieldNames();
};

// The process-wide core, created on the first call and kept until the process
// ends. The front ends that need more than the interface (the command line
// prints what a failed declaration left) take it by its own type.
TQUIVACORE& ProcessCore();
IAnalyzerCore& GetAnalyzerCore();
AnalysisViews& GetAnalysisViews();

}  // namespace quiva
