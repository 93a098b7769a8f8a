// The factory of script form windows made of Qt widgets.
#pragma once

#include <QPointer>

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

 private:
  QPointer<TForm2> application_;
};

// The program's one factory, set as the run-time's for as long as the
// program runs.
void InstallQtFormFactory();

} // namespace torvan
