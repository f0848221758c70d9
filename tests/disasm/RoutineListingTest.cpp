// The routine listing over a small image: line format, label lines, relative
// targets, the exception-frame line, the stops, and what an error leaves.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "disasm/RoutineListing.h"

namespace quiva {
namespace {

using testing::Bytes;

// A file image whose code section maps 00401000 to file offset 400; any other
// address maps to offset 0, as the image does for an address in no section.
// Code bytes not written are ret.
class Program {
 public:
  // The code section covers 0x1000 bytes from 00401000, so addresses 00401000 to 00401FFF map to
  // file offsets 0x400 to 0x13FF.
  static constexpr std::uint32_t kCodeVa = 0x00401000;
  static constexpr std::size_t kCodeOffset = 0x400;
  static constexpr std::size_t kCodeSize = 0x1000;

  // Every byte starts as C3, so a routine that runs past the written bytes meets a ret. Offset 0
  // holds "MZ", which is what an address outside the section reads.
  Program() : image_(kCodeOffset + kCodeSize, 0xC3) {
    image_[0] = 'M';
    image_[1] = 'Z';
  }

  // The bytes go in at the address's file offset; an address outside the section writes from
  // offset 0.
  void Put(std::uint32_t va, std::string_view hex) {
    const std::vector<std::uint8_t> bytes = Bytes(hex);
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(Offset(va)));
  }
  void Fill(std::uint32_t va, std::size_t count, std::uint8_t value) {
    std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(Offset(va)), count, value);
  }
  // Ends the image at the address's offset, so decoding that reaches it runs off the image. The
  // error test relies on this.
  void Truncate(std::uint32_t va) { image_.resize(Offset(va)); }

  // The lambdas capture this, so the Program must outlive the source. The name lookup returns the
  // first entry in names with that address, and addName appends, so labels the listing makes show
  // up in names.
  RoutineSource Source() {
    return RoutineSource{
        image_,
        [](std::uint32_t va) { return static_cast<std::uint32_t>(Offset(va)); },
        [this](std::uint32_t va) {
          for (const auto& [name, address] : names) {
            if (address == va) return name;
          }
          return std::string();
        },
        [this](const std::string& name, std::uint32_t va) { names.emplace_back(name, va); },
    };
  }

  std::vector<std::pair<std::string, std::uint32_t>> names;

 private:
  // The va >= kCodeVa test comes first so the unsigned subtraction cannot wrap. For example,
  // 00700000 lies past the section and gives 0.
  static std::size_t Offset(std::uint32_t va) {
    return va >= kCodeVa && va - kCodeVa < kCodeSize ? kCodeOffset + (va - kCodeVa) : 0;
  }
  std::vector<std::uint8_t> image_;
};

// Records the calls the listing makes besides the lines themselves.
class RecordingView final : public ILineView {
 public:
  // calls records the begin, clear and end calls in order; a listing that brackets its work
  // correctly leaves "BCE".
  void BeginUpdate() override { calls += "B"; }
  // Also drops the lines, which is how the tests see that a listing starts from an empty view.
  void ClearAll() override {
    calls += "C";
    lines.clear();
  }
  [[nodiscard]] std::size_t LineCount() const override { return lines.size(); }
  [[nodiscard]] std::string LastLine() const override {
    return lines.empty() ? std::string() : lines.back();
  }
  void Append(const std::string& line) override { lines.push_back(line); }
  void EndUpdate() override { calls += "E"; }

  std::vector<std::string> lines;
  std::string calls;
};

using Lines = std::vector<std::string>;

