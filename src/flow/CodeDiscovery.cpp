// Discovery in rounds. Each round finds the routine starts from the seeds
// (following calls, jumps and address operands), then gives every routine
// its extent with the starts fixed, then works out which routines never
// return. When a round proves new ones, the next round starts afresh with
// them known, so paths behind their calls end and what those paths alone
// suggested is dropped. Instructions are decoded once, into a cache keyed by
// their offset in the code, and every round walks the cache.
#include "flow/CodeDiscovery.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "disasm/DisAsm.h"

namespace quiva {

namespace {

constexpr std::uint32_t kCodeFlags =
    0x20 | 0x20000000;  // IMAGE_SCN_CNT_CODE, IMAGE_SCN_MEM_EXECUTE

enum class Flow : std::uint8_t {
  Plain,         // falls through
  Return,        // ret, iret
  Jump,          // jmp to a direct target
  Branch,        // jcc, loop, jecxz: the target and the next instruction
  Call,          // call of a direct target
  JumpIndirect,  // jmp through a register or memory (a jump table, an import slot)
  CallIndirect,  // call through a register or memory
  Stop,          // hlt, ud2, int 3: the path ends here
  Invalid,       // undecodable, or the decoder's data form
};

struct DataRef {
  std::uint32_t to;
  ReferenceKind kind;
};

struct Instruction {
  std::uint32_t va = 0;
  std::uint8_t length = 0;
  Flow flow = Flow::Invalid;
  bool push = false;   // push imm32: `value` is the pushed address
  bool slot = false;   // an indirect jump or call through [target]
  bool table = false;  // jmp [target+reg*4]
  std::uint32_t target = 0;
  std::uint32_t refsBegin = 0;
  std::uint32_t refsCount = 0;
  // Rare in compiled code and common where data decodes as code: an
  // address operand whose first instructions hold one is not taken for code.
  bool unlikely = false;
  mutable std::uint32_t stamp = 0;  // the last walk that reached it
};

bool UnlikelyInCode(std::string_view m, std::string_view text,
                    std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::string_view, 24> kRare{
      "insb", "insd",  "insw", "outsb", "outsd", "outsw", "in",   "out",
      "arpl", "bound", "into", "aaa",   "aas",   "daa",   "das",  "aam",
      "aad",  "lds",   "les",  "cli",   "sti",   "salc",  "xlat", "int"};
  if (std::find(kRare.begin(), kRare.end(), m) != kRare.end()) return true;
  for (const std::string_view segment : {"gs:", "ss:", "es:", "ds:", "cs:"}) {
    if (text.find(segment) != std::string_view::npos) return true;
  }
  // add r/m8, r8 (opcode 00): zero bytes, the commonest filler of data,
  // and next to never made by the compiler.
  return !bytes.empty() && bytes[0] == 0;
}

// Mnemonics whose memory operand is only read even when it comes first.
bool ReadsOnly(std::string_view m) {
  static constexpr std::array<std::string_view, 16> kReaders{
      "cmp",  "test",  "push",  "call",   "jmp",   "bt",   "fld",  "fild",
      "fcom", "fcomp", "ficom", "ficomp", "fldcw", "fadd", "fmul", "fdiv"};
  return std::find(kReaders.begin(), kReaders.end(), m) != kReaders.end() ||
         m.rfind("fsub", 0) == 0;
}

class Decoder {
 public:
  explicit Decoder(const PeImage& image) : decoder_(MachineMode::Legacy32) {
    std::uint64_t total = 0;
    for (const CodeRun& run : CodeRunsOf(image)) {
      const SectionHeader* section = image.FindSection(run.start - image.ImageBase());
      if (section == nullptr) continue;
      const std::span<const std::uint8_t> bytes = image.SectionBytes(*section);
      // The section that maps the run's start may be another than the one
      // the run came from (sections that overlap): keep what it holds.
      const std::uint32_t offset = run.start - image.ImageBase() - section->VirtualAddress;
      if (offset >= bytes.size()) continue;
      const std::uint32_t size = static_cast<std::uint32_t>(
          std::min<std::size_t>(run.end - run.start, bytes.size() - offset));
      regions_.push_back({run.start, run.start + size, bytes.subspan(offset, size), total});
      total += size;
    }
    slots_.assign(total, 0);
    decoder_.OnMemoryOperand = [this](std::uintptr_t, const TMemOperand& m, std::uint32_t,
                                      std::string&) { memory_.push_back(m); };
    decoder_.OnImmediate = [this](std::uintptr_t, std::size_t field, std::uint32_t size, bool,
                                  std::string&) {
      if (size == 4 && field <= current_.size() - 4) {
        immediates_.push_back(LoadLe32(current_.data() + field));
      }
    };
  }

