// The typed views of the open file's analysis, for what grew beside
// IAnalyzerCore: forms and their events, the recovered project, the names
// beside a listing, the host exports, the report, the window's later pages.
//
// IAnalyzerCore keeps its own shape (text lists valid until the next call)
// for the callers it was made for. These views answer with values that say
// what they are, are owned by the analysis and live as long as it does; what
// they show follows the file open at the time of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quiva {

class CodeMap;
struct ExtendedRtti;
class IAnalyzerCore;
class ILineView;
class PeImage;
struct Routine;
class SymbolIndex;
class TableDamageLog;
class TQUIVACORE;

// One class the scan found.
struct ClassEntry {
  std::uint32_t reference = 0;  // the class reference, as the class list holds it
  std::uint32_t vmt = 0;        // the VMT address: the reference less the self-pointer's offset
  std::string name;             // image bytes
  std::uint32_t parent = 0;     // the parent's class reference; 0 for none

  friend bool operator==(const ClassEntry&, const ClassEntry&) = default;
};

struct PublishedMethod {
  std::string name;  // image bytes
  std::uint32_t address = 0;
};

struct PublishedField {
  std::string name;  // image bytes
  std::uint32_t offset = 0;
  // The class reference the field class table gives for it; 0 when its
  // index lies beyond that table.
  std::uint32_t classRef = 0;
};

// The classes of the open file and their published members, read without
// naming anything in the name table (the design's GetPublished* name every
// method again, a side effect the outputs would show). Member tables found
// damaged are not read, as the class declarations do not read them. Read
// errors are the image's (EReadError); with no file open every answer is
// empty.
class ClassCatalogue {
 public:
  explicit ClassCatalogue(const TQUIVACORE& analysis) : analysis_(analysis) {}

  // The classes the scan found, in the class list's order.
  [[nodiscard]] std::vector<ClassEntry> Entries() const;
  [[nodiscard]] std::size_t Count() const;
  // The class reference of a class the scan found, by exact name and else by
  // name ignoring case; 0 when none (or name is empty).
  [[nodiscard]] std::uint32_t FindReference(const std::string& name) const;
  [[nodiscard]] std::uint32_t ParentOf(std::uint32_t reference) const;
  [[nodiscard]] std::string NameOf(std::uint32_t reference) const;
  // The reference less the self-pointer's offset of the layout in force.
  [[nodiscard]] std::uint32_t VmtOf(std::uint32_t reference) const;

  // The class's own published-method table (not its ancestors'); empty when
  // it has none or no class lies at reference.
  [[nodiscard]] std::vector<PublishedMethod> PublishedMethods(std::uint32_t reference) const;
  // The class's own published fields with the classes the field class table
  // names: the exact class of each component, where two classes may share a
  // name (a program's TBitmapImage beside the VCL's).
  [[nodiscard]] std::vector<PublishedField> PublishedFields(std::uint32_t reference) const;
  // Address of the published method name (any case) of the class or its
  // ancestors; 0 when none has it.
  [[nodiscard]] std::uint32_t FindPublishedMethod(std::uint32_t reference,
                                                  const std::string& name) const;

 private:
  const TQUIVACORE& analysis_;
};

// The analysis as the additions reach it: the design's interface for its
// operations, and the views beside it. The views answer for the file open at
// the time of the call.
class AnalysisViews {
 public:
  virtual ~AnalysisViews() = default;

  [[nodiscard]] virtual IAnalyzerCore& Core() = 0;
  // The image of the open file, or nullptr.
  [[nodiscard]] virtual const PeImage* Image() const = 0;
  [[nodiscard]] virtual const ClassCatalogue& Classes() const = 0;
  // The symbol index of the open file (symbols/SymbolIndex.h): built on first
  // use after the file was opened or its class list changed; it asks the
  // name table afresh on each look-up. Empty with no file open.
  [[nodiscard]] virtual const SymbolIndex& Symbols() = 0;
  // The member tables found damaged since the file was opened, in the order
  // found (each reported once); nullptr when no file is open.
  [[nodiscard]] virtual const TableDamageLog* DamagedTables() const = 0;

  // The program's routines and its reference index (flow/CodeMap.h): code
  // discovery runs on the first call after the file was opened or its class
  // list changed, never before; the analysis's own commands never call it.
  // Empty with no file open.
  [[nodiscard]] virtual const CodeMap& Code() = 0;
  // Whether Code() answers without running discovery: it ran for the open
  // file and its class list (or no file is open).
  [[nodiscard]] virtual bool CodeDiscovered() const = 0;
  // Routine starts for discovery beyond those the analysis knows (the entry
  // point, the exports and every method it named): each source adds its
  // addresses when discovery runs. Sources stay for the files opened later;
  // adding one makes the next Code() discover afresh.
  using CodeSeedSource = std::function<void(std::vector<std::uint32_t>& seeds)>;
  virtual void AddCodeSeedSource(CodeSeedSource source) = 0;

  // The name of the field a class declares itself at an exact offset, as the
  // listing shows it ("TForm1.pumLanguages"), or nullopt; ancestors are
  // asked by the caller. The published field tables are the first source;
  // others (extended type information) are added and stay for the files
  // opened later.
  using FieldSource =
      std::function<std::optional<std::string>(std::uint32_t classRef, std::uint32_t offset)>;
  virtual void AddFieldSource(FieldSource source) = 0;
  // The whole routine (of Code()) into the view, as TQUIVACORE lists it.
  virtual void ListWholeRoutine(const Routine& routine, bool annotate, ILineView* view) = 0;
  // Per instruction of the routine (of Code()), the field it reaches through
  // Self (analysis/SelfFields.h); empty when the routine is no method of a
  // class found.
  [[nodiscard]] virtual std::unordered_map<std::uint32_t, std::string> FieldsThroughSelf(
      const Routine& routine) = 0;
  // The extended type information of a Delphi 2010+ file (analysis/ExtendedRtti.h),
  // read with the class scan; empty (layout None) for earlier files and with
  // no file open.
  [[nodiscard]] virtual const ExtendedRtti& Rtti() const = 0;
};

}  // namespace quiva
