// What the editor paints, read back from grab() images: the gutter and its
// marks, the line modes, the selection, the matching brackets, the caret,
// and the gutter's edge that no text crosses.
#include <QImage>
#include <QScrollBar>

#include "tests/editor/qt_fixture.h"

namespace torvan::test {
namespace {

class Paint : public Widget {
 protected:
  QImage Grab() {
    return editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  QRect CellRect(int x, int y) {
    return QRect(Core().GutterWidth() + (x - Core().LeftCol()) * Core().CharWidth(),
                 (y - Core().TopLine()) * Core().LineHeight(), Core().CharWidth(),
                 Core().LineHeight());
  }
  static int Count(const QImage& img, QRect r, const std::function<bool(QColor)>& is) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        n += is(img.pixelColor(x, y));
    return n;
  }
  static bool Exactly(QColor c, int r, int g, int b) {
    return c.red() == r && c.green() == g && c.blue() == b;
  }
  static bool Reddish(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
  static bool Dark(QColor c) { return c.red() < 110 && c.green() < 110 && c.blue() < 110; }
  static bool White(QColor c) { return Exactly(c, 255, 255, 255); }
  // Light text ink on a dark background.
  static bool Light(QColor c) { return c.red() > 180 && c.green() > 180 && c.blue() > 180; }
  // The text cells of columns a..b-1 of line y.
  QRect Cells(int a, int b, int y) { return CellRect(a, y).united(CellRect(b - 1, y)); }
};

TEST_F(Paint, GutterMarksAndLineModes) {
  editor->SetForDbg(true);
  editor->OnLineInfo = [](int32_t line, bool& valid, int32_t& mode) {
    valid = line != 4;
    mode = line == 2 ? 1 : line == 3 ? 2 : 0;
  };
  Load("plain\rbreak here\rcurrent\r\rlast");
  next->setFocus(); // no caret in the picture
  const QImage img = Grab();
  const int lh = Core().LineHeight(), w = img.width();
  const QRect gutter(0, 0, 20, 5 * lh);
  // The gutter's fill and one 6 x 6 mark per line that can hold one,
  // centred in its cell, coloured by the line's mode.
  const int markX = 7, markY = (lh - 6) / 2;
  struct Mark {
    int line;
    int r, g, b;
  };
  for (const Mark& m :
       std::vector<Mark>{{0, 0, 0, 0}, {1, 255, 0, 0}, {2, 0, 0, 255}, {4, 0, 0, 0}}) {
    const QRect cell(0, m.line * lh, 20, lh);
    const QRect mark(markX, m.line * lh + markY, 6, 6);
    EXPECT_EQ(Count(img, mark, [&](QColor c) { return Exactly(c, m.r, m.g, m.b); }), 36) << m.line;
    EXPECT_EQ(Count(img, cell, [](QColor c) { return Exactly(c, 255, 251, 240); }), 20 * lh - 36)
        << m.line;
  }
  EXPECT_EQ(
      Count(img, QRect(0, 3 * lh, 20, lh), [](QColor c) { return Exactly(c, 255, 251, 240); }),
      20 * lh)
      << "no mark on a line that cannot hold a break";

  // Mode 1: white text on red up to the right edge; Mode 2 the same on blue.
  const QRect breakText = Cells(0, 10, 1), currentText = Cells(0, 7, 2);
  EXPECT_GT(Count(img, breakText, Light), 10);
  EXPECT_EQ(Count(img, breakText, Dark), 0);
  EXPECT_TRUE(Exactly(img.pixelColor(w - 1, lh + lh / 2), 255, 0, 0));
  EXPECT_EQ(Count(img, QRect(20, lh, w - 20, lh),
                  [](QColor c) { return c.green() > 200 && c.blue() > 200 && c.red() < 255; }),
            0);
  EXPECT_GT(Count(img, currentText, Light), 10);
  EXPECT_TRUE(Exactly(img.pixelColor(w - 1, 2 * lh + lh / 2), 0, 0, 255));
  // Mode 0: dark text on white.
  EXPECT_GT(Count(img, Cells(0, 5, 0), Dark), 10);
  EXPECT_TRUE(White(img.pixelColor(w - 1, lh / 2)));
  (void)gutter;
}

TEST_F(Paint, WithoutForDbgNoGutterAndNoLineInfo) {
  int asked = 0;
  editor->OnLineInfo = [&](int32_t, bool& valid, int32_t& mode) {
    ++asked;
    valid = true;
    mode = 1;
  };
  Load("abc\rdef");
  next->setFocus();
  const QImage img = Grab();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Count(img, QRect(0, 2 * Core().LineHeight(), 20, Core().LineHeight()), White),
            20 * Core().LineHeight());
  EXPECT_GT(Count(img, QRect(0, 0, Core().CharWidth(), Core().LineHeight()), Dark), 5)
      << "the first character starts at x 0";
}

TEST_F(Paint, SelectionIsWhiteOnNavyForTheSelectedCharactersOnly) {
  Load("abcdef\rghij");
  QWidget* vp = editor->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, Cell(2, 0));
  QTest::mouseMove(vp, Cell(1, 1));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, Cell(1, 1));
  next->setFocus();
  const QImage img = Grab();
  const auto navy = [](QColor c) { return Exactly(c, 0, 0, 128); };
  for (int x : {2, 3, 4, 5}) {
    EXPECT_GT(Count(img, CellRect(x, 0), navy), 20) << x;
    EXPECT_GT(Count(img, CellRect(x, 0), Light), 3) << x;
    EXPECT_EQ(Count(img, CellRect(x, 0), Dark), 0) << x;
  }
  EXPECT_GT(Count(img, CellRect(0, 1), navy), 20);
  for (const QPoint cell : {QPoint(0, 0), QPoint(1, 0), QPoint(1, 1), QPoint(2, 1)})
    EXPECT_EQ(Count(img, CellRect(cell.x(), cell.y()), navy), 0) << cell.x() << "," << cell.y();
  EXPECT_EQ(Count(img, Cells(6, 12, 0), navy), 0) << "the rest of the line stays white";
}

