// The update check end to end against an HTTP server on 127.0.0.1 that each
// test starts itself: the notice's first line decides, the rest shows in the
// updater window, and every message and modal show goes through a recording
// Prompts so that nothing waits for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "LoopbackHttpServer.h"
#include "MainWindowParts.h"
#include "RecordingPrompts.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "gui/AppWindows.h"
#include "gui/Inet.h"
#include "gui/LayoutSettings.h"
#include "gui/MainWindow.h"
#include "gui/Prompts.h"
#include "gui/Updater.h"

namespace quiva::gui {
namespace {

using test::CannedResponse;
using test::LoopbackHttpServer;
using test::RecordingPrompts;
using testing::MainWindowParts;

// Prepends the byte order mark for the chosen order, then splits each UTF-16 code unit into its
// two bytes, for example unit 0x0031 gives 0x00 then 0x31 big-endian and 0x31 then 0x00
// little-endian.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    const char hi = static_cast<char>(unit >> 8);
    const char lo = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// Each test gets its own temporary folder for the local copy and a main
// window stand-in that is shown, as the real one is while commands run.
class UpdaterTest : public ::testing::Test {
 protected:
  // TMPDIR is saved before the assertion, so TearDown restores the right value even when the
  // temporary folder could not be made and SetUp stops early.
  void SetUp() override {
    savedTmp_ = qgetenv("TMPDIR");
    ASSERT_TRUE(temp_.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
    owner_.show();
    updater_ = std::make_unique<TfUpdater>(prompts_, &owner_);
    // Only the updater's own modal showing is recorded, and its text is read at that moment,
    // because the window may be cleared or closed once the check returns.
    prompts_.onModal = [this](QDialog& dialog) {
      if (&dialog == updater_.get()) shownNotice_ = updater_->noticeText().toPlainText();
    };
  }
  // The update URL is reset so a later test never reaches this test's server, which is already
  // gone.
  void TearDown() override {
    updater_.reset();
    SetUpdateUrl({});
    qputenv("TMPDIR", savedTmp_);
  }

  // The menu command as the main window runs it, errors going to the
  // general error box.
  void Check() {
    // A QuivaError from the check becomes a general error box, which is how the kError cases end
    // up in prompts_.errors, for example "'20 ' is not a valid integer value".
    try {
      RunUpdateCheck(*updater_, prompts_, &owner_);
    } catch (const QuivaError& e) {
      prompts_.ShowError(&owner_, QString::fromStdString(e.what()));
    }
  }

  // Seeds the local copy with known bytes so a test can tell whether the check replaced it.
  void WriteLocalCopy(const QByteArray& bytes) {
    QFile file(LocalCopyPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QByteArray LocalCopy() {
    QFile file(LocalCopyPath());
    // A missing file reads as "<missing>", not as empty, so the "empty notice" case, which expects
    // an empty copy, cannot pass when the copy was deleted instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  QByteArray savedTmp_;
  QTemporaryDir temp_;
  // Declared before updater_, so it is destroyed after the updater that is given it as owner.
  QWidget owner_;
  RecordingPrompts prompts_;
  QString shownNotice_;  // the updater window's text when it was shown
  std::unique_ptr<TfUpdater> updater_;
};

// Exactly one of the three recording channels must see a case; the other two must stay empty or at
// zero modal runs.
enum class Outcome { kWindow, kNotice, kError };

struct NoticeCase {
  const char* name;
  QByteArray status;
  QByteArray body;
  Outcome outcome;
  QString text;  // the window's text, the notice or the error message
};

TEST_F(UpdaterTest, FirstLineDecidesAndTheRestIsShown) {
  // Among these, 14 gives no update while 15 and $F open the window; a blank before the number is
  // accepted but one after it is an error; and a status outside 2xx gives a notice carrying that
  // status, whatever the body holds.
  const std::vector<NoticeCase> cases = {
      {"release 15", "200 OK", "15\r\nRelease 15 is out\r\nGet it now\r\n", Outcome::kWindow,
       "Release 15 is out\nGet it now"},
      {"release 14", "200 OK", "14\r\nNothing new\r\n", Outcome::kNotice, "No updates available"},
      {"hexadecimal 15", "200 OK", "$F\r\nHex\r\n", Outcome::kWindow, "Hex"},
      {"leading blank", "200 OK", " 20\r\nBlank before", Outcome::kWindow, "Blank before"},
      {"trailing blank", "200 OK", "20 \r\nBlank after", Outcome::kError,
       "'20 ' is not a valid integer value"},
      {"empty notice", "200 OK", "", Outcome::kNotice, "No updates available"},
      {"bare line feeds", "200 OK", "16\nA\n\nB", Outcome::kWindow, "A\n\nB"},
      {"UTF-8 with BOM", "200 OK",
       "\xEF\xBB\xBF"
       "15\r\nNeue Version f\xC3\xBCr Sie",
       Outcome::kWindow, QString::fromUtf8("Neue Version f\xC3\xBCr Sie")},
      {"UTF-16 LE with BOM", "200 OK", Utf16(QString::fromUtf8("15\r\n\xC3\xA9t\xC3\xA9"), false),
       Outcome::kWindow, QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
      {"UTF-16 BE with BOM", "200 OK", Utf16(QString::fromUtf8("$10\r\n\xE2\x82\xAC 5"), true),
       Outcome::kWindow, QString::fromUtf8("\xE2\x82\xAC 5")},
      {"Windows-1252 without BOM", "200 OK", "15\r\nPrice: \x80 5, caf\xE9", Outcome::kWindow,
       QString::fromUtf8("Price: \xE2\x82\xAC 5, caf\xC3\xA9")},
      {"HTML page for the notice", "200 OK", "<html>\r\n<body>Moved</body>\r\n</html>\r\n",
       Outcome::kError, "'<html>' is not a valid integer value"},
      // An error page is no notice: its status says why, and the earlier copy stays.
      {"HTML error page", "404 Not Found", "<html>\r\n<body>Not Found</body>\r\n</html>\r\n",
       Outcome::kNotice,
       "The update notice could not be read: the server answered HTTP 404 Not Found"},
      {"server error", "503 Service Unavailable", "15\r\nnot this\r\n", Outcome::kNotice,
       "The update notice could not be read: the server answered HTTP 503 Service Unavailable"},
  };
  // The fixture is shared by every case, so each iteration clears the recorded prompts and the
  // captured text before it runs, and gets a server of its own.
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.notices.clear();
    prompts_.errors.clear();
    prompts_.modalRuns = 0;
    shownNotice_.clear();
    LoopbackHttpServer server(CannedResponse{c.status, c.body, -1});
    ASSERT_TRUE(server.listening());
    SetUpdateUrl(server.url());
    // Rewritten before every case, so the check at the end compares against this case's starting
    // copy, not the previous case's result.
    WriteLocalCopy("from an earlier check");

    Check();

    EXPECT_EQ(server.requests().size(), 1);
    // Only a status starting with "2" replaces the copy with the body; "404 Not Found" and "503
    // Service Unavailable" leave "from an earlier check".
    EXPECT_EQ(LocalCopy(), c.status.startsWith("2") ? c.body : "from an earlier check");
    EXPECT_EQ(prompts_.modalRuns, c.outcome == Outcome::kWindow ? 1 : 0);
    EXPECT_EQ(prompts_.notices,
              c.outcome == Outcome::kNotice ? QStringList{c.text} : QStringList());
    EXPECT_EQ(prompts_.errors, c.outcome == Outcome::kError ? QStringList{c.text} : QStringList());
    if (c.outcome == Outcome::kWindow) {
      EXPECT_EQ(shownNotice_, c.text);
    }
  }
}

TEST_F(UpdaterTest, AsksForTheNoticeAsQuivaWithoutCaching) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "1\r\n", -1});
  SetUpdateUrl(server.url());

  // A first line of 1 is below every number that opens the window in the first test, so the direct
  // check reports kNoUpdate.
  EXPECT_EQ(CheckForUpdate(), UpdateCheckResult::kNoUpdate);

  ASSERT_EQ(server.requests().size(), 1);
  const QByteArray head = server.requests().front();
  // The whole request head is checked as sent: the path on the server and the User-Agent header.
  EXPECT_TRUE(head.startsWith("GET /QUIVA/lastupdate.txt HTTP/1.1\r\n")) << head.constData();
  EXPECT_TRUE(head.contains("\r\nUser-Agent: QUIVA\r\n")) << head.constData();
}

TEST_F(UpdaterTest, NoServerKeepsTheEarlierLocalCopy) {
  // A port that was free a moment ago and has nobody listening now.
  quint16 port = 0;
  {
    // The probe takes a free port from the system and releases it when this block ends, so the
    // check's connection finds nobody listening there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  SetUpdateUrl(QStringLiteral("http://127.0.0.1:%1/QUIVA/lastupdate.txt").arg(port));
  WriteLocalCopy("15\r\nfrom an earlier check\r\n");

  Check();

  EXPECT_EQ(prompts_.notices, QStringList{"Can't connect to website"});
  EXPECT_EQ(prompts_.modalRuns, 0);
  // A failed connection must leave the earlier copy byte for byte.
  EXPECT_EQ(LocalCopy(), "15\r\nfrom an earlier check\r\n");
}

TEST_F(UpdaterTest, ClosingTheUpdaterWindowCancelsAndTheNextCheckStartsAfresh) {
  {
    // The inner block ends this server before the second check, so the second one can only reach
    // the fresh server.
    LoopbackHttpServer stalled(CannedResponse{"200 OK", "15\r\nnever finished\r\n", 4});
    stalled.onStalled = [this] { updater_->close(); };
    SetUpdateUrl(stalled.url());

    Check();

    // Cancelling stops the download without completing it and reports the same notice as a failed
    // connection.
    EXPECT_TRUE(CurrentDownload().cancelled);
    EXPECT_FALSE(CurrentDownload().running);
    EXPECT_FALSE(CurrentDownload().completed);
    EXPECT_EQ(prompts_.notices, QStringList{"Can't connect to website"});
  }
  prompts_.notices.clear();
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\nnow complete\r\n", -1});
  SetUpdateUrl(server.url());

  Check();

  // The cancelled flag from the first check does not carry over: the new download completes and
  // the window shows its text.
  EXPECT_FALSE(CurrentDownload().cancelled);
  EXPECT_TRUE(CurrentDownload().completed);
  EXPECT_EQ(prompts_.modalRuns, 1);
  EXPECT_EQ(shownNotice_, "now complete");
}

TEST_F(UpdaterTest, ASecondCheckWhileOneRunsStartsNoDownload) {
  LoopbackHttpServer stalled(CannedResponse{"200 OK", "15\r\nslow\r\n", 4});
  // Starts at -1 so the expectation fails if the stall callback never runs.
  int secondCheckNotices = -1;
  stalled.onStalled = [&] {
    // The nested check runs while the first is still fetching, so it must be refused at once,
    // adding one notice and making no request.
    Check();
    secondCheckNotices = static_cast<int>(prompts_.notices.size() + prompts_.errors.size());
    updater_->close();
  };
  SetUpdateUrl(stalled.url());

  Check();

  EXPECT_EQ(stalled.requests().size(), 1);
  // The second check says that one runs already.
  EXPECT_EQ(secondCheckNotices, 1);
  // The refusal is recorded before the first check's own notice, which comes only after the
  // updater window is closed.
  EXPECT_EQ(prompts_.notices,
            (QStringList{kCheckAlreadyRunning, QStringLiteral("Can't connect to website")}));
}

TEST_F(UpdaterTest, ClosingTheMainWindowEndsTheCheckSilently) {
  LoopbackHttpServer stalled(CannedResponse{"200 OK", "15\r\nslow\r\n", 4});
  // Closing the owner, not the updater, ends the check with no notice, error or window.
  stalled.onStalled = [this] { owner_.close(); };
  SetUpdateUrl(stalled.url());

  Check();

  EXPECT_TRUE(CurrentDownload().cancelled);
  EXPECT_FALSE(CurrentDownload().running);
  EXPECT_TRUE(prompts_.notices.isEmpty());
  EXPECT_TRUE(prompts_.errors.isEmpty());
  EXPECT_EQ(prompts_.modalRuns, 0);
}

TEST_F(UpdaterTest, DownloadUpdateClosesTheWindowThenOpensTheWebsite) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\nGet it\r\n", -1});
  SetUpdateUrl(server.url());
  bool visibleWhenOpened = true;
  // Shows the dialog and presses its download button as a person would while exec() runs.
  prompts_.onModal = [](QDialog& dialog) {
    dialog.show();  // as exec() would
    dialog.findChild<QPushButton*>(QStringLiteral("downloadButton"))->click();
  };
  // Records whether the updater is still visible at the moment the website is opened, which must
  // be after it closes.
  prompts_.onOpenUrl = [&] { visibleWhenOpened = updater_->isVisible(); };

  Check();

  EXPECT_EQ(prompts_.openedUrls, QList<QUrl>{WebsiteUrl()});
  EXPECT_FALSE(visibleWhenOpened);
}

TEST_F(UpdaterTest, UpdaterWindowLayout) {
  TfUpdater& w = *updater_;
  EXPECT_EQ(w.windowTitle(), "Updater");
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w.size(), QSize(513, 224));
  EXPECT_EQ(w.minimumSize(), QSize(250, 200));
  EXPECT_TRUE(w.noticeText().isReadOnly());
  EXPECT_EQ(w.noticeText().frameShape(), QFrame::NoFrame);
  EXPECT_EQ(w.noticeText().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w.downloadButton().text(), "Download update");

