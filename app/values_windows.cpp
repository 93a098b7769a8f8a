/*
 * Keeps weak pointers to the values windows and links them with the rest of the program. Install
 * hands out the closures that open and close a row's window, while the environment filled in by
 * the constructor lets those windows show, hide or close the main window. Show matches a row to
 * its form through the row's ResultWindow, compared with the forms' controllers. DeleteAll frees
 * the forms when the main window is destroyed or when the registry itself goes.
 */
#include "app/values_window.h"

#include <QApplication>

#include "app/main_window.h"
#include "workspace/calculations.h"

namespace torvan {

TValuesWindows::TValuesWindows(TWorkspace& workspace, QObject* parent)
    : QObject(parent), w_(workspace) {
  env_.MainWindowVisible = [this] {
    QWidget* main = MainWindow();
    return main && main->isVisible();
  };
  env_.SetMainWindowVisible = [this](bool visible) {
    if (QWidget* main = MainWindow()) {
      main->setVisible(visible);
      if (visible) {
        main->raise();
        main->activateWindow();
      }
    }
  };
  env_.CloseMainWindow = [this] {
    QWidget* main = MainWindow();
    return main && main->close();
  };
}

TValuesWindows::~TValuesWindows() {
  DeleteAll();
}

void TValuesWindows::SetMainWindow(QWidget* main) {
  if (main_ == main) return;
  // A main window that has been replaced must not free the forms when it is destroyed later, so
  // its connection is cut first.
  if (main_) disconnect(main_, nullptr, this, nullptr);
  main_ = main;
  // The windows show rows the main window's workspace owns: they go first.
  if (main_) connect(main_, &QObject::destroyed, this, [this] { DeleteAll(); });
}

QWidget* TValuesWindows::MainWindow() {
  if (!main_) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TMainForm*>(top)) {
        SetMainWindow(form);
        break;
      }
  }
  return main_;
}

void TValuesWindows::Install(TWindowSeams& seams) {
  seams.ShowValuesWindow = [this](TCalculation* row) { Show(row); };
  seams.CloseValuesWindows = [this](TCalculations& rows, TCalculation* row) { Close(rows, row); };
  // Installed after the dialogs' seams, so that it finds theirs.
  env_.CalculationOptions = seams.ShowCalculationOptions;
  auto fonts = seams.ApplyFonts;
  // Wraps the ApplyFonts set before. The weak pointer lets the closure outlive the registry; then
  // just the earlier function runs.
  seams.ApplyFonts = [fonts, self = QPointer<TValuesWindows>(this)] {
    if (fonts) fonts();
    if (self)
      for (TValForm* form : self->Windows())
        form->ApplyFonts();
  };
}

TValForm* TValuesWindows::Show(TCalculation* row) {
  if (!row) return nullptr;
  MainWindow();
  TValForm* form = nullptr;
  if (auto* controller = dynamic_cast<TValuesController*>(row->ResultWindow)) {
    for (const QPointer<TValForm>& w : windows_)
      if (w && &w->Controller() == controller) form = w;
  }
  if (!form) {
    form = new TValForm(w_, env_);
    // Forms destroyed since the last opening have left null pointers, which are dropped before the
    // list grows.
    std::erase_if(windows_, [](const QPointer<TValForm>& w) { return !w; });
    windows_.emplace_back(form);
    form->Controller().Open(*row);
  }
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

void TValuesWindows::Close(TCalculations& rows, TCalculation* row) {
  if (row) {
    if (row->ResultWindow) row->ResultWindow->CloseWindow();
    return;
  }
  rows.CloseResultWindows();
}

void TValuesWindows::DeleteAll() {
  std::vector<QPointer<TValForm>> windows;
  // The list is emptied before the first delete, so code run by a form's destructor finds no
  // half-freed neighbours in it.
  windows.swap(windows_);
  for (const QPointer<TValForm>& w : windows)
    delete w.data();
}

std::vector<TValForm*> TValuesWindows::Windows() const {
  std::vector<TValForm*> out;
  for (const QPointer<TValForm>& w : windows_)
    if (w && w->Controller().IsOpen()) out.push_back(w);
  return out;
}

} // namespace torvan
