// The Qt side of the script host: events, cursors, dialogs, message boxes
// and the clipboard, and output into one plain output pane or a script
// form's memo. The workbench and the stand-alone runner's window both
// build on it.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "runtime/host.h"

namespace torvan {

class TQtHostBase : public THost {
 public:
  // The window that stands for the program (the main window, or a
  // stand-alone application's own window).
  void SetMainWindow(QWidget* window) { main_ = window; }
  QWidget* MainWindow() const { return main_.data(); }
  // A close is waiting for the run to stop: waits end, recalculations
  // stop between rows.
  void SetQuitting(bool quitting) { quitting_ = quitting; }

  // The output pane: runs given its handle write there (plain text:
  // colour and style are not shown). Null: none.
  void SetOutputPane(QPlainTextEdit* pane) { pane_ = pane; }
  static intptr_t PaneHandle(const QPlainTextEdit* pane) {
    return reinterpret_cast<intptr_t>(pane);
  }
  // The caption of the host's message boxes.
  void SetMessageCaption(const QString& caption) { caption_ = caption; }

  bool OutputAlive(intptr_t target) override;
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override;
  void ClearOutput(intptr_t target) override;
  void PrintOutput(intptr_t, std::string_view) override {}
  void ProcessEvents() override;
  void ProcessPaintEventsOnly() override;
  void WaitForEvent() override;
  bool Quitting() override { return quitting_; }
  void BeginDefaultCursor() override;
  void EndDefaultCursor() override;
  bool MainWindowVisible() override;
  void SetMainWindowVisible(bool visible) override;
  bool FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) override;
  bool SelectDirectory(std::string_view initial, AnsiString& folder) override;
  void ShowMessage(std::string_view text, TMessageKind kind) override;
  bool Confirm(std::string_view text) override;
  void Beep() override;
  AnsiString ClipboardText() override;
  void SetClipboardText(std::string_view text) override;

  // The busy cursor of compiles and recalculations (nests).
  static void BeginBusy();
  static void EndBusy();

 private:
  QPointer<QWidget> main_;
  QPointer<QPlainTextEdit> pane_;
  QString caption_ = QStringLiteral("Torvan");
  bool quitting_ = false;
};

} // namespace torvan
