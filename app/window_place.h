// Where a top-level window opens. A stored place is moved (and, when it is
// larger, shrunk) onto the screen that shows most of it, or centred on the
// primary screen when no screen shows any of it; a window opened for the
// first time is centred on the window it belongs to.
#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace torvan {

// `wanted` inside one of `areas` (the first is the primary): the area that
// shows most of it, shrunk to that area when larger and moved in; centred
// in the first area when none shows any of it. No areas: `wanted`.
QRect FitIntoAreas(const QRect& wanted, const QList<QRect>& areas);
// The same over the screens' free areas.
QRect FitOnScreen(const QRect& wanted);
// A window of `size` centred on `owner` (on the primary screen without one),
// fitted onto a screen.
QRect CentredOn(const QWidget* owner, const QSize& size);
// Gives the top-level `window` the place `r`: `r`'s corner is the frame's,
// its size the window's own.
void PlaceWindow(QWidget* window, const QRect& r);

} // namespace torvan
