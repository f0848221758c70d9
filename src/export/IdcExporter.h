// The IDC script that recreates, in an IDA database of the same file, the
// VMT structure, the names of classes, methods and types, and the function
// starts that the analysis found.
#pragma once

#include <string>

namespace quiva {

class IAnalyzerCore;

// The whole script, CR LF line ends, names as the image's bytes. Runs the
// per-class method listers, which add their names to the name table again.
std::string BuildIdcScript(IAnalyzerCore& core);

// Writes BuildIdcScript to path, replacing a file of that name. Throws
// EFCreateError when the file cannot be created or written.
void WriteIdcScript(IAnalyzerCore& core, const std::string& path);

}  // namespace quiva
