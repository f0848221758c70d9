// The version choice dialog, shown modally when the compiler version was not
// detected. Its field starts at the first item and keeps whatever it holds
// between uses; the open flow takes that text however the dialog closed.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace quiva::gui {

class TfSelectDelphiVer final : public QDialog {
  Q_OBJECT

 public:
  TfSelectDelphiVer();

  // The text the list's field holds.
  [[nodiscard]] QString Text() const;

  QLabel* Label1;
  QComboBox* ComboBox1;
  QPushButton* Button1;  // "OK"
};

}  // namespace quiva::gui
