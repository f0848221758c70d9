// The annotator: the exception-frame line and the handler's name, the
// arg_/var_ renaming, the Enabled switch and the errors that end a call.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "disasm/DelphiDisAsm.h"

namespace quiva {
namespace {

using testing::Bytes;
using Names = std::vector<std::pair<std::string, std::uint32_t>>;

// Enough no-ops behind the bytes under test for the five-line look-ahead.
constexpr std::string_view kPadding = " 90 90 90 90 90 90 90 90";

struct Annotated {
  std::string text;
  std::uint32_t length = 0;
  RelativeOperand relative;
};

class DelphiDisasmTest : public ::testing::Test {
 protected:
  TDelphiDisasm annotator{
      [this](const std::string& name, std::uint32_t va) { names.emplace_back(name, va); }};
  Names names;

  Annotated Annotate(const std::vector<std::uint8_t>& bytes, std::size_t code = 0) {
    Annotated a;
    annotator.Disassemble(bytes, code, a.length, a.text, &a.relative);
    return a;
  }
};

TEST_F(DelphiDisasmTest, ExceptionFrameSetUpBecomesOneLineAndNamesTheHandler) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
    std::uint32_t length;
    Names names;
  };
  const std::vector<Case> cases = {
      {"33 C0 55 68 80 10 40 00 64 FF 30 64 89 20",
       "{ set SEH HANDLER to $00401080 }",
       14,
       {{"seh_handler_$00401080", 0x401080}}},
      // Another encoding of the same five lines.
      {"31 C0 55 68 80 10 40 00 64 FF 30 64 89 20",
       "{ set SEH HANDLER to $00401080 }",
       14,
       {{"seh_handler_$00401080", 0x401080}}},
      // A push of an 8-bit immediate prints "push    $7F": the pattern holds,
      // and the line covers exactly the five instructions' bytes.
      {"33 C0 55 6A 7F 64 FF 30 64 89 20",
       "{ set SEH HANDLER to $7F }",
       11,
       {{"seh_handler_$7F", 0x7F}}},
      {"33 C0 55 66 68 34 12 64 FF 30 64 89 20",
       "{ set SEH HANDLER to $1234 }",
       13,
       {{"seh_handler_$1234", 0x1234}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    names.clear();
    const Annotated a = Annotate(Bytes(c.bytes));
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.length, c.length);
    EXPECT_FALSE(a.relative.present());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(DelphiDisasmTest, EachListingOfTheSetUpAddsTheNameAgain) {
  const auto bytes = Bytes("33 C0 55 68 80 10 40 00 64 FF 30 64 89 20");
  Annotate(bytes);
  Annotate(bytes);
  EXPECT_EQ(names,
            (Names{{"seh_handler_$00401080", 0x401080}, {"seh_handler_$00401080", 0x401080}}));
}

TEST_F(DelphiDisasmTest, AlmostASetUpStaysFiveLines) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string_view> lines;
  };
  const std::vector<Case> cases = {
      // Disabled: the same bytes as ordinary lines.
      {"33 C0 55 68 80 10 40 00 64 FF 30 64 89 20",
       {"xor     eax, eax", "push    ebp", "push    $00401080", "push    dword ptr fs:[eax]",
        "mov     fs:[eax], esp"}},
      // Enabled, one line off the pattern.
      {"33 C0 55 68 80 10 40 00 64 FF 70 00 64 89 20",
       {"xor     eax, eax", "push    ebp", "push    $00401080", "push    dword ptr fs:[eax+$00]",
        "mov     fs:[eax], esp"}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].bytes);
    annotator.Enabled = k != 0;
    const auto bytes = Bytes(std::string(cases[k].bytes) + std::string(kPadding));
    std::size_t code = 0;
    for (const std::string_view line : cases[k].lines) {
      const Annotated a = Annotate(bytes, code);
      EXPECT_EQ(a.text, line);
      code += a.length;
    }
  }
  EXPECT_TRUE(names.empty());
}

