#include "app/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextCursor>
#include <QTimer>

#include "forms/qt_text.h"

namespace torvan {

namespace {

// "Text|*.txt|All|*.*" becomes Qt's "Text (*.txt);;All (*.*)".
QString QtFilter(std::string_view filter) {
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    entries << parts[i] + QStringLiteral(" (") +
                   QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  return entries.join(QStringLiteral(";;"));
}

QWidget* DialogParent() {
  return QApplication::activeWindow();
}

} // namespace

bool TQtHost::OutputAlive(intptr_t target) {
  return pane_ && target == PaneHandle(pane_);
}

void TQtHost::AppendOutput(intptr_t target, const TOutputPiece& piece) {
  if (!OutputAlive(target)) return;
  QString text = ToQString(piece.Text.view());
  if (piece.NewLine) text += QLatin1Char('\n');
  QTextCursor end(pane_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  pane_->ensureCursorVisible();
}

void TQtHost::ClearOutput(intptr_t target) {
  if (OutputAlive(target)) pane_->clear();
}

void TQtHost::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtHost::ProcessPaintEventsOnly() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtHost::WaitForEvent() {
  // The timer's event ends the wait within a short while when nothing
  // else arrives.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(100);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtHost::BeginDefaultCursor() {
  QApplication::setOverrideCursor(Qt::ArrowCursor);
}

void TQtHost::EndDefaultCursor() {
  QApplication::restoreOverrideCursor();
}

void TQtHost::BeginBusy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtHost::EndBusy() {
  QApplication::restoreOverrideCursor();
}

bool TQtHost::MainWindowVisible() {
  return main_ && main_->isVisible();
}

void TQtHost::SetMainWindowVisible(bool visible) {
  if (main_) main_->setVisible(visible);
}

bool TQtHost::FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) {
  const QString folder = ToQString(request.InitialFolder.view());
  const QString filter = QtFilter(request.Filter.view());
  QStringList chosen;
  if (request.Save) {
    const QString name = QFileDialog::getSaveFileName(DialogParent(), QString(), folder, filter);
    if (!name.isEmpty()) chosen << name;
  } else if (request.Multiple) {
    chosen = QFileDialog::getOpenFileNames(DialogParent(), QString(), folder, filter);
  } else {
    const QString name = QFileDialog::getOpenFileName(DialogParent(), QString(), folder, filter);
    if (!name.isEmpty()) chosen << name;
  }
  names.clear();
  for (const QString& name : chosen)
    names.emplace_back(FromQString(name));
  return !names.empty();
}

bool TQtHost::SelectDirectory(std::string_view initial, AnsiString& folder) {
  const QString chosen =
      QFileDialog::getExistingDirectory(DialogParent(), QString(), ToQString(initial));
  if (chosen.isEmpty()) return false;
  folder = AnsiString(FromQString(chosen));
  return true;
}

void TQtHost::ShowMessage(std::string_view text, TMessageKind kind) {
  QMessageBox box(kind == mkInformation ? QMessageBox::Information : QMessageBox::NoIcon,
                  QStringLiteral("Torvan"), ToQString(text), QMessageBox::Ok, DialogParent());
  box.exec();
}

bool TQtHost::Confirm(std::string_view text) {
  return QMessageBox::question(DialogParent(), QStringLiteral("Torvan"), ToQString(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtHost::Beep() {
  QApplication::beep();
}

AnsiString TQtHost::ClipboardText() {
  return AnsiString(FromQString(QApplication::clipboard()->text()));
}

void TQtHost::SetClipboardText(std::string_view text) {
  QApplication::clipboard()->setText(ToQString(text));
}

void TQtMessages::ShowInformation(std::string_view text) {
  QMessageBox::information(DialogParent(), QStringLiteral("Torvan"), ToQString(text));
}

void TQtMessages::ShowError(std::string_view text) {
  QMessageBox::critical(DialogParent(), QStringLiteral("Torvan"), ToQString(text));
}

bool TQtMessages::ConfirmYesNo(std::string_view text) {
  return QMessageBox::question(DialogParent(), QStringLiteral("Torvan"), ToQString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace torvan
