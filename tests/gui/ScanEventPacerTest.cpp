// When the scan's progress reports handle window events, on a clock the test
// sets.
#include <gtest/gtest.h>

#include "gui/ScanEventPacer.h"

namespace quiva::gui {
namespace {

using std::chrono::milliseconds;

TEST(ScanEventPacer, AScanWaitsItsFirstIntervalThenHandlesEventsEveryInterval) {
  ScanEventPacer pacer;
  const ScanEventPacer::Clock::time_point t0{};
  // Outside a scan every report handles events.
  EXPECT_TRUE(pacer.Due(t0));
  EXPECT_TRUE(pacer.Due(t0));

  pacer.ScanStarts(t0);
  EXPECT_FALSE(pacer.Due(t0));
  EXPECT_FALSE(pacer.Due(t0 + milliseconds(49)));
  EXPECT_TRUE(pacer.Due(t0 + milliseconds(50)));
  // The next wait counts from the report that handled events.
  EXPECT_FALSE(pacer.Due(t0 + milliseconds(99)));
  EXPECT_TRUE(pacer.Due(t0 + milliseconds(130)));
  EXPECT_FALSE(pacer.Due(t0 + milliseconds(179)));

  pacer.ScanEnds();
  EXPECT_TRUE(pacer.Due(t0 + milliseconds(179)));
}

}  // namespace
}  // namespace quiva::gui
