// "Position & Size" arithmetic, grab-handle placement and sizing.
#include <algorithm>
#include <numeric>

#include "forms/designer_core.h"
#include "platform/floattext.h"

namespace torvan {

// Works out new rectangles for controls that are lined up, resized or dragged by a handle.
// AlignControls collects the bounds of the selected nodes, AlignRects sets the sizes and then
// treats each axis separately through AlignAxis, and only changed rectangles go back to the nodes.
// The other functions keep a rectangle inside a given room or serve the grab handles, which are
// numbered 1 to 8 clockwise from the middle of the left edge. That numbering is shared by the
// cursor, visibility, placement and sizing functions and must change in all of them together.
int32_t ReadSizeEdit(std::string_view text) {
  return TextToInt(text);
}

namespace {

// One axis of a rectangle: its start and its extent. Worked in 64 bits:
// sizes typed into "Position & Size" may be any 32-bit number, and their
// sums must not overflow.
struct TSpan {
  int64_t Start;
  int64_t Size;
};

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Lines up the spans on one axis by `mode` (1 starts, 2 centres, 3 ends,
// 4 equal spacing, 5 centred in `parentSize`).
void AlignAxis(std::vector<TSpan>& spans, int32_t mode, int32_t parentSize) {
  if (spans.empty() || mode <= 0) return;
  // Modes 1 to 3 take the first span as their anchor, so the order of the selection decides which
  // control stays put.
  const TSpan first = spans.front();
  int64_t low = first.Start, high = first.Start + first.Size, sum = 0;
  for (const TSpan& s : spans) {
    low = std::min(low, s.Start);
    high = std::max(high, s.Start + s.Size);
    sum += s.Size;
  }
  const int64_t n = static_cast<int64_t>(spans.size());
  switch (mode) {
  case 1:
    for (TSpan& s : spans)
      s.Start = first.Start;
    break;
  case 2:
    // A first span at 10 of size 100 puts one of size 40 at 10 + 30 = 40.
    for (TSpan& s : spans)
      s.Start = first.Start + (first.Size - s.Size) / 2;
    break;
  case 3:
    for (TSpan& s : spans)
      s.Start = first.Start + first.Size - s.Size;
    break;
  case 4: {
    // With a single span the division by n - 1 below would be by zero.
    if (n < 2) break;
    // By position, so the control that starts first stays put whatever
    // order the selection was made in.
    std::vector<size_t> order(spans.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return spans[a].Start < spans[b].Start; });
    // Starts 0, 30 and 100 with sizes 10, 10 and 20 give (120 - 0 - 40) / 2 = 40, so the starts
    // become 0, 50 and 100. The gap is negative when the spans need more room than they cover, and
    // they then overlap evenly.
    const int64_t gap = (high - low - sum) / (n - 1);
    for (size_t i = 1; i < order.size(); ++i) {
      const TSpan& previous = spans[order[i - 1]];
      spans[order[i]].Start = previous.Start + previous.Size + gap;
    }
    break;
  }
  case 5: {
    // One shift for all keeps their distances: a group from 20 to 120 in a parent of 300 moves by
    // 100 - 20 = 80.
    const int64_t shift = (parentSize - (high - low)) / 2 - low;
    for (TSpan& s : spans)
      s.Start += shift;
    break;
  }
  default: break;
  }
}

} // namespace

std::vector<TDesignRect> AlignRects(std::span<const TDesignRect> rects,
                                    const TAlignRequest& request, int32_t parentClientWidth,
                                    int32_t parentClientHeight) {
  std::vector<TDesignRect> out(rects.begin(), rects.end());
  if (out.empty()) return out;
  // "Equal" is the first control's size, whatever the edit held.
  if (request.WidthMode != smNoChange) {
    const int32_t w = request.WidthMode == smEqual ? out.front().Width : request.Width;
    for (TDesignRect& r : out)
      r.Width = w;
  }
  if (request.HeightMode != smNoChange) {
    const int32_t h = request.HeightMode == smEqual ? out.front().Height : request.Height;
    for (TDesignRect& r : out)
      r.Height = h;
  }
  // Taken after the sizes are set, because centring, end alignment and spacing must work with the
  // new extents.
  std::vector<TSpan> x, y;
  for (const TDesignRect& r : out) {
    x.push_back({r.Left, r.Width});
    y.push_back({r.Top, r.Height});
  }
  AlignAxis(x, request.Horizontal, parentClientWidth);
  AlignAxis(y, request.Vertical, parentClientHeight);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].Left = Clamped(x[i].Start);
    out[i].Top = Clamped(y[i].Start);
  }
  return out;
}