  [[nodiscard]] bool InCode(std::uint32_t va) const { return Region(va) != nullptr; }
  // The position of va among the code's bytes, for per-byte tables; nullopt
  // outside the code.
  [[nodiscard]] std::optional<std::uint64_t> FlatIndex(std::uint32_t va) const {
    const RegionBytes* region = Region(va);
    if (region == nullptr) return std::nullopt;
    return region->flatStart + (va - region->start);
  }
  [[nodiscard]] std::uint64_t FlatSize() const { return slots_.size(); }

  // The instruction at va, decoded on first request; nullptr outside the code.
  const Instruction* At(std::uint32_t va) {
    const RegionBytes* region = Region(va);
    if (region == nullptr) return nullptr;
    std::uint32_t& slot = slots_[region->flatStart + (va - region->start)];
    if (slot == 0) {
      instructions_.push_back(Decode(*region, va));
      slot = static_cast<std::uint32_t>(instructions_.size());
    }
    return &instructions_[slot - 1];
  }

  [[nodiscard]] std::span<const DataRef> RefsOf(const Instruction& i) const {
    return std::span<const DataRef>(refs_).subspan(i.refsBegin, i.refsCount);
  }

  // The dword at va when it lies in the code; nullopt else.
  [[nodiscard]] std::optional<std::uint32_t> CodeDword(std::uint32_t va) const {
    const RegionBytes* region = Region(va);
    if (region == nullptr || region->end - va < 4) return std::nullopt;
    return LoadLe32(region->bytes.data() + (va - region->start));
  }

  // Up to count instructions from va decode, none of them data or a stop.
  bool DecodesWell(std::uint32_t va, std::uint32_t count) {
    for (std::uint32_t n = 0; n < count; ++n) {
      const Instruction* i = At(va);
      if (i == nullptr || i->flow == Flow::Invalid || i->flow == Flow::Stop || i->unlikely) {
        return false;
      }
      if (i->flow == Flow::Return || i->flow == Flow::Jump || i->flow == Flow::JumpIndirect) {
        return true;
      }
      va += i->length;
    }
    return true;
  }

 private:
  struct RegionBytes {
    std::uint32_t start;
    std::uint32_t end;
    std::span<const std::uint8_t> bytes;
    std::uint64_t flatStart;
  };

  [[nodiscard]] const RegionBytes* Region(std::uint32_t va) const {
    for (const RegionBytes& r : regions_) {
      if (va >= r.start && va < r.end) return &r;
    }
    return nullptr;
  }

  Instruction Decode(const RegionBytes& region, std::uint32_t va) {
    Instruction result;
    result.va = va;
    result.refsBegin = static_cast<std::uint32_t>(refs_.size());
    memory_.clear();
    immediates_.clear();
    current_ = region.bytes;
    std::uint32_t length = 0;
    RelativeOperand relative;
    try {
      decoder_.Disassemble(region.bytes, va - region.start, va, length, text_, &relative);
    } catch (const QuivaError&) {
      result.length = 1;
      return result;
    }
    result.length = static_cast<std::uint8_t>(length);
    const std::string_view text(text_);
    const std::string_view mnemonic = text.substr(0, text.find(' '));
    result.flow = Classify(mnemonic, text, relative);
    result.unlikely =
        UnlikelyInCode(mnemonic, text, region.bytes.subspan(va - region.start, length));
    if (relative.present()) result.target = static_cast<std::uint32_t>(relative.target);

    const bool absoluteMemory =
        memory_.size() == 1 && memory_[0].Scale == 0 && memory_[0].HasBase == 0;
    if (result.flow == Flow::JumpIndirect || result.flow == Flow::CallIndirect) {
      if (absoluteMemory) {
        result.slot = true;
        result.target = memory_[0].Displacement;
      } else if (result.flow == Flow::JumpIndirect && memory_.size() == 1 &&
                 memory_[0].Scale == 4 && memory_[0].HasBase == 0) {
        result.table = true;
        result.target = memory_[0].Displacement;
      }
    }
    if (absoluteMemory) {
      // The first operand, when it is the memory one, is written unless the
      // instruction only compares or loads it.
      const std::size_t bracket = text.find('[');
      const std::size_t comma = text.find(',');
      const bool first = bracket != std::string_view::npos && bracket < comma;
      const bool write = first && !ReadsOnly(mnemonic) && result.flow == Flow::Plain;
      refs_.push_back(
          {memory_[0].Displacement, write ? ReferenceKind::Write : ReferenceKind::Read});
    }
    for (const std::uint32_t value : immediates_) {
      refs_.push_back({value, ReferenceKind::Address});
      if (mnemonic == "push") {
        result.push = true;
        result.target = value;
      }
    }
    result.refsCount = static_cast<std::uint32_t>(refs_.size()) - result.refsBegin;
    return result;
  }