// Each case is written at 00401000 and listed with annotation on.
TEST(RoutineListing, LinesTargetsAndStops) {
  struct Case {
    std::string_view name;
    std::string_view bytes;  // at 00401000
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"first line", "55 C3", {"00401000 push    ebp", "00401001 ret"}},
      {"ret with an immediate ends", "C2 08 00 90", {"00401000 ret     $0008"}},
      {"far ret ends", "CB 90", {"00401000 ret"}},
      {"short jump stays relative", "74 11 C3", {"00401000 jz      +$11", "00401002 ret"}},
      {"16-bit relative stays relative",
       "66 E8 34 12 C3",
       {"00401000 call    +$1234", "00401004 ret"}},
      {"32-bit jump gets its target",
       "0F 84 00 01 00 00 E9 F5 FF FF FF C3",
       {"00401000 jz      $00401106", "00401006 jmp     $00401000", "0040100B ret"}},
      // Only the decoder's relative operand is rewritten; a displacement or an
      // immediate of the same form is left alone.
      {"displacement and immediate stay",
       "8B 83 00 FF FF FF 05 10 00 00 00 C3",
       {"00401000 mov     eax, [ebx+$FFFFFF00]", "00401006 add     eax, +$00000010",
        "0040100B ret"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program;
    program.Put(Program::kCodeVa, c.bytes);
    RecordingView view;
    // A line left from before proves that the listing clears the view before appending.
    view.lines = {"old line"};
    ListRoutineLines(program.Source(), Program::kCodeVa, true, view);
    EXPECT_EQ(view.lines, c.lines);
    EXPECT_EQ(view.calls, "BCE");
  }
}

// The call is 5 bytes at 00401010, so the next instruction is at 00401015; adding the displacement
// -0x100 gives 00400F15.
TEST(RoutineListing, CallTargetIsAbsolute) {
  Program program;
  program.Fill(0x00401000, 0x10, 0x90);
  program.Put(0x00401010, "E8 00 FF FF FF");
  RecordingView view;
  ListRoutineLines(program.Source(), 0x00401010, false, view);
  EXPECT_EQ(view.lines.at(0), "00401010 call    $00400F15");
}

// The fourteen bytes at 00401020 push the handler address and install the frame, and the listing
// shows them as one line. The jmp at 0040102E is two bytes and the byte after it is an unwritten
// C3, so the listing ends at 00401030 without reaching the handler.
TEST(RoutineListing, ExceptionFrameLineAndHandlerLabel) {
  Program program;
  program.Fill(0x00401000, 0x20, 0x90);
  program.Put(0x00401020, "33 C0 55 68 80 10 40 00 64 FF 30 64 89 20");
  program.Put(0x0040102E, "EB 50");  // jmp to 00401080
  program.Put(0x00401080, "59 C3");
  program.names = {{"Unit1.Proc", 0x00401000}};
  RecordingView view;
  ListRoutineLines(program.Source(), 0x00401020, true, view);
  const Lines expected = {
      "00401020 { set SEH HANDLER to $00401080 }",
      "0040102E jmp     +$50",
      "00401030 ret",
  };
  EXPECT_EQ(view.lines, expected);
  // The listing adds the handler label through addName, behind the name already there.
  ASSERT_EQ(program.names.size(), 2u);
  EXPECT_EQ(program.names[1],
            (std::pair<std::string, std::uint32_t>{"seh_handler_$00401080", 0x00401080}));

  // Listing the code that reaches the handler: a label line, after an empty
  // line, names it when the listing gets there.
  program.Put(0x0040102E, "90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90");
  // With 0040102E to 0040107F all nops, the code runs straight on into the handler at 00401080.
  program.Fill(0x00401042, 0x3E, 0x90);
  // Resets the names so that this listing makes the handler label again.
  program.names = {{"Unit1.Proc", 0x00401000}};
  ListRoutineLines(program.Source(), 0x00401000, true, view);
  EXPECT_EQ(view.lines.front(), "Unit1.Proc:");  // an empty view gets no empty line first
  EXPECT_EQ(view.lines.at(1), "00401000 nop");
  EXPECT_EQ(view.lines.at(33), "00401020 { set SEH HANDLER to $00401080 }");
  EXPECT_EQ(view.lines.at(34), "0040102E nop");
  const Lines tail(view.lines.end() - 5, view.lines.end());
  EXPECT_EQ(tail, (Lines{"0040107F nop", "", "seh_handler_$00401080:", "00401080 pop     ecx",
                         "00401081 ret"}));
}

TEST(RoutineListing, NamedAddressReachedLaterGetsAnEmptyLineAndALabel) {
  Program program;
  program.Put(0x00401000, "90 90 C3");
  // Two names share 00401002. The lookup takes the first, so only Label2 is shown.
  program.names = {{"Label2", 0x00401002}, {"Other", 0x00401002}};
  RecordingView view;
  ListRoutineLines(program.Source(), 0x00401000, false, view);
  EXPECT_EQ(view.lines, (Lines{"00401000 nop", "00401001 nop", "", "Label2:", "00401002 ret"}));
}

// With no ret, the listing stops after kMaxRoutineLines + 1 lines: 301 nops, the last at 00401000
// + 300 = 0040112C.
TEST(RoutineListing, ARoutineWithoutReturnStopsAfter301Lines) {
  Program program;
  program.Fill(0x00401000, 0x400, 0x90);
  RecordingView view;
  ListRoutineLines(program.Source(), 0x00401000, true, view);
  ASSERT_EQ(view.lines.size(), kMaxRoutineLines + 1);
  EXPECT_EQ(view.lines.back(), "0040112C nop");
}

// 00700000 lies outside the code section, so Offset gives 0 and the listing decodes the file's
// first bytes.
TEST(RoutineListing, AnAddressInNoSectionListsTheFileStart) {
  Program program;
  RecordingView view;
  ListRoutineLines(program.Source(), 0x00700000, false, view);
  EXPECT_EQ(view.lines.at(0), "00700000 dec     ebp");  // "M"
  EXPECT_EQ(view.lines.at(1), "00700001 pop     edx");  // "Z"
}

// Each case cuts the image right after its bytes, so the listing throws; the lines appended before
// the error stay in the view.
TEST(RoutineListing, AnErrorKeepsTheLinesEndsTheUpdateAndPropagates) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    bool annotate;
    std::size_t linesKept;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"runs off the image", "90 90 90 8B", false, 3, "Bad address"},
      // The annotator looks five instructions ahead and stops earlier.
      {"look-ahead runs off the image", "90 90 90 90 90 90 90", true, 3, "Bad address"},
      {"handler is no number", "90 33 C0 55 50 64 FF 30 64 89 20 C3", true, 1,
       "'eax' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program;
    program.Put(0x00401000, c.bytes);
    // Cut here, the "8B" case has no byte left for its operand, and the look-ahead case runs off
    // the end while annotating.
    program.Truncate(0x00401000 + static_cast<std::uint32_t>(Bytes(c.bytes).size()));
    RecordingView view;
    try {
      ListRoutineLines(program.Source(), 0x00401000, c.annotate, view);
      // Reached only if the listing returned normally.
      ADD_FAILURE() << "no error";
    } catch (const QuivaError& e) {
      EXPECT_EQ(std::string_view(e.what()), c.message);
    }
    EXPECT_EQ(view.lines.size(), c.linesKept);
    // EndUpdate is still called after the throw.
    EXPECT_EQ(view.calls, "BCE");
  }
}

