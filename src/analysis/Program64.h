// The analysis of a 64-bit (PE32+) program. It reads through the image's
// bounded cursors with whole 64-bit addresses, beside TQUIVACORE, whose
// interface keeps the 32-bit operations of the programs it was made for and
// refuses a 64-bit one (analysis/OpenChecks.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/Classes64.h"
#include "core/ExceptionDirectory.h"
#include "core/PeImage.h"

namespace quiva {

// A name the analysis gives an address.
struct Name64 {
  std::uint64_t address = 0;
  std::string name;  // image bytes

  friend bool operator==(const Name64&, const Name64&) = default;
};

class Program64 {
 public:
  // Takes an image whose headers were read; the scans run here.
  explicit Program64(std::unique_ptr<PeImage> image);

  [[nodiscard]] const PeImage& Image() const { return *image_; }
  [[nodiscard]] std::uint64_t EntryPoint() const {
    return image_->ImageBase64() + image_->EntryPointRva();
  }
  // The exception directory's functions, sorted by start.
  [[nodiscard]] const ExceptionDirectory& Functions() const { return functions_; }
  [[nodiscard]] const ClassScan64& Classes() const { return classes_; }
  // TObject and a descendant agree, or the compiler's own line is there.
  [[nodiscard]] bool IsDelphi() const;
  // The version text with the platform, "Delphi 11 Alexandria (64-bit)
  // (compiler version 35.0)"; "unknown" when the file proves none.
  [[nodiscard]] const std::string& Compiler() const { return compiler_; }
  // The analysis log, as the 32-bit analysis writes its own.
  [[nodiscard]] std::vector<std::string> Log(const std::string& shownPath) const;
  // The entry point ("start"), each class's published methods
  // ("TForm1.Button1Click", the method table proves them), then each
  // class's virtual methods named by the class that introduced the slot with
  // that code; each address once.
  [[nodiscard]] const std::vector<Name64>& Names() const { return names_; }
  // The name given to an address, or nullptr.
  [[nodiscard]] const std::string* NameAt(std::uint64_t address) const;
  // The virtual method addresses of a class, slot by slot.
  [[nodiscard]] std::vector<std::uint64_t> VirtualMethods(const Class64& c) const;
  // The class whose reference or VMT lies at address, or nullptr.
  [[nodiscard]] const Class64* ClassAt(std::uint64_t address) const;
  // The RVA of an address that a section holds, or nullopt.
  [[nodiscard]] std::optional<std::uint32_t> RvaOf(std::uint64_t address) const;

 private:
  void NamePublishedMethods();
  void NameVirtualMethods();
  // Adds a name unless the address has one.
  void AddName(std::uint64_t address, std::string name);
  [[nodiscard]] bool IsCode(std::uint64_t address) const;

  std::unique_ptr<PeImage> image_;
  ExceptionDirectory functions_;
  ClassScan64 classes_;
  std::string compiler_;
  std::vector<Name64> names_;
  std::set<std::uint64_t> named_;
  std::vector<std::pair<std::uint64_t, std::size_t>> nameIndex_;  // sorted by address
};

}  // namespace quiva
