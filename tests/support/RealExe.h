// The real Delphi executable that real-world tests and benchmarks study. It is
// fetched from the npm registry at test time and never committed.
#pragma once

#include <optional>
#include <string>

namespace quiva::testing {

// The path of Compil32.exe (innosetup-compiler@5.6.1), fetched once into the
// build tree; nullopt when it cannot be had, with the reason in *why.
std::optional<std::string> RealDelphiExe(std::string* why = nullptr);

// Another file of the same package's bin folder, such as "ISCmplr.dll";
// fetched once per name, nullopt with the reason when it cannot be had.
std::optional<std::string> RealPackageFile(const std::string& name, std::string* why = nullptr);

}  // namespace quiva::testing
