// A Prompts that answers at once and remembers what the windows asked, for
// the update and layout tests: nothing in them ever waits for a person.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <ostream>

#include "gui/Prompts.h"

// Readable failure output for the Qt texts the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << "{";
  for (qsizetype i = 0; i < list.size(); ++i)
    *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *out << "}";
}

namespace quiva::test {

class RecordingPrompts final : public gui::Prompts {
 public:
  QString RunFileDialog(QFileDialog&) override {
    if (fileChoices.isEmpty()) return {};
    return fileChoices.takeFirst();
  }
  int RunModal(QDialog& dialog) override {
    ++modalRuns;
    if (onModal) onModal(dialog);
    return QDialog::Accepted;
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  void Notice(QWidget*, const QString& text) override { notices.append(text); }
  void ShowError(QWidget*, const QString& text) override { errors.append(text); }
  std::optional<QString> InputQuery(QWidget*, const QString&, const QString&,
                                    const QString&) override {
    return std::nullopt;
  }
  void Beep() override {}
  bool OpenUrl(const QUrl& url) override {
    openedUrls.append(url);
    if (onOpenUrl) onOpenUrl();
    return browserStarts;
  }

  QStringList fileChoices;  // answers of the file dialogs, in turn
  int modalRuns = 0;
  QStringList notices;
  QStringList errors;
  QList<QUrl> openedUrls;
  std::function<void(QDialog&)> onModal;
  std::function<void()> onOpenUrl;
  bool browserStarts = true;
};

}  // namespace quiva::test
