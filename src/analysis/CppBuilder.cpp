// Telling a C++Builder program by its C++ startup code.
#include "analysis/CppBuilder.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "core/ByteCursor.h"

namespace quiva {

namespace {

using namespace std::string_view_literals;

// jmp short over the text, the text the debugger looks for, nop.
constexpr std::string_view kHookStub =
    "\xEB\x10"
    "fb:C++HOOK\x90"sv;
// The exported name with its terminating NUL, so that a longer name is no match.
constexpr std::string_view kHookExport = "___CPPdebugHook\0"sv;

constexpr std::size_t kExportDirectory = 0;
constexpr std::size_t kExportDirectorySize = 40;

bool StartsWith(const ByteCursor& at, std::string_view text) {
  const std::span<const std::uint8_t> bytes = at.Peek(text.size());
  return !bytes.empty() &&
         std::equal(text.begin(), text.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool ExportsHook(const PeImage& image) {
  const DataDirectory directory = image.Directory(kExportDirectory);
  if (directory.VirtualAddress == 0) return false;
  ByteCursor header = image.CursorAtRva(directory.VirtualAddress);
  if (!header.Has(kExportDirectorySize)) return false;
  header.Skip(24);
  const std::uint32_t count = header.U32();  // NumberOfNames
  header.Skip(4);
  ByteCursor names = image.CursorAtRva(header.U32());  // AddressOfNames
  // The name table the file holds bounds the walk, whatever count it declares.
  const std::size_t n = std::min<std::size_t>(count, names.Left() / 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (StartsWith(image.CursorAtRva(names.U32()), kHookExport)) return true;
  }
  return false;
}

}  // namespace

bool HasCppBuilderStartup(const PeImage& image) {
  return StartsWith(image.CursorAtRva(image.EntryPointRva()), kHookStub) || ExportsHook(image);
}

std::string CppBuilderLineFor(const std::string& delphiLine) {
  // C++Builder 3 shipped with Delphi 3's library, 4 and 5 with Delphi 4's
  // and 5's, 6 with the library of Delphi 6 and 7; from 2006 on both came in
  // one product of one version. A range stays a range.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kLines = {{
      {"Delphi 3", "C++Builder 3"},
      {"Delphi 4", "C++Builder 4"},
      {"Delphi 5", "C++Builder 5"},
      {"Delphi 6", "C++Builder 6"},
      {"Delphi 7", "C++Builder 6"},
      {"Delphi 6 - 7", "C++Builder 6"},
      {"Delphi 7 - 2005", "C++Builder 6 - 2006"},
      {"Delphi 2007", "C++Builder 2007"},
      {"Delphi 4 - 2007", "C++Builder 3 - 2007"},
      {"Delphi 2009", "C++Builder 2009"},
      {"Delphi 2009 or later", "C++Builder 2009 or later"},
      {"Delphi 2010 or later", "C++Builder 2010 or later"},
      {"Delphi XE2 or later", "C++Builder XE2 or later"},
      {"Delphi 10.4 or later", "C++Builder 10.4 or later"},
  }};
  for (const auto& [delphi, cpp] : kLines) {
    if (delphiLine == delphi) return std::string(cpp);
  }
  // The lines that the compiler's version mark names ("Delphi 11 Alexandria
  // (compiler version 35.0)"): one product of one release.
  constexpr std::string_view kDelphi = "Delphi 1";
  if (delphiLine.starts_with(kDelphi) &&
      delphiLine.find("(compiler version ") != std::string::npos) {
    return "C++Builder " + delphiLine.substr(std::string_view("Delphi ").size());
  }
  return delphiLine;
}

std::string NameCppBuilder(const PeImage& image, const std::string& delphiLine) {
  if (delphiLine == "unknown" || !HasCppBuilderStartup(image)) return delphiLine;
  return CppBuilderLineFor(delphiLine);
}

}  // namespace quiva
