// The update check, the notice's reading rules and the updater window.
#include "gui/Updater.h"

#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/Ansi.h"
#include "core/Errors.h"
#include "core/IntegerReading.h"
#include "gui/Inet.h"
#include "gui/Prompts.h"

namespace quiva::gui {

namespace {

// A function-local static holds the one address that UpdateUrl and SetUpdateUrl share; it starts
// at the build's setting on first use.
QString& UpdateUrlSetting() {
  static QString url = QStringLiteral(QUIVA_UPDATE_URL);
  return url;
}

// Builds each UTF-16 code unit from two bytes starting at from, taking the high byte first for
// big-endian. Example: little-endian bytes 0x41 0x00 give hi 0x00 and lo 0x41, so U+0041.
QString DecodeUtf16(const QByteArray& bytes, qsizetype from, bool bigEndian) {
  QString text;
  text.reserve((bytes.size() - from) / 2);
  // An odd last byte cannot form a code unit and is dropped.
  for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char keep bytes above 0x7F from sign-extending before the shift.
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    text.append(QChar(static_cast<char16_t>((hi << 8) | lo)));
  }
  return text;
}

// Each recognized mark is skipped before decoding, so it never reaches the first line, which
// CheckForUpdate reads as an integer.
QString DecodeNotice(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) return DecodeUtf16(bytes, 2, false);
  if (bytes.startsWith("\xFE\xFF")) return DecodeUtf16(bytes, 2, true);
  const std::string utf8 = quiva::AnsiToUtf8(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return QString::fromStdString(utf8);
}

// Cancels the running download when the owner window closes: that ends the
// program, and the check must neither hold it up nor outlive it. A close is
// seen by the hide that follows it, since the window may refuse the close
// itself; a minimize hides spontaneously and is no close.
class CancelOnClose : public QObject {
 public:
  // A null owner installs no filter; the QPointer lets the destructor skip an owner that was
  // already deleted.
  explicit CancelOnClose(QWidget* owner) : owner_(owner) {
    if (owner_ != nullptr) owner_->installEventFilter(this);
  }
  CancelOnClose(const CancelOnClose&) = delete;
  CancelOnClose& operator=(const CancelOnClose&) = delete;
  ~CancelOnClose() override {
    if (owner_ != nullptr) owner_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous()) {
      CancelDownload();
    }
    // Returning false lets the hide reach the window as usual, since the filter only watches.
    return false;
  }

 private:
  QPointer<QWidget> owner_;
};

// Throws EFOpenError carrying the path and Qt's reason when the file cannot be opened; otherwise
// the whole file is read and split into lines.
QStringList ReadLocalCopy() {
  const QString path = LocalCopyPath();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw quiva::EFOpenError(path.toStdString(), file.errorString().toStdString());
  }
  return ReadNoticeLines(file.readAll());
}

}  // namespace

QString UpdateUrl() { return UpdateUrlSetting(); }

void SetUpdateUrl(const QString& url) {
  UpdateUrlSetting() = url.isEmpty() ? QStringLiteral(QUIVA_UPDATE_URL) : url;
}

QString LocalCopyPath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("quivaupd")); }

