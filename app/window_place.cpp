/*
 * Computes where a window goes as plain rectangles. With a visible owner, CentredOn passes through
 * FitOnScreen to FitIntoAreas, which picks an area by overlap and clamps the rectangle into it;
 * PlaceWindow applies a rectangle to a widget.
 */
#include "app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace torvan {

namespace {

int64_t Area(const QRect& r) {
  return r.isEmpty() ? 0 : static_cast<int64_t>(r.width()) * r.height();
}

QRect CentreIn(const QSize& size, const QRect& area) {
  const QSize fitted = size.boundedTo(area.size());
  return {area.left() + (area.width() - fitted.width()) / 2,
          area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

} // namespace

QRect FitIntoAreas(const QRect& wanted, const QList<QRect>& areas) {
  if (areas.isEmpty()) return wanted;
  const QRect* best = nullptr;
  int64_t shown = 0;
  for (const QRect& area : areas) {
    const int64_t a = Area(area.intersected(wanted));
    // The comparison is strict, so on a tie the earlier area wins, and an overlap of zero leaves
    // `best` null.
    if (a > shown) best = &area, shown = a;
  }
  if (!best) return CentreIn(wanted.size(), areas.front());
  const QSize size = wanted.size().boundedTo(best->size());
  // QRect::right() is the last column inside, hence the + 1. For an area 0 to 1919 and a width of
  // 800 the limit is 1120, so a left of 1500 becomes 1120. Shrinking the size first keeps the
  // upper limit from falling below the lower one.
  const int left = std::clamp(wanted.left(), best->left(), best->right() + 1 - size.width());
  const int top = std::clamp(wanted.top(), best->top(), best->bottom() + 1 - size.height());
  return {left, top, size.width(), size.height()};
}

QRect FitOnScreen(const QRect& wanted) {
  QList<QRect> areas;
  QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen goes in first because FitIntoAreas falls back to the front of the list.
  if (primary) areas.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) areas.push_back(screen->availableGeometry());
  return FitIntoAreas(wanted, areas);
}

QRect CentredOn(const QWidget* owner, const QSize& size) {
  if (owner) owner = owner->window();
  if (!owner || !owner->isVisible()) {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? CentreIn(size, primary->availableGeometry()) : QRect(QPoint(), size);
  }
  const QRect frame = owner->frameGeometry();
  QRect r(QPoint(), size);
  r.moveCenter(frame.center());
  return FitOnScreen(r);
}

void PlaceWindow(QWidget* window, const QRect& r) {
  window->resize(r.size());
  window->move(r.topLeft());
}

} // namespace torvan
