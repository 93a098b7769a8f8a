/*
 * Places widgets along the edges of a container and keeps them there. TAlignLayout copies its
 * children's state into plain items, lets ArrangeAligned compute their rectangles and writes back
 * those that changed. It watches the container and the children through an event filter, so a
 * resize, show or hide leads to Arrange again; the arranging_ flag stops the moves it makes itself
 * from starting another round. A splitter's move changes the size of one neighbour and then goes
 * through the same Arrange.
 */
#include "forms/align_layout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace torvan {

void ArrangeAligned(const QRect& client, std::vector<TAlignItem>& items) {
  int left = client.left(), top = client.top();
  // right and bottom lie one past the last pixel, unlike QRect::right(): a client of 100 by 80 at
  // 0, 0 gives 100 and 80.
  int right = client.left() + std::max(0, client.width());
  int bottom = client.top() + std::max(0, client.height());
  // In 100 by 80, a top item 20 high, a left item 30 wide and a client item get (0, 0, 100, 20),
  // (0, 20, 30, 60) and (30, 20, 70, 60) as x, y, width, height, whatever their order in the list.
  for (const int32_t pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TAlignItem& item : items) {
      if (!item.Visible || item.Align != pass) continue;
      const int width = std::max(0, right - left), height = std::max(0, bottom - top);
      switch (pass) {
      case alTop: {
        const int h = std::clamp(item.Rect.height(), 0, height);
        item.Rect = QRect(left, top, width, h);
        top += h;
        break;
      }
      case alBottom: {
        const int h = std::clamp(item.Rect.height(), 0, height);
        item.Rect = QRect(left, bottom - h, width, h);
        bottom -= h;
        break;
      }
      case alLeft: {
        const int w = std::clamp(item.Rect.width(), 0, width);
        item.Rect = QRect(left, top, w, height);
        left += w;
        break;
      }
      case alRight: {
        const int w = std::clamp(item.Rect.width(), 0, width);
        item.Rect = QRect(right - w, top, w, height);
        right -= w;
        break;
      }
      // Takes nothing off the rest, so several client items lie on top of each other.
      default: item.Rect = QRect(left, top, width, height); break;
      }
    }
  }
}

int FindSplitTarget(const std::vector<TAlignItem>& items, size_t splitter) {
  if (splitter >= items.size()) return -1;
  const int32_t align = items[splitter].Align;
  if (align < alTop || align > alRight) return -1;
  for (size_t i = splitter; i-- > 0;)
    if (items[i].Visible && items[i].Align == align) return static_cast<int>(i);
  return -1;
}

// A right or bottom item lies beyond its splitter, so a positive move makes it smaller: width 100
// and delta 10 give 90, but 110 for a left item.
int SplitSize(int32_t align, int oldSize, int delta) {
  switch (align) {
  case alTop:
  case alLeft: return std::max(0, oldSize + delta);
  case alBottom:
  case alRight: return std::max(0, oldSize - delta);
  default: return oldSize;
  }
}

TAlignLayout::TAlignLayout(QWidget* container) : QObject(container), container_(container) {
  setObjectName(QStringLiteral("torvanAlignLayout"));
  container->installEventFilter(this);
}

TAlignLayout* TAlignLayout::Of(QWidget* container, bool create) {
  if (!container) return nullptr;
  // Direct children only, or the layout of a nested container could be taken for this one's.
  if (auto* layout = container->findChild<TAlignLayout*>(QStringLiteral("torvanAlignLayout"),
                                                         Qt::FindDirectChildrenOnly))
    return layout;
  return create ? new TAlignLayout(container) : nullptr;
}

void TAlignLayout::SetClientMargins(int left, int top, int right, int bottom) {
  margins_ = QMargins(left, top, right, bottom);
  Arrange();
}

void TAlignLayout::Register(QWidget* child, int32_t align) {
  for (TChild& c : children_)
    if (c.Widget == child) return;
  children_.push_back({child, align});
  child->installEventFilter(this);
  Arrange();
}

void TAlignLayout::SetAlign(QWidget* child, int32_t align) {
  for (TChild& c : children_)
    if (c.Widget == child) {
      c.Align = align;
      Arrange();
      return;
    }
  Register(child, align);
}

std::vector<TAlignItem> TAlignLayout::Items(std::vector<QWidget*>& widgets) const {
  std::vector<TAlignItem> items;
  for (const TChild& c : children_) {
    // The pointer turns null when the widget is destroyed. Its entry stays and is skipped in both
    // lists, which keeps their indices in step.
    if (!c.Widget) continue;
    widgets.push_back(c.Widget);
    // isHidden, not isVisible: children of a container that is not shown yet must get their places
    // too.
    items.push_back({c.Align, !c.Widget->isHidden(), c.Widget->geometry()});
  }
  return items;
}

void TAlignLayout::Arrange() {
  if (arranging_) return;
  arranging_ = true;
  std::vector<QWidget*> widgets;
  std::vector<TAlignItem> items = Items(widgets);
  ArrangeAligned(container_->rect().marginsRemoved(margins_), items);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Visible && items[i].Align != alNone && widgets[i]->geometry() != items[i].Rect)
      widgets[i]->setGeometry(items[i].Rect);
  arranging_ = false;
}

void TAlignLayout::SplitterMoved(QWidget* splitter, int delta) {
  std::vector<QWidget*> widgets;
  std::vector<TAlignItem> items = Items(widgets);
  const auto at = std::find(widgets.begin(), widgets.end(), splitter);
  if (at == widgets.end()) return;
  const int target = FindSplitTarget(items, static_cast<size_t>(at - widgets.begin()));
  if (target < 0) return;
  QWidget* w = widgets[static_cast<size_t>(target)];
  const int32_t align = items[static_cast<size_t>(target)].Align;
  if (align == alLeft || align == alRight)
    w->resize(SplitSize(align, w->width(), delta), w->height());
  else
    w->resize(w->width(), SplitSize(align, w->height(), delta));
  Arrange();
}

bool TAlignLayout::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::Resize:
    // A child's own resize changes what its neighbours get; the
    // container's changes what everyone gets.
  case QEvent::Show:
  case QEvent::Hide:
    if (watched == container_ || event->type() != QEvent::Resize || !arranging_) Arrange();
    break;
  default: break;
  }
  // Only watches: the event still reaches the widget.
  return false;
}

} // namespace torvan
