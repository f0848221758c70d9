// The table listings. Each row is reached by the bytes the tables say select
// it (a mandatory prefix, 0F, a three-byte escape, a group's reg field, a
// pair's mod or REX.B), followed by a ModRM byte and a tail that serves as
// displacement and immediates.
#include "DecodeListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include "DisAsmTestSupport.h"
#include "HexDump.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"
#include "disasm/DisAsmTables.h"
#include "disasm/TemplateTokens.h"

namespace quiva::testing {
namespace {

using ByteList = std::vector<std::uint8_t>;

constexpr std::uint64_t kLong64Address = 0x0000000140001000;

// The bytes that reach a row: prefixes that must stand first (a mandatory
// prefix), then the opcode bytes. A REX prefix goes between the two.
struct Reach {
  ByteList prefix;
  ByteList opcode;
  [[nodiscard]] bool found() const { return !opcode.empty(); }
};

// One way to decode a row: a REX prefix (or none) and the bytes behind the
// opcode, ModRM first.
struct Variant {
  ByteList rex;
  ByteList operand;
};

// The bytes whose row holds `token` ("@ga", "@h1", "@kc"), from the tables:
// one-byte and 0F rows, the rows under a mandatory prefix and in the
// three-byte maps, and the pairs of rows, whose own token is found in turn.
Reach ReachOf(std::string_view token) {
  for (unsigned b = 0; b < 256; ++b) {
    if (OneByteTemplates[b].find(token) != std::string_view::npos) {
      return {{}, {static_cast<std::uint8_t>(b)}};
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (TwoByteTemplates[b].find(token) != std::string_view::npos) {
      return {{}, {0x0F, static_cast<std::uint8_t>(b)}};
    }
  }
  auto prefixOf = [](std::uint8_t prefix) { return prefix == 0 ? ByteList{} : ByteList{prefix}; };
  for (const PrefixedTemplate& row : TwoBytePrefixedTemplates) {
    if (row.row.find(token) != std::string_view::npos) {
      return {prefixOf(row.prefix), {0x0F, row.opcode}};
    }
  }
  for (const PrefixedTemplate& row : ThreeByte3ATemplates) {
    if (row.row.find(token) != std::string_view::npos) {
      return {prefixOf(row.prefix), {0x0F, 0x3A, row.opcode}};
    }
  }
  for (std::size_t i = 0; i < SplitTemplates.size(); ++i) {
    if (SplitTemplates[i].find(token) != std::string_view::npos) {
      const std::string pair{'@', 'k', static_cast<char>('a' + i / 2)};
      return ReachOf(pair);
    }
  }
  return {};
}

class Lister {
 public:
  explicit Lister(MachineMode mode)
      : mode_(mode), decoder_(mode), long64_(mode == MachineMode::Long64) {}

  // One row, then the decode of each variant, each distinct line once.
  void Row(const std::string& label, std::string_view row, const Reach& reach,
           const std::vector<Variant>& variants) {
    out_ << label << " \"" << row << "\"\n";
    std::string previous;
    for (const Variant& v : variants) {
      ByteList bytes = reach.prefix;
      bytes.insert(bytes.end(), v.rex.begin(), v.rex.end());
      bytes.insert(bytes.end(), reach.opcode.begin(), reach.opcode.end());
      bytes.insert(bytes.end(), v.operand.begin(), v.operand.end());
      for (const std::uint8_t b : {0x08, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}) {
        bytes.push_back(b);
      }
      std::string line;
      try {
        Decoded d;
        decoder_.Disassemble(bytes, 0, long64_ ? kLong64Address : 0, d.length, d.text, &d.relative,
                             &d.spans);
        line = HexDump(bytes, d.length) + " | " + d.text + " | " + SpansText(d.text, d.spans);
      } catch (const EDisAsmError& e) {
        line = HexDump(bytes, bytes.size()) + " | error: " + e.what();
      }
      if (line != previous) out_ << "  " << line << "\n";
      previous = line;
    }
  }

  // The variants of a row whose ModRM reg field is `reg` (or any).
  [[nodiscard]] std::vector<Variant> Variants(std::uint8_t reg = 0) const {
    const auto r = static_cast<std::uint8_t>(reg << 3);
    if (!long64_) {
      return {{{}, {static_cast<std::uint8_t>(0x45 | r)}},
              {{}, {static_cast<std::uint8_t>(0xC1 | r)}}};
    }
    // RIP-relative memory; registers; registers 8 to 15 under REX.W R B;
    // base and index 8 to 15 under REX.W X B.
    return {{{}, {static_cast<std::uint8_t>(0x05 | r)}},
            {{}, {static_cast<std::uint8_t>(0xC1 | r)}},
            {{0x4D}, {static_cast<std::uint8_t>(0xC1 | r)}},
            {{0x4B}, {static_cast<std::uint8_t>(0x44 | r), 0x88}}};
  }

  [[nodiscard]] bool long64() const { return long64_; }
  [[nodiscard]] MachineMode mode() const { return mode_; }
  std::string Take() { return out_.str(); }

 private:
  MachineMode mode_;
  TDisAsm decoder_;
  bool long64_;
  std::ostringstream out_;
};

std::string Hex(std::size_t value) {
  std::ostringstream s;
  s << std::hex << std::uppercase << value;
  return s.str();
}

// The row 64-bit code decodes in place of `table` row `index`.
std::string_view EffectiveRow(MachineMode mode, TemplateTable table, std::size_t index,
                              std::string_view row) {
  if (mode != MachineMode::Long64) return row;
  for (const LongModeTemplate& r : LongModeTemplates) {
    if (r.table == table && r.index == index) return r.row;
  }
  return row;
}

void ListKeyed(Lister& lister, std::string_view name, const ByteList& escape, const auto& table) {
  for (const PrefixedTemplate& row : table) {
    Reach reach{row.prefix == 0 ? ByteList{} : ByteList{row.prefix}, escape};
    reach.opcode.push_back(row.opcode);
    lister.Row(
        std::string(name) + " " + (row.prefix == 0 ? "" : Hex(row.prefix) + " ") + Hex(row.opcode),
        row.row, reach, lister.Variants());
  }
}

}  // namespace

std::string TableListing(MachineMode mode) {
  Lister lister(mode);
  for (unsigned b = 0; b < 256; ++b) {
    const auto op = static_cast<std::uint8_t>(b);
    const std::string_view row = EffectiveRow(mode, TemplateTable::OneByte, b, OneByteTemplates[b]);
    // A prefix row is shown on an instruction it changes.
    const bool prefix =
        row.starts_with("@p") || row == "@so" || row == "@sa" || row.starts_with("@x");
    if (prefix) {
      lister.Row("OneByte " + Hex(b), row, {{}, {op, 0x8B}}, lister.Variants());
    } else {
      lister.Row("OneByte " + Hex(b), row, {{}, {op}}, lister.Variants());
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    lister.Row("TwoByte " + Hex(b),
               EffectiveRow(mode, TemplateTable::TwoByte, b, TwoByteTemplates[b]),
               {{}, {0x0F, static_cast<std::uint8_t>(b)}}, lister.Variants());
  }
  for (std::size_t i = 0; i < GroupTemplates.size(); ++i) {
    lister.Row("Group " + Hex(i), EffectiveRow(mode, TemplateTable::Group, i, GroupTemplates[i]),
               ReachOf(std::string("@g") + static_cast<char>('a' + i / 8)),
               lister.Variants(static_cast<std::uint8_t>(i % 8)));
  }
  for (std::size_t i = 0; i < GroupOperandTemplates.size(); ++i) {
    lister.Row("GroupOperand " + Hex(i),
               EffectiveRow(mode, TemplateTable::GroupOperand, i, GroupOperandTemplates[i]),
               ReachOf(std::string("@h") + static_cast<char>('1' + i / 8)),
               lister.Variants(static_cast<std::uint8_t>(i % 8)));
  }
  for (std::size_t i = 0; i < FpuTemplates.size(); ++i) {
    const std::size_t escape = i / kFpuRowsPerEscape;
    const std::size_t form = i % kFpuRowsPerEscape;
    const auto modRm = static_cast<std::uint8_t>(
        form < kFpuMemoryForms ? 0x45 | (form << 3) : 0xC0 + (form - kFpuMemoryForms));
    lister.Row("Fpu " + Hex(i), FpuTemplates[i], {{}, {static_cast<std::uint8_t>(0xD8 + escape)}},
               {{{}, {modRm}}});
  }
  ListKeyed(lister, "TwoBytePrefixed", {0x0F}, TwoBytePrefixedTemplates);
  ListKeyed(lister, "ThreeByte38", {0x0F, 0x38}, ThreeByte38Templates);
  ListKeyed(lister, "ThreeByte3A", {0x0F, 0x3A}, ThreeByte3ATemplates);
  for (std::size_t i = 0; i < SplitTemplates.size(); ++i) {
    const char letter = static_cast<char>('a' + i / 2);
    if (i / 2 == 8) {
      // The pair chosen by REX.B: 90, in 64-bit code only.
      if (lister.long64()) {
        lister.Row("Split " + Hex(i), SplitTemplates[i], {{}, {0x90}},
                   {{i % 2 == 0 ? ByteList{0x48} : ByteList{0x49}, {}}});
      }
      continue;
    }
    const Reach reach = ReachOf(std::string("@k") + letter);
    std::vector<Variant> variants = lister.Variants();
    // The first row of a pair is the memory form, the second the register form.
    std::erase_if(variants,
                  [&](const Variant& v) { return ((v.operand[0] >> 6) == 3) != (i % 2 == 1); });
    lister.Row("Split " + Hex(i), SplitTemplates[i], reach, variants);
  }
  for (const VexTemplate& row : VexTemplates) {
    if (row.kind == 'e' && !lister.long64()) continue;  // 62 is bound in 32-bit code
    // C4 and 62 name the map in their first payload byte; vvvv, L and the
    // implied prefix are zero, W clear.
    ByteList opcode = row.kind == 'v'
                          ? ByteList{0xC4, static_cast<std::uint8_t>(0xE0 | row.map), 0x78}
                          : ByteList{0x62, static_cast<std::uint8_t>(0xF0 | row.map), 0x7C, 0x48};
    if (row.map != 0) opcode.push_back(row.first);
    lister.Row(std::string("Vex ") + row.kind + " " + std::to_string(row.map) + " " +
                   Hex(row.first) + "-" + Hex(row.last),
               row.row, {{}, opcode}, {{{}, {0x45}}, {{}, {0xC1}}});
  }
  return lister.Take();
}

}  // namespace quiva::testing
