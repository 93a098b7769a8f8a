// The rows of the current problem as a table of three columns (name,
// result, description) for the sheet's view. It reads everything through
// the controller, so it never holds a row.
#pragma once

#include <QAbstractTableModel>

namespace torvan {

class TSheetController;

class TSheetModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TSheetModel(TSheetController& controller, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The rows changed under the model: everything is read again.
  void Reset();

 private:
  TSheetController& controller_;
};

} // namespace torvan
