#pragma once

#include <QList>
#include <QRect>

namespace kelvoran {

// Where a window saved at frame is shown. It stays where it was while a piece of its top
// edge, where it is grabbed to move it, lies on one of the screens (their available
// areas). A window saved on a monitor that is gone, or pushed off every screen, would
// otherwise open where nobody can reach it: it is centred on the primary screen instead,
// shrunk to fit. So is a window larger than all the screens together, which no user made:
// its edges could be reached by no mouse.
QRect PlaceOnScreens(const QRect& frame, const QList<QRect>& screens, const QRect& primary);

}  // namespace kelvoran
