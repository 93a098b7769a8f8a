// The factory of script form windows made of Qt widgets.
#pragma once

#include <QPointer>
#include <QWidget>

#include "runtime/form_window.h"

namespace torvan {

class TForm2;

class TQtFormFactory final : public IFormWindowFactory {
 public:
  std::unique_ptr<IFormWindow> CreateFormWindow(IFormEvents& events) override;
  void ScreenSize(int32_t& width, int32_t& height) override;
  void SetApplicationWindow(IFormWindow& window) override;
  // The form that stands for a stand-alone application's main window,
  // nullptr when none (or once it is gone).
  TForm2* ApplicationWindow() const;

  // A stand-alone runner's output window (null: the workbench). While one
  // is set, the application's form shows as a top-level window of its own
  // (no owner, its own task-bar entry) and every other form is transient
  // for the runner window active when it shows.
  void SetRunnerWindow(QWidget* window) { runner_ = window; }

 private:
  void PlaceRunnerForm(TForm2& form);

  QPointer<TForm2> application_;
  QPointer<QWidget> runner_;
};

// The program's one factory, set as the run-time's for as long as the
// program runs.
TQtFormFactory& InstallQtFormFactory();

} // namespace torvan