// The result says whether the request asked for anything, not whether a control moved. An empty
// selection gives false.
bool AlignControls(std::span<IDesignNode* const> controls, const TAlignRequest& request) {
  if (controls.empty()) return false;
  std::vector<TDesignRect> rects;
  for (const IDesignNode* c : controls)
    rects.push_back(c->Bounds());
  TDesignRect client{};
  // Only the first control's parent is asked, so centring uses its client area for the whole
  // selection.
  if (const IDesignNode* parent = controls.front()->Parent()) client = parent->ClientRect();
  const std::vector<TDesignRect> aligned = AlignRects(rects, request, client.Width, client.Height);
  for (size_t i = 0; i < controls.size(); ++i)
    if (aligned[i] != rects[i]) controls[i]->SetBounds(aligned[i]);
  return request.Horizontal != haNone || request.Vertical != vaNone ||
         request.WidthMode != smNoChange || request.HeightMode != smNoChange;
}

TDesignRect KeepInside(const TDesignRect& r, int32_t width, int32_t height) {
  auto axis = [](int32_t& start, int32_t& size, int32_t room) {
    // The order matters: a room of at least 0 and a size cut to fit keep `room - size` from going
    // negative, which std::clamp needs. In a room of 300, start 280 with size 50 becomes start
    // 250.
    room = std::max(0, room);
    size = std::clamp(size, 0, room);
    start = std::clamp(start, 0, room - size);
  };
  TDesignRect out = r;
  axis(out.Left, out.Width, width);
  axis(out.Top, out.Height, height);
  return out;
}

TGrabCursor HandleCursor(int32_t position) {
  switch (position) {
  case 2:
  case 6: return gcNorthWestSouthEast;
  case 3:
  case 7: return gcNorthSouth;
  case 4:
  case 8: return gcNorthEastSouthWest;
  default: return gcWestEast;
  }
}

bool HandleVisible(int32_t kind, int32_t position, bool shown) {
  // A combo box's height is fixed: only its side handles show.
  if (kind == dkComboBox) return shown && (position == 1 || position == 5);
  return shown && position >= 1 && position <= 8;
}

TDesignRect HandleRect(const TDesignRect& r, int32_t position) {
  int32_t x = r.Left, y = r.Top;
  switch (position) {
  case 1: y += r.Height / 2; break;
  case 2: break;
  case 3: x += r.Width / 2; break;
  case 4: x += r.Width; break;
  case 5:
    x += r.Width;
    y += r.Height / 2;
    break;
  case 6:
    x += r.Width;
    y += r.Height;
    break;
  case 7:
    x += r.Width / 2;
    y += r.Height;
    break;
  case 8: y += r.Height; break;
  default: break;
  }
  // Shifts from the anchor point to the handle's corner: position 6 of a rectangle at 10, 20 sized
  // 100 by 40 gives 108, 58.
  return {x - 2, y - 2, kHandleSize, kHandleSize};
}

TDesignRect SizeWithHandle(const TDesignRect& bounds, int32_t position, int32_t dx, int32_t dy) {
  const bool left = position == 1 || position == 2 || position == 8;
  const bool top = position == 2 || position == 3 || position == 4;
  const bool right = position == 4 || position == 5 || position == 6;
  const bool bottom = position == 6 || position == 7 || position == 8;
  TDesignRect r = bounds;
  // Dragging the left edge changes start and width by opposite amounts, so the right edge stays:
  // left 50, width 100 and dx 10 give 60 and 90. The top edge works the same way.
  if (left) {
    r.Left += dx;
    r.Width -= dx;
  } else if (right) {
    r.Width += dx;
  }
  if (top) {
    r.Top += dy;
    r.Height -= dy;
  } else if (bottom) {
    r.Height += dy;
  }
  // Too narrow or too low: that axis stays as it was.
  if (r.Width < kMinControlSize) {
    // Start and width go back together; restoring the width alone would let a left handle push the
    // control along.
    r.Left = bounds.Left;
    r.Width = bounds.Width;
  }
  if (r.Height < kMinControlSize) {
    r.Top = bounds.Top;
    r.Height = bounds.Height;
  }
  return r;
}

} // namespace torvan
