#pragma once

#include <QMargins>

#include <optional>

class QWindow;

// The frame the window manager puts around a top-level window (title bar and borders), as the
// window system tells it: X11's _NET_FRAME_EXTENTS, in the window's own pixels (those of Qt's
// geometry, the window system's divided by the scale). Elsewhere, and where the window manager
// does not tell, there is no answer.
namespace WindowFrame {

// The frame the window has, or has been told it will have.
std::optional<QMargins> extents(const QWindow* window);

// Before the window is first shown: asks the window manager which frame it will give it
// (_NET_REQUEST_FRAME_EXTENTS) and waits a little for the answer.
std::optional<QMargins> askBeforeShowing(const QWindow* window);

} // namespace WindowFrame
