#include "forms/qt_form_factory.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "forms/script_form.h"

namespace torvan {

std::unique_ptr<IFormWindow> TQtFormFactory::CreateFormWindow(IFormEvents& events) {
  auto form = std::make_unique<TForm2>(events);
  form->BeforeShow = [this](TForm2& shown) {
    if (runner_) PlaceRunnerForm(shown);
  };
  return form;
}

void TQtFormFactory::ScreenSize(int32_t& width, int32_t& height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(0, 0);
  width = size.width();
  height = size.height();
}

void TQtFormFactory::SetApplicationWindow(IFormWindow& window) {
  application_ = dynamic_cast<TForm2*>(&window);
}

TForm2* TQtFormFactory::ApplicationWindow() const {
  return application_.data();
}

void TQtFormFactory::PlaceRunnerForm(TForm2& form) {
  // The owner is set on the native window, which holds it weakly: a form
  // that outlives its owner window is never freed with it.
  if (&form == application_) {
    form.setWindowFlags((form.windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    form.winId();
    form.windowHandle()->setTransientParent(nullptr);
    return;
  }
  // A form just closed may still be the active window until the window
  // system says otherwise: a hidden window owns nothing, the runner does.
  QWidget* owner = QApplication::activeWindow();
  if (!owner || owner == &form || !owner->isVisible()) owner = runner_;
  form.winId();
  if (owner) {
    owner->winId();
    form.windowHandle()->setTransientParent(owner->window()->windowHandle());
  }
}

TQtFormFactory& InstallQtFormFactory() {
  static TQtFormFactory factory;
  SetFormWindowFactory(&factory);
  return factory;
}

} // namespace torvan
