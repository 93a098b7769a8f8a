/*
 * Connects the sheet's controller in both directions: Install gives the main window the functions
 * that drive the sheet, and Attach gives the controller the main window's commands. The functions
 * capture this page, so it must outlive their use.
 */
#include "app/sheet_page.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/main_window.h"
#include "app/new_formula.h"
#include "app/print_job.h"
#include "workspace/UGlobals.h"
#include "app/sheet_view.h"
#include "ui/qt_text.h"

namespace torvan {

TSheetPage::TSheetPage(TWorkspace& workspace) : w_(workspace), controller_(workspace) {
  controller_.SetClipboardText = [](const std::string& text) {
    QGuiApplication::clipboard()->setText(ToQString(text));
  };
  controller_.NewCalculation = [this](int32_t position, bool quick, int32_t expression) {
    ShowNewCalculation(position, quick, expression);
  };
}

TSheetView* TSheetPage::View() const {
  return view_;
}

void TSheetPage::Install(TWindowSeams& seams) {
  seams.CreateSheet = [this](QWidget* parent) -> QWidget* {
    // The parent widget owns the view; the QPointer turns null when the view is destroyed.
    view_ = new TSheetView(controller_, parent);
    return view_;
  };
  // Only null or not null matters, as the controller fetches the current problem's rows itself.
  seams.SheetShowRows = [this](TCalculations* rows) { controller_.ShowRows(rows != nullptr); };
  seams.SheetRefresh = [this] { controller_.Refresh(); };
  seams.SheetCurrentRow = [this] { return controller_.CurrentRow(); };
  seams.SheetAdjustColumns = [this] {
    if (view_) view_->AdjustHeaderColumns();
  };
  seams.SheetStoreColumns = [this] { controller_.StoreHeaderWidths(); };
  seams.ShowNewCalculation = [this](int32_t position, bool quick, int32_t expression) {
    ShowNewCalculation(position, quick, expression);
  };
}

// Call it once the other windows have filled their seams: they are tested and copied here, and one
// filled later would leave its command disabled. The form must outlive the functions set here.
void TSheetPage::Attach(TMainForm& form, const TWindowSeams& seams) {
  TMainForm* f = &form;
  controller_.Locked = [f] { return f->RunActive(); };
  controller_.DeleteRows = [f] { f->Execute(cmDelete); };
  controller_.ShowProblemDialog = [f](int mode) { f->ShowProblemDialog(mode); };
  if (seams.ShowValuesWindow) controller_.EditCalculation = [f] { f->Execute(cmEdit); };
  if (seams.DebugCalculation) controller_.Debug = [f] { f->Execute(cmDebug); };
  // An empty function is copied as empty, and CommandEnabled then refuses the command.
  controller_.EditOptions = seams.ShowCalculationOptions;
  controller_.PrintProblem = [this, f] {
    TCalculations* rows = w_.Problems.CurrentCalculations();
    if (rows) PrintProblemCommand(f, *rows, kMainCaption);
  };
}

void TSheetPage::ShowNewCalculation(int32_t position, bool quick, int32_t expressionIndex) {
  int32_t created = 0;
  if (quick) {
    created = TNewCalculation(w_, position).CreateQuick(expressionIndex);
  } else {
    TNewFormula dialog(w_, position, expressionIndex, view_ ? view_->window() : nullptr);
    if (dialog.exec() == QDialog::Accepted) created = dialog.CreatedIndex();
  }
  // A cancelled dialog leaves 0, and the current row stays. Otherwise the row is already in the
  // list, so its number survives the clamp.
  if (created > 0) controller_.SetCurrentRow(created);
}

} // namespace torvan
