// The progress window: a frameless, always-on-top bar with a label, shown
// around the class scan. Its parts are its own: the scan's owner says what
// to show through the operations below.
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
  // Moves the bar (0 to 100); it repaints at once only when `paint` says so,
  // since a repaint waits for window events to be handled.
  void SetPosition(int value, bool paint);
  // Hides the window, its bar painting again.
  void HideProgress();

 private:
  QLabel* Label1;
  QProgressBar* ProgressBar1;
};

}  // namespace quiva::gui
