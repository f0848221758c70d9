// The history of visited addresses, without a window.
#include <gtest/gtest.h>

#include "gui/NavigationHistory.h"

namespace quiva::gui {
namespace {

// Index is the position of the current address in Entries. Back drops the current address and
// returns the one before it. At the first entry, or on an empty history, Back returns nullopt and
// the entry stays.
TEST(NavigationHistory, BackForgetsTheAddressLeftAndStopsAtTheFirst) {
  NavigationHistory history;
  EXPECT_EQ(history.Back(), std::nullopt) << "empty";
  EXPECT_EQ(history.Index(), 0);

  for (const std::uint32_t address : {0x401D18u, 0x4011B0u, 0x4011F0u}) history.Push(address);
  EXPECT_EQ(history.Index(), 2);
  EXPECT_EQ(history.Back(), 0x4011B0u);
  EXPECT_EQ(history.Entries(), (std::vector<std::uint32_t>{0x401D18u, 0x4011B0u}));
  // Push appends after the current address, so after pushing three addresses Back returns the
  // second one.
  history.Push(0x401000u);
  EXPECT_EQ(history.Entries(), (std::vector<std::uint32_t>{0x401D18u, 0x4011B0u, 0x401000u}));
  EXPECT_EQ(history.Back(), 0x4011B0u);
  EXPECT_EQ(history.Back(), 0x401D18u);
  EXPECT_EQ(history.Back(), std::nullopt) << "the first entry stays";
  EXPECT_EQ(history.Entries(), std::vector<std::uint32_t>{0x401D18u});
  EXPECT_EQ(history.Index(), 0);

  // Clear empties the list and sets Index back to 0.
  history.Clear();
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_EQ(history.Index(), 0);
}

// Each Back puts the address it left on ForwardEntries. Forward takes the last one put there, so
// after going back twice the list reads {0x4011F0, 0x4011B0} and Forward first returns 0x4011B0.
TEST(NavigationHistory, ForwardGoesAgainWhereBackCameFromUntilANewNavigation) {
  NavigationHistory history;
  EXPECT_EQ(history.Forward(), std::nullopt) << "empty";
  for (const std::uint32_t address : {0x401D18u, 0x4011B0u, 0x4011F0u}) history.Push(address);
  EXPECT_EQ(history.Forward(), std::nullopt) << "nothing gone back from";

  EXPECT_EQ(history.Back(), 0x4011B0u);
  EXPECT_EQ(history.Back(), 0x401D18u);
  EXPECT_EQ(history.ForwardEntries(), (std::vector<std::uint32_t>{0x4011F0u, 0x4011B0u}));
  EXPECT_EQ(history.Forward(), 0x4011B0u);
  EXPECT_EQ(history.Entries(), (std::vector<std::uint32_t>{0x401D18u, 0x4011B0u}));
  EXPECT_EQ(history.Index(), 1);
  // Back and forward again walk the same addresses.
  EXPECT_EQ(history.Back(), 0x401D18u);
  EXPECT_EQ(history.Forward(), 0x4011B0u);
  EXPECT_EQ(history.Forward(), 0x4011F0u);
  EXPECT_EQ(history.Forward(), std::nullopt) << "at the newest";
  EXPECT_EQ(history.Entries(), (std::vector<std::uint32_t>{0x401D18u, 0x4011B0u, 0x4011F0u}));

  // A new navigation clears what waited.
  EXPECT_EQ(history.Back(), 0x4011B0u);
  // Push forgets every address waiting ahead, so Forward then returns nullopt.
  history.Push(0x401000u);
  EXPECT_TRUE(history.ForwardEntries().empty());
  EXPECT_EQ(history.Forward(), std::nullopt);
  // So does the start of an open.
  EXPECT_EQ(history.Back(), 0x4011B0u);
  // Clear empties ForwardEntries as well as Entries.
  history.Clear();
  EXPECT_TRUE(history.ForwardEntries().empty());
}

}  // namespace
}  // namespace quiva::gui
