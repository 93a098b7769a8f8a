// A host that records what the run-time asks of the windows and answers
// from what the test set up: which output targets are alive, what the
// dialogs return, whether the application quits. `OnEvent` plays the part
// of the user and of event handlers: it runs whenever the run-time lets
// the host process events.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/host.h"

namespace torvan::test {

class TRecordingHost : public THost {
 public:
  struct TWrite {
    intptr_t Target;
    TOutputPiece Piece;
  };

  // ---- what was asked ----
  std::vector<TWrite> Writes;
  std::vector<intptr_t> Cleared;
  std::vector<std::pair<intptr_t, std::string>> Printed;
  std::vector<TFileDialogRequest> FileDialogs;
  std::vector<std::string> DirectoryDialogs;
  std::vector<std::pair<std::string, TMessageKind>> Messages;
  std::vector<std::string> Confirmations;
  int ProcessEventsCalls = 0;
  int PaintOnlyCalls = 0;
  int WaitForEventCalls = 0;
  int CursorBegins = 0;
  int CursorDepth = 0;
  int Beeps = 0;
  std::vector<bool> MainWindowChanges;
  int ClipboardReads = 0;
  int ClipboardWrites = 0;

  // ---- how to answer ----
  std::set<intptr_t> AliveTargets{kConsoleOutput};
  bool QuittingNow = false;
  bool MainVisible = true;
  bool DialogAccepted = true;
  std::vector<AnsiString> DialogNames;
  AnsiString DirectoryAnswer;
  bool ConfirmAnswer = true;
  // The clipboard's text: read by the run-time and replaced when it writes.
  AnsiString Clipboard;
  // Runs each time events are processed or awaited.
  std::function<void()> OnEvent;

  // The text a target holds, line ends as a pane writes them (CR LF).
  std::string TextOf(intptr_t target) const {
    std::string text;
    for (const TWrite& w : Writes) {
      if (w.Target != target) continue;
      text += w.Piece.Text.view();
      if (w.Piece.NewLine) text += "\r\n";
    }
    return text;
  }

  bool OutputAlive(intptr_t target) override { return AliveTargets.count(target) != 0; }
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override {
    Writes.push_back({target, piece});
  }
  void ClearOutput(intptr_t target) override { Cleared.push_back(target); }
  void PrintOutput(intptr_t target, std::string_view title) override {
    Printed.emplace_back(target, std::string(title));
  }
  void ProcessEvents() override {
    ++ProcessEventsCalls;
    if (OnEvent) OnEvent();
  }
  void ProcessPaintEventsOnly() override { ++PaintOnlyCalls; }
  void WaitForEvent() override {
    ++WaitForEventCalls;
    if (OnEvent) OnEvent();
  }
  bool Quitting() override { return QuittingNow; }
  void BeginDefaultCursor() override {
    ++CursorBegins;
    ++CursorDepth;
  }
  void EndDefaultCursor() override { --CursorDepth; }
  bool MainWindowVisible() override { return MainVisible; }
  void SetMainWindowVisible(bool visible) override {
    MainVisible = visible;
    MainWindowChanges.push_back(visible);
  }
  bool FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) override {
    FileDialogs.push_back(request);
    if (DialogAccepted) names = DialogNames;
    return DialogAccepted;
  }
  bool SelectDirectory(std::string_view initial, AnsiString& folder) override {
    DirectoryDialogs.emplace_back(initial);
    if (DialogAccepted) folder = DirectoryAnswer;
    return DialogAccepted;
  }
  void ShowMessage(std::string_view text, TMessageKind kind) override {
    Messages.emplace_back(std::string(text), kind);
  }
  bool Confirm(std::string_view text) override {
    Confirmations.emplace_back(text);
    return ConfirmAnswer;
  }
  void Beep() override { ++Beeps; }
  AnsiString ClipboardText() override {
    ++ClipboardReads;
    return Clipboard;
  }
  void SetClipboardText(std::string_view text) override {
    ++ClipboardWrites;
    Clipboard = AnsiString(text);
  }
};

} // namespace torvan::test
