// Where the windows open: centred on the screen or over another window.
#pragma once

class QWidget;

namespace quiva::gui {

void CenterOnScreen(QWidget& window);
// Centres window over owner; on the screen when owner is nullptr.
void CenterOver(QWidget& window, const QWidget* owner);

}  // namespace quiva::gui
