// fuzz_signature_file: the .qsig reader on hostile bytes. The input is a
// whole signature file.
// Checked: the reader either refuses the file with its own error, or gives
// a file that keeps every bound the format sets (names, lengths, windows of
// min(length, 32) bytes whose masked bytes are 0, mask runs in order, apart
// and inside the routine, callees and slots), and that the writer turns into
// bytes the reader gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "signatures/SignatureFile.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s [%s]\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

void CheckText(const std::string& text, const char* what) {
  if (text.size() > quiva::kMaxSignatureText) Finding("a text past its bound", what);
}

void CheckRoutine(const quiva::RoutineSignature& r) {
  CheckText(r.name, "routine name");
  if (r.length == 0 || r.length > quiva::kMaxSignatureRoutineLength)
    Finding("a routine length out of bounds", r.name);
  if (r.window.size() != std::min(r.length, quiva::kSignatureWindow))
    Finding("a window of the wrong size", r.name);
  if (r.mask.size() > quiva::kMaxSignatureMaskRuns) Finding("too many mask runs", r.name);
  std::uint64_t end = 0;
  for (const quiva::MaskRun& run : r.mask) {
    if (run.length == 0 || run.offset < end) Finding("mask runs not in order and apart", r.name);
    end = std::uint64_t{run.offset} + run.length;
    if (end > r.length) Finding("a mask run past the routine", r.name);
    for (std::uint64_t at = run.offset; at < end && at < r.window.size(); ++at) {
      if (r.window[at] != 0) Finding("a masked byte kept in the window", r.name);
    }
  }
  if (r.callees.size() > quiva::kMaxSignatureCallees) Finding("too many callees", r.name);
  for (const std::string& callee : r.callees) CheckText(callee, "callee");
}

void Check(const quiva::SignatureFile& file) {
  for (const quiva::PackageSignatures& p : file.packages) {
    if (p.machine != quiva::kMachineI386 && p.machine != quiva::kMachineAmd64)
      Finding("an unknown machine", p.package);
    CheckText(p.package, "package");
    CheckText(p.version, "version");
    for (const quiva::RoutineSignature& r : p.routines) CheckRoutine(r);
    for (const quiva::ClassSlots& c : p.classes) {
      CheckText(c.name, "class");
      if (c.slotNames.size() > quiva::kMaxSignatureSlots) Finding("too many slots", c.name);
      for (const std::string& slot : c.slotNames) CheckText(slot, "slot");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quiva::SignatureFile file;
  try {
    file = quiva::ReadSignatureFile({data, size}, "fuzz.qsig");
  } catch (const quiva::SignatureFileError&) {
    return 0;
  } catch (const std::exception& e) {
    Finding("another exception out of the reader", e.what());
  }
  Check(file);
  try {
    if (quiva::ReadSignatureFile(quiva::WriteSignatureFile(file), "again.qsig") != file)
      Finding("a file that does not read back as written", "");
  } catch (const std::exception& e) {
    Finding("a file read that cannot be read again once written", e.what());
  }
  return 0;
}
