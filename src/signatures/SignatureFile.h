// The signature file (.qsig): what the maker keeps of a Delphi or
// C++Builder package's exported routines so that they can be recognised in a
// program that linked them, and nothing more. A routine is kept as its
// leading window with every byte that may differ between two links masked
// (the bytes themselves stored as 0), its length, a checksum of the rest
// under the same mask, and the names of the routines it calls; a class as
// the names its VMT slots hold. The layout is documented in the README
// ("Signature files"); this header is its one reader and writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Errors.h"

namespace quiva {

inline constexpr std::uint16_t kSignatureFormatVersion = 1;
inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
// The leading window a routine keeps, at most.
inline constexpr std::uint32_t kSignatureWindow = 32;

// Bounds the reader holds every file to, so that no file can make it (or
// the matcher after it) take unbounded memory or time.
inline constexpr std::size_t kMaxSignatureText = 1024;  // one name, in bytes
inline constexpr std::uint32_t kMaxSignatureRoutineLength = 1u << 20;
inline constexpr std::size_t kMaxSignatureCallees = 256;        // per routine
inline constexpr std::size_t kMaxSignatureMaskRuns = 1u << 14;  // per routine
inline constexpr std::size_t kMaxSignatureSlots = 4096;         // per class

// A run of masked bytes, as offsets from the routine's start.
struct MaskRun {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;

  friend bool operator==(const MaskRun&, const MaskRun&) = default;
};

struct RoutineSignature {
  std::string name{};  // Delphi's form: "System.@LStrAsg", "System.SysUtils.Format"
  std::uint32_t length = 0;
  // The first min(length, kSignatureWindow) bytes, masked bytes as 0.
  std::vector<std::uint8_t> window{};
  // Every masked run of the whole routine, in offset order, not overlapping.
  std::vector<MaskRun> mask{};
  // FNV-1a (64-bit) of the bytes from the window's end to the length, masked
  // bytes as 0.
  std::uint64_t checksum = 0;
  // The routines it calls or jumps to outside itself, each once, in the order
  // of their first reference; "" for one the package does not name.
  std::vector<std::string> callees{};

  friend bool operator==(const RoutineSignature&, const RoutineSignature&) = default;
};

// A class whose VMT the package exports: the name each virtual method slot
// holds ("" for a slot whose routine the package does not name).
struct ClassSlots {
  std::string name{};  // "Vcl.Controls.TControl"
  std::vector<std::string> slotNames{};

  friend bool operator==(const ClassSlots&, const ClassSlots&) = default;
};

struct PackageSignatures {
  std::uint16_t machine = kMachineI386;
  std::string package{};  // the file's name, "rtl280.bpl"
  std::string version{};  // the release its file name gives, "Delphi 2009"; "" when none
  std::vector<RoutineSignature> routines{};
  std::vector<ClassSlots> classes{};

  friend bool operator==(const PackageSignatures&, const PackageSignatures&) = default;
};

struct SignatureFile {
  std::vector<PackageSignatures> packages{};

  friend bool operator==(const SignatureFile&, const SignatureFile&) = default;
};

// A file that is not a signature file, of another version, cut short or
// breaking a bound; the message says which and where.
class SignatureFileError : public QuivaError {
 public:
  using QuivaError::QuivaError;
};

[[nodiscard]] std::vector<std::uint8_t> WriteSignatureFile(const SignatureFile& file);
// SignatureFileError for anything but a whole, well-formed file of this
// version; `source` names the file in the message.
[[nodiscard]] SignatureFile ReadSignatureFile(std::span<const std::uint8_t> bytes,
                                              const std::string& source);

// The checksum of a routine's bytes past the window (masked bytes as 0).
[[nodiscard]] std::uint64_t SignatureChecksum(std::span<const std::uint8_t> bytes);

}  // namespace quiva