  static Flow Classify(std::string_view m, std::string_view text, const RelativeOperand& rel) {
    if (m == "DB") return Flow::Invalid;
    if (m == "ret" || m.rfind("iret", 0) == 0) return Flow::Return;
    if (m == "hlt" || m == "ud2" || text == "int     3") return Flow::Stop;
    if (m == "jmp") return rel.present() ? Flow::Jump : Flow::JumpIndirect;
    if (m == "call") return rel.present() ? Flow::Call : Flow::CallIndirect;
    if (rel.present() && rel.kind == 'j') return Flow::Branch;
    return Flow::Plain;
  }

  TDisAsm decoder_;
  std::vector<RegionBytes> regions_;
  std::vector<std::uint32_t> slots_;  // per code byte: instruction index + 1, 0 when not decoded
  std::deque<Instruction> instructions_;  // stable addresses: walks hold pointers
  std::vector<DataRef> refs_;
  std::vector<TMemOperand> memory_;
  std::vector<std::uint32_t> immediates_;
  std::span<const std::uint8_t> current_;
  std::string text_;
};

// One routine's walk, as the extent round makes it.
struct Walk {
  std::vector<const Instruction*> instructions;
  std::vector<CodeRun> tables;
  std::vector<std::uint32_t> tailTargets;  // routines it jumps to
  bool returns = false;                    // a path reaches a return, or an exit we cannot follow
};

class Discovery {
 public:
  explicit Discovery(const DiscoveryInput& input)
      : input_(input), limits_(input.limits), code_(*input.image), isStart_(code_.FlatSize()) {}

  CodeMap Run() {
    for (std::uint32_t round = 0;; ++round) {
      FindStarts();
      ComputeExtents();
      const std::size_t before = noReturn_.size();
      ProveNoReturn();
      if (noReturn_.size() == before) break;
      if (round + 1 >= limits_.maxNoReturnRounds) {
        hit_.rounds = true;
        ComputeExtents();
        break;
      }
    }
    return Build();
  }

 private:
  // --- Starts -------------------------------------------------------------

  [[nodiscard]] bool IsStart(std::uint32_t va) const {
    const std::optional<std::uint64_t> at = code_.FlatIndex(va);
    return at && isStart_[*at];
  }

  bool AddStart(std::uint32_t va) {
    const std::optional<std::uint64_t> at = code_.FlatIndex(va);
    if (!at || isStart_[*at]) return false;
    if (starts_.size() >= limits_.maxRoutines) {
      hit_.routines = true;
      return false;
    }
    const Instruction* first = code_.At(va);
    if (first == nullptr || first->flow == Flow::Invalid) return false;
    isStart_[*at] = true;
    starts_.push_back(va);
    return true;
  }

  void FindStarts() {
    for (const std::uint32_t s : starts_) isStart_[*code_.FlatIndex(s)] = false;
    starts_.clear();
    for (const std::uint32_t seed : input_.seeds) AddStart(seed);
    for (std::size_t next = 0; next < starts_.size(); ++next) {
      WalkRoutine(starts_[next], true, nullptr);
    }
  }

  // An address operand names a routine where it points at code that decodes
  // well and is not known as data.
  void ConsiderAddress(std::uint32_t va) {
    if (IsStart(va) || !code_.InCode(va)) return;
    if (LooksLikeCode(va)) AddStart(va);
  }

  // Not known as data, and decodes well; the same in every round, so asked
  // once per address.
  bool LooksLikeCode(std::uint32_t va) {
    const auto [verdict, fresh] = looksLikeCode_.try_emplace(va, false);
    if (fresh) {
      verdict->second =
          !(input_.isData && input_.isData(va)) && code_.DecodesWell(va, limits_.probeInstructions);
    }
    return verdict->second;
  }

