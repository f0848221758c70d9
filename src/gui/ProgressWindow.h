// The progress window: a frameless, always-on-top bar with a label, shown
// around the class scan.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quiva::gui {

class TfProgress final : public QWidget {
  Q_OBJECT

 public:
  TfProgress();

  void SetLabel(const QString& text);
  // Centres the window on the screen and shows it.
  void ShowProgress();

  QLabel* Label1;
  QProgressBar* ProgressBar1;  // 0 to 100
};

}  // namespace quiva::gui
