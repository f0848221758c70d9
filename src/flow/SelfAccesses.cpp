// A forward reading over the routine's instructions: per instruction, the set
// of registers that hold Self on every path into it (a bit per register).
#include "flow/SelfAccesses.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace quiva {

namespace {

using RegisterSet = std::uint8_t;  // bit n: register n (0 EAX, 1 ECX, 2 EDX, 3 EBX, ... 7 EDI)

constexpr RegisterSet kEax = 1u << 0;
constexpr RegisterSet kCallClobbers = 0x07;  // EAX, ECX, EDX
constexpr RegisterSet kAll = 0xFF;
constexpr int kNoRegister = -1;

// The 32-bit register a register name is part of, or kNoRegister.
int RegisterNumber(std::string_view name, bool* whole = nullptr) {
  static constexpr std::array<std::string_view, 8> k32{"eax", "ecx", "edx", "ebx",
                                                       "esp", "ebp", "esi", "edi"};
  static constexpr std::array<std::string_view, 8> k16{"ax", "cx", "dx", "bx",
                                                       "sp", "bp", "si", "di"};
  static constexpr std::array<std::string_view, 8> k8{"al", "cl", "dl", "bl",
                                                      "ah", "ch", "dh", "bh"};
  for (int n = 0; n < 8; ++n) {
    if (name == k32[n]) {
      if (whole != nullptr) *whole = true;
      return n;
    }
    if (name == k16[n]) return n;
    if (name == k8[n]) return n % 4;
  }
  return kNoRegister;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

struct Decoded {
  std::uint32_t va = 0;
  std::uint32_t length = 0;
  bool ends = false;  // no fall-through: ret, jmp, hlt and the like
  std::uint32_t jumpTarget = 0;
  bool jumps = false;  // a direct jmp or jcc to jumpTarget
  RegisterSet kills = kAll;
  int copyTo = kNoRegister;  // mov reg32, reg32
  int copyFrom = kNoRegister;
  int memoryRegister = kNoRegister;  // [reg+disp] with reg alone
  std::uint32_t displacement = 0;
};

// Mnemonics that write their first operand (when it is a register) and no
// other general register.
bool WritesFirstOnly(std::string_view m) {
  static constexpr std::array<std::string_view, 30> kWriters{
      "mov", "movzx", "movsx", "lea", "add",   "sub", "and", "or",   "xor",  "adc",
      "sbb", "inc",   "dec",   "neg", "not",   "shl", "shr", "sar",  "sal",  "rol",
      "ror", "rcl",   "rcr",   "pop", "bswap", "bsf", "bsr", "shld", "shrd", "btc"};
  if (std::find(kWriters.begin(), kWriters.end(), m) != kWriters.end()) return true;
  return m.rfind("set", 0) == 0 || m.rfind("cmov", 0) == 0 || m == "bts" || m == "btr";
}

// Mnemonics that write no general register (the stack pointer aside).
bool WritesNoRegister(std::string_view m) {
  static constexpr std::array<std::string_view, 12> kReaders{
      "cmp", "test", "push", "nop", "bt", "clc", "stc", "cld", "std", "cmc", "sahf", "wait"};
  if (std::find(kReaders.begin(), kReaders.end(), m) != kReaders.end()) return true;
  // The floating-point unit writes its own registers; fnstsw may write AX.
  return m.size() > 1 && m[0] == 'f' && m.find("stsw") == std::string_view::npos;
}

class RoutineDecoder {
 public:
  explicit RoutineDecoder(const PeImage& image) : image_(image) {
    decoder_.OnMemoryOperand = [this](std::uintptr_t, const TMemOperand& m, std::uint32_t,
                                      std::string&) {
      ++memoryCount_;
      memory_ = m;
    };
  }

  Decoded Decode(std::uint32_t va) {
    Decoded d;
    d.va = va;
    memoryCount_ = 0;
    RelativeOperand relative;
    std::string text;
    std::uint32_t length = 0;
    try {
      const std::uint32_t offset = image_.RvaToFileOffset(va - image_.ImageBase());
      decoder_.Disassemble(image_.Bytes(), offset, va, length, text, &relative);
    } catch (const QuivaError&) {
      d.length = 1;
      d.ends = true;
      return d;
    }
    d.length = length;
    const std::string_view line(text);
    const std::size_t space = line.find(' ');
    const std::string_view m = line.substr(0, space);
    std::vector<std::string_view> operands;
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space);
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        operands.push_back(Trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    if (memoryCount_ == 1) {
      const TMemOperand& mem = memory_;
      // [reg+disp] is recorded either as a base alone or as an index of scale 1.
      if (mem.HasBase != 0 && mem.Scale == 0) d.memoryRegister = mem.BaseReg & 7;
      if (mem.HasBase == 0 && mem.Scale == 1) d.memoryRegister = mem.IndexReg & 7;
      d.displacement = mem.Displacement;
    }
    if (m == "ret" || m.rfind("iret", 0) == 0 || m == "hlt" || m == "ud2" || m == "DB") {
      d.ends = true;
      d.kills = 0;
      return d;
    }
    if (m == "jmp") {
      d.ends = true;
      d.kills = 0;
      if (relative.present()) {
        d.jumps = true;
        d.jumpTarget = static_cast<std::uint32_t>(relative.target);
      }
      return d;
    }
    if (relative.present() && relative.kind == 'j') {
      // jcc, loop and jecxz; the loop family also counts down ECX.
      d.jumps = true;
      d.jumpTarget = static_cast<std::uint32_t>(relative.target);
      d.kills = m.rfind("loop", 0) == 0 ? RegisterSet{0x02} : RegisterSet{0};
      return d;
    }
    if (m == "call") {
      d.kills = kCallClobbers;
      return d;
    }
    if (WritesNoRegister(m)) {
      d.kills = 0;
      return d;
    }
    if (WritesFirstOnly(m) && !operands.empty()) {
      bool whole = false;
      const int to = RegisterNumber(operands[0], &whole);
      d.kills = to == kNoRegister ? RegisterSet{0} : static_cast<RegisterSet>(1u << to);
      if (m == "mov" && whole && operands.size() == 2) {
        bool fromWhole = false;
        const int from = RegisterNumber(operands[1], &fromWhole);
        if (from != kNoRegister && fromWhole) {
          d.copyTo = to;
          d.copyFrom = from;
        }
      }
      return d;
    }
    // Anything else may write registers it does not name (mul, cdq, the
    // string instructions): no register keeps Self across it.
    d.kills = kAll;
    return d;
  }

 private:
  const PeImage& image_;
  TDisAsm decoder_{MachineMode::Legacy32};
  TMemOperand memory_;
  int memoryCount_ = 0;
};

RegisterSet After(const Decoded& d, RegisterSet in) {
  RegisterSet out = static_cast<RegisterSet>(in & ~d.kills);
  if (d.copyTo != kNoRegister && (in & (1u << d.copyFrom)) != 0) {
    out = static_cast<RegisterSet>(out | (1u << d.copyTo));
  }
  return out;
}

}  // namespace

std::vector<SelfAccess> SelfAccessesOf(const PeImage& image, const CodeMap& code,
                                       const Routine& routine) {
  std::vector<SelfAccess> accesses;
  if (routine.instructions.empty()) return accesses;
  RoutineDecoder decoder(image);
  std::vector<Decoded> decoded;
  decoded.reserve(routine.instructions.size());
  std::unordered_map<std::uint32_t, std::size_t> indexOf;
  for (const std::uint32_t va : routine.instructions) {
    indexOf.emplace(va, decoded.size());
    decoded.push_back(decoder.Decode(va));
  }
  // Edges this reading follows: fall-through and direct jumps inside the
  // routine. An instruction also entered any other way holds no Self.
  std::vector<std::vector<std::size_t>> successors(decoded.size());
  std::unordered_set<std::uint64_t> followed;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const Decoded& d = decoded[i];
    if (!d.ends) {
      if (const auto next = indexOf.find(d.va + d.length); next != indexOf.end()) {
        successors[i].push_back(next->second);
      }
    }
    if (d.jumps) {
      if (const auto to = indexOf.find(d.jumpTarget); to != indexOf.end()) {
        successors[i].push_back(to->second);
        followed.insert(std::uint64_t{d.va} << 32 | d.jumpTarget);
      }
    }
  }
  std::vector<bool> enteredOtherwise(decoded.size(), false);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const std::uint32_t va = decoded[i].va;
    for (const CodeReference& ref : code.ReferencesTo(va)) {
      // A method is called, or its address stored as a method pointer that
      // is called, with Self in EAX.
      if (va == routine.start &&
          (ref.kind == ReferenceKind::Call || ref.kind == ReferenceKind::Address))
        continue;
      if (ref.kind == ReferenceKind::Read || ref.kind == ReferenceKind::Write) continue;
      if (!followed.contains(std::uint64_t{ref.from} << 32 | va)) enteredOtherwise[i] = true;
    }
  }
  // kAll stands for "not reached yet", the top of the meet; unreached code
  // ends with nothing.
  std::vector<RegisterSet> in(decoded.size(), kAll);
  std::vector<bool> reached(decoded.size(), false);
  std::deque<std::size_t> work;
  const auto meet = [&](std::size_t i, RegisterSet value) {
    if (enteredOtherwise[i]) value = 0;
    const RegisterSet merged = reached[i] ? static_cast<RegisterSet>(in[i] & value) : value;
    if (reached[i] && merged == in[i]) return;
    reached[i] = true;
    in[i] = merged;
    work.push_back(i);
  };
  const auto start = indexOf.find(routine.start);
  if (start == indexOf.end()) return accesses;
  meet(start->second, kEax);
  // Each push follows a shrink of a state of eight bits: at most nine per
  // instruction.
  while (!work.empty()) {
    const std::size_t i = work.front();
    work.pop_front();
    const RegisterSet out = After(decoded[i], in[i]);
    for (const std::size_t s : successors[i]) meet(s, out);
  }
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const Decoded& d = decoded[i];
    if (!reached[i] || d.memoryRegister == kNoRegister) continue;
    if ((in[i] & (1u << d.memoryRegister)) == 0) continue;
    accesses.push_back({d.va, d.displacement});
  }
  std::sort(accesses.begin(), accesses.end(),
            [](const SelfAccess& a, const SelfAccess& b) { return a.instruction < b.instruction; });
  return accesses;
}

}  // namespace quiva