// "call    " is 8 characters and "-$00000100" is 10, which matches textPosition and textLength.
TEST(RoutineListing, RewriteRelativeTarget) {
  RelativeOperand j;
  j.size = 4;
  j.textPosition = 8;
  j.textLength = 10;
  // The target comes from the displacement the decoder read, not the digits.
  j.displacement = -0x100;
  // 00401010 + 5 - 0x100 = 00400F15.
  EXPECT_EQ(RewriteRelativeTarget("call    -$00000100", 0x00401010, 5, j), "call    $00400F15");
  RelativeOperand far = j;
  far.displacement = 0x7FFFFFFF;
  // 0x80000000 + 5 + 0x7FFFFFFF is 0x100000004, which wraps to 00000004 in 32 bits.
  EXPECT_EQ(RewriteRelativeTarget("jmp     +$7FFFFFFF", 0x80000000, 5, far), "jmp     $00000004");
  // A hook may have replaced the operand's text; anything else stays.
  EXPECT_EQ(RewriteRelativeTarget("call    sub_401000", 0x00401010, 5, j), "call    sub_401000");
  // The operand text here is 6 characters, not the 10 the operand records, so nothing is replaced.
  EXPECT_EQ(RewriteRelativeTarget("call    -$0100", 0x00401010, 5, j), "call    -$0100");
  // A default-constructed operand leaves the text as it is.
  RelativeOperand none;
  EXPECT_EQ(RewriteRelativeTarget("add     eax, +$00000010", 0x00401000, 5, none),
            "add     eax, +$00000010");
}

}  // namespace
}  // namespace quiva