  // Both follow the window's size: the button keeps to the bottom right.
  w.show();
  w.resize(400, 300);
  QApplication::processEvents();
  const QRect button = w.downloadButton().geometry();
  const QRect text = w.noticeText().geometry();
  // After the resize to 400 by 300 the button sits within 16 pixels of the bottom-right corner,
  // and the text spans the full width above it.
  EXPECT_LE(w.width() - button.right(), 16);
  EXPECT_LE(w.height() - button.bottom(), 16);
  EXPECT_LT(text.bottom(), button.top());
  EXPECT_EQ(text.width(), w.width());
  w.hide();
}

// The check holds only its own state and never enters the core, so the main
// window stays fully usable while the notice is fetched: files may be opened
// and closed meanwhile. Only a second check is refused, and closing the main
// window ends the check without a word.
class UpdateInMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTmp_ = qgetenv("TMPDIR");
    ASSERT_TRUE(temp_.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
    // Layout settings are written into this test's folder, so closing the main window cannot touch
    // another test's store.
    QSettings::setPath(LayoutStoreFormat(), QSettings::UserScope, temp_.path());
    prompts_.onModal = [this](QDialog& dialog) {
      if (&dialog == windows_->fUpdater.get()) {
        shownNotice_ = windows_->fUpdater->noticeText().toPlainText();
      }
    };
    // The modal hook is set before the windows are built, since they receive the prompts at
    // construction.
    windows_ = std::make_unique<AppWindows>(prompts_);
    windows_->fGUI->show();
  }
  void TearDown() override {
    // The windows go first, while the update URL and TMPDIR are still this test's.
    windows_.reset();
    SetUpdateUrl({});
    qputenv("TMPDIR", savedTmp_);
  }

