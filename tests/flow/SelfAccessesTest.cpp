// Accesses through Self over built methods: Self comes in EAX, moves through
// register copies, and is lost where its register is written, across a call,
// where paths that disagree merge, and in code reached otherwise than by the
// routine's own fall-through and jumps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FlowAsm.h"
#include "ImageBuilder.h"
#include "core/PeImage.h"
#include "flow/CodeDiscovery.h"
#include "flow/SelfAccesses.h"

namespace quiva::testing {
namespace {

// The instructions the cases are written with.
const ByteVector kMovEdxEax14{0x8B, 0x50, 0x14};               // mov edx, [eax+$14]
const ByteVector kMovEaxEbx10{0x8B, 0x43, 0x10};               // mov eax, [ebx+$10]
const ByteVector kMovEcxEbx18{0x8B, 0x4B, 0x18};               // mov ecx, [ebx+$18]
const ByteVector kMovEaxEsi37C{0x8B, 0x86, 0x7C, 0x03, 0, 0};  // mov eax, [esi+$037C]
const ByteVector kMovEaxEsi10Sib{0x8B, 0x44, 0x26, 0x10};      // mov eax, [esi+$10] (SIB form)
const ByteVector kMovEbxEax{0x8B, 0xD8};                       // mov ebx, eax
const ByteVector kMovEsiEax{0x8B, 0xF0};                       // mov esi, eax
const ByteVector kMovEbxEdx{0x8B, 0xDA};                       // mov ebx, edx
const ByteVector kXorEaxEax{0x33, 0xC0};
const ByteVector kXorEbxEbx{0x33, 0xDB};
const ByteVector kMovBlOne{0xB3, 0x01};  // mov bl, 1
const ByteVector kTestEdxEdx{0x85, 0xD2};
const ByteVector kDecEdx{0x4A};
const ByteVector kCdq{0x99};
constexpr std::uint8_t kZ = 0x4;
constexpr std::uint8_t kNz = 0x5;

struct Case {
  std::string name;
  // Writes "m", the method, and any routine it calls.
  std::function<void(FlowAsm&)> write;
  // Labels of the instructions that reach a field through Self, with the offset.
  std::vector<std::pair<std::string, std::uint32_t>> accesses;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> kCases = {
      {"SelfInEaxOnEntry",
       [](FlowAsm& a) { a.Label("m").Label("a").Raw(kMovEdxEax14).Ret(); },
       {{"a", 0x14}}},
      {"CopiedToEbxAndKeptAcrossACall",
       [](FlowAsm& a) {
         a.Label("sub").Ret().Align4();
         a.Label("m").Raw(kMovEbxEax).Call("sub").Label("a").Raw(kMovEaxEbx10).Ret();
       },
       {{"a", 0x10}}},
      {"CopiedToEsiWhileEaxIsOverwritten",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEsiEax).Raw(kXorEaxEax);
         a.Label("a").Raw(kMovEaxEsi37C).Label("b").Raw(kMovEsiEax);
         a.Label("c").Raw(kMovEaxEsi10Sib).Ret();
       },
       {{"a", 0x37C}}},
      {"LostAfterTheRegisterIsOverwritten",
       [](FlowAsm& a) { a.Label("m").Raw(kMovEbxEax).Raw(kXorEbxEbx).Raw(kMovEaxEbx10).Ret(); },
       {}},
      {"LostAfterAPartOfTheRegisterIsWritten",
       [](FlowAsm& a) { a.Label("m").Raw(kMovEbxEax).Raw(kMovBlOne).Raw(kMovEaxEbx10).Ret(); },
       {}},
      {"LostAfterAnInstructionThatWritesRegistersItDoesNotName",
       [](FlowAsm& a) { a.Label("m").Raw(kCdq).Raw(kMovEdxEax14).Ret(); },
       {}},
      {"LostAcrossACall",
       [](FlowAsm& a) {
         a.Label("sub").Ret().Align4();
         a.Label("m").Call("sub").Raw(kMovEdxEax14).Ret();
       },
       {}},
      {"LostWhereAPathThatOverwroteItMerges",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEbxEax).Raw(kTestEdxEdx).JccShort(kZ, "join");
         a.Raw(kMovEbxEdx).Label("join").Raw(kMovEaxEbx10).Ret();
       },
       {}},
      {"KeptWhereEveryPathAgrees",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEbxEax).Raw(kTestEdxEdx).JccShort(kZ, "join");
         a.Label("a").Raw(kMovEcxEbx18).Label("join").Label("b").Raw(kMovEaxEbx10).Ret();
       },
       {{"a", 0x18}, {"b", 0x10}}},
      {"KeptAroundALoopThatKeepsIt",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEbxEax).Label("loop").Label("a").Raw(kMovEaxEbx10);
         a.Raw(kDecEdx).JccShort(kNz, "loop").Ret();
       },
       {{"a", 0x10}}},
      {"LostAroundALoopWhoseBackEdgeOverwritesIt",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEbxEax).Label("loop").Raw(kMovEaxEbx10);
         a.Raw({0x8B, 0xD8}).Raw(kDecEdx).JccShort(kNz, "loop").Ret();  // mov ebx, eax
       },
       {}},
      {"NoneInACodeReachedThroughAPushedContinuation",
       [](FlowAsm& a) {
         a.Label("m").Raw(kMovEbxEax).Push("after").Ret();
         a.Label("after").Raw(kMovEaxEbx10).Ret();
       },
       {}},
  };
  return kCases;
}

class SelfAccessesTest : public ::testing::TestWithParam<Case> {};

TEST_P(SelfAccessesTest, AccessesThroughSelf) {
  const Case& c = GetParam();
  ImageBuilder b;
  const Va base = (b.Here() + 3) & ~3u;
  FlowAsm code(base);
  c.write(code);
  ASSERT_EQ(b.AddCode(code.Finish()), base);
  PeImage image(b.Bytes());
  image.ReadHeaders();
  DiscoveryInput input;
  input.image = &image;
  input.seeds.push_back(code.At("m"));
  const CodeMap map = DiscoverCode(input);
  const Routine* routine = map.RoutineAt(code.At("m"));
  ASSERT_NE(routine, nullptr);
  std::vector<SelfAccess> expected;
  for (const auto& [label, offset] : c.accesses) expected.push_back({code.At(label), offset});
  EXPECT_EQ(SelfAccessesOf(image, map, *routine), expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SelfAccessesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SelfAccesses, AnEmptyRoutineHasNone) {
  ImageBuilder b;
  b.AddCode({0xC3});
  PeImage image(b.Bytes());
  image.ReadHeaders();
  EXPECT_TRUE(SelfAccessesOf(image, CodeMap{}, Routine{}).empty());
}

}  // namespace
}  // namespace quiva::testing
