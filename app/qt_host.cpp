/*
 * Turns the workspace's messages into modal boxes, so each call returns only after the user has
 * answered.
 */
#include "app/qt_host.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/qt_text.h"

namespace torvan {

void TQtMessages::ShowInformation(std::string_view text) {
  QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Torvan"), ToQString(text));
}

void TQtMessages::ShowError(std::string_view text) {
  QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Torvan"), ToQString(text));
}

// Anything but Yes counts as a refusal, including closing the box with Escape.
bool TQtMessages::ConfirmYesNo(std::string_view text) {
  return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Torvan"),
                               ToQString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace torvan
