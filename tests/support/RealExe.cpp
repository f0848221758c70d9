// Fetches the real programs through scripts/fetch-real-exe.sh. The script
// path and the cache folder are fixed at build time; the version and file
// name are the tests' constants, checked again by the script.
#include "RealExe.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#ifndef QUIVA_SOURCE_DIR
#error "QUIVA_SOURCE_DIR must be defined"
#endif

namespace quiva::testing {

namespace {

struct Fetched {
  std::optional<std::string> path;
  std::string reason;
};

Fetched Fetch(const std::string& version, const std::string& file) {
  Fetched result;
  const std::string command = std::string("'") + QUIVA_SOURCE_DIR +
                              "/scripts/fetch-real-exe.sh' '" + QUIVA_BINARY_DIR + "/real-exe' '" +
                              version + "' '" + file + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    result.reason = "cannot run the fetch script";
    return result;
  }
  std::string out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  const int status = pclose(pipe.release());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (status == 0 && !out.empty()) {
    result.path = out;
  } else {
    result.reason = out.empty() ? "fetch failed" : out;
  }
  return result;
}

}  // namespace

std::optional<std::string> RealPackageFile(const std::string& version, const std::string& file,
                                           std::string* why) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, Fetched> fetched;
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = fetched.find({version, file});
  if (it == fetched.end())
    it = fetched.emplace(std::pair{version, file}, Fetch(version, file)).first;
  if (!it->second.path && why != nullptr) *why = it->second.reason;
  return it->second.path;
}

std::optional<std::string> RealDelphiExe(std::string* why) {
  return RealPackageFile("5.6.1", "Compil32.exe", why);
}

}  // namespace quiva::testing
