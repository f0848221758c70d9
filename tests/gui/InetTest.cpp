// The download loop itself: reads of at most 4096 bytes, progress paced by a
// clock the test drives, and the target file on every way out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "LoopbackHttpServer.h"
#include "core/Errors.h"
#include "gui/Inet.h"

namespace quiva::gui {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;

class InetTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDownloadClock(nullptr); }

  QString Target() const { return QDir(temp_.path()).filePath(QStringLiteral("quivaupd")); }

  QTemporaryDir temp_;
};

TEST_F(InetTest, LargeBodyInSmallReadsWithPacedProgress) {
  QByteArray body;
  for (int i = 0; body.size() < 300 * 1024; ++i) body += QByteArray::number(i) + ' ';
  LoopbackHttpServer server(CannedResponse{"200 OK", body, -1});

  // Each look at the clock is 100 ms after the one before; it is read once as
  // the loop starts and once after every read.
  std::int64_t now = 0;
  std::vector<std::int64_t> readTimes;
  std::int64_t largestRead = 0;
  bool started = false;
  SetDownloadClock([&] {
    now += 100;
    if (started) {
      readTimes.push_back(now);
      largestRead = std::max(largestRead, CurrentDownload().lastRead);
    }
    started = true;
    return now;
  });
  std::vector<std::pair<std::int64_t, std::int32_t>> reports;
  const bool done = DownloadToFile(server.url(), Target(),
                                   [&](std::int32_t total) { reports.emplace_back(now, total); });

  ASSERT_TRUE(done);
  QFile file(Target());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), body);
  EXPECT_EQ(CurrentDownload().total, body.size());
  EXPECT_LE(largestRead, kDownloadReadSize);
  EXPECT_GE(readTimes.size(), static_cast<std::size_t>(body.size() / kDownloadReadSize));

  // A report comes at the first read more than 1000 ms after the previous
  // report (or the start), and at no other read.
  std::vector<std::int64_t> expected;
  std::int64_t last = 100;
  for (const std::int64_t t : readTimes) {
    if (t - last > kProgressIntervalMs) {
      expected.push_back(t);
      last = t;
    }
  }
  ASSERT_EQ(reports.size(), expected.size());
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, expected[i]);
    if (i > 0) {
      EXPECT_GT(reports[i].second, reports[i - 1].second);
    }
    EXPECT_LE(reports[i].second, body.size());
  }
}

// An error page is not what was asked for: the target stays as it was, and
// the status tells why.
TEST_F(InetTest, AnErrorStatusIsNoContent) {
  LoopbackHttpServer server(CannedResponse{"500 Internal Server Error", "oops", -1});

  EXPECT_FALSE(DownloadToFile(server.url(), Target(), nullptr));

  EXPECT_FALSE(QFile::exists(Target()));
  EXPECT_FALSE(CurrentDownload().completed);
  EXPECT_FALSE(CurrentDownload().running);
  EXPECT_EQ(CurrentDownload().httpStatus, 500);
  EXPECT_EQ(CurrentDownload().httpReason, QStringLiteral("Internal Server Error"));

  LoopbackHttpServer good(CannedResponse{"200 OK", "15\r\n", -1});
  EXPECT_TRUE(DownloadToFile(good.url(), Target(), nullptr));
  EXPECT_EQ(CurrentDownload().httpStatus, 200);
}

TEST_F(InetTest, TargetThatCannotBeCreatedIsAFileError) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\n", -1});
  const QString target = QDir(temp_.path()).filePath(QStringLiteral("missing/quivaupd"));

  try {
    (void)DownloadToFile(server.url(), target, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_TRUE(
        QString::fromStdString(e.what()).startsWith("Cannot create file \"" + target + "\". "))
        << e.what();
  }
  EXPECT_FALSE(CurrentDownload().running);

  // The state is free again for the next download.
  EXPECT_TRUE(DownloadToFile(server.url(), Target(), nullptr));
}

}  // namespace
}  // namespace quiva::gui