  // --- The walk of one routine ----------------------------------------------

  // With `discover`, calls, jumps behind the start and address operands add
  // routine starts; without, the walk records the routine into `walk`.
  void WalkRoutine(std::uint32_t start, bool discover, Walk* walk) {
    ++stamp_;
    std::vector<std::uint32_t> pending{start};
    std::vector<std::uint32_t> handlers;  // pushed addresses that are jumps of a handler
    std::vector<std::uint32_t> addresses;
    // Code that runs on into another routine's start goes on in that routine.
    const auto follow = [&](std::uint32_t va) {
      if (va == start || !IsStart(va)) {
        pending.push_back(va);
      } else if (walk != nullptr) {
        walk->tailTargets.push_back(va);
      }
    };
    while (!pending.empty()) {
      const std::uint32_t va = pending.back();
      pending.pop_back();
      const Instruction* i = code_.At(va);
      if (i == nullptr) {
        if (walk != nullptr) walk->returns = true;  // it runs out of the code: unknown
        continue;
      }
      if (i->stamp == stamp_) continue;
      i->stamp = stamp_;
      if (walk != nullptr) walk->instructions.push_back(i);
      const std::uint32_t next = va + i->length;
      switch (i->flow) {
        case Flow::Invalid:
          if (walk != nullptr) walk->returns = true;
          break;
        case Flow::Stop:
          break;
        case Flow::Return:
          if (walk != nullptr) walk->returns = true;
          break;
        case Flow::Plain:
          if (i->push && Continues(va, i->target, start)) {
            follow(i->target);
            handlers.push_back(i->target);
          } else if (discover) {
            // Copied: considering an address decodes more, which may move the refs.
            const std::span<const DataRef> refs = code_.RefsOf(*i);
            addresses.clear();
            for (const DataRef& ref : refs) {
              if (ref.kind == ReferenceKind::Address) addresses.push_back(ref.to);
            }
            for (const std::uint32_t a : addresses) ConsiderAddress(a);
          }
          follow(next);
          break;
        case Flow::Branch:
          TakeJump(start, i->target, discover, walk, follow);
          follow(next);
          break;
        case Flow::Jump:
          TakeJump(start, i->target, discover, walk, follow);
          if (std::find(handlers.begin(), handlers.end(), va) != handlers.end()) {
            HandlerTail(next, follow);
          }
          break;
        case Flow::Call:
          if (discover) AddStart(i->target);
          if (!noReturn_.contains(i->target)) follow(next);
          break;
        case Flow::CallIndirect:
          if (!(i->slot && input_.noReturnSlots.contains(i->target))) follow(next);
          break;
        case Flow::JumpIndirect:
          if (i->table) {
            JumpTable(*i, follow, walk);
          } else if (walk != nullptr && !(i->slot && input_.noReturnSlots.contains(i->target))) {
            walk->returns = true;
          }
          break;
      }
    }
  }

  // A pushed address shortly behind the push continues the routine: the
  // push-ret idiom that enters a finally block, and an exception handler.
  // Code also pushes the address of a text constant behind the routine (an
  // argument of a stdcall function): what is known as data, or does not
  // decode as code, is no continuation.
  bool Continues(std::uint32_t at, std::uint32_t pushed, std::uint32_t start) {
    return pushed > at && pushed - at <= limits_.maxPushedContinuation && pushed != start &&
           !IsStart(pushed) && code_.InCode(pushed) && LooksLikeCode(pushed);
  }

  template <typename Follow>
  void TakeJump(std::uint32_t start, std::uint32_t target, bool discover, Walk* walk,
                Follow& follow) {
    if (!code_.InCode(target)) {
      if (walk != nullptr) walk->returns = true;
      return;
    }
    // Delphi places a routine's code behind its start: a jump in front of it
    // goes to another routine.
    if (discover && target < start) AddStart(target);
    if (target != start && IsStart(target)) {
      if (walk != nullptr) walk->tailTargets.push_back(target);
      return;
    }
    follow(target);
  }