  TfGUI& Gui() { return *windows_->fGUI; }
  void OpenSample() {
    Gui().OpenPath(QStringLiteral(QUIVA_SOURCE_DIR "/samples/quiva-sample.exe"));
  }
  QStringList LogLines() { return MainWindowParts(Gui()).logmemo()->toPlainText().split(u'\n'); }

  QByteArray savedTmp_;
  QTemporaryDir temp_;
  RecordingPrompts prompts_;
  QString shownNotice_;
  std::unique_ptr<AppWindows> windows_;
};

TEST_F(UpdateInMainWindowTest, TheUpdaterWindowIsCreatedOnceOverTheMainWindow) {
  ASSERT_NE(windows_->fUpdater, nullptr);
  EXPECT_EQ(windows_->fUpdater->parentWidget(), &Gui());
  EXPECT_FALSE(windows_->fUpdater->isVisible());
}

TEST_F(UpdateInMainWindowTest, OpeningAndClosingFilesDuringTheFetchIsHarmless) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\nNew release\r\n", 4});
  QStringList logAfterOpen;
  bool openAfterClose = true;
  // While the fetch is held, the sample is opened twice, closed and opened again; release then
  // lets the check finish.
  server.onStalled = [&] {
    OpenSample();
    OpenSample();  // the second open closes the first
    logAfterOpen = LogLines();
    Gui().ClosePE1Click();
    openAfterClose = Gui().FileOpen();
    OpenSample();
    server.release();
  };
  SetUpdateUrl(server.url());

