// The calculation sheet's window: a table of the current problem's rows
// under its own header ("Name", "Result", "Description"), rows 20 pixels
// high, the current row framed in blue across the whole width. Mouse,
// keys, drags and the pop-up menu go to the controller; the rows drag
// within the sheet, and expressions come from the calculations tree.
#pragma once

#include <QPoint>
#include <QMenu>
#include <QTableView>

#include "app/sheet_controller.h"

namespace torvan {

class TSheetDelegate;
class TSheetModel;

// The drag data of a sheet row: its 1-based index.
constexpr const char* kSheetRowMime = "application/x-torvan-sheet-row";

class TSheetView final : public QTableView, public ISheetView {
  Q_OBJECT

 public:
  explicit TSheetView(TSheetController& controller, QWidget* parent = nullptr);
  ~TSheetView() override;

  TSheetController& Controller() const { return controller_; }
  TSheetModel& Model() const { return *model_; }
  // The header's sections take the controller's widths; the last one
  // stretches to the view's right edge.
  void AdjustHeaderColumns();
  // The pop-up menu's nine items, enabled as the controller says; each
  // carries its command as data.
  void FillMenu(QMenu& menu) const;
  // The pop-up menu at `position` (viewport coordinates); the command
  // chosen runs after the menu closed.
  void ShowMenu(const QPoint& position);
  // The 1-based row at a viewport position; 0 below the last row.
  int32_t RowAt(const QPoint& position) const;

  // ISheetView
  void RowsReset() override;
  void Repaint() override;
  void CurrentRowChanged() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  // Where a drag comes from, and for an expression its index.
  TDragSource SourceOf(const QDropEvent* event, int32_t* expressionIndex) const;
  // Accepts a drag over the sheet (moving its own row, copying an
  // expression) or ignores it.
  void AnswerDrag(QDragMoveEvent* event);
  void StartRowDrag();
  void ShowCurrentRow();

  TSheetController& controller_;
  TSheetModel* model_;
  TSheetDelegate* delegate_;
  QPoint pressPosition_;
  bool dragPending_ = false;
  int syncing_ = 0; // the view follows the controller: no echo
  int adjusting_ = 0;
};

} // namespace torvan
