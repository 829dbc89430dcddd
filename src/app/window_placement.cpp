/*
 * Decides whether a saved window frame can be used as it is or must be centred on the primary
 * screen, from the rectangles passed in alone.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace kelvoran {

namespace {

// Enough of the top edge to take hold of with the mouse.
constexpr int kGripWidth = 64;
constexpr int kGripHeight = 16;

}  // namespace

QRect PlaceOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary) {
  QRect desktop;
  for (const QRect& screen : screens) desktop |= screen;
  // Measured against the rectangle bounding all screens; with no screens it is empty, so a real
  // frame goes to the primary.
  const bool fits = frame.width() <= desktop.width() && frame.height() <= desktop.height();
  const QRect top_edge(frame.left(), frame.top(), frame.width(), kGripHeight);
  for (const QRect& screen : screens) {
    if (!fits) break;
    const QRect seen = screen.intersected(top_edge);
    if (seen.width() >= std::min(kGripWidth, frame.width()) && seen.height() >= kGripHeight)
      return frame;
  }
  QRect placed(QPoint(0, 0), frame.size().boundedTo(primary.size()));
  placed.moveCenter(primary.center());
  return placed;
}

}  // namespace kelvoran
