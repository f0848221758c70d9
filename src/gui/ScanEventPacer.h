// When the class scan's progress callback lets the window handle its events.
// Handling them, and painting the bar, cost more than finding a class, so
// during a scan they wait until the scan has run kEvery and then come every
// kEvery: a short scan paints nothing in its middle, a long one keeps the
// window alive and the bar moving. Outside a scan every report is due.
#pragma once

#include <chrono>
#include <optional>

namespace quiva::gui {

class ScanEventPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEvery{50};

  void ScanStarts(Clock::time_point now) { last_ = now; }
  void ScanEnds() { last_.reset(); }
  // Whether the report at now handles events; when it does, the next wait
  // starts at now.
  [[nodiscard]] bool Due(Clock::time_point now) {
    if (!last_) return true;
    if (now - *last_ < kEvery) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;  // set during a scan
};

}  // namespace quiva::gui