  // Behind the jump an exception handler makes to the run-time library:
  // an "on E: Exception do" table (a count, then pairs of class and handler
  // address) whose handlers continue the routine, else the code the library
  // returns to (a finally block's jump back, an except block).
  template <typename Follow>
  void HandlerTail(std::uint32_t next, Follow& follow) {
    const std::optional<std::uint32_t> count = code_.CodeDword(next);
    if (!count) return;
    if (*count >= 1 && *count <= 64) {
      bool table = true;
      std::vector<std::uint32_t> targets;
      for (std::uint32_t k = 0; k < *count && table; ++k) {
        const std::optional<std::uint32_t> handler = code_.CodeDword(next + 4 + 8 * k + 4);
        table = handler && code_.InCode(*handler);
        if (table) targets.push_back(*handler);
      }
      if (table) {
        for (const std::uint32_t t : targets) follow(t);
        return;
      }
    }
    follow(next);
  }

  template <typename Follow>
  void JumpTable(const Instruction& i, Follow& follow, Walk* walk) {
    std::uint32_t entries = 0;
    std::uint32_t lowestTarget = 0xFFFFFFFF;
    for (std::uint32_t at = i.target; entries < limits_.maxTableEntries; at += 4, ++entries) {
      // The table ends before the code it jumps to, and inside the code.
      if (at >= lowestTarget || at + 4 < at) break;
      const std::optional<std::uint32_t> entry = code_.CodeDword(at);
      if (!entry || !code_.InCode(*entry)) break;
      lowestTarget = std::min(lowestTarget, *entry > i.target ? *entry : lowestTarget);
      follow(*entry);
    }
    if (entries == 0) {
      if (walk != nullptr) walk->returns = true;
      return;
    }
    if (walk != nullptr) walk->tables.push_back({i.target, i.target + 4 * entries});
  }

  // --- Extents and no-return ------------------------------------------------

  void ComputeExtents() {
    walks_.assign(starts_.size(), Walk{});
    for (std::size_t k = 0; k < starts_.size(); ++k) WalkRoutine(starts_[k], false, &walks_[k]);
  }

  void ProveNoReturn() {
    // Greatest fixed point: a routine with no way out of its own may still
    // return through a routine it jumps to.
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t k = 0; k < starts_.size(); ++k) index[starts_[k]] = k;
    std::vector<bool> never(starts_.size());
    for (std::size_t k = 0; k < starts_.size(); ++k) never[k] = !walks_[k].returns;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t k = 0; k < starts_.size(); ++k) {
        if (!never[k]) continue;
        for (const std::uint32_t t : walks_[k].tailTargets) {
          const auto found = index.find(t);
          if (found == index.end() || !never[found->second]) {
            never[k] = false;
            changed = true;
            break;
          }
        }
      }
    }
    for (std::size_t k = 0; k < starts_.size(); ++k) {
      if (never[k]) noReturn_.insert(starts_[k]);
    }
  }

  CodeMap Build() {
    std::vector<Routine> routines(starts_.size());
    std::vector<CodeReference> references;
    for (std::size_t k = 0; k < starts_.size(); ++k) {
      Routine& r = routines[k];
      Walk& w = walks_[k];
      r.start = starts_[k];
      r.noReturn = noReturn_.contains(r.start);
      std::sort(w.instructions.begin(), w.instructions.end(),
                [](const Instruction* a, const Instruction* b) { return a->va < b->va; });
      std::vector<CodeRun> runs = w.tables;
      for (const Instruction* i : w.instructions) {
        r.instructions.push_back(i->va);
        runs.push_back({i->va, i->va + i->length});
        AddReferences(*i, r.start, references);
      }
      for (const CodeRun& t : w.tables) {
        r.tables.push_back(t);
        for (std::uint32_t at = t.start; at < t.end; at += 4) {
          if (const auto entry = code_.CodeDword(at)) {
            references.push_back({at, *entry, r.start, ReferenceKind::Jump});
          }
        }
      }
      std::sort(runs.begin(), runs.end(),
                [](const CodeRun& a, const CodeRun& b) { return a.start < b.start; });
      for (const CodeRun& run : runs) {
        if (!r.runs.empty() && run.start <= r.runs.back().end) {
          r.runs.back().end = std::max(r.runs.back().end, run.end);
        } else {
          r.runs.push_back(run);
        }
      }
      r.end = r.runs.empty() ? r.start : r.runs.back().end;
    }
    std::sort(references.begin(), references.end(),
              [](const CodeReference& a, const CodeReference& b) {
                return a.from != b.from ? a.from < b.from : a.to < b.to;
              });
    references.erase(std::unique(references.begin(), references.end(),
                                 [](const CodeReference& a, const CodeReference& b) {
                                   return a.from == b.from && a.to == b.to && a.kind == b.kind;
                                 }),
                     references.end());
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t k = 0; k < routines.size(); ++k) index[routines[k].start] = k;
    for (const CodeReference& ref : references) {
      if (ref.kind != ReferenceKind::Call && ref.kind != ReferenceKind::Jump) continue;
      const auto found = index.find(ref.to);
      if (found == index.end() || ref.routine == ref.to) continue;
      std::vector<std::uint32_t>& callers = routines[found->second].callers;
      if (callers.empty() || callers.back() != ref.from) callers.push_back(ref.from);
    }
    return CodeMap(std::move(routines), std::move(references), hit_);
  }

  void AddReferences(const Instruction& i, std::uint32_t routine,
                     std::vector<CodeReference>& out) const {
    switch (i.flow) {
      case Flow::Call:
        out.push_back({i.va, i.target, routine, ReferenceKind::Call});
        break;
      case Flow::Jump:
      case Flow::Branch:
        out.push_back({i.va, i.target, routine, ReferenceKind::Jump});
        break;
      case Flow::CallIndirect:
        if (i.slot) out.push_back({i.va, i.target, routine, ReferenceKind::Call});
        break;
      case Flow::JumpIndirect:
        if (i.slot) out.push_back({i.va, i.target, routine, ReferenceKind::Jump});
        if (i.table) out.push_back({i.va, i.target, routine, ReferenceKind::Read});
        break;
      default:
        break;
    }
    const PeImage& image = *input_.image;
    for (const DataRef& ref : code_.RefsOf(i)) {
      // The slot of an indirect call or jump is its target, listed above.
      if (i.slot && ref.to == i.target && ref.kind == ReferenceKind::Read) continue;
      if (image.IsInSection(ref.to)) out.push_back({i.va, ref.to, routine, ref.kind});
    }
  }

  const DiscoveryInput& input_;
  const DiscoveryLimits& limits_;
  Decoder code_;
  std::vector<std::uint32_t> starts_;
  std::vector<bool> isStart_;  // per code byte
  std::unordered_map<std::uint32_t, bool> looksLikeCode_;
  std::unordered_set<std::uint32_t> noReturn_;
  std::uint32_t stamp_ = 0;
  std::vector<Walk> walks_;
  DiscoveryLimitsHit hit_;
};

}  // namespace