  Gui().Checkforupdates1Click();

  EXPECT_TRUE(prompts_.errors.isEmpty()) << prompts_.errors.join(u'\n').toStdString();
  // At least five lines prove the second open wrote its report before the close.
  ASSERT_GE(logAfterOpen.size(), 5);
  EXPECT_TRUE(logAfterOpen.front().startsWith("Opened: "));
  EXPECT_FALSE(openAfterClose);
  EXPECT_TRUE(Gui().FileOpen());
  // The close, the third open and the check's completion must leave the log with the same lines as
  // after the second open.
  EXPECT_EQ(LogLines(), logAfterOpen);
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_EQ(prompts_.modalRuns, 1);
  EXPECT_EQ(shownNotice_, "New release");
  EXPECT_TRUE(prompts_.notices.isEmpty());
}

TEST_F(UpdateInMainWindowTest, ASecondCheckFromTheMenuStartsNoDownload) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\nOnce\r\n", 4});
  server.onStalled = [&] {
    // Both clicks come while the first check is still fetching, so each is refused with its own
    // notice and no request.
    Gui().Checkforupdates1Click();
    Gui().Checkforupdates1Click();
    server.release();
  };
  SetUpdateUrl(server.url());

  Gui().Checkforupdates1Click();

  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_EQ(prompts_.modalRuns, 1);
  EXPECT_EQ(shownNotice_, "Once");
  EXPECT_EQ(prompts_.notices, (QStringList{kCheckAlreadyRunning, kCheckAlreadyRunning}));
  EXPECT_TRUE(prompts_.errors.isEmpty());
}

