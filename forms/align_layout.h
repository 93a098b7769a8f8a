// Controls of a script form that are aligned to an edge of their container
// (or fill what is left of it) are placed here. The arithmetic is kept apart
// from the widgets so that it can be checked without a display.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <vector>

class QWidget;

namespace torvan {

// The alignment values scripts use.
enum TAlignValue : int32_t {
  alNone = 0,
  alTop = 1,
  alBottom = 2,
  alLeft = 3,
  alRight = 4,
  alClient = 5
};

struct TAlignItem {
  int32_t Align = alNone;
  bool Visible = true;
  QRect Rect; // in: the current place (its size is kept); out: the new one
};

// Places the aligned items inside `client`: every TOP item, then every
// BOTTOM, LEFT, RIGHT and CLIENT item, each group in the order given (the
// order of creation). An edge item keeps its height (top, bottom) or width
// (left, right) and spans what is left across; a client item takes all
// that is left. Hidden items and items not aligned are not touched. Sizes
// never go below 0.
void ArrangeAligned(const QRect& client, std::vector<TAlignItem>& items);

// The item a splitter at `splitter` resizes: the nearest visible item
// before it in creation order with the same edge alignment; -1 when none.
int FindSplitTarget(const std::vector<TAlignItem>& items, size_t splitter);

// The new size (width for left and right, height for top and bottom) of a
// split target after the splitter moved by `delta` pixels (positive:
// right or down), never below 0.
int SplitSize(int32_t align, int oldSize, int delta);

// Keeps the aligned children of one container in place: re-arranges when
// the container is resized, when a child's alignment changes and when a
// child is shown or hidden. Children are registered in creation order.
class TAlignLayout : public QObject {
 public:
  explicit TAlignLayout(QWidget* container);
  // The area inside the container that aligned children share; the whole
  // container unless set (a tab control keeps its tabs out of it).
  void SetClientMargins(int left, int top, int right, int bottom);
  void Register(QWidget* child, int32_t align);
  void SetAlign(QWidget* child, int32_t align);
  void Arrange();
  // A splitter child moved by `delta`: resizes the control aligned before it.
  void SplitterMoved(QWidget* splitter, int delta);

  // The layout of a container, made when `create` is set and none exists.
  static TAlignLayout* Of(QWidget* container, bool create);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TChild {
    QPointer<QWidget> Widget;
    int32_t Align;
  };
  std::vector<TAlignItem> Items(std::vector<QWidget*>& widgets) const;
  QWidget* container_;
  QMargins margins_;
  std::vector<TChild> children_;
  bool arranging_ = false;
};

} // namespace torvan
