// list and decode.
#include "cli/CliDisasm.h"

#include <fmt/format.h>

#include "cli/Cli.h"
#include "cli/CliQuery.h"
#include "cli/CliSymbols.h"
#include "cli/CliText.h"
#include "core/Ansi.h"
#include "core/IntegerReading.h"
#include "core/LineView.h"
#include "disasm/DisAsm.h"
#include "flow/CodeMap.h"
#include "symbols/GoToTarget.h"
#include "symbols/SymbolIndex.h"

namespace quiva::cli {

std::optional<std::uint32_t> ResolveListAddress(TQUIVACORE& core, const std::string& address,
                                                std::ostream& err, int& status) {
  // The text is read as the window's go-to reads it (symbols/GoToTarget.h);
  // a typed address must lie in a section, or the listing would show the
  // file's first bytes as code.
  const GoToTarget target =
      ResolveGoTo(core.Symbols(), Utf8ToAnsi(address), ParseHexAddress(address));
  // A name the symbols resolve is accepted without the section check; only a typed hex address
  // must lie in a section.
  switch (target.kind) {
    case GoToTarget::Kind::Nothing:
      err << "quiva-cli: not a name or a hex address: " << ShownText(address) << "\n";
      status = kUsageError;
      return std::nullopt;
    // Every candidate goes on one line of the error, so the user can retype the one meant.
    case GoToTarget::Kind::Ambiguous: {
      err << "quiva-cli: " << ShownText(address) << " names several addresses:";
      for (const std::string& candidate : target.candidates) {
        err << ' ' << ShownImageText(candidate);
      }
      err << "\n";
      status = kUsageError;
      return std::nullopt;
    }
    case GoToTarget::Kind::Address:
      if (!core.IsInSection(target.address)) {
        err << fmt::format("quiva-cli: address ${:08X} is in no section\n", target.address);
        status = kAnalysisError;
        return std::nullopt;
      }
      break;
    case GoToTarget::Kind::Name:
      break;
  }
  return target.address;
}

// Lists through the core into a line buffer, either from the address itself or, with options.flow,
// the whole routine found there; the exit status comes from ResolveListAddress when the text
// resolves to nothing.
int RunList(TQUIVACORE& core, const std::string& address, const ListOptions& options,
            std::ostream& out, std::ostream& err) {
  int status = kSuccess;
  const std::optional<std::uint32_t> va = ResolveListAddress(core, address, err, status);
  if (!va) return status;
  // Stays null without --flow, which selects ListRoutine from the resolved address instead of a
  // whole routine.
  const Routine* routine = nullptr;
  if (options.flow) {
    // The routine that starts at the address, else the one that holds it.
    const CodeMap& code = core.Code();
    routine = code.RoutineAt(*va);
    if (routine == nullptr) routine = code.RoutineCovering(*va);
    if (routine == nullptr) {
      err << fmt::format("quiva-cli: no routine found at ${:08X}\n", *va);
      return kAnalysisError;
    }
  }
  LineBuffer view;
  // Shared by the success path and the catch below, so that lines the core listed before throwing
  // are still printed ahead of the error.
  const auto print = [&] {
    if (options.names) {
      // ListingWithNames receives the routine as well, which is null unless --flow chose one.
      for (const std::string& line : ListingWithNames(core, view, routine)) out << line << '\n';
    } else {
      for (const std::string& line : view.Lines()) out << ShownImageText(line) << '\n';
    }
  };
  try {
    if (routine != nullptr) {
      core.ListWholeRoutine(*routine, !options.raw, &view);
    } else {
      core.ListRoutine(*va, !options.raw, &view);
    }
  } catch (const std::exception& e) {
    print();
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
  print();
  return kSuccess;
}

// Spaces and tabs are dropped and all parts are joined before pairing, so "8B C0" and "8B" "C0"
// both give the bytes 8B C0.
int RunDecode(const std::vector<std::string>& hex, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (const std::string& part : hex) {
    for (const char c : part) {
      if (c == ' ' || c == '\t') continue;
      if (HexDigitValue(c) < 0) {
        err << "quiva-cli: not a hex digit: '" << c << "'\n";
        return kUsageError;
      }
      digits += c;
    }
  }
  // Rejected before pairing, because the pairing loop reads digits[i + 1] for every even i.
  if (digits.size() % 2 != 0) {
    err << "quiva-cli: an odd number of hex digits\n";
    return kUsageError;
  }
  // Each pair is high digit times 16 plus low digit: "8B" gives 16 * 8 + 11 = 139.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(16 * HexDigitValue(digits[i]) + HexDigitValue(digits[i + 1])));
  }

  TDisAsm decoder;
  // Positions are offsets from the first typed byte, not image addresses, so the first line shows
  // 00000000.
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::uint32_t length = 0;
    std::string text;
    try {
      decoder.Disassemble(bytes, position, length, text);
    } catch (const std::exception& e) {
      ReportError(out, err, e.what());
      return kAnalysisError;
    }
    std::string encoded;
    for (std::size_t i = position; i < position + length; ++i) {
      encoded += fmt::format("{:02X}", bytes[i]);
    }
    // Each line holds the offset as eight hex digits, the instruction's bytes run together in hex,
    // then the decoder's text.
    out << fmt::format("{:08X} {} ", position, encoded) << text << '\n';
    position += length;
  }
  return kSuccess;
}

}  // namespace quiva::cli
