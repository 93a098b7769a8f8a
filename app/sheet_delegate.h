// How one cell of the sheet looks: the row's colour and font style for its
// column (white on red for a marked row), the description in the code
// editor's font, the result right-aligned; every text sits on a baseline
// 5 pixels above the cell's bottom and is clipped to the cell.
#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <string>

namespace torvan {

class TSheetController;

class TSheetDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TSheetDelegate(TSheetController& controller, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // The font of a column with a row's style bits: the description's is the
  // code editor's font at 10 points, the others the sheet's own.
  QFont CellFont(const QFont& sheetFont, int column, uint8_t style) const;

 private:
  // Resolving a font is dear and a sheet paints thousands of cells with a
  // handful of fonts: they are made once for the sheet's font and the
  // editor's font name they were made from.
  const QFont& CachedFont(const QFont& sheetFont, int column, uint8_t style) const;

  TSheetController& controller_;
  mutable QFont cachedSheetFont_;
  mutable std::string cachedEditorFont_;
  mutable QFont fonts_[2][16];
  mutable bool made_[2][16] = {};
};

} // namespace torvan
