#include "forms/qt_form_factory.h"

#include <QGuiApplication>
#include <QScreen>

#include "forms/script_form.h"

namespace torvan {

std::unique_ptr<IFormWindow> TQtFormFactory::CreateFormWindow(IFormEvents& events) {
  return std::make_unique<TForm2>(events);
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

TForm2* TQtFormFactory::ApplicationWindow() const { return application_.data(); }

void InstallQtFormFactory() {
  static TQtFormFactory factory;
  SetFormWindowFactory(&factory);
}

} // namespace torvan
