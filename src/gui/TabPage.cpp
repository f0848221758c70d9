/*
 * Wraps one content widget in a new, parentless, margin-free page with the given object name; the
 * caller owns the page.
 */
#include "gui/TabPage.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quiva::gui {

QWidget* TabPage(const QString& name, QWidget* content) {
  auto* page = new QWidget();
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  return page;
}

}  // namespace quiva::gui
