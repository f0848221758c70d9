// The toolkit's dialogs behind Prompts, and the unattended answers.
#include "gui/Prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>

namespace quiva::gui {

QString QtPrompts::RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

int QtPrompts::RunModal(QDialog& dialog) { return dialog.exec(); }

bool QtPrompts::AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  return box.exec() == QMessageBox::Yes;
}

void QtPrompts::Notice(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok,
                  owner);
  box.exec();
}

void QtPrompts::ShowError(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok,
                  owner);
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

void QtPrompts::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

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

void UnattendedPrompts::OpenUrl(const QUrl&) {}

QUrl WebsiteUrl() { return QUrl(QStringLiteral(QUIVA_WEBSITE_URL)); }

void OpenWebsite(Prompts& prompts) { prompts.OpenUrl(WebsiteUrl()); }

}  // namespace quiva::gui
