// Where the windows open: centred on the screen or over another window, or
// at an outer rectangle remembered from an earlier run.
//
// Positions and sizes that a user sees, and that the layout stores, are those
// of the outer rectangle, frame included. Under a window manager the frame is
// known only once the window has been shown (and the manager has framed it),
// so a window is placed with the frame known so far and placed once more, the
// first time its frame is known; on platforms without a frame nothing moves.
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace quiva::gui {

// The frame around a top-level window, or nullopt while it is not known (an
// empty frame counts as not known: a window manager that frames the window
// later reports nothing before it does).
using FrameProbe = std::function<std::optional<QMargins>(const QWidget&)>;
[[nodiscard]] std::optional<QMargins> WindowFrame(const QWidget& window);
// Replaces the platform's answer, for tests that stand in a frame of known
// size; an empty function restores the platform's.
void SetFrameProbe(FrameProbe probe);

// The window's outer rectangle: its client area with the frame known so far.
[[nodiscard]] QRect OuterRect(const QWidget& window);
// The same for the rectangle a maximized or full-screen window is restored
// to; OuterRect for a window in its normal state.
[[nodiscard]] QRect OuterNormalRect(const QWidget& window);

// Gives window the client rectangle that clientFor returns for the frame
// known now (an empty frame when none is), and when the frame is not known
// yet, once more the first time it is while the window is shown in its
// normal state (a window shown maximized is placed again when restored).
// A later call replaces a placement still waiting.
void PlaceWindow(QWidget& window, std::function<QRect(const QMargins& frame)> clientFor);

// The part of a remembered outer rectangle that was read; what is missing
// stays as the window has it (its position outer, its size the client's).
struct OuterPlacement {
  std::optional<int> left;
  std::optional<int> top;
  std::optional<int> width;
  std::optional<int> height;
};

// The client rectangle for placement with this frame, given the window's
// outer position and client size where placement says nothing. An outer
// rectangle that meets none of screens moves to topLeft, keeping its size.
[[nodiscard]] QRect ClientRectFor(const OuterPlacement& placement, QPoint outerPos,
                                  QSize clientSize, const QMargins& frame,
                                  const QList<QRect>& screens, QPoint topLeft);

// Places window at placement (see ClientRectFor), against the screens the
// system has, with the primary screen's top left corner as the fallback.
void PlaceAtOuter(QWidget& window, const OuterPlacement& placement);

void CenterOnScreen(QWidget& window);
// Centres window's outer rectangle over owner's; on the screen when owner is nullptr.
void CenterOver(QWidget& window, const QWidget* owner);

}  // namespace quiva::gui
