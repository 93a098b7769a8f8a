// "Position & Size", grab handles and sizing with them.
#include "designer_fixture.h"
#include "platform/exceptions.h"

namespace torvan::test {
namespace {

using R = TDesignRect;

TEST(Align, HorizontalModes) {
  // First control 10..60, then 100..120 and 30..70; the parent is 300 wide.
  const std::vector<R> set = {{10, 5, 50, 20}, {100, 40, 20, 10}, {30, 80, 40, 30}};
  struct TCase {
    int32_t Mode;
    std::vector<int32_t> Lefts;
  };
  const TCase cases[] = {
      {haNone, {10, 100, 30}},
      {haLeftSides, {10, 10, 10}},
      {haCenters, {10, 25, 15}},
      {haRightSides, {10, 40, 20}},
      // Span 10..120 less 110 of widths: no gap; ordered by left: 10, 30, 100.
      {haSpaceEqually, {10, 100, 60}},
      // Bounding box 10..120 (110 wide) centred in 300: shift by 85.
      {haCenterInWindow, {95, 185, 115}},
  };
  for (const TCase& c : cases) {
    TAlignRequest request;
    request.Horizontal = c.Mode;
    const std::vector<R> out = AlignRects(set, request, 300, 200);
    for (size_t i = 0; i < set.size(); ++i) {
      EXPECT_EQ(out[i].Left, c.Lefts[i]) << "mode " << c.Mode << " control " << i;
      EXPECT_EQ(out[i].Top, set[i].Top);
      EXPECT_EQ(out[i].Width, set[i].Width);
    }
  }
}

TEST(Align, VerticalModesMirrorTheHorizontalOnes) {
  const std::vector<R> set = {{5, 10, 20, 50}, {40, 100, 10, 20}, {80, 30, 30, 40}};
  const std::vector<std::vector<int32_t>> tops = {{10, 100, 30}, {10, 10, 10},  {10, 25, 15},
                                                  {10, 40, 20},  {10, 100, 60}, {60, 150, 80}};
  for (int32_t mode = vaNone; mode <= vaCenterInWindow; ++mode) {
    TAlignRequest request;
    request.Vertical = mode;
    const std::vector<R> out = AlignRects(set, request, 300, 230);
    for (size_t i = 0; i < set.size(); ++i)
      EXPECT_EQ(out[i].Top, tops[static_cast<size_t>(mode)][i])
          << "mode " << mode << " control " << i;
  }
}

TEST(Align, SpaceEquallyOrdersByPositionWhateverTheSelectionOrder) {
  // Chosen right to left: the leftmost stays, the others follow it with
  // equal gaps, and nothing leaves the span.
  const std::vector<R> set = {{200, 0, 20, 10}, {110, 0, 20, 10}, {0, 0, 20, 10}};
  TAlignRequest request;
  request.Horizontal = haSpaceEqually;
  const std::vector<R> out = AlignRects(set, request, 500, 500);
  EXPECT_EQ(out[2].Left, 0);
  EXPECT_EQ(out[1].Left, 100);
  EXPECT_EQ(out[0].Left, 200);
  // The gap truncates toward zero.
  const std::vector<R> odd = {{0, 0, 10, 10}, {50, 0, 10, 10}, {101, 0, 10, 10}, {7, 0, 10, 10}};
  const std::vector<R> spaced = AlignRects(odd, request, 500, 500);
  // Span 0..111, widths 40: gap 71/3 = 23.
  EXPECT_EQ(spaced[0].Left, 0);
  EXPECT_EQ(spaced[3].Left, 33);
  EXPECT_EQ(spaced[1].Left, 66);
  EXPECT_EQ(spaced[2].Left, 99);
}

// Sizes typed as any 32-bit number: the sum of two of them passes the
// 32-bit range, and spacing them still comes out exact.
TEST(Align, HugeSizesNeitherOverflowNorWrap) {
  const std::vector<R> set = {{0, 0, 10, 10}, {100, 0, 10, 10}};
  TAlignRequest request;
  request.Horizontal = haSpaceEqually;
  request.WidthMode = smValue;
  request.Width = 2000000000;
  const std::vector<R> out = AlignRects(set, request, 500, 500);
  EXPECT_EQ(out[0].Left, 0);
  EXPECT_EQ(out[1].Left, 100); // span 0..2000000100 less two widths: gap -1999999900
}

TEST(Align, OneControl) {
  const std::vector<R> one = {{17, 23, 40, 30}};
  for (int32_t mode = haNone; mode <= haSpaceEqually; ++mode) {
    TAlignRequest request;
    request.Horizontal = mode;
    request.Vertical = mode;
    EXPECT_EQ(AlignRects(one, request, 300, 300), one) << mode;
  }
  TAlignRequest centre;
  centre.Horizontal = haCenterInWindow;
  centre.Vertical = vaCenterInWindow;
  EXPECT_EQ(AlignRects(one, centre, 300, 200), (std::vector<R>{{130, 85, 40, 30}}));
}

TEST(Align, SizesComeFirstAndEqualTakesTheFirstControlsSize) {
  const std::vector<R> set = {{0, 0, 50, 20}, {100, 0, 10, 40}};
  TAlignRequest request;
  request.WidthMode = smEqual;
  request.Width = 999; // what the edit held: not used for "Equal"
  request.HeightMode = smValue;
  request.Height = 33;
  request.Horizontal = haRightSides;
  const std::vector<R> out = AlignRects(set, request, 300, 300);
  EXPECT_EQ(out[0], (R{0, 0, 50, 33}));
  EXPECT_EQ(out[1], (R{0, 0, 50, 33}));
}

TEST(Align, AppliedToControlsInTheirParentsClientArea) {
  TDesignFontDefaults font = TestFont();
  std::unique_ptr<TDesignNode> form = NewDesignForm(font);
  std::unique_ptr<TDesignNode> a = MakeDesignNode(dkButton, form.get(), 0, 0, font);
  std::unique_ptr<TDesignNode> b = MakeDesignNode(dkButton, form.get(), 50, 100, font);
  IDesignNode* set[] = {&form->AddChild(std::move(a)), &form->AddChild(std::move(b))};
  TAlignRequest request;
  request.Horizontal = haCenterInWindow;
  EXPECT_TRUE(AlignControls(set, request));
  // Box 0..125 in 300: shift 87; relative places kept.
  EXPECT_EQ(set[0]->Bounds().Left, 87);
  EXPECT_EQ(set[1]->Bounds().Left, 137);
  EXPECT_FALSE(AlignControls(set, TAlignRequest{}));
}

TEST(Align, EmptySizeEditFails) {
  EXPECT_THROW(ReadSizeEdit(""), EConvertError);
  EXPECT_EQ(ReadSizeEdit("120"), 120);
}

TEST(Handles, PlacementCursorsAndTheComboBox) {
  const R control{10, 20, 41, 31};
  struct TCase {
    int32_t Position;
    int32_t X, Y; // the point the handle is centred on
    TGrabCursor Cursor;
  };
  const TCase cases[] = {
      {1, 10, 35, gcWestEast},   {2, 10, 20, gcNorthWestSouthEast},
      {3, 30, 20, gcNorthSouth}, {4, 51, 20, gcNorthEastSouthWest},
      {5, 51, 35, gcWestEast},   {6, 51, 51, gcNorthWestSouthEast},
      {7, 30, 51, gcNorthSouth}, {8, 10, 51, gcNorthEastSouthWest},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(HandleRect(control, c.Position), (R{c.X - 2, c.Y - 2, 5, 5})) << c.Position;
    EXPECT_EQ(HandleCursor(c.Position), c.Cursor) << c.Position;
    EXPECT_TRUE(HandleVisible(dkEdit, c.Position, true));
    EXPECT_FALSE(HandleVisible(dkEdit, c.Position, false));
    EXPECT_EQ(HandleVisible(dkComboBox, c.Position, true), c.Position == 1 || c.Position == 5)
        << c.Position;
  }
}

TEST(Handles, SizingMovesTheEdgesOfThePosition) {
  const R start{100, 100, 50, 40};
  struct TCase {
    int32_t Position;
    int32_t Dx, Dy;
    R Result;
  };
  const TCase cases[] = {
      {1, -10, 7, {90, 100, 60, 40}},
      {2, 5, 5, {105, 105, 45, 35}},
      {3, 9, -10, {100, 90, 50, 50}},
      {4, 10, 10, {100, 110, 60, 30}},
      {5, 10, 99, {100, 100, 60, 40}},
      {6, -20, -20, {100, 100, 30, 20}},
      {7, 3, 4, {100, 100, 50, 44}},
      {8, 10, 10, {110, 100, 40, 50}},
      // Below 5 pixels an axis keeps its old place and size; the other axis still moves.
      {1, 46, 0, start},
      {5, -46, 0, start},
      {6, -46, 10, {100, 100, 50, 50}},
      {3, 0, 36, start},
      {2, 45, 30, {145, 130, 5, 10}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SizeWithHandle(start, c.Position, c.Dx, c.Dy), c.Result)
        << c.Position << " by " << c.Dx << "," << c.Dy;
}

TEST(KeepInside, MovesAndShrinksIntoTheClientArea) {
  struct TCase {
    R In, Out;
  };
  const TCase cases[] = {
      {{10, 20, 50, 30}, {10, 20, 50, 30}},      // inside already
      {{40, -14, 121, 21}, {40, 0, 121, 21}},    // dropped on a tab strip above the page
      {{-5, 5, 50, 30}, {0, 5, 50, 30}},         // left of the area
      {{250, 250, 75, 25}, {225, 250, 75, 25}},  // past the right edge
      {{250, 290, 75, 25}, {225, 275, 75, 25}},  // past both edges
      {{250, 250, 400, 250}, {0, 50, 300, 250}}, // wider than the area
      {{5, 5, 20, 400}, {5, 0, 20, 300}},        // higher than the area
  };
  for (const TCase& c : cases)
    EXPECT_EQ(KeepInside(c.In, 300, 300), c.Out) << c.In.Left << "," << c.In.Top;
  EXPECT_EQ(KeepInside({5, 5, 20, 20}, 0, 0), (R{0, 0, 0, 0})) << "no room at all";
}

} // namespace
} // namespace torvan::test
