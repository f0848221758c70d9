// Code discovery over built images: one image per control-flow shape, each
// with the routines' expected extents and references, and hostile shapes
// that must end with a bounded answer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowAsm.h"
#include "ImageBuilder.h"
#include "core/PeImage.h"
#include "flow/CodeDiscovery.h"

namespace quiva::testing {
namespace {

// x86 condition codes handed to JccShort: 0x5 makes the jump taken while not zero (the loop's back
// edge), 0x7 while above (the jump table's range check).
constexpr std::uint8_t kNz = 0x5;
constexpr std::uint8_t kA = 0x7;

// One routine discovery should report; start and end are labels, or "label+" for one past a
// one-byte routine at that label.
struct ExpectedRoutine {
  std::string start;
  std::string end;  // the label one past its last byte
  bool noReturn = false;
};

// A reference that must appear among those discovery records to `to`; other references may exist
// beside it.
struct ExpectedReference {
  std::string from;
  std::string to;
  ReferenceKind kind;
};

// One control-flow shape: `seeds` are the labels discovery starts from, `routines` the full
// expected list in address order.
struct Shape {
  std::string name;
  // Writes the code; `slots` are the import slots of ExitProcess and GetTickCount.
  std::function<void(FlowAsm&, const std::vector<Va>& slots)> write;
  std::vector<std::string> seeds;
  std::vector<ExpectedRoutine> routines;
  std::vector<ExpectedReference> references;
};

// Lets gtest print a failing parameter by its name rather than its bytes.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

struct Built {
  PeImage image;
  FlowAsm code;
  CodeMap map;
};

// Builds an image with kernel32 imports and the shape's code, then discovers routines from the
// shape's seeds.
Built Discover(const Shape& shape) {
  ImageBuilder b;
  const ImportHandle imports = b.AddImports(
      {{.dll = "kernel32.dll", .functions = {{.name = "ExitProcess"}, {.name = "GetTickCount"}}}});
  // Code starts at the next 4-byte boundary, e.g. Here() = 0x401003 gives (0x401006 & ~3) =
  // 0x401004.
  const Va base = (b.Here() + 3) & ~3u;
  FlowAsm code(base);
  // addressSlots[0] belongs to the first DLL, so slots[0] is ExitProcess and slots[1]
  // GetTickCount.
  shape.write(code, imports.addressSlots[0]);
  // Labels were resolved against `base`, so the code must land exactly there or every expected
  // address is off.
  EXPECT_EQ(b.AddCode(code.Finish()), base);
  PeImage image(b.Bytes());
  image.ReadHeaders();
  DiscoveryInput input;
  input.image = &image;
  for (const std::string& seed : shape.seeds) input.seeds.push_back(code.At(seed));
  // Marks the ExitProcess slot as never returning; calls and jumps through slots[0] end their
  // routine.
  input.noReturnSlots.insert(imports.addressSlots[0][0]);
  CodeMap map = DiscoverCode(input);
  return {std::move(image), std::move(code), std::move(map)};
}

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> kShapes = {
      {"TryFinallyWithThePushRetIdiom",
       [](FlowAsm& a, const std::vector<Va>&) {
         // handleFinally is a lone ret, hence the expected extent "handleFinally+"; f pushes
         // `after` and falls into `finally`, whose ret goes there, so f must reach fEnd.
         a.Label("handleFinally").Ret().Align4();
         a.Label("f").Raw({0x55, 0x8B, 0xEC}).EnterTry("handler").Nop().LeaveTry();
         a.Push("after").Label("finally").Nop().Ret();
         a.Label("handler")
             .Label("toLibrary")
             .Jmp("handleFinally")
             .Label("back")
             .JmpShort("finally");
         a.Label("after").Raw({0x5D}).Ret().Label("fEnd").Align4();
       },
       {"f"},
       {{"handleFinally", "handleFinally+"}, {"f", "fEnd"}},
       {{"toLibrary", "handleFinally", ReferenceKind::Jump},
        {"back", "finally", ReferenceKind::Jump}}},
      {"TryExceptKeepsTheExceptBlock",
       [](FlowAsm& a, const std::vector<Va>&) {
         // The except block follows an unconditional jmp, yet its call to doneExcept must still be
         // found inside f.
         a.Label("handleAny").Ret().Align4();
         a.Label("doneExcept").Ret().Align4();
         a.Label("f").EnterTry("handler").Nop().LeaveTry().JmpShort("end");
         a.Label("handler").Jmp("handleAny").Label("except").Call("doneExcept");
         a.Label("end").Ret().Label("fEnd").Align4();
       },
       {"f"},
       {{"handleAny", "handleAny+"}, {"doneExcept", "doneExcept+"}, {"f", "fEnd"}},
       {{"except", "doneExcept", ReferenceKind::Call}}},
      {"JumpTableWithItsCases",
       [](FlowAsm& a, const std::vector<Va>&) {
         // One routine holds the dispatch, the table and every case; the table is read, its first
         // entry jumps to c0.
         a.Label("f").Raw({0x83, 0xF8, 0x02}).Label("ja").JccShort(kA, "default").Label("dispatch");
         a.JmpTable("table").Align4();
         a.Label("table").Entry("c0").Entry("c1").Entry("c2");
         a.Label("c0").Raw({0xB0, 0x01}).Ret();
         a.Label("c1").Raw({0xB0, 0x02}).Ret();
         a.Label("c2").Raw({0xB0, 0x03}).Ret();
         a.Label("default").Raw({0x33, 0xC0}).Ret().Label("fEnd");
       },
       {"f"},
       {{"f", "fEnd"}},
       {{"dispatch", "table", ReferenceKind::Read},
        {"table", "c0", ReferenceKind::Jump},
        {"ja", "default", ReferenceKind::Jump}}},
      {"CallsThatNeverReturn",
       [](FlowAsm& a, const std::vector<Va>& slots) {
         // The thunk jumps through ExitProcess's slot, so it never returns and ends before the two
         // trailing bytes; it is found only through viaThunk's call.
         a.Label("thunk").JmpSlot(slots[0]).Label("thunkEnd").Raw({0x8B, 0xC0});
         a.Label("exit").Raw({0x6A, 0x00}).Label("exitCall").CallSlot(slots[0]).Label("exitEnd");
         a.Raw({0x00, 0x00, 0xFF, 0xFF}).Align4();  // data behind the call
         // Never returning spreads through calls: viaThunk calls the thunk, caller calls viaThunk,
         // and neither routine takes in the bytes after its call.
         a.Label("viaThunk").Call("thunk").Label("viaThunkEnd").Raw({0x00, 0x00}).Align4();
         a.Label("caller").Call("viaThunk").Label("callerEnd").Raw({0xFF, 0xFF}).Align4();
         a.Label("returns").CallSlot(slots[1]).Ret().Label("returnsEnd");
       },
       {"exit", "caller", "returns"},
       {{"thunk", "thunkEnd", true},
        {"exit", "exitEnd", true},
        {"viaThunk", "viaThunkEnd", true},
        {"caller", "callerEnd", true},
        {"returns", "returnsEnd", false}},
       {{"caller", "viaThunk", ReferenceKind::Call}}},
      {"TailJumpIntoAnotherRoutine",
       [](FlowAsm& a, const std::vector<Va>&) {
         // Seeded as f, h, g but expected as g, f, h: the list follows addresses, and f's tail
         // jump to g does not merge them.
         a.Label("g").Nop().Ret().Label("gEnd").Align4();
         a.Label("f").Nop().Label("tail").Jmp("g").Label("fEnd").Align4();
         a.Label("h").Call("g").Ret().Label("hEnd");
       },
       {"f", "h", "g"},
       {{"g", "gEnd"}, {"f", "fEnd"}, {"h", "hEnd"}},
       {{"tail", "g", ReferenceKind::Jump}, {"h", "g", ReferenceKind::Call}}},
      {"OverlappingInstructions",
       [](FlowAsm& a, const std::vector<Va>&) {
         // jmp -1 lands on its own last byte: FF C0 is inc eax.
         a.Label("f").Raw({0xEB, 0xFF, 0xC0}).Ret().Label("fEnd");
       },
       {"f"},
       {{"f", "fEnd"}},
       {}},
      {"Loop",
       [](FlowAsm& a, const std::vector<Va>&) {
         // The back edge to `loop` must be recorded as a jump while f still ends at its ret.
         a.Label("f").Raw({0xB9, 0x03, 0x00, 0x00, 0x00}).Label("loop").Raw({0x49});
         a.Label("back").JccShort(kNz, "loop").Ret().Label("fEnd");
       },
       {"f"},
       {{"f", "fEnd"}},
       {{"back", "loop", ReferenceKind::Jump}}},
      {"JumpChainThatLoops",
       [](FlowAsm& a, const std::vector<Va>&) {
         // a and b jump to each other forever: discovery must stop, and with no ret f never
         // returns.
         a.Label("f").JmpShort("a").Label("a").JmpShort("b").Label("b").JmpShort("a").Label("fEnd");
       },
       {"f"},
       {{"f", "fEnd", true}},
       {}},
  };
  return kShapes;
}

// "label+" stands for one past a one-byte routine at label.
Va AddressOf(const FlowAsm& code, const std::string& label) {
  // "x+" yields At("x") + 1.
  if (label.back() == '+') return code.At(label.substr(0, label.size() - 1)) + 1;
  return code.At(label);
}

class ShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ShapeTest, ExtentsAndReferences) {
  const Shape& shape = GetParam();
  const Built built = Discover(shape);
  std::vector<std::string> expected;
  for (const ExpectedRoutine& r : shape.routines) {
    // Each routine becomes text like "00401004-00401010 never returns", so one comparison checks
    // order, extents and the flag.
    expected.push_back(fmt::format("{:08X}-{:08X}{}", AddressOf(built.code, r.start),
                                   AddressOf(built.code, r.end),
                                   r.noReturn ? " never returns" : ""));
  }
  std::vector<std::string> found;
  for (const Routine& r : built.map.Routines()) {
    found.push_back(
        fmt::format("{:08X}-{:08X}{}", r.start, r.end, r.noReturn ? " never returns" : ""));
  }
  // The whole list is compared in order, so extra, missing or reordered routines all fail.
  EXPECT_EQ(found, expected);
  for (const ExpectedReference& ref : shape.references) {
    const Va from = AddressOf(built.code, ref.from);
    const Va to = AddressOf(built.code, ref.to);
    bool present = false;
    // Only presence is checked: any recorded reference with the same source and kind matches.
    for (const CodeReference& r : built.map.ReferencesTo(to)) {
      present = present || (r.from == from && r.kind == ref.kind);
    }
    EXPECT_TRUE(present) << ref.from << " -> " << ref.to << " " << ReferenceKindName(ref.kind);
  }
}

