// The program's host for scripts and the workspace: events, cursors,
// dialogs, message boxes and the clipboard through Qt. Scripts get no
// output pane from it yet (the application frame brings its own).
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "runtime/host.h"
#include "workspace/user_messages.h"

namespace torvan {

class TQtHost final : public THost {
 public:
  // The window that stands for the program (the main window).
  void SetMainWindow(QWidget* window) { main_ = window; }
  // A close is waiting for the run to stop: waits end, recalculations
  // stop between rows.
  void SetQuitting(bool quitting) { quitting_ = quitting; }

  // The application frame's output pane: runs given its handle write
  // there (plain text: colour and style are not shown). Null: none.
  void SetOutputPane(QPlainTextEdit* pane) { pane_ = pane; }
  static intptr_t PaneHandle(const QPlainTextEdit* pane) { return reinterpret_cast<intptr_t>(pane); }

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
  bool quitting_ = false;
};

// The workspace's messages as message boxes over the active window.
class TQtMessages final : public IUserMessages {
 public:
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool ConfirmYesNo(std::string_view text) override;
};

} // namespace torvan
