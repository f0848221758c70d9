// Extended type information of real Delphi 11 programs (Inno Setup 6's
// Setup.e32, fetched from npm at test time; skipped when it cannot be had):
// every table walks to its end, every virtual entry holds its VMT slot's
// code, the records' walks end where they must, and the removed methods'
// shared address is named after none.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "CoreFixture.h"
#include "RealExe.h"
#include "analysis/ExtendedRtti.h"
#include "analysis/MethodSlots.h"

namespace quiva::testing {
namespace {

class RealRtti : public ::testing::TestWithParam<const char*> {};

TEST_P(RealRtti, EveryVirtualEntryHoldsItsSlot) {
  std::string why;
  const auto path = RealPackageFile(GetParam(), "Setup.e32", &why);
  if (!path) GTEST_SKIP() << "Setup.e32 " << GetParam() << " cannot be had: " << why;
  TQUIVACORE core;
  core.OpenFile(*path);
  core.SetCompilerVersion(core.DetectCompilerVersion());
  core.ScanClasses();
  const ExtendedRtti& rtti = core.Rtti();
  EXPECT_EQ(rtti.layout, RttiLayout::Later);
  EXPECT_NE(rtti.removedCode, 0u);
  EXPECT_FALSE(core.IsInCodeSection(rtti.removedCode));
  EXPECT_EQ(core.GetNameAt(rtti.removedCode), "");

  std::size_t entries = 0, withCode = 0, virtuals = 0, verified = 0;
  for (const ClassRtti& c : rtti.classes) {
    EXPECT_TRUE(c.damage.empty()) << c.name << ": " << c.damage.front();
    const std::uint32_t vmt = core.Classes().VmtOf(c.classRef);
    for (const RttiMethod& m : c.methods) {
      ++entries;
      if (m.status == RttiCode::Proven) ++withCode;
      if (m.dispatch != RttiDispatch::Virtual || m.abstract || m.status == RttiCode::Removed)
        continue;
      ++virtuals;
      // The slot read again, apart from the reader.
      const std::uint32_t slot =
          core.ReadDword(vmt + static_cast<std::uint32_t>(4 * m.virtualIndex));
      EXPECT_EQ(slot, m.code) << c.name << "." << m.name << " index " << m.virtualIndex;
      EXPECT_EQ(m.status, RttiCode::Proven) << c.name << "." << m.name;
      if (slot == m.code && m.status == RttiCode::Proven) ++verified;
    }
  }
  EXPECT_GT(entries, 5000u);
  EXPECT_EQ(verified, virtuals);

  // The code addresses the VMTs reach (virtual slots, dynamic tables,
  // published methods), and how many carry a name that is not automatic.
  std::set<std::uint32_t> reachable;
  const ClassReader reader(*core.Image(), core.Vmt());
  for (const ClassEntry& c : core.Classes().Entries()) {
    if (const auto slots = VirtualSlots(reader, c.reference, nullptr))
      reachable.insert(slots->begin(), slots->end());
    if (const auto slots = DynamicSlots(reader, c.reference, nullptr))
      for (const DynamicSlot& s : *slots) reachable.insert(s.code);
    for (const PublishedMethod& m : core.Classes().PublishedMethods(c.reference))
      reachable.insert(m.address);
  }
  std::size_t named = 0;
  for (const std::uint32_t code : reachable) {
    const std::string name = core.GetNameAt(code);
    if (!name.empty() && name.find("VirtMethod_") == std::string::npos &&
        name.find("DynMethod_") == std::string::npos)
      ++named;
  }
  std::cout << "Setup.e32 " << GetParam() << ": " << entries << " extended method entries, "
            << withCode << " with proven code, " << verified << " of " << virtuals
            << " virtual entries verified, " << named << " of " << reachable.size()
            << " VMT-reachable code addresses named\n";
}

// The records among the type information: every walk ends where the next
// type begins or at unclaimed bytes, and each method with code is named
// after its record unless another name held the address first.
TEST_P(RealRtti, RecordsWalkToTheirEndsAndNameTheirMethods) {
  std::string why;
  const auto path = RealPackageFile(GetParam(), "Setup.e32", &why);
  if (!path) GTEST_SKIP() << "Setup.e32 " << GetParam() << " cannot be had: " << why;
  TQUIVACORE core;
  core.OpenFile(*path);
  core.SetCompilerVersion(core.DetectCompilerVersion());
  core.ScanClasses();
  ASSERT_NE(core.ScanTypeInfos(), nullptr);
  const ExtendedRtti& rtti = core.Rtti();
  std::size_t methods = 0, proven = 0, removed = 0, named = 0;
  for (const RecordRtti& r : rtti.records) {
    EXPECT_TRUE(r.damage.empty()) << r.name << ": " << r.damage.front();
    for (const RecordMethod& m : r.methods) {
      ++methods;
      if (m.status == RttiCode::Removed) ++removed;
      if (m.status != RttiCode::Proven) continue;
      ++proven;
      EXPECT_TRUE(core.IsInCodeSection(m.code)) << r.name << "." << m.name;
      if (core.GetNameAt(m.code) == r.name + "." + m.name) ++named;
    }
  }
  EXPECT_GT(rtti.records.size(), 100u);
  EXPECT_GT(methods, 300u);
  EXPECT_GT(named, proven / 2);
  EXPECT_EQ(core.GetNameAt(rtti.removedCode), "");
  std::cout << "Setup.e32 " << GetParam() << ": " << rtti.records.size() << " records, " << methods
            << " record methods, " << proven << " with code, " << removed << " removed, " << named
            << " named after their record\n";
}

INSTANTIATE_TEST_SUITE_P(Setup, RealRtti, ::testing::Values("6.2.0", "6.3.1"),
                         [](const auto& info) {
                           return std::string(
                               info.param[0] == '6' && info.param[2] == '2' ? "v620" : "v631");
                         });

}  // namespace
}  // namespace quiva::testing