// Each instance is named after its shape.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(Shapes()),
                         [](const auto& info) { return info.param.name; });

TEST(CodeDiscovery, JumpTableTheBytesOfWhichRunOffTheSection) {
  ImageBuilder b;
  const Va base = (b.Here() + 3) & ~3u;
  FlowAsm code(base);
  code.Label("f").JmpTable("table").Align4().Label("table");
  // Entries that all point at code, up to the end of the section's bytes.
  const std::uint32_t used = base + 8 - b.CodeStart();
  // Enough entries to pass the end of the section's file bytes by 64; with an alignment of 0x200
  // and used = 0x18, (0x200 - 0x18) / 4 + 64 = 186.
  const std::uint32_t entries = (ImageBuilder::kFileAlignment - used % 0x200) / 4 + 64;
  for (std::uint32_t k = 0; k < entries; ++k) code.Entry("f");
  b.AddCode(code.Finish());
  PeImage image(b.Bytes());
  image.ReadHeaders();
  DiscoveryInput input;
  input.image = &image;
  input.seeds = {code.At("f")};
  const CodeMap map = DiscoverCode(input);
  ASSERT_EQ(map.Routines().size(), 1u);
  const Routine& r = map.Routines()[0];
  ASSERT_EQ(r.tables.size(), 1u);
  EXPECT_EQ(r.tables[0].start, code.At("table"));
  const std::vector<CodeRun> runs = CodeRunsOf(image);
  ASSERT_FALSE(runs.empty());
  // However long the table is written, its extent must stop within the last run of code bytes.
  EXPECT_LE(r.tables[0].end, runs.back().end);
}

