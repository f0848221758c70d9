// A tab page of the windows' sheets: one widget filling it, the page named
// as the design names the sheet, so tests and settings can find it.
#pragma once

#include <QString>

class QWidget;

namespace quiva::gui {

[[nodiscard]] QWidget* TabPage(const QString& name, QWidget* content);

}  // namespace quiva::gui
