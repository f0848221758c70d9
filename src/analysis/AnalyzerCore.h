// IAnalyzerCore: the interface through which the windows, the command line
// and the exporter reach the analysis of the open file. What grew beside it
// (forms, symbols, host exports, the report) takes the typed views of
// analysis/AnalysisViews.h instead. The readers under the analysis see this
// header alone of the folder, through quiva_analyzer_interface.
//
// Lists are handed out as pointers to the core's own lists: nullptr stands for
// "none" (no list, or no file open). A list stays valid until the operation
// that fills it runs again or the file is closed. Errors are exceptions of
// core/Errors.h. The core is not re-entrant: one caller, one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/LineView.h"
#include "core/MethodNames.h"
#include "core/TextList.h"
#include "core/VmtLayout.h"

namespace quiva {

class TQUIVACORE;

// Receives the class scan's progress, a percentage 0 to 100.
using ProgressCallback = std::function<void(int)>;

class IAnalyzerCore {
 public:
  virtual ~IAnalyzerCore() = default;

  virtual bool IsDelphiFile() = 0;
  virtual std::string DetectCompilerVersion() = 0;
  virtual std::string GetFileName() const = 0;
  virtual void SetFileName(const std::string& path) = 0;
  virtual std::uint32_t GetEntryPoint() const = 0;
  virtual void SetEntryPoint(std::uint32_t va) = 0;
  virtual void OpenFile(const std::string& path) = 0;
  virtual void CloseFile() = 0;
  virtual std::uint32_t ReadHeaders() = 0;
  virtual std::uint32_t RvaToMemory(std::uint32_t rva) const = 0;
  virtual std::uint32_t MemoryToRva(std::uint32_t memory) const = 0;
  virtual std::uint32_t RvaToFileOffset(std::uint32_t rva) const = 0;
  virtual std::uint32_t MemoryToFileOffset(std::uint32_t memory) const = 0;
  virtual bool IsInSection(std::uint32_t va) const = 0;
  virtual void RelistLastRoutine() = 0;
  virtual void ListRoutine(std::uint32_t va, bool annotate, ILineView* view) = 0;
  virtual void AddName(const std::string& name, std::uint32_t va) = 0;
  virtual std::string GetNameAt(std::uint32_t va) const = 0;
  virtual std::uint32_t FindName(const std::string& name) const = 0;
  virtual const TextList* GetFormList() const = 0;
  virtual const TextList* GetClassList() const = 0;
  virtual const TextList* GetTypeInfoList() const = 0;
  virtual const TextList* GetNameTable() const = 0;
  virtual void ExportIdcScript(const std::string& path) = 0;
  virtual std::string GetClassNameOf(std::uint32_t classRef) const = 0;
  virtual std::uint32_t GetParentOf(std::uint32_t classRef) const = 0;
  virtual std::uint32_t GetTypeInfoOf(std::uint32_t classRef) const = 0;
  virtual std::uint32_t GetDynamicTableOf(std::uint32_t classRef) const = 0;
  virtual std::string GetUnitNameOf(std::uint32_t record) const = 0;
  virtual std::uint16_t GetPropCountOf(std::uint32_t record) const = 0;
  virtual std::string ReadShortString(std::uint32_t va) const = 0;
  virtual void ReadBlock(std::uint32_t va, std::uint32_t count, void* destination) const = 0;
  virtual std::uint32_t ReadDword(std::uint32_t va) const = 0;
  virtual std::uint16_t ReadWord(std::uint32_t va) const = 0;
  virtual std::uint8_t ReadByte(std::uint32_t va) const = 0;
  virtual const TextList* ScanTypeInfos() = 0;
  virtual void ScanClasses() = 0;
  virtual const TextList* GetTypeInfoText(std::uint32_t typeInfoRef) = 0;
  // False (lists untouched) for a class without parent; otherwise both lists.
  virtual bool GetClassDeclaration(std::uint32_t classRef, const TextList*& lines,
                                   const TextList*& methods) = 0;
  virtual const TextList* GetPublishedFields(std::uint32_t classRef) = 0;
  virtual const TextList* GetPublishedMethods(std::uint32_t classRef) = 0;
  virtual const TextList* GetDynamicMethods(std::uint32_t classRef) = 0;
  virtual const TextList* GetVirtualMethods(std::uint32_t classRef) = 0;
  virtual std::string GetFilePath() const = 0;
  virtual TQUIVACORE* GetCoreObject() = 0;
  virtual std::uint32_t GetMemoryDelta() const = 0;
  virtual std::uint32_t GetSectionCount() const = 0;
  virtual void SetProgressCallback(ProgressCallback callback) = 0;
  virtual bool IsValidIdentifier(const std::string& text) const = 0;
  virtual bool InheritsFromName(std::uint32_t classRef, const std::string& name) const = 0;
  virtual bool IsInCodeSection(std::uint32_t va) const = 0;
  virtual bool DescendsFromTObject(std::uint32_t classRef) const = 0;
  // True when classRef is the import slot of a class that a runtime package
  // supplies (GetClassNameOf names it; it has no parent in this file).
  virtual bool IsImportedClass(std::uint32_t classRef) const = 0;
  virtual std::string SetCompilerVersion(const std::string& version) = 0;
  virtual std::uint32_t FindPattern(std::uint32_t start, std::uint32_t end,
                                    const std::string& pattern) const = 0;
  // The VMT layout that the version in force selects (the Delphi 2009 one
  // before any is set); the IDC script's VMT structure follows it.
  virtual VmtLayout GetVmtLayout() const = 0;
  // The owner whose name the virtual (or dynamic) method at code takes where
  // the class classRef lists it: the class that introduced the slot with that
  // code; "" when unrelated classes hold the code in their slots (the names
  // of core/MethodNames.h). After the class scan the whole program decides;
  // for a class it did not find, the class's own parent chain.
  virtual std::string GetMethodOwner(std::uint32_t classRef, MethodSlotKind kind,
                                     std::uint32_t code) = 0;
  // The bytes the annotated listing of the routine at va covers, from va to
  // the end of its last line, as ListRoutine lists it; 0 when not even its
  // first line can be made. Adds no name and changes no listing.
  virtual std::uint32_t GetRoutineExtent(std::uint32_t va) = 0;
};

}  // namespace quiva
