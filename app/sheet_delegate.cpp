/*
 * Paints a cell entirely by itself, without the base class, so the view's own selection and focus
 * state do not show. The row behind the index supplies the mark, colour and style, while the text
 * comes from the model. Fonts pass through a small cache that paint fills as it goes.
 */
#include "app/sheet_delegate.h"

#include <QPainter>

#include "app/sheet_controller.h"
#include "ui/colors.h"
#include "ui/qt_text.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

constexpr int kBaselineAbove = 5; // from the cell's bottom
constexpr int kTextInset = 2;     // from the cell's left, or the result's right
constexpr int kEditorFontPoints = 10;
constexpr int32_t kMarkColor = 0x0000FF;      // red
constexpr int32_t kMarkTextColor = -16777202; // the system's highlighted text

} // namespace

TSheetDelegate::TSheetDelegate(TSheetController& controller, QObject* parent)
    : QStyledItemDelegate(parent), controller_(controller) {}

QFont TSheetDelegate::CellFont(const QFont& sheetFont, int column, uint8_t style) const {
  QFont font = sheetFont;
  if (column == 2) {
    // Replaces the sheet's font altogether; the type-writer hint guides Qt to a similar font when
    // the named one is not installed.
    font = QFont(ToQString(CFG().FontName.view()));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(kEditorFontPoints);
  }
  font.setBold((style & fsBold) != 0);
  font.setItalic((style & fsItalic) != 0);
  font.setUnderline((style & fsUnderline) != 0);
  font.setStrikeOut((style & fsStrikeOut) != 0);
  return font;
}

// A change of either font empties the whole cache. The reference points into the cache, so a later
// call may change the font behind it.
const QFont& TSheetDelegate::CachedFont(const QFont& sheetFont, int column, uint8_t style) const {
  const std::string_view editorFont = CFG().FontName.view();
  if (!(sheetFont == cachedSheetFont_) || editorFont != cachedEditorFont_) {
    cachedSheetFont_ = sheetFont;
    cachedEditorFont_ = std::string(editorFont);
    for (auto& kind : made_)
      std::fill(std::begin(kind), std::end(kind), false);
  }
  const int kind = column == 2 ? 1 : 0;
  // Keeps the index within the 16 slots. The style flags CellFont tests must therefore lie in
  // these four bits, or two styles would share a font.
  const int bits = style & 0x0F;
  if (!made_[kind][bits]) {
    fonts_[kind][bits] = CellFont(sheetFont, column, style);
    made_[kind][bits] = true;
  }
  return fonts_[kind][bits];
}

void TSheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QRect cell = option.rect;
  // The view counts rows from 0, the controller from 1.
  const TCalculation* row = controller_.Row(index.row() + 1);
  const QPalette& palette = option.palette;
  if (!row) {
    painter->fillRect(cell, palette.color(QPalette::Base));
    return;
  }
  const int column = index.column();
  const TColumnStyle& style = row->Format.Columns[column];
  QColor text, background;
  if (row->Selected) {
    text = TColorToQColor(kMarkTextColor, palette);
    background = TColorToQColor(kMarkColor, palette);
  } else {
    text = TColorToQColor(style.Colour, palette);
    background = palette.color(QPalette::Base);
  }
  // Font, pen and clip are set per cell, and restoring them keeps one cell's clip from cutting off
  // the next.
  painter->save();
  painter->fillRect(cell, background);
  const QFont& font = CachedFont(option.font, column, style.FontStyle);
  painter->setFont(font);
  painter->setPen(text);
  painter->setClipRect(cell);
  const QString value = index.data(Qt::DisplayRole).toString();
  const QFontMetrics metrics(font);
  // The rectangle's far edges lie one pixel outside it.
  const int baseline = cell.bottom() + 1 - kBaselineAbove;
  // For a cell at left 100, 120 wide, right() is 219; a result 50 wide starts at 219 + 1 - 2 - 50
  // = 168 and ends 2 pixels inside the edge. One wider than the cell loses its beginning to the
  // clip.
  const int x = column == 1 ? cell.right() + 1 - kTextInset - metrics.horizontalAdvance(value)
                            : cell.left() + kTextInset;
  painter->drawText(QPoint(x, baseline), value);
  painter->restore();
}

} // namespace torvan