TEST_F(Paint, BracketPartnersAreRedAndBoldWhileTheCaretIsOnOne) {
  Load("x = (a + b) + c", 4, 0);
  next->setFocus();
  QImage img = Grab();
  const int openRed = Count(img, CellRect(4, 0), Reddish);
  EXPECT_GT(openRed, 3);
  EXPECT_GT(Count(img, CellRect(10, 0), Reddish), 3);
  EXPECT_EQ(Count(img, CellRect(4, 0), Dark), 0);
  EXPECT_EQ(Count(img, Cells(5, 10, 0), Reddish), 0);

  // A click on plain text: no red at all (no pairing value matches 0).
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, Cell(0, 0));
  next->setFocus();
  img = Grab();
  EXPECT_EQ(Count(img, Cells(0, 15, 0), Reddish), 0);
  const int openPlain = Count(img, CellRect(4, 0), Dark);
  EXPECT_GT(openPlain, 3);
  EXPECT_GT(openRed, openPlain) << "the matching style is bold";
}

TEST_F(Paint, TextAfterABoldKeywordKeepsItsCells) {
  // "end" is a bold keyword, "abc" not: the "x" after them starts in the
  // same pixel column either way.
  const auto firstInk = [&](const std::string& text) {
    Load(text);
    next->setFocus();
    const QImage img = Grab();
    const QRect cell = CellRect(4, 0);
    for (int x = cell.left() - Core().CharWidth(); x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (Dark(img.pixelColor(x, y)) && x >= CellRect(3, 0).right()) return x;
    return -1;
  };
  const int afterBold = firstInk("END x"), afterPlain = firstInk("abc x");
  EXPECT_GE(afterPlain, CellRect(4, 0).left());
  EXPECT_EQ(afterBold, afterPlain);

  // Far along one run drawn as a single string, a character is still in
  // its cell, however the font's advance rounds.
  Load(std::string(60, ' ') + "x");
  next->setFocus();
  const QImage img = Grab();
  const QRect cell = CellRect(60, 0);
  EXPECT_GT(Count(img, cell, Dark), 3);
  EXPECT_EQ(
      Count(img,
            QRect(cell.left() - 3 * Core().CharWidth(), 0, 3 * Core().CharWidth(), cell.height()),
            Dark),
      0);
  EXPECT_EQ(Count(img, QRect(cell.right() + 1, 0, 3 * Core().CharWidth(), cell.height()), Dark), 0);
}

TEST_F(Paint, NoTextOverTheGutterAfterScrollingRight) {
  editor->SetForDbg(true);
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += std::string(200, 'W') + "\r";
  Load(text);
  for (int left : {1, 5, 37}) {
    editor->horizontalScrollBar()->setValue(left);
    ASSERT_EQ(Core().LeftCol(), left);
    const QImage img = Grab();
    EXPECT_EQ(Count(img, QRect(0, 0, 20, img.height()),
                    [](QColor c) { return Exactly(c, 255, 251, 240); }),
              20 * img.height())
        << left;
    EXPECT_GT(Count(img, QRect(20, 0, Core().CharWidth(), Core().LineHeight()), Dark), 3) << left;
  }
}

TEST_F(Paint, CaretIsTwoPixelsWideAndOnlyWithFocus) {
  Load("abc\rdef", 2, 1);
  editor->setFocus();
  QImage img = Grab();
  const QRect cell = CellRect(2, 1);
  EXPECT_EQ(Count(img, QRect(cell.left(), cell.top(), 2, cell.height()),
                  [](QColor c) { return Exactly(c, 0, 0, 0); }),
            2 * cell.height());
  next->setFocus();
  img = Grab();
  EXPECT_LT(Count(img, QRect(cell.left(), cell.top(), 2, cell.height()),
                  [](QColor c) { return Exactly(c, 0, 0, 0); }),
            cell.height());
}

} // namespace
} // namespace torvan::test