TEST_F(UpdateInMainWindowTest, ClosingTheMainWindowDuringTheFetchEndsTheCheckSilently) {
  OpenSample();
  ASSERT_TRUE(Gui().FileOpen());
  LoopbackHttpServer server(CannedResponse{"200 OK", "15\r\nToo late\r\n", 4});
  bool closed = false;
  // The Closed signal shows the main window really closed, not merely that the check stopped.
  QObject::connect(&Gui(), &TfGUI::Closed, [&] { closed = true; });
  server.onStalled = [&] { Gui().close(); };
  SetUpdateUrl(server.url());

  Gui().Checkforupdates1Click();

  EXPECT_TRUE(closed);
  EXPECT_FALSE(Gui().FileOpen());
  EXPECT_TRUE(CurrentDownload().cancelled);
  EXPECT_EQ(prompts_.modalRuns, 0);
  EXPECT_TRUE(prompts_.notices.isEmpty());
  EXPECT_TRUE(prompts_.errors.isEmpty());
  // The layout is saved to this test's store even though the close came in the middle of a check.
  EXPECT_TRUE(ReadLayoutValues(*OpenLayoutStore()).clsTreeHeight.has_value());
}

TEST_F(UpdateInMainWindowTest, TheStatusBarSaysSoWhileTheCheckRuns) {
  LoopbackHttpServer server(CannedResponse{"200 OK", "14\r\n", 4});
  QString whileFetching;
  QString afterAMenu;
  server.onStalled = [&] {
    whileFetching = Gui().statusBar()->currentMessage();
    // A menu opened meanwhile shows its items' empty status tips.
    MainWindowParts(Gui()).Checkforupdates1()->showStatusText(&Gui());
    QApplication::processEvents();
    afterAMenu = Gui().statusBar()->currentMessage();
    server.release();
  };
  SetUpdateUrl(server.url());

  Gui().Checkforupdates1Click();

  EXPECT_EQ(whileFetching, QString::fromLatin1(kCheckingForUpdates));
  EXPECT_EQ(afterAMenu, QString::fromLatin1(kCheckingForUpdates));
  // The message is removed once the check ends.
  EXPECT_EQ(Gui().statusBar()->currentMessage(), QString());
  EXPECT_EQ(prompts_.notices, QStringList{QStringLiteral("No updates available")});
}

TEST_F(UpdateInMainWindowTest, TheMenuShowsTheOutcomes) {
  struct Case {
    const char* name;
    QByteArray body;
    QStringList notices;
    QStringList errors;
  };
  // Neither outcome opens the window: a first line of 14 gives a notice and a non-number gives an
  // error carrying that line.
  const std::vector<Case> cases = {
      {"no update", "14\r\n", {"No updates available"}, {}},
      {"not a number", "v15\r\n", {}, {"'v15' is not a valid integer value"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.notices.clear();
    prompts_.errors.clear();
    LoopbackHttpServer server(CannedResponse{"200 OK", c.body, -1});
    SetUpdateUrl(server.url());

    Gui().Checkforupdates1Click();

    EXPECT_EQ(prompts_.notices, c.notices);
    EXPECT_EQ(prompts_.errors, c.errors);
    EXPECT_EQ(prompts_.modalRuns, 0);
  }
}

TEST_F(UpdateInMainWindowTest, VisitWebsiteOpensTheWebsite) {
  Gui().Visitwebsite1Click();

  EXPECT_EQ(prompts_.openedUrls, QList<QUrl>{WebsiteUrl()});
}

TEST(NoticeLines, SplitLikeATextFile) {
  struct Case {
    QByteArray bytes;
    QStringList lines;
  };
  // Line feeds, carriage returns and both together each end a line; a final line break adds no
  // empty line, though "15\r\n\r\n" still keeps one; a byte order mark alone gives no lines. In
  // the last case the five bytes are a two-byte mark, one two-byte unit for "1" and a single byte
  // left over, which is dropped, giving just "1".
  const std::vector<Case> cases = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"\xFF\xFE", {}},
      {"15", {"15"}},
      {"15\r\n", {"15"}},
      {"15\r\n\r\n", {"15", ""}},
      {"\r\n", {""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {QByteArray("\xFF\xFE"
                  "1\0\n",
                  5),
       {"1"}},  // an odd last byte is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().constData());
    EXPECT_EQ(ReadNoticeLines(c.bytes), c.lines);
  }
}

}  // namespace
}  // namespace quiva::gui
