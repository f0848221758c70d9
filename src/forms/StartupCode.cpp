// The entry routine is decoded once, front to back, and then followed with a
// small model of the registers: each holds a constant, a value read from a
// fixed address (possibly read through again), or nothing known. Jump
// targets end what is known, so a value is only used on the straight path
// that set it. Calls clobber EAX, ECX and EDX as the register calling
// convention does; an instruction the model does not know clobbers every
// register.
#include "forms/StartupCode.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "core/ByteCursor.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"
#include "symbols/StringConstant.h"

namespace quiva {

namespace {

// The longest title taken whole; the title bar shows far fewer.
constexpr std::size_t kMaxTitleChars = 4096;

// A register's content: base read `reads` times from the image (0: the
// constant base itself).
struct Value {
  bool known = false;
  std::uint32_t base = 0;
  int reads = 0;
  friend bool operator==(const Value&, const Value&) = default;
};
constexpr int kMaxReads = 3;

constexpr int kEax = 0, kEcx = 1, kEdx = 2;
using Registers = std::array<Value, 8>;

// The 32-bit register an 8-, 16- or 32-bit general register name belongs to.
int RegisterNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 8> r32 = {"eax", "ecx", "edx", "ebx",
                                                          "esp", "ebp", "esi", "edi"};
  static constexpr std::array<std::string_view, 8> r16 = {"ax", "cx", "dx", "bx",
                                                          "sp", "bp", "si", "di"};
  static constexpr std::array<std::string_view, 8> r8 = {"al", "cl", "dl", "bl",
                                                         "ah", "ch", "dh", "bh"};
  for (int i = 0; i < 8; ++i) {
    if (name == r32[i] || name == r16[i]) return i;
    if (name == r8[i]) return i % 4;
  }
  return -1;
}

struct Operand {
  SpanKind kind = SpanKind::Immediate;
  std::uint32_t value = 0;
  int reg = -1;            // a register operand's number; for memory, its only register
  bool full = false;       // a register operand is a whole 32-bit register
  bool simple = false;     // memory with no more than one general register and no segment
  bool displaced = false;  // memory with a displacement or an address
};

struct Instruction {
  std::uint32_t position = 0;  // from the routine's start
  std::uint32_t length = 0;
  std::string mnemonic;
  std::vector<Operand> operands;
  std::optional<std::uint32_t> relativeTarget;  // a jump's or call's target address
};

std::vector<Operand> OperandsOf(const std::string& text, const std::vector<TextSpan>& spans) {
  std::vector<Operand> operands;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& s = spans[i];
    if (s.kind == SpanKind::Mnemonic) continue;
    Operand op;
    op.kind = s.kind;
    op.value = static_cast<std::uint32_t>(s.value);
    if (s.kind == SpanKind::Register) {
      const std::string_view name = std::string_view(text).substr(s.start, s.length);
      op.reg = RegisterNumber(name);
      op.full = name.size() == 3 && name[0] == 'e';
    } else if (s.kind == SpanKind::Memory) {
      int registers = 0;
      bool other = false;
      const std::uint32_t end = s.start + s.length;
      for (; i + 1 < spans.size() && spans[i + 1].start < end; ++i) {
        const TextSpan& part = spans[i + 1];
        if (part.kind == SpanKind::Register) {
          const int reg = RegisterNumber(std::string_view(text).substr(part.start, part.length));
          if (reg < 0) other = true;
          op.reg = reg;
          ++registers;
        } else if (part.kind == SpanKind::Immediate || part.kind == SpanKind::Address) {
          op.displaced = true;
        }
      }
      op.simple = registers <= 1 && !other;
      if (registers == 0) op.reg = -1;
    }
    operands.push_back(op);
  }
  return operands;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsUnconditionalEnd(const Instruction& in) {
  return in.mnemonic == "ret" || in.mnemonic == "jmp";
}

// Decodes from the routine's start until it plainly ends (a return or jump
// with no known target behind it, or a run of zero bytes, which no compiled
// code holds), the bounds are reached, or the bytes cannot be decoded.
std::vector<Instruction> DecodeRoutine(std::span<const std::uint8_t> code, std::uint32_t routineVa,
                                       std::set<std::uint32_t>& targets) {
  std::vector<Instruction> routine;
  TDisAsm decoder;
  std::uint32_t position = 0;
  std::string text;
  std::vector<TextSpan> spans;
  while (routine.size() < kMaxStartupInstructions && position < code.size() &&
         position < kMaxStartupBytes) {
    ByteCursor at(code);
    at.Seek(position);
    if (at.U16() == 0 && at.Ok()) break;
    Instruction in;
    RelativeOperand relative;
    spans.clear();
    try {
      decoder.Disassemble(code, position, in.length, text, &relative, &spans);
    } catch (const QuivaError&) {
      break;
    }
    in.position = position;
    const std::size_t blank = text.find(' ');
    in.mnemonic = text.substr(0, blank);
    in.operands = OperandsOf(text, spans);
    if (relative.present()) {
      // Address arithmetic wraps, as the processor's does.
      const std::uint32_t target = routineVa + static_cast<std::uint32_t>(relative.fieldPosition) +
                                   relative.size +
                                   static_cast<std::uint32_t>(relative.displacement);
      in.relativeTarget = target;
      if (in.mnemonic != "call" && target - routineVa < code.size()) {
        targets.insert(target - routineVa);
      }
    }
    // Exception and finally handlers are pushed as addresses and reached
    // from outside the straight path.
    if (in.mnemonic == "push" && in.operands.size() == 1 &&
        in.operands[0].kind != SpanKind::Memory && in.operands[0].reg < 0 &&
        in.operands[0].value > routineVa && in.operands[0].value - routineVa < code.size()) {
      targets.insert(in.operands[0].value - routineVa);
    }
    position += in.length;
    const bool ends = IsUnconditionalEnd(in);
    routine.push_back(std::move(in));
    if (ends && targets.upper_bound(position - 1) == targets.end()) break;
  }
  return routine;
}

// Instructions that write nothing but their first operand.
bool WritesFirstOperandOnly(std::string_view m) {
  static constexpr std::array<std::string_view, 19> kinds = {
      "mov", "movzx", "movsx", "lea", "add", "sub", "and", "or",  "xor", "adc",
      "sbb", "inc",   "dec",   "neg", "not", "shl", "shr", "sar", "pop"};
  return std::find(kinds.begin(), kinds.end(), m) != kinds.end() || StartsWith(m, "set");
}

bool WritesNoRegister(std::string_view m) {
  return m == "push" || m == "cmp" || m == "test" || m == "nop" || m == "jmp" ||
         (m.size() >= 2 && m[0] == 'j');
}

struct Call {
  std::uint32_t position = 0;
  std::uint64_t target = 0;  // the target address, or 1 << 32 plus the memory address read
  Value eax, ecx, edx;
};

class RegisterModel {
 public:
  explicit RegisterModel(const PeImage& image) : image_(image) {}

