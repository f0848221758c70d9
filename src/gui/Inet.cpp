// The HTTP download over Qt Network. Qt delivers network data as events, so
// waiting for a response or for the next bytes means handling events; the
// cancel flag is tested at every such wait as well as before every read.
#include "gui/Inet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace quiva::gui {

namespace {

// The one download state of the program.
struct DownloadState {
  std::unique_ptr<QNetworkAccessManager> session;
  QNetworkReply* url = nullptr;  // owned by the session
  std::unique_ptr<QFile> target;
  std::array<char, kDownloadReadSize> buffer{};
  std::int64_t lastRead = 0;
  std::int64_t total = 0;
  std::int64_t lastReport = 0;
  DownloadProgress progress;
  bool cancel = false;
  bool complete = false;
  bool running = false;
  int httpStatus = 0;
  QString httpReason;
  DownloadClock clock;
};

DownloadState& State() {
  static DownloadState state;
  return state;
}

std::int64_t SteadyMilliseconds() {
  static const QElapsedTimer start = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return start.elapsed();
}

std::int64_t Now() {
  const DownloadState& s = State();
  return s.clock ? s.clock() : SteadyMilliseconds();
}

// Closes the file, the reply and the session on every way out of a download,
// and marks the state idle again.
class DownloadScope {
 public:
  DownloadScope() { State().running = true; }
  DownloadScope(const DownloadScope&) = delete;
  DownloadScope& operator=(const DownloadScope&) = delete;
  ~DownloadScope() {
    DownloadState& s = State();
    if (s.target) {
      s.target->close();
      s.target.reset();
    }
    if (s.url) {
      s.url->disconnect();
      s.url->abort();
      delete s.url;
      s.url = nullptr;
    }
    s.session.reset();
    s.progress = nullptr;
    s.running = false;
  }
};

// Handles events until the reply has its response headers or has finished.
// Returns false when cancelled meanwhile.
bool AwaitResponse(QNetworkReply& reply) {
  while (!reply.isFinished() &&
         !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    if (State().cancel) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return !State().cancel;
}

// Handles events until bytes are ready or the reply has finished. Returns false
// when cancelled meanwhile.
bool AwaitBytes(QNetworkReply& reply) {
  while (reply.bytesAvailable() == 0 && !reply.isFinished()) {
    if (State().cancel) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return !State().cancel;
}

}  // namespace

bool DownloadToFile(const QString& url, const QString& target, const DownloadProgress& progress) {
  DownloadState& s = State();
  if (s.running) return false;
  DownloadScope scope;
  s.cancel = false;
  s.complete = false;
  s.lastRead = 0;
  s.total = 0;
  s.httpStatus = 0;
  s.httpReason.clear();

  // The platform's own proxy configuration, as a browser on the machine would use.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  s.session = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QUIVA"));
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(kDownloadStallTimeoutMs);
  s.url = s.session->get(request);

  if (!AwaitResponse(*s.url)) return false;
  // No response at all: no route, unknown host, refused, stalled.
  const QVariant status = s.url->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return false;
  s.httpStatus = status.toInt();
  s.httpReason = s.url->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  // An error page is no copy of what was asked for: the target keeps what it held.
  if (s.httpStatus < 200 || s.httpStatus > 299) return false;

  s.lastReport = Now();
  s.target = std::make_unique<QFile>(target);
  if (!s.target->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw EFCreateError(target.toStdString(), s.target->errorString().toStdString());
  }
  s.progress = progress;

  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (s.cancel) return false;
    if (!AwaitBytes(*s.url)) return false;
    // A failing read delivers nothing and so ends the loop like the end of the data.
    s.lastRead = std::max<qint64>(0, s.url->read(s.buffer.data(), kDownloadReadSize));
    if (s.lastRead > 0 && s.target->write(s.buffer.data(), s.lastRead) != s.lastRead) {
      throw EWriteError();
    }
    s.total += s.lastRead;
    const std::int64_t now = Now();
    if (now - s.lastReport > kProgressIntervalMs) {
      if (s.progress) s.progress(static_cast<std::int32_t>(s.total));
      s.lastReport = now;
    }
  } while (s.lastRead > 0);

  s.complete = true;
  if (!s.target->flush()) throw EWriteError();
  return true;
}

void CancelDownload() { State().cancel = true; }

DownloadStatus CurrentDownload() {
  const DownloadState& s = State();
  return DownloadStatus{s.running, s.cancel,     s.complete,  s.lastRead,
                        s.total,   s.httpStatus, s.httpReason};
}

void SetDownloadClock(DownloadClock clock) { State().clock = std::move(clock); }

}  // namespace quiva::gui
