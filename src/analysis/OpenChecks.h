// What the open flow checks on a file before it studies it, so that the
// window and the command line refuse the same files with the same words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/AnalyzerCore.h"
#include "core/PeImage.h"

namespace quiva {

enum class RefusalKind {
  SixtyFourBit,  // a 64-bit (PE32+) program: its headers and code differ from the ones studied
  Truncated,     // the file ends before its headers or the data of a section do
};

struct Refusal {
  RefusalKind kind = RefusalKind::Truncated;
  std::string message;  // names the file as shownPath; UTF-8 apart from the path as given
};

// Why the image (its headers read, or their reading failed on a file cut
// short) cannot be studied, or nullopt when it can:
//   "PATH" is truncated: it ends at 0x300, but its headers run to 0x3F8
//   "PATH" is truncated: it ends at 0x300, but section 1 ("CODE") runs to 0x5A00
//   "PATH" is a 64-bit program; only 32-bit programs are studied
// A file is truncated when it starts with "MZ" and ends inside the headers
// that its own fields locate, or before the end of a section's content (its
// raw data up to its virtual size, without the padding to the file
// alignment that some tools leave out of the last section). A file that is
// no PE image at all is not refused here: its reading fails on its own.
[[nodiscard]] std::optional<Refusal> CheckImage(const PeImage& image, std::string_view shownPath);

// CheckImage over the core's open image. Ask it also when OpenFile has
// failed with EReadError: the core keeps the file's bytes, and a file cut
// inside its headers is refused as truncated rather than with "Stream read
// error". Nothing is refused when no file was read.
[[nodiscard]] std::optional<Refusal> CheckOpenFile(IAnalyzerCore& core, std::string_view shownPath);

// The message of CheckImage's refusal, or nullopt. The open flow asks this
// of a new file before the core's open file gives way to it.
[[nodiscard]] std::optional<std::string> RefusalOf(const PeImage& image,
                                                   std::string_view shownPath);

// The message of CheckOpenFile's refusal, or nullopt.
[[nodiscard]] std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath);

// The truncation alone: for the commands that read any PE file (its imports,
// exports and form resources), 64-bit ones included.
[[nodiscard]] std::optional<std::string> TruncationOf(const PeImage& image,
                                                      std::string_view shownPath);

}  // namespace quiva
