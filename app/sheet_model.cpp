/*
 * Answers the view's questions by fetching the row from the controller each time and formatting
 * its text on the spot. Since nothing is stored and no signals are sent for single rows, Reset has
 * to follow each change of the row set.
 */
#include "app/sheet_model.h"

#include <exception>

#include "app/sheet_controller.h"
#include "ui/qt_text.h"
#include "workspace/workspace.h"

namespace torvan {

TSheetModel::TSheetModel(TSheetController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller) {}

int TSheetModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a table.
  return parent.isValid() ? 0 : controller_.RowCount();
}

int TSheetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant TSheetModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
  const TCalculation* row = controller_.Row(index.row() + 1);
  if (!row) return QVariant();
  try {
    return ToQString(row->GetColumnText(index.column() + 1).view());
  } catch (const std::exception&) {
    // A stored result that is no number cannot be shown in its display
    // form; a paint must not raise, nor open a box for every cell.
    return QStringLiteral("Error");
  }
}

QVariant TSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const titles[] = {"Name", "Result", "Description"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
    return QString::fromLatin1(titles[section]);
  return QVariant();
}

Qt::ItemFlags TSheetModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the space outside the rows, where a drop means after the last
  // row.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// The rows have already changed by now; the pair only makes views discard their indexes and read
// again.
void TSheetModel::Reset() {
  beginResetModel();
  endResetModel();
}

} // namespace torvan
