// Colour values (0x00BBGGRR, negative for system colours) as the widgets
// paint them.
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/colors.h"

namespace torvan {
namespace {

TEST(Colors, ValuesAreBlueGreenRedAndNegativeOnesTakeThePalettesRoles) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Base, QColor(4, 5, 6));
  palette.setColor(QPalette::Active, QPalette::Text, QColor(7, 8, 9));
  palette.setColor(QPalette::Active, QPalette::Button, QColor(10, 11, 12));
  palette.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(13, 14, 15));
  struct Case {
    int32_t Value;
    QColor Expected;
  };
  const Case cases[] = {
      {0x0000FF, QColor(255, 0, 0)},         // clRed
      {0x008000, QColor(0, 128, 0)},         // clGreen
      {0xC80000, QColor(0, 0, 200)},         // a dark blue
      {0x00FFFFFF, QColor(255, 255, 255)},   // clWhite
      {-16777202, QColor(1, 2, 3)},          // clHighlightText
      {-16777211, QColor(4, 5, 6)},          // clWindow
      {-16777208, QColor(7, 8, 9)},          // clWindowText
      {-16777216, QColor(10, 11, 12)},       // clScrollBar (index 0)
      {-16777192, QColor(13, 14, 15)},       // clInfoBk
      {-16777000, QColor(7, 8, 9)},          // no such system colour: the text's
      {0x20000000, QColor(7, 8, 9)},         // clDefault
      {0x1FFFFFFF, QColor(Qt::transparent)}, // clNone
  };
  for (const Case& c : cases)
    EXPECT_EQ(TColorToQColor(c.Value, palette), c.Expected) << std::hex << c.Value;
}

} // namespace
} // namespace torvan
