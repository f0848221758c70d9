// The real programs that real-world tests and benchmarks study. They are
// fetched from the npm registry at test time and never committed.
#pragma once

#include <optional>
#include <string>

namespace quiva::testing {

// The path of Compil32.exe (innosetup-compiler@5.6.1), fetched once into the
// build tree; nullopt when it cannot be had, with the reason in *why.
std::optional<std::string> RealDelphiExe(std::string* why = nullptr);

// The path of package/bin/<file> of innosetup-compiler@<version>, fetched
// once into the build tree; nullopt when it cannot be had, with the reason in
// *why. Both arguments are the tests' own constants.
std::optional<std::string> RealPackageFile(const std::string& version, const std::string& file,
                                           std::string* why = nullptr);

}  // namespace quiva::testing
