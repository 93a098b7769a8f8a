/*
 * Carries out the script host's requests with Qt: output, event processing, cursors, dialogs and
 * the clipboard. Output is addressed by a number, which is either a script form's memo or the
 * address of the output pane; each output call compares it with what is alive at that moment. The
 * windows are held by QPointer, so a destroyed pane or main window reads as null and calls for it
 * do nothing.
 */
#include "forms/qt_host_base.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextCursor>
#include <QTimer>

#include "ui/qt_text.h"
#include "forms/script_controls.h"

namespace torvan {

namespace {

// "Text|*.txt|All|*.*" becomes Qt's "Text (*.txt);;All (*.*)".
QString QtFilter(std::string_view filter) {
  // The parts are taken in pairs of name and pattern, and semicolons become the spaces that Qt
  // expects: "Text|*.txt;*.log" gives "Text (*.txt *.log)". A last part without a partner is
  // dropped.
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

bool TQtHostBase::OutputAlive(intptr_t target) {
  return (pane_ && target == PaneHandle(pane_)) || LiveOutputMemo(target) != nullptr;
}

void TQtHostBase::AppendOutput(intptr_t target, const TOutputPiece& piece) {
  // A script form's memo (SETOUTPUT) or the frame's pane; any other
  // target went away with its window and takes nothing.
  if (AppendToOutputMemo(target, piece.Text.view(), piece.NewLine)) return;
  if (!pane_ || target != PaneHandle(pane_)) return;
  QString text = ToQString(piece.Text.view());
  if (piece.NewLine) text += QLatin1Char('\n');
  // The text goes in through a cursor of its own, so it lands at the end wherever the user has put
  // the pane's cursor.
  QTextCursor end(pane_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  pane_->ensureCursorVisible();
}

void TQtHostBase::ClearOutput(intptr_t target) {
  if (QTextEdit* memo = LiveOutputMemo(target))
    memo->clear();
  else if (pane_ && target == PaneHandle(pane_))
    pane_->clear();
}

void TQtHostBase::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtHostBase::ProcessPaintEventsOnly() {
  // Key and mouse events are held back, not lost: Qt delivers them the next time events are
  // processed without this flag.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtHostBase::WaitForEvent() {
  // The timer's event ends the wait within a short while when nothing
  // else arrives.
  QTimer wake;
  wake.setSingleShot(true);
  // WaitForMoreEvents blocks until something arrives, so without this timer an idle program would
  // not return to its caller. The wait lasts about 100 ms at most.
  wake.start(100);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtHostBase::BeginDefaultCursor() {
  // Qt keeps override cursors on a stack, so each Begin needs its own End. An arrow set during a
  // busy stretch gives way to the wait cursor again.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
}

void TQtHostBase::EndDefaultCursor() {
  QApplication::restoreOverrideCursor();
}

void TQtHostBase::BeginBusy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtHostBase::EndBusy() {
  QApplication::restoreOverrideCursor();
}

bool TQtHostBase::MainWindowVisible() {
  return main_ && main_->isVisible();
}

void TQtHostBase::SetMainWindowVisible(bool visible) {
  if (main_) main_->setVisible(visible);
}

bool TQtHostBase::FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) {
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
  // The list is cleared on cancel too, so a false result comes with an empty list and not with the
  // caller's old names.
  names.clear();
  for (const QString& name : chosen)
    names.emplace_back(FromQString(name));
  return !names.empty();
}

bool TQtHostBase::SelectDirectory(std::string_view initial, AnsiString& folder) {
  const QString chosen =
      QFileDialog::getExistingDirectory(DialogParent(), QString(), ToQString(initial));
  // On cancel the caller's folder stays unchanged.
  if (chosen.isEmpty()) return false;
  folder = AnsiString(FromQString(chosen));
  return true;
}

void TQtHostBase::ShowMessage(std::string_view text, TMessageKind kind) {
  QMessageBox box(kind == mkInformation ? QMessageBox::Information : QMessageBox::NoIcon, caption_,
                  ToQString(text), QMessageBox::Ok, DialogParent());
  box.exec();
}

bool TQtHostBase::Confirm(std::string_view text) {
  // Closing the box with Escape counts as Cancel and answers false.
  return QMessageBox::question(DialogParent(), caption_, ToQString(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtHostBase::Beep() {
  QApplication::beep();
}

AnsiString TQtHostBase::ClipboardText() {
  return AnsiString(FromQString(QApplication::clipboard()->text()));
}

void TQtHostBase::SetClipboardText(std::string_view text) {
  QApplication::clipboard()->setText(ToQString(text));
}

} // namespace torvan
