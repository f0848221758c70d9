// Window placement, and the second placement once the frame is known.
#include "gui/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace quiva::gui {

namespace {

FrameProbe& Probe() {
  static FrameProbe probe;
  return probe;
}

std::optional<QMargins> PlatformFrame(const QWidget& window) {
  // A window without a frame has it known at once: there is nothing to wait for.
  if (window.windowFlags() & Qt::FramelessWindowHint) return QMargins();
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || handle->handle() == nullptr) return std::nullopt;
  const QMargins frame = handle->frameMargins();
  if (frame.isNull()) return std::nullopt;
  return frame;
}

bool NormalState(const QWidget& window) {
  return (window.windowState() &
          (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

// Waits for the window's frame to become known, then places the window once
// more. Under a window manager the frame is there by the window's first paint
// or activation, before a user can move the window; a window shown maximized
// waits until it is restored, which brings back the rectangle it was given.
class FramePlacement final : public QObject {
 public:
  FramePlacement(QWidget& window, std::function<QRect(const QMargins&)> clientFor)
      : QObject(&window), window_(&window), clientFor_(std::move(clientFor)) {
    setObjectName(QStringLiteral("framePlacement"));
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Paint:
      case QEvent::WindowActivate:
      case QEvent::WindowStateChange:
        // Not inside the event: the window may be painting or changing state.
        if (!queued_) {
          queued_ = true;
          QTimer::singleShot(0, this, [this] { Check(); });
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Check() {
    queued_ = false;
    if (window_ == nullptr || !window_->isVisible() || !NormalState(*window_)) return;
    const std::optional<QMargins> frame = WindowFrame(*window_);
    if (!frame) return;
    window_->removeEventFilter(this);
    window_->setGeometry(clientFor_(*frame));
    deleteLater();
  }

  QPointer<QWidget> window_;
  std::function<QRect(const QMargins&)> clientFor_;
  bool queued_ = false;
};

}  // namespace

std::optional<QMargins> WindowFrame(const QWidget& window) {
  return Probe() ? Probe()(window) : PlatformFrame(window);
}

void SetFrameProbe(FrameProbe probe) { Probe() = std::move(probe); }

QRect OuterRect(const QWidget& window) {
  return window.geometry().marginsAdded(WindowFrame(window).value_or(QMargins()));
}

QRect OuterNormalRect(const QWidget& window) {
  const QRect normal = window.normalGeometry();
  if (NormalState(window) || !normal.isValid()) return OuterRect(window);
  return normal.marginsAdded(WindowFrame(window).value_or(QMargins()));
}

void PlaceWindow(QWidget& window, std::function<QRect(const QMargins& frame)> clientFor) {
  for (QObject* waiting : window.findChildren<QObject*>(QStringLiteral("framePlacement"),
                                                        Qt::FindDirectChildrenOnly)) {
    window.removeEventFilter(waiting);
    delete waiting;
  }
  const std::optional<QMargins> frame = WindowFrame(window);
  const QRect client = clientFor(frame.value_or(QMargins()));
  if (!frame && !window.testAttribute(Qt::WA_WState_Created)) {
    // Before the window exists a move places its outer corner, which the
    // platform keeps when it frames the window; only the size waits.
    window.resize(client.size());
    window.move(client.topLeft());
  } else {
    window.setGeometry(client);
  }
  if (!frame) new FramePlacement(window, std::move(clientFor));
}

QRect ClientRectFor(const OuterPlacement& placement, QPoint outerPos, QSize clientSize,
                    const QMargins& frame, const QList<QRect>& screens, QPoint topLeft) {
  const QPoint pos(placement.left.value_or(outerPos.x()), placement.top.value_or(outerPos.y()));
  const QSize size(
      placement.width ? *placement.width - frame.left() - frame.right() : clientSize.width(),
      placement.height ? *placement.height - frame.top() - frame.bottom() : clientSize.height());
  QRect outer(pos, size.grownBy(frame));
  bool seen = screens.isEmpty();
  for (const QRect& screen : screens) seen = seen || screen.intersects(outer);
  if (!seen) outer.moveTopLeft(topLeft);
  return outer.marginsRemoved(frame);
}

void PlaceAtOuter(QWidget& window, const OuterPlacement& placement) {
  const QMargins frame = WindowFrame(window).value_or(QMargins());
  // Before the window exists its position is its outer corner already.
  const QPoint outerPos = window.testAttribute(Qt::WA_WState_Created)
                              ? window.geometry().topLeft() - QPoint(frame.left(), frame.top())
                              : window.pos();
  const QSize clientSize = window.size();
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->geometry());
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QPoint topLeft = primary != nullptr ? primary->availableGeometry().topLeft() : QPoint();
  PlaceWindow(window, [=](const QMargins& known) {
    return ClientRectFor(placement, outerPos, clientSize, known, screens, topLeft);
  });
}

void CenterOnScreen(QWidget& window) {
  const QScreen* screen =
      window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QPoint center = screen->availableGeometry().center();
  const QSize clientSize = window.size();
  PlaceWindow(window, [=](const QMargins& frame) {
    QRect outer(QPoint(), clientSize.grownBy(frame));
    outer.moveCenter(center);
    return outer.marginsRemoved(frame);
  });
}

void CenterOver(QWidget& window, const QWidget* owner) {
  if (owner == nullptr) {
    CenterOnScreen(window);
    return;
  }
  // The owner is read again when the window's frame arrives: by then the
  // owner may have got its own frame (a window opened at start), or the user
  // may have moved it since the window was last shown.
  const QPointer<const QWidget> over(owner);
  const QPoint lastCenter = OuterRect(*owner).center();
  const QSize clientSize = window.size();
  PlaceWindow(window, [=](const QMargins& frame) {
    QRect outer(QPoint(), clientSize.grownBy(frame));
    outer.moveCenter(over != nullptr ? OuterRect(*over).center() : lastCenter);
    return outer.marginsRemoved(frame);
  });
}

}  // namespace quiva::gui
