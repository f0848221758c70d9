// The view's hint over its items.
#include "gui/ViewHint.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace quiva::gui {

namespace {

// Parented to the view, the filter is deleted with it; it is installed on the viewport, which
// receives the view's help events.
class HintOverItems final : public QObject {
 public:
  explicit HintOverItems(QAbstractItemView& view) : QObject(&view), view_(view) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Events other than tool-tip requests, and every request while the view has no tip, pass on to
    // the view's own handling.
    if (event->type() != QEvent::ToolTip || view_.toolTip().isEmpty()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), view_.toolTip(), view_.viewport());
    // Returning true stops the view's per-item tip lookup from replacing or hiding the text just
    // shown.
    return true;
  }

 private:
  QAbstractItemView& view_;
};

}  // namespace

void ShowHintOverItems(QAbstractItemView& view) {
  // The view owns the filter through its parent, so the caller keeps nothing.
  view.viewport()->installEventFilter(new HintOverItems(view));
}

}  // namespace quiva::gui
