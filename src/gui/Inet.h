// The program's one HTTP download: a GET whose body is copied into a file in
// small reads, with the window's messages handled between them so that the
// main window stays usable while the update notice is fetched.
//
// The download state (session, reply, target file, counters and flags) exists
// once for the whole program: only one download runs at a time.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "core/Errors.h"

namespace quiva::gui {

// The largest single read from the network.
inline constexpr std::int64_t kDownloadReadSize = 4096;
// Progress is reported only after more than this many milliseconds.
inline constexpr std::int64_t kProgressIntervalMs = 1000;
// A request that moves no byte for this long ends as if the host were gone;
// without it a stalled server would hold the check forever.
inline constexpr int kDownloadStallTimeoutMs = 30000;

// Receives the total number of bytes written so far.
using DownloadProgress = std::function<void(std::int32_t total)>;
// A monotonic clock in milliseconds.
using DownloadClock = std::function<std::int64_t()>;

// A write to the download's target file failed.
class EWriteError : public QuivaError {
 public:
  EWriteError() : QuivaError("Stream write error") {}
};

// Fetches `url` into `target` (created anew, or replaced) with the user agent
// "QUIVA", bypassing any response cache. Returns true when the reading loop ran
// to its end; a connection that breaks mid-body also ends the loop and keeps
// what arrived. Returns false, leaving an existing target untouched, when no
// HTTP response came at all (no connection, unknown host, refused, stalled)
// and when the response has a status other than 2xx (an error page is not
// the content asked for; CurrentDownload() tells its status), and false when
// the download was cancelled (the target then holds what arrived before).
// Returns false at once, touching nothing, if a download already runs. Throws
// EFCreateError when the target cannot be created and EWriteError when it
// cannot be written.
[[nodiscard]] bool DownloadToFile(const QString& url, const QString& target,
                                  const DownloadProgress& progress);

// Sets the cancel flag; a running download stops before its next read. The
// flag is cleared again when the next download starts.
void CancelDownload();

// A read-only view of the download state, for the commands that must not
// start a second download and for tests.
struct DownloadStatus {
  bool running = false;
  bool cancelled = false;  // the cancel flag
  bool completed = false;  // the completion flag of the last download
  std::int64_t lastRead = 0;
  std::int64_t total = 0;
  // The last download's HTTP status and its reason phrase; 0 and empty when
  // no response came.
  int httpStatus = 0;
  QString httpReason;
};
[[nodiscard]] DownloadStatus CurrentDownload();

// Replaces the clock that paces progress reports; an empty function restores
// the steady clock. Tests use it so that the pacing never depends on timing.
void SetDownloadClock(DownloadClock clock);

}  // namespace quiva::gui
