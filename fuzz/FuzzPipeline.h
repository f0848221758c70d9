// What the image fuzz targets run on one file: the open flow of the window
// (open, Delphi check, version detection, the three VMT layouts in turn with
// both scans), then every class declaration, every type printout, the IDC
// script built in memory and the listings of the entry point and the methods
// found. Every error must be one of the library's documented ones; anything
// else (std::bad_alloc, std::out_of_range, a sanitizer report, a hang) is a
// finding and is left to reach libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quiva {
class QuivaError;
}

namespace quiva::fuzz {

// Aborts (so that libFuzzer keeps the input) when the message is none of the
// texts that the library documents for a damaged file.
void CheckDocumented(const QuivaError& error);

// Writes the bytes to this process's own temporary file and returns its path;
// the file is removed when the process ends normally.
const std::string& WriteInputFile(const std::uint8_t* data, std::size_t size);

// The whole pipeline on the file at path.
void RunPipeline(const std::string& path);

}  // namespace quiva::fuzz
