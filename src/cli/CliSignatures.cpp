// The signature maker as a command, and the loading of signature files.
#include "cli/CliSignatures.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "analysis/RuntimePackages.h"
#include "cli/Cli.h"
#include "cli/CliText.h"
#include "core/Errors.h"
#include "core/FileBytes.h"
#include "core/PeImage.h"
#include "signatures/SignatureMaker.h"

namespace quiva::cli {

namespace {

// Both separators are searched, so "dir\\a.bpl" and "dir/a.bpl" both give "a.bpl"; a path with
// neither is returned whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Only the action "make" passes; any other word gets the usage message that shows the right form.
std::optional<std::string> CheckSignaturesCommand(const CommandValues& args) {
  if (args.Text("ACTION") != "make") {
    return "signatures takes 'make' (signatures make PACKAGE... -o FILE.qsig), not '" +
           args.Text("ACTION") + "'";
  }
  return std::nullopt;
}

// Every package is read and made before anything is written, so the first failure returns with no
// output file. Summary lines are held back until the file is written, while warnings go to err as
// each package is read.
int RunSignaturesMake(const CommandContext& c) {
  SignatureFile file;
  std::vector<std::string> summary;
  for (const std::string& path : c.args.List("PACKAGES")) {
    const std::string name = BaseName(path);
    try {
      // Headers are read before the signatures are made; a damaged or non-PE file throws here and
      // is caught below.
      PeImage image(ReadWholeFile(path));
      image.ReadHeaders();
      PackageReport report;
      PackageSignatures package = MakePackageSignatures(image, name, &report);
      // When the base name is a known run-time package, its release's compiler text replaces the
      // version the maker set.
      if (const std::optional<PackageRelease> release = ReleaseOfPackage(name)) {
        package.version = release->compiler;
      }
      for (const std::string& note : report.notes) {
        c.err << "quiva-cli: warning: " << ShownText(name) << ": " << ShownImageText(note) << "\n";
      }
      summary.push_back(ShownText(name) + ": " + std::to_string(report.routines) + " routines of " +
                        std::to_string(report.exports) + " named exports, " +
                        std::to_string(report.classes) + " classes");
      file.packages.push_back(std::move(package));
    } catch (const std::exception& e) {
      // Packages already made are discarded; nothing reaches the output file.
      ReportError(c.out, c.err, "\"" + path + "\": " + e.what() + "; no signature file written");
      return kAnalysisError;
    }
  }
  const std::string& output = c.args.Text("-o");
  const std::vector<std::uint8_t> bytes = WriteSignatureFile(file);
  // trunc replaces any existing file.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checking after close catches a file that failed to open as well as a failed write or flush;
  // the reason comes from errno.
  if (!out) {
    ReportError(c.out, c.err, EFCreateError(output, std::strerror(errno)).what());
    return kAnalysisError;
  }
  // The summary reaches stdout only once the file is written.
  for (const std::string& line : summary) c.out << line << "\n";
  return kSuccess;
}

// Files are read in the order given; the first one that fails propagates its error and no partial
// list is returned.
std::vector<SignatureFile> LoadSignatureFiles(const std::vector<std::string>& paths) {
  std::vector<SignatureFile> files;
  for (const std::string& path : paths) {
    files.push_back(ReadSignatureFile(ReadWholeFile(path), path));
  }
  return files;
}

}  // namespace quiva::cli