TEST(CodeDiscovery, SeedsOutsideTheCodeAndAnEmptyImageGiveNothing) {
  ImageBuilder b;
  b.AddCode({0xC3});
  PeImage image(b.Bytes());
  image.ReadHeaders();
  DiscoveryInput input;
  input.image = &image;
  // Address 0, the highest address and the image base (the headers) are all outside code.
  input.seeds = {0, 0xFFFFFFFF, image.ImageBase()};
  EXPECT_TRUE(DiscoverCode(input).Routines().empty());
  // A default input, with no image at all, must give an empty map too.
  EXPECT_TRUE(DiscoverCode(DiscoveryInput{}).Routines().empty());
}

TEST(CodeDiscovery, TheRoutineLimitIsKeptAndSaid) {
  ImageBuilder b;
  const Va base = (b.Here() + 3) & ~3u;
  FlowAsm code(base);
  code.Label("f");
  // f calls eight one-ret routines, so nine would be found without a limit.
  for (int k = 0; k < 8; ++k) code.Call("r" + std::to_string(k));
  code.Ret();
  for (int k = 0; k < 8; ++k) code.Label("r" + std::to_string(k)).Ret();
  b.AddCode(code.Finish());
  PeImage image(b.Bytes());
  image.ReadHeaders();
  DiscoveryInput input;
  input.image = &image;
  input.seeds = {code.At("f")};
  input.limits.maxRoutines = 3;
  const CodeMap map = DiscoverCode(input);
  // Exactly the limit is kept, and the map says that it was reached.
  EXPECT_EQ(map.Routines().size(), 3u);
  EXPECT_TRUE(map.LimitsHit().routines);
}

}  // namespace
}  // namespace quiva::testing