std::vector<CodeRun> CodeRunsOf(const PeImage& image) {
  std::vector<CodeRun> runs;
  const auto add = [&](const SectionHeader& s) {
    const std::uint64_t size = std::min(s.VirtualSize, s.SizeOfRawData);
    const std::uint64_t start = std::uint64_t{image.ImageBase()} + s.VirtualAddress;
    const std::uint64_t end = std::min<std::uint64_t>(start + size, 0xFFFFFFFFu);
    if (end <= start) return;
    // Only the bytes the section holds in the file.
    const std::size_t held = image.SectionBytes(s).size();
    const std::uint64_t cut = std::min<std::uint64_t>(end, start + held);
    if (cut > start)
      runs.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(cut)});
  };
  for (const SectionHeader& s : image.Sections()) {
    if ((s.Characteristics & kCodeFlags) != 0) add(s);
  }
  if (runs.empty() && !image.Sections().empty()) add(image.Sections().front());
  std::sort(runs.begin(), runs.end(),
            [](const CodeRun& a, const CodeRun& b) { return a.start < b.start; });
  // Sections that overlap in the address space keep the earlier one's bytes.
  std::vector<CodeRun> disjoint;
  for (CodeRun run : runs) {
    if (!disjoint.empty() && run.start < disjoint.back().end) run.start = disjoint.back().end;
    if (run.start < run.end) disjoint.push_back(run);
  }
  return disjoint;
}

bool IsNoReturnImport(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames{
      "ExitProcess",    "ExitThread",         "FatalExit",         "FatalAppExitA", "FatalAppExitW",
      "RaiseException", "RtlExitUserProcess", "RtlExitUserThread", "_exit",         "exit",
      "abort",          "_CxxThrowException"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

CodeMap DiscoverCode(const DiscoveryInput& input) {
  if (input.image == nullptr) return {};
  return Discovery(input).Run();
}

}  // namespace quiva