  std::vector<Call> Follow(const std::vector<Instruction>& routine,
                           const std::set<std::uint32_t>& targets) {
    std::vector<Call> calls;
    bool reachedByJumpOnly = false;
    for (const Instruction& in : routine) {
      if (reachedByJumpOnly || targets.contains(in.position)) regs_ = Registers{};
      reachedByJumpOnly = IsUnconditionalEnd(in);
      if (in.mnemonic == "call") {
        if (std::optional<std::uint64_t> target = CallTarget(in)) {
          calls.push_back({in.position, *target, regs_[kEax], regs_[kEcx], regs_[kEdx]});
        }
        for (int r : {kEax, kEcx, kEdx}) regs_[r] = Value{};
      } else {
        Step(in);
      }
    }
    return calls;
  }

  // The value a register held, read from the image as the program starts.
  [[nodiscard]] std::optional<std::uint32_t> StaticValue(const Value& v) const {
    if (!v.known) return std::nullopt;
    std::uint32_t value = v.base;
    try {
      for (int i = 0; i < v.reads; ++i) {
        if (!image_.IsInSection(value)) return std::nullopt;
        value = image_.ReadDword(value);
      }
    } catch (const QuivaError&) {
      return std::nullopt;  // a section whose raw data the file cuts short
    }
    return value;
  }

 private:
  static std::optional<std::uint64_t> CallTarget(const Instruction& in) {
    if (in.relativeTarget) return *in.relativeTarget;
    if (in.operands.size() == 1 && in.operands[0].kind == SpanKind::Memory &&
        in.operands[0].reg < 0 && in.operands[0].simple) {
      return (std::uint64_t{1} << 32) | in.operands[0].value;
    }
    return std::nullopt;
  }