TEST_F(DelphiDisasmTest, FrameSlotsAreRenamed) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"8B 45 08", "mov     eax, [arg_$08]"},
      {"89 45 FC", "mov     [var_$04], eax"},
      {"8B 04 24", "mov     eax, [esp]"},
      {"C7 45 FC 00 00 00 00", "mov     dword ptr [var_$04], $00000000"},
      // A 32-bit displacement comes unsigned behind a plus sign; below the
      // frame pointer it is a local, named by its magnitude.
      {"8B 85 00 FF FF FF", "mov     eax, [var_$0100]"},
      {"8B 85 AC FE FF FF", "mov     eax, [var_$0154]"},
      {"89 85 AC FE FF FF", "mov     [var_$0154], eax"},
      {"C7 85 AC FE FF FF 01 00 00 00", "mov     dword ptr [var_$0154], $00000001"},
      {"8B 85 00 00 00 80", "mov     eax, [var_$80000000]"},
      {"8B 85 00 01 00 00", "mov     eax, [arg_$0100]"},
      {"8B 44 85 F8", "mov     eax, [arg_eax*4-$08]"},
      {"8A 45 FF", "mov     al, byte ptr [var_$01]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto bytes = Bytes(std::string(c.bytes) + std::string(kPadding));
    const Annotated a = Annotate(bytes);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.length, Bytes(c.bytes).size());
    annotator.Enabled = false;
    EXPECT_EQ(Annotate(bytes).text, testing::Decode(c.bytes).text);
    annotator.Enabled = true;
  }
}

// A local written as a 32-bit displacement: its number's span is the
// signed displacement, as a short one's is, and the spans behind it move
// with the shorter text.
TEST_F(DelphiDisasmTest, LocalsFromWideDisplacementsKeepTheirSpansInPlace) {
  const auto bytes = Bytes("C7 85 AC FE FF FF 01 00 00 00" + std::string(kPadding));
  std::uint32_t length = 0;
  std::string text;
  std::vector<TextSpan> spans;
  annotator.Disassemble(bytes, 0, length, text, nullptr, &spans);
  ASSERT_EQ(text, "mov     dword ptr [var_$0154], $00000001");
  std::vector<std::pair<std::string, std::int64_t>> immediates;
  bool memory = false;
  for (const TextSpan& span : spans) {
    ASSERT_LE(span.start + span.length, text.size());
    const std::string spanText = text.substr(span.start, span.length);
    if (span.kind == SpanKind::Immediate) immediates.emplace_back(spanText, span.value);
    if (span.kind == SpanKind::Memory) {
      memory = true;
      EXPECT_TRUE(spanText.ends_with("[var_$0154]")) << spanText;
    }
    EXPECT_NE(span.kind, SpanKind::Register) << spanText;  // the frame register is gone
  }
  EXPECT_TRUE(memory);
  EXPECT_EQ(immediates, (std::vector<std::pair<std::string, std::int64_t>>{{"$0154", -0x154},
                                                                           {"$00000001", 1}}));
}

TEST_F(DelphiDisasmTest, PassesTheRelativeOperandOn) {
  const Annotated a = Annotate(Bytes("E8 00 FF FF FF" + std::string(kPadding)));
  EXPECT_EQ(a.text, "call    -$00000100");
  EXPECT_EQ(a.relative.size, 4u);
  EXPECT_EQ(a.relative.textPosition, 8u);
}

TEST_F(DelphiDisasmTest, ErrorsEndTheCallWithoutAName) {
  struct Case {
    std::string_view bytes;
    bool enabled;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      // The handler operand is no number.
      {"33 C0 55 50 64 FF 30 64 89 20", true, "'eax' is not a valid integer value"},
      {"33 C0 55 9C 64 FF 30 64 89 20", true, "'' is not a valid integer value"},
      // The look-ahead runs off the end although the first line is readable.
      {"8B 45 08 90", true, "Bad address"},
      {"8B 45", false, "Bad address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    annotator.Enabled = c.enabled;
    try {
      Annotate(Bytes(c.bytes));
      ADD_FAILURE() << "no error";
    } catch (const QuivaError& e) {
      EXPECT_EQ(std::string_view(e.what()), c.message);
      const bool conversion = dynamic_cast<const EConvertError*>(&e) != nullptr;
      EXPECT_EQ(conversion, c.message != "Bad address");
    }
  }
  EXPECT_TRUE(names.empty());

  annotator.Enabled = false;
  EXPECT_EQ(Annotate(Bytes("8B 45 08 90")).text, "mov     eax, [ebp+$08]");
}

}  // namespace
}  // namespace quiva
