// The version choice dialog, shown modally when the compiler version was not
// detected. Its field starts at the first item and keeps whatever it holds
// between uses. OK takes only a text that selects a VMT layout, as quiva-cli's
// --compiler does, and says which texts do otherwise; Escape or the close
// button cancels the open.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace quiva::gui {

class Prompts;

// Why a typed version text is refused, with the texts to choose from; nullopt
// when it selects a layout.
[[nodiscard]] std::optional<QString> VersionTextRefusal(const QString& text);

class TfSelectDelphiVer final : public QDialog {
  Q_OBJECT

 public:
  // The refusal of a text is a notice through prompts.
  explicit TfSelectDelphiVer(Prompts& prompts);

  // The text the list's field holds.
  [[nodiscard]] QString Text() const;

  // Closes the dialog with OK only when the text selects a layout.
  void accept() override;

  QLabel* Label1;
  QComboBox* ComboBox1;
  QPushButton* Button1;  // "OK"

 private:
  Prompts& prompts_;
};

}  // namespace quiva::gui