  void Step(const Instruction& in) {
    const std::vector<Operand>& ops = in.operands;
    if (WritesNoRegister(in.mnemonic)) return;
    if (ops.empty() || !WritesFirstOperandOnly(in.mnemonic)) {
      regs_ = Registers{};
      return;
    }
    if (ops[0].kind != SpanKind::Register) return;  // a store into memory
    if (ops[0].reg < 0) {
      regs_ = Registers{};
      return;
    }
    Value result;
    if (in.mnemonic == "mov" && ops[0].full && ops.size() == 2) result = Source(ops[1]);
    regs_[ops[0].reg] = result;
  }

  [[nodiscard]] Value Source(const Operand& op) const {
    switch (op.kind) {
      case SpanKind::Immediate:
      case SpanKind::Address:
        return Value{true, op.value, 0};
      case SpanKind::Register:
        return op.full && op.reg >= 0 ? regs_[op.reg] : Value{};
      case SpanKind::Memory:
        if (!op.simple) return Value{};
        if (op.reg < 0) return Value{true, op.value, 1};
        if (!op.displaced && regs_[op.reg].known && regs_[op.reg].reads < kMaxReads) {
          Value v = regs_[op.reg];
          ++v.reads;
          return v;
        }
        return Value{};
      default:
        return Value{};
    }
  }

  const PeImage& image_;
  Registers regs_{};
};

}  // namespace

ProgramStartup ReadProgramStartup(const PeImage& image, std::uint32_t entry,
                                  const ClassCatalogue& classes,
                                  const std::vector<std::uint32_t>& formClasses) {
  ProgramStartup startup;
  if (formClasses.empty()) return startup;
  if (!image.IsInSection(entry)) return startup;
  const std::span<const std::uint8_t> code = image.BytesAtRva(entry - image.ImageBase());

  // The class argument is the VMT address, as a constant or read from the
  // class's self-pointer slot (or another slot that holds it).
  std::map<std::uint32_t, std::uint32_t> formByVmt;
  for (std::uint32_t ref : formClasses) formByVmt.emplace(classes.VmtOf(ref), ref);

  std::set<std::uint32_t> targets;
  const std::vector<Instruction> routine = DecodeRoutine(code, entry, targets);
  RegisterModel model(image);
  const std::vector<Call> calls = model.Follow(routine, targets);

  std::vector<const Call*> creating;
  std::map<std::uint64_t, int> votes;
  for (const Call& c : calls) {
    const std::optional<std::uint32_t> vmt =
        c.edx.reads <= 1 ? model.StaticValue(c.edx) : std::nullopt;
    if (vmt && formByVmt.contains(*vmt) && c.eax.known && c.ecx.known) {
      creating.push_back(&c);
      ++votes[c.target];
    }
  }
  if (creating.empty()) return startup;
  // One routine creates the forms; a stray call with a form class elsewhere
  // (a class test, say) goes to another. On a tie the routine called first wins.
  std::uint64_t createForm = creating.front()->target;
  for (const Call* c : creating) {
    if (votes[c->target] > votes[createForm]) createForm = c->target;
  }
  const Call* first = nullptr;
  for (const Call* c : creating) {
    if (c->target != createForm) continue;
    if (first == nullptr) first = c;
    if (!(c->eax == first->eax)) continue;
    const std::uint32_t form = formByVmt.at(*model.StaticValue(c->edx));
    if (std::find(startup.createdForms.begin(), startup.createdForms.end(), form) ==
        startup.createdForms.end()) {
      startup.createdForms.push_back(form);
    }
  }

  // The title: a string constant handed to the application object before the
  // first form is created, by one routine only.
  std::optional<std::uint64_t> titleRoutine;
  for (const Call& c : calls) {
    if (c.position >= first->position) break;
    if (c.target == createForm || !(c.eax == first->eax) || !c.edx.known || c.edx.reads != 0) {
      continue;
    }
    const std::optional<StringConstant> text =
        ReadStringConstant(image, c.edx.base, kMaxTitleChars);
    if (!text || text->cut ||
        (text->kind != StringKind::Long && text->kind != StringKind::Unicode)) {
      continue;
    }
    if (titleRoutine && *titleRoutine != c.target) {
      startup.title.reset();
      break;
    }
    titleRoutine = c.target;
    startup.title = text->text;
    startup.unicodeTitle = text->kind == StringKind::Unicode;
  }
  return startup;
}

}  // namespace quiva
