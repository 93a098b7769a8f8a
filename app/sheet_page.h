// The calculation sheet plugged into the main window: its controller, the
// view the Calculations page shows, the seams through which the main
// window drives it, and the main window's commands its pop-up menu and
// keys use.
#pragma once

#include <QPointer>
#include <cstdint>

#include "app/seams.h"
#include "app/sheet_controller.h"

namespace torvan {

class TMainForm;
class TSheetView;
class TWorkspace;

class TSheetPage {
 public:
  explicit TSheetPage(TWorkspace& workspace);

  // The sheet's part of the seams: the view, the rows it shows, its
  // current row, its columns, and the new-calculation dialog.
  void Install(TWindowSeams& seams);
  // The main window's commands (edit, debug, delete, the problem dialog),
  // its run lock, and the windows of `seams` the pop-up reaches.
  void Attach(TMainForm& form, const TWindowSeams& seams);

  TSheetController& Controller() { return controller_; }
  // Null before the main window made it, and after it went.
  TSheetView* View() const;

  // The new-calculation dialog for the expression of that index (0: none
  // chosen), or with `quick` the row at once; the new row becomes current.
  void ShowNewCalculation(int32_t position, bool quick, int32_t expressionIndex);

 private:
  TWorkspace& w_;
  TSheetController controller_;
  QPointer<TSheetView> view_;
};

} // namespace torvan
