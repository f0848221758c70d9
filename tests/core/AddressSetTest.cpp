#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "core/AddressSet.h"

namespace quiva {
namespace {

// Against an ordered set over addresses that collide in the low bits, cross
// many growths and include the address that marks a free slot.
TEST(AddressSet, AgreesWithAnOrderedSet) {
  AddressSet set;
  std::set<std::uint32_t> expected;
  std::uint32_t value = 0x00400000;
  for (int i = 0; i < 20000; ++i) {
    value = value * 1103515245u + 12345u;  // a fixed sequence, no seed
    const std::uint32_t address = i % 3 == 0 ? (value & 0xFFFF0000u) : value % 5000;
    EXPECT_EQ(set.Insert(address), expected.insert(address).second) << address;
  }
  for (const std::uint32_t address : {0u, 0xFFFFFFFFu, 0xFFFF0000u, 4999u, 5000u}) {
    EXPECT_EQ(set.Contains(address), expected.contains(address)) << address;
  }
  EXPECT_FALSE(set.Contains(0xFFFFFFFFu));
  EXPECT_TRUE(set.Insert(0xFFFFFFFFu));
  EXPECT_FALSE(set.Insert(0xFFFFFFFFu));
  EXPECT_TRUE(set.Contains(0xFFFFFFFFu));
  for (const std::uint32_t address : expected) EXPECT_TRUE(set.Contains(address));
}

TEST(AddressSet, EmptySetHoldsNothing) {
  const AddressSet set;
  EXPECT_FALSE(set.Contains(0));
  EXPECT_FALSE(set.Contains(0xFFFFFFFFu));
}

}  // namespace
}  // namespace quiva
