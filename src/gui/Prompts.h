// Every place where the windows wait for the user: file dialogs, message
// boxes, the input box, modal dialogs, the beep and the browser. The windows
// reach them only through this interface, so that a test answers them from a
// script and a run without a user answers them at once; nothing ever blocks
// on a person who is not there.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

namespace quiva::gui {

// The application title: the window caption and every message box's caption.
inline constexpr char kAppTitle[] = "QUIVA";

class Prompts {
 public:
  virtual ~Prompts() = default;

  // Runs a prepared open or save dialog; the chosen path, or empty when cancelled.
  virtual QString RunFileDialog(QFileDialog& dialog) = 0;
  // Runs a dialog modally and returns its result code.
  virtual int RunModal(QDialog& dialog) = 0;
  // A question with Yes and No buttons and no icon; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A plain notice with an OK button, captioned with the application title.
  virtual void Notice(QWidget* owner, const QString& text) = 0;
  // The general error box: a stop sign, the application title, the error's text.
  virtual void ShowError(QWidget* owner, const QString& text) = 0;
  // A single-line input box; the text typed, or nullopt when cancelled.
  virtual std::optional<QString> InputQuery(QWidget* owner, const QString& caption,
                                            const QString& prompt, const QString& text) = 0;
  // The system's default beep.
  virtual void Beep() = 0;
  // Hands an address to the system's browser; false when no browser could
  // be started for it.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real dialogs of the window toolkit. Message boxes show their text as
// plain, selectable text: it often comes from outside (a path, a name from
// the studied file, a line a server sent) and is never read as markup. A file
// dialog leaves nothing behind: its name-completion pop-up goes with it.
class QtPrompts final : public Prompts {
 public:
  QString RunFileDialog(QFileDialog& dialog) override;
  int RunModal(QDialog& dialog) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override;
  void Notice(QWidget* owner, const QString& text) override;
  void ShowError(QWidget* owner, const QString& text) override;
  std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                    const QString& text) override;
  void Beep() override;
  bool OpenUrl(const QUrl& url) override;
};

// For runs without a user (the screenshot mode, benchmarks): questions are
// answered Yes, modal dialogs close at once with what they hold, file dialogs
// and the input box are cancelled, notices and errors go to stderr.
class UnattendedPrompts final : public Prompts {
 public:
  QString RunFileDialog(QFileDialog& dialog) override;
  int RunModal(QDialog& dialog) override;
  bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override;
  void Notice(QWidget* owner, const QString& text) override;
  void ShowError(QWidget* owner, const QString& text) override;
  std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                    const QString& text) override;
  void Beep() override {}
  bool OpenUrl(const QUrl& url) override;

  [[nodiscard]] int ErrorCount() const { return errors_; }

 private:
  int errors_ = 0;
};

// The maker's website, a setting of the build.
[[nodiscard]] QUrl WebsiteUrl();

// Sends the user to the maker's website. When no browser can be started,
// a notice owned by owner says so and gives the address to copy.
void OpenWebsite(Prompts& prompts, QWidget* owner);
// That notice's text.
[[nodiscard]] QString NoBrowserText(const QUrl& url);

}  // namespace quiva::gui
