// The update check: the notice file is fetched from the maker's server into
// the temporary folder, its first line is read as a release number, and when
// that number reaches the threshold the rest of the notice is shown in the
// updater window, whose button sends the user to the website.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace quiva::gui {

class Prompts;

// A release number at or above this means a newer release exists.
inline constexpr std::int32_t kUpdateThreshold = 15;

// kNotRead: the server answered with an error status instead of the notice.
enum class UpdateCheckResult : int {
  kUpdateExists = 0,
  kNotFetched = 1,
  kNoUpdate = 2,
  kNotRead = 3
};

// The address the notice is fetched from: the build's setting unless a test
// pointed it elsewhere; an empty address restores the build's setting.
[[nodiscard]] QString UpdateUrl();
void SetUpdateUrl(const QString& url);

// "quivaupd" in the system's temporary folder; each check overwrites it.
[[nodiscard]] QString LocalCopyPath();

// The notice's lines. A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE;
// without one the bytes are Windows-1252. Lines end at CR, LF or CR LF; a last
// line break does not start another line, so an empty file has no line.
[[nodiscard]] QStringList ReadNoticeLines(const QByteArray& bytes);

// Fetches the notice and reads its first line. Throws EConvertError when that
// line is not an integer, and the download's file errors when the local copy
// cannot be written or read back.
[[nodiscard]] UpdateCheckResult CheckForUpdate();

// The updater window: created once, hidden, shown modally by ShowUpdateInfo.
// Closing it, whatever the way, sets the download's cancel flag.
class TfUpdater : public QDialog {
  Q_OBJECT

 public:
  // "Download update" sends the user to the website through `prompts`.
  TfUpdater(Prompts& prompts, QWidget* parent);

  [[nodiscard]] QPlainTextEdit& noticeText() const { return *noticeText_; }
  [[nodiscard]] QPushButton& downloadButton() const { return *downloadButton_; }

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void downloadButtonClick();

  Prompts& prompts_;
  QPlainTextEdit* noticeText_;
  QPushButton* downloadButton_;
};

// Loads the local copy into the updater window without its first line and
// shows the window modally.
void ShowUpdateInfo(TfUpdater& updater, Prompts& prompts);

// The Help menu's "Check for updates...": the check, then the updater window
// or a notice. While a download runs a second check starts none and says so,
// and nothing is shown when the owner window has closed meanwhile. The
// conversion error and file errors leave for the caller's general error
// handling. While the notice is fetched, status (when given) says that the
// check is running, whatever else clears it meanwhile (a menu's empty status
// tip): a silent server keeps it waiting.
void RunUpdateCheck(TfUpdater& updater, Prompts& prompts, QWidget* owner,
                    QStatusBar* status = nullptr);

// The status bar's text while the notice is fetched.
inline constexpr char kCheckingForUpdates[] = "Checking for updates...";
// The notice for a check asked for while one runs.
inline constexpr char kCheckAlreadyRunning[] = "An update check is already running";
// The notice for a server that answered with an error status.
[[nodiscard]] QString NoticeNotReadText(int status, const QString& reason);

}  // namespace quiva::gui
