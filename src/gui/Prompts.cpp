// The toolkit's dialogs behind Prompts, and the unattended answers.
#include "gui/Prompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace quiva::gui {

namespace {

// The completion pop-up of a dialog's name field is a window of its own. It
// can outlive the dialog (Enter accepts the dialog while the pop-up shows,
// and a folder the completer was still reading can bring it back later),
// floating over the main window and taking its clicks and keys. This keeps
// every such pop-up hidden whenever its dialog is.
class PopupsFollowDialog final : public QObject {
 public:
  explicit PopupsFollowDialog(QDialog& dialog) : QObject(&dialog), dialog_(&dialog) {
    setObjectName(QStringLiteral("popupsFollowDialog"));
  }

  // Watches the pop-ups the dialog has now and hides those its hidden dialog left.
  void Watch() {
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
      QAbstractItemView* popup = completer->popup();
      if (!watched_.contains(popup)) {
        watched_.append(popup);
        popup->installEventFilter(this);
      }
      if (!dialog_->isVisible()) popup->hide();
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && dialog_ != nullptr && !dialog_->isVisible()) {
      auto* popup = static_cast<QWidget*>(watched);
      // Not inside its own show.
      QTimer::singleShot(0, popup, [popup] { popup->hide(); });
    }
    return false;
  }

 private:
  QPointer<QDialog> dialog_;
  QList<QObject*> watched_;
};

void KeepPopupsWithDialog(QDialog& dialog) {
  auto* follower = dialog.findChild<PopupsFollowDialog*>(QStringLiteral("popupsFollowDialog"),
                                                         Qt::FindDirectChildrenOnly);
  if (follower == nullptr) follower = new PopupsFollowDialog(dialog);
  follower->Watch();
}

// Text from outside is shown as it stands.
void MakePlain(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

}  // namespace

QString QtPrompts::RunFileDialog(QFileDialog& dialog) {
  KeepPopupsWithDialog(dialog);
  const int result = dialog.exec();
  KeepPopupsWithDialog(dialog);
  if (result != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

int QtPrompts::RunModal(QDialog& dialog) { return dialog.exec(); }

bool QtPrompts::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  MakePlain(box);
  return box.exec() == QMessageBox::Yes;
}

void QtPrompts::Notice(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok,
                  owner);
  MakePlain(box);
  box.exec();
}

void QtPrompts::ShowError(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok,
                  owner);
  MakePlain(box);
  box.exec();
}

std::optional<QString> QtPrompts::InputQuery(QWidget* owner, const QString& caption,
                                             const QString& prompt, const QString& text) {
  bool ok = false;
  const QString typed = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, text, &ok);
  if (!ok) return std::nullopt;
  return typed;
}

void QtPrompts::Beep() { QApplication::beep(); }

bool QtPrompts::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString UnattendedPrompts::RunFileDialog(QFileDialog&) { return {}; }

int UnattendedPrompts::RunModal(QDialog&) { return QDialog::Accepted; }

bool UnattendedPrompts::AskYesNo(QWidget*, const QString& caption, const QString& text) {
  std::fprintf(stderr, "%s: %s: yes\n", caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  return true;
}

void UnattendedPrompts::Notice(QWidget*, const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void UnattendedPrompts::ShowError(QWidget*, const QString& text) {
  ++errors_;
  std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData());
}

std::optional<QString> UnattendedPrompts::InputQuery(QWidget*, const QString&, const QString&,
                                                     const QString&) {
  return std::nullopt;
}

bool UnattendedPrompts::OpenUrl(const QUrl&) { return true; }

QUrl WebsiteUrl() { return QUrl(QStringLiteral(QUIVA_WEBSITE_URL)); }

QString NoBrowserText(const QUrl& url) {
  return QStringLiteral(
             "No web browser could be started for the website.\n"
             "Its address is:\n") +
         url.toString();
}

void OpenWebsite(Prompts& prompts, QWidget* owner) {
  const QUrl url = WebsiteUrl();
  if (!prompts.OpenUrl(url)) prompts.Notice(owner, NoBrowserText(url));
}

}  // namespace quiva::gui
