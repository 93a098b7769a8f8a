#include "ui/colors.h"

#include <QApplication>
#include <iterator>

namespace torvan {

namespace {

constexpr int32_t kColorNone = 0x1FFFFFFF;
constexpr int32_t kColorDefault = 0x20000000;

struct TSystemColor {
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// By the index of the system colour: scroll bar, desktop, active and
// inactive caption, menu, window, window frame, menu text, window text,
// caption text, active and inactive border, application workspace,
// highlight, highlighted text, button face, shadow, grey text, button
// text, inactive caption text, button highlight, dark shadow, light,
// tool-tip text and background, (unused), hot light, the two caption
// gradients, menu highlight and menu bar.
constexpr TSystemColor kSystemColors[] = {
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Inactive, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Disabled, QPalette::Text},
    {QPalette::Active, QPalette::ButtonText},
    {QPalette::Inactive, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Light},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::Midlight},
    {QPalette::Active, QPalette::ToolTipText},
    {QPalette::Active, QPalette::ToolTipBase},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Link},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
};

} // namespace

QColor TColorToQColor(int32_t color, const QPalette& palette) {
  if (color < 0) {
    const auto index = static_cast<size_t>(color & 0xFF);
    if (index >= std::size(kSystemColors)) return palette.color(QPalette::Active, QPalette::Text);
    return palette.color(kSystemColors[index].Group, kSystemColors[index].Role);
  }
  if (color == kColorNone) return QColor(Qt::transparent);
  if (color == kColorDefault) return palette.color(QPalette::Active, QPalette::Text);
  // The high byte of other values selects among palettes of a display
  // that has them; a true-colour display takes the three low bytes.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QColor TColorToQColor(int32_t color) {
  return TColorToQColor(color, QApplication::palette());
}

} // namespace torvan
