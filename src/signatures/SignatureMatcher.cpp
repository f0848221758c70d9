// The index keys a signature by its length and the bytes it keeps before its
// first masked byte (at most kPrefix of them). A routine of the program is
// looked up under each prefix length, so a signature is found whatever its
// mask; only the candidates so found are compared in full.
#include "signatures/SignatureMatcher.h"

#include <algorithm>
#include <unordered_set>

#include "signatures/RoutineFacts.h"
#include "signatures/SignatureMaker.h"

namespace quiva {

namespace {

constexpr std::uint32_t kPrefix = 16;

struct Entry {
  const RoutineSignature* signature;
  const PackageSignatures* package;
};

std::uint64_t KeyOf(std::uint32_t length, std::span<const std::uint8_t> prefix) {
  std::uint64_t hash = SignatureChecksum(prefix);
  hash ^= (std::uint64_t{length} << 8) | prefix.size();
  return hash * 0x9E3779B97F4A7C15ull;
}

std::uint32_t PrefixOf(const RoutineSignature& s) {
  std::uint32_t prefix = std::min<std::uint32_t>(kPrefix, s.length);
  if (!s.mask.empty()) prefix = std::min(prefix, s.mask.front().offset);
  return prefix;
}

// The signature's bytes agree with the routine's under its mask.
bool Agrees(const RoutineSignature& s, std::span<const std::uint8_t> bytes) {
  if (bytes.size() != s.length) return false;
  std::vector<std::uint8_t> masked(bytes.begin(), bytes.end());
  for (const MaskRun& run : s.mask) {
    std::fill_n(masked.begin() + run.offset, run.length, std::uint8_t{0});
  }
  const std::size_t window = s.window.size();
  if (!std::equal(s.window.begin(), s.window.end(), masked.begin())) return false;
  return SignatureChecksum(std::span<const std::uint8_t>(masked).subspan(window)) == s.checksum;
}

// What the reader holds every file to; signatures made in memory are held to
// it here, so that no mask reaches outside the bytes it is laid on.
bool WellFormed(const RoutineSignature& s) {
  if (s.length == 0 || s.window.size() != std::min(s.length, kSignatureWindow)) return false;
  std::uint64_t end = 0;
  for (const MaskRun& run : s.mask) {
    if (run.length == 0 || run.offset < end || std::uint64_t{run.offset} + run.length > s.length) {
      return false;
    }
    end = std::uint64_t{run.offset} + run.length;
  }
  return true;
}

std::uint32_t KeptBytes(const RoutineSignature& s) {
  std::uint32_t masked = 0;
  for (const MaskRun& run : s.mask) masked += run.length;
  return s.length - masked;
}

}  // namespace

MatchOutcome MatchSignatures(const PeImage& image, const CodeMap& code,
                             std::span<const PackageSignatures> packages,
                             const std::unordered_map<std::uint32_t, std::string>& calleeNames,
                             MatchLimits limits) {
  std::unordered_map<std::uint64_t, std::vector<Entry>> index;
  for (const PackageSignatures& package : packages) {
    if (package.machine != kMachineI386) continue;
    for (const RoutineSignature& s : package.routines) {
      // A signature that keeps next to nothing would claim any routine.
      if (!WellFormed(s) || KeptBytes(s) < kMinKeptBytes) continue;
      const std::uint32_t prefix = PrefixOf(s);
      index[KeyOf(s.length, std::span<const std::uint8_t>(s.window).first(prefix))].push_back(
          {&s, &package});
    }
  }

  // Candidates of each routine, by comparing bytes.
  struct Routine {
    std::uint32_t start;
    std::vector<Entry> candidates;
  };
  MatchOutcome outcome;
  std::vector<Routine> open;
  for (const quiva::Routine& r : code.Routines()) {
    const std::optional<std::vector<std::uint8_t>> bytes = RoutineBytes(image, r);
    if (!bytes) continue;
    const std::uint32_t length = r.end - r.start;
    std::vector<Entry> found;
    bool crowded = false;
    for (std::uint32_t prefix = 0; prefix <= std::min(kPrefix, length) && !crowded; ++prefix) {
      const auto bucket =
          index.find(KeyOf(length, std::span<const std::uint8_t>(*bytes).first(prefix)));
      if (bucket == index.end()) continue;
      for (const Entry& e : bucket->second) {
        if (PrefixOf(*e.signature) != prefix || e.signature->length != length) continue;
        if (found.size() == limits.maxCandidates) {
          crowded = true;
          break;
        }
        if (Agrees(*e.signature, *bytes)) found.push_back(e);
      }
    }
    if (crowded) {
      ++outcome.crowded;
      continue;
    }
    if (!found.empty()) open.push_back({r.start, std::move(found)});
  }

  const auto targets = OutgoingTargets(code);
  std::unordered_map<std::uint32_t, const LibraryMatch*> named;
  std::vector<LibraryMatch> accepted;
  accepted.reserve(open.size());
  // Whether the routine's callees, as far as they are named now, are the
  // signature's (a callee the package does not name agrees with any).
  const auto calleesAgree = [&](std::uint32_t start, const RoutineSignature& s) {
    static const std::vector<std::uint32_t> kNone;
    const auto out = targets.find(start);
    const std::vector<std::uint32_t>& list = out != targets.end() ? out->second : kNone;
    const std::size_t count = std::min(list.size(), kMaxSignatureCallees);
    if (count != s.callees.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (s.callees[k].empty()) continue;
      std::string name;
      if (const auto file = calleeNames.find(list[k]); file != calleeNames.end()) {
        name = file->second;
      } else if (const auto lib = named.find(list[k]); lib != named.end()) {
        name = lib->second->name;
      }
      if (!SameCallee(name, s.callees[k])) return false;
    }
    return true;
  };

  std::unordered_set<const RoutineSignature*> used;
  std::unordered_map<std::uint32_t, const RoutineSignature*> signatureOf;
  for (std::size_t round = 0; round < limits.maxRounds && !open.empty(); ++round) {
    // From the second round on, candidates must agree by their callees too.
    // A signature that named a routine names no other: a library routine is
    // linked once.
    for (Routine& r : open) {
      std::erase_if(r.candidates, [&](const Entry& e) {
        return used.contains(e.signature) || (round > 0 && !calleesAgree(r.start, *e.signature));
      });
    }
    std::erase_if(open, [](const Routine& r) { return r.candidates.empty(); });
    std::unordered_map<const RoutineSignature*, std::size_t> claims;
    for (const Routine& r : open) {
      for (const Entry& e : r.candidates) ++claims[e.signature];
    }
    std::unordered_set<std::uint32_t> settled;
    for (const Routine& r : open) {
      const std::string& name = r.candidates.front().signature->name;
      const bool one = std::all_of(r.candidates.begin(), r.candidates.end(), [&](const Entry& e) {
        return e.signature->name == name && claims[e.signature] == 1;
      });
      if (!one) continue;
      const Entry& first = r.candidates.front();
      accepted.push_back(
          {r.start, name, first.package->package, first.package->version, round > 0});
      signatureOf[r.start] = first.signature;
      for (const Entry& e : r.candidates) used.insert(e.signature);
      settled.insert(r.start);
    }
    named.clear();
    for (const LibraryMatch& m : accepted) named[m.address] = &m;
    std::erase_if(open, [&](const Routine& r) { return settled.contains(r.start); });
    if (settled.empty() && round > 0) break;
  }
  // Equal bytes pass for a routine whose twin the signatures lack: once every
  // name is given, a match whose callees are named otherwise than its
  // signature's is dropped. Dropping names only takes evidence away, so one
  // pass leaves no match that the names left contradict.
  std::unordered_map<std::uint32_t, std::string> finalNames;
  for (const LibraryMatch& m : accepted) finalNames[m.address] = m.name;
  std::erase_if(accepted, [&](const LibraryMatch& m) {
    const RoutineSignature& s = *signatureOf.at(m.address);
    const auto out = targets.find(m.address);
    if (out == targets.end()) return false;
    for (std::size_t k = 0; k < s.callees.size() && k < out->second.size(); ++k) {
      if (s.callees[k].empty()) continue;
      std::string name;
      if (const auto file = calleeNames.find(out->second[k]); file != calleeNames.end()) {
        name = file->second;
      } else if (const auto lib = finalNames.find(out->second[k]); lib != finalNames.end()) {
        name = lib->second;
      }
      if (!name.empty() && !SameCallee(name, s.callees[k])) return true;
    }
    return false;
  });
  std::sort(accepted.begin(), accepted.end(),
            [](const LibraryMatch& a, const LibraryMatch& b) { return a.address < b.address; });
  outcome.matches = std::move(accepted);
  return outcome;
}

}  // namespace quiva
