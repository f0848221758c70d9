// Fetches the real executable through scripts/fetch-real-exe.sh. The script
// path and the cache folder are fixed at build time; nothing from outside
// reaches the command line.
#include "RealExe.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#ifndef QUIVA_SOURCE_DIR
#error "QUIVA_SOURCE_DIR must be defined"
#endif

namespace quiva::testing {

namespace {

// Runs the fetch script for one file of the package; the path, or nullopt
// with the script's reason.
std::optional<std::string> Fetch(const std::string& name, std::string& reason) {
  const std::string command = std::string("'") + QUIVA_SOURCE_DIR +
                              "/scripts/fetch-real-exe.sh' '" + QUIVA_BINARY_DIR + "/real-exe' '" +
                              name + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    reason = "cannot run the fetch script";
    return std::nullopt;
  }
  std::string out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  const int status = pclose(pipe.release());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (status == 0 && !out.empty()) return out;
  reason = out.empty() ? "fetch failed" : out;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RealPackageFile(const std::string& name, std::string* why) {
  // Names are the tests' own constants; none holds a quote.
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::optional<std::string>, std::string>> fetched;
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = fetched.find(name);
  if (it == fetched.end()) {
    std::string reason;
    auto path = Fetch(name, reason);
    it = fetched.emplace(name, std::make_pair(std::move(path), std::move(reason))).first;
  }
  if (!it->second.first && why != nullptr) *why = it->second.second;
  return it->second.first;
}

std::optional<std::string> RealDelphiExe(std::string* why) {
  static std::once_flag once;
  static std::optional<std::string> path;
  static std::string reason;
  std::call_once(once, [] {
    const std::string command = std::string("'") + QUIVA_SOURCE_DIR +
                                "/scripts/fetch-real-exe.sh' '" + QUIVA_BINARY_DIR +
                                "/real-exe' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
      reason = "cannot run the fetch script";
      return;
    }
    std::string out;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    const int status = pclose(pipe.release());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (status == 0 && !out.empty()) {
      path = out;
    } else {
      reason = out.empty() ? "fetch failed" : out;
    }
  });
  if (!path && why != nullptr) *why = reason;
  return path;
}

}  // namespace quiva::testing