QStringList ReadNoticeLines(const QByteArray& bytes) {
  const QString text = DecodeNotice(bytes);
  QStringList lines;
  qsizetype start = 0;
  qsizetype i = 0;
  // Scans for breaks and cuts a line at each. Example: "a\r\nb\n" gives "a" at the CR, skips two
  // characters, gives "b" at the LF, and ends with start equal to the size, so nothing more: ["a",
  // "b"]. "a\n\nb" gives "a", "" and "b".
  while (i < text.size()) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.append(text.mid(start, i - start));
    // CR LF counts as one break, a lone CR or LF as one each; the i + 1 bound keeps a CR at the
    // very end from reading past the text.
    i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  // Text after the last break, if any, is the last line.
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

UpdateCheckResult CheckForUpdate() {
  // A failed download is told apart by its HTTP status: 0 means no answer reached the program and
  // gives kNotFetched, 404 gives kNotRead, and a failure after a 2xx answer gives kNotFetched.
  if (!DownloadToFile(UpdateUrl(), LocalCopyPath(), nullptr)) {
    const DownloadStatus download = CurrentDownload();
    const bool errorStatus =
        download.httpStatus != 0 && (download.httpStatus < 200 || download.httpStatus > 299);
    return errorStatus ? UpdateCheckResult::kNotRead : UpdateCheckResult::kNotFetched;
  }
  const QStringList lines = ReadLocalCopy();
  // An empty notice counts as no update rather than as a conversion error.
  if (lines.isEmpty()) return UpdateCheckResult::kNoUpdate;
  const std::string first = lines.front().toStdString();
  // Example: a first line "15" reaches kUpdateThreshold and reports an update, "14" reports none,
  // and "abc" throws EConvertError with that line.
  const std::optional<std::int32_t> release = quiva::ReadInteger(first);
  if (!release) throw quiva::EConvertError(first);
  return *release >= kUpdateThreshold ? UpdateCheckResult::kUpdateExists
                                      : UpdateCheckResult::kNoUpdate;
}

TfUpdater::TfUpdater(Prompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      prompts_(prompts),
      noticeText_(new QPlainTextEdit(this)),
      downloadButton_(new QPushButton(QStringLiteral("Download update"), this)) {
  setObjectName(QStringLiteral("fUpdater"));
  setWindowTitle(QStringLiteral("Updater"));
  setMinimumSize(250, 200);
  resize(513, 224);

  noticeText_->setObjectName(QStringLiteral("noticeText"));
  noticeText_->setReadOnly(true);
  noticeText_->setFrameShape(QFrame::NoFrame);
  noticeText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text's base color is set to the button color, so the read-only notice looks like the
  // window's background rather than an edit field.
  noticeText_->setBackgroundRole(QPalette::Button);
  QPalette palette = noticeText_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  noticeText_->setPalette(palette);

  downloadButton_->setObjectName(QStringLiteral("downloadButton"));
  // Without auto-default the button does not become the default when focused, so Enter does not
  // open the website.
  downloadButton_->setAutoDefault(false);
  connect(downloadButton_, &QPushButton::clicked, this, &TfUpdater::downloadButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 8, 8, 8);
  buttons->addStretch();
  buttons->addWidget(downloadButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(noticeText_, 1);
  layout->addLayout(buttons);
}

// Accept, reject and Escape all end here, so each cancels the download before the dialog closes.
void TfUpdater::done(int result) {
  CancelDownload();
  QDialog::done(result);
}

void TfUpdater::closeEvent(QCloseEvent* event) {
  // A hidden window gets no done(), yet closing it still counts as closing.
  CancelDownload();
  QDialog::closeEvent(event);
}

void TfUpdater::downloadButtonClick() {
  // close() goes through closeEvent and cancels the download; the website is then opened with the
  // updater's parent as owner, not the closing dialog.
  close();
  OpenWebsite(prompts_, parentWidget());
}

void ShowUpdateInfo(TfUpdater& updater, Prompts& prompts) {
  // ReadLocalCopy may throw; the first line is the release number, so only the lines after it are
  // shown, joined with LF.
  QStringList lines = ReadLocalCopy();
  if (!lines.isEmpty()) lines.removeFirst();
  updater.noticeText().setPlainText(lines.join(u'\n'));
  updater.noticeText().setLineWrapMode(QPlainTextEdit::WidgetWidth);
  prompts.RunModal(updater);
}

// Example: status 404 with reason "Not Found" gives "...HTTP 404 Not Found"; an empty reason adds
// no trailing space.
QString NoticeNotReadText(int status, const QString& reason) {
  QString text = QStringLiteral("The update notice could not be read: the server answered HTTP %1")
                     .arg(status);
  if (!reason.isEmpty()) text += QLatin1Char(' ') + reason;
  return text;
}

void RunUpdateCheck(TfUpdater& updater, Prompts& prompts, QWidget* owner, QStatusBar* status) {
  // The download state is shared, so a check already running makes this call report it and return
  // without starting a second fetch.
  if (CurrentDownload().running) {
    prompts.Notice(owner, QString::fromLatin1(kCheckAlreadyRunning));
    return;
  }
  UpdateCheckResult result;
  {
    // The watch lives only for the fetch: leaving the block removes its filter before any result
    // is shown.
    const CancelOnClose watch(owner);
    // The message stays while the fetch runs, and goes on every way out of
    // it, errors included. A menu's empty status tip clears a status bar's
    // message; the message comes back at once.
    class StatusScope {
     public:
      // With a null bar nothing is shown and no connection is made; disconnecting the empty
      // connection later does nothing.
      explicit StatusScope(QStatusBar* shown) : bar_(shown) {
        if (bar_ == nullptr) return;
        const QString text = QString::fromLatin1(kCheckingForUpdates);
        bar_->showMessage(text);
        // The bar is the connection's context, so the connection ends with the bar, and the raw
        // pointer in the lambda is used only while the bar exists.
        kept_ = QObject::connect(bar_, &QStatusBar::messageChanged, bar_,
                                 [bar = bar_.data(), text](const QString& message) {
                                   if (message.isEmpty()) bar->showMessage(text);
                                 });
      }
      ~StatusScope() {
        QObject::disconnect(kept_);
        // Another message shown meanwhile (a save's) stays.
        if (bar_ != nullptr && bar_->currentMessage() == QString::fromLatin1(kCheckingForUpdates)) {
          bar_->clearMessage();
        }
      }
      StatusScope(const StatusScope&) = delete;
      StatusScope& operator=(const StatusScope&) = delete;

     private:
      // The QPointer lets the destructor skip a status bar deleted during the fetch.
      QPointer<QStatusBar> bar_;
      QMetaObject::Connection kept_;
    } pending(status);
    // If CheckForUpdate throws, unwinding still runs the destructors of pending and watch, so the
    // status message and the event filter are removed on errors too.
    result = CheckForUpdate();
  }
  // Closing the main window cancels the download and ends the program; a
  // notice then would outlive the window it belongs to.
  if (owner != nullptr && !owner->isVisible()) return;
  switch (result) {
    case UpdateCheckResult::kUpdateExists:
      ShowUpdateInfo(updater, prompts);
      break;
    case UpdateCheckResult::kNotFetched:
      prompts.Notice(owner, QStringLiteral("Can't connect to website"));
      break;
    case UpdateCheckResult::kNoUpdate:
      prompts.Notice(owner, QStringLiteral("No updates available"));
      break;
    case UpdateCheckResult::kNotRead: {
      // The status and reason are read again from the download state, which CheckForUpdate leaves
      // as the failed fetch set it.
      const DownloadStatus download = CurrentDownload();
      prompts.Notice(owner, NoticeNotReadText(download.httpStatus, download.httpReason));
      break;
    }
  }
}

}  // namespace quiva::gui
