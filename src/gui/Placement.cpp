// Window placement.
#include "gui/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quiva::gui {

void CenterOnScreen(QWidget& window) {
  const QScreen* screen =
      window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void CenterOver(QWidget& window, const QWidget* owner) {
  if (owner == nullptr) {
    CenterOnScreen(window);
    return;
  }
  QRect frame = window.frameGeometry();
  frame.moveCenter(owner->frameGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace quiva::gui
