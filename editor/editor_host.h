// What the editor asks of the windows around it: the find and replace
// dialogs, message boxes, the warning beep, the clipboard, the command
// selector and help. The application implements it with Qt; tests and the
// headless tool use TRecordingEditorHost.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

struct TFindReplace {
  std::string FindText;
  std::string ReplaceText;
  bool Prompt = false;
};

enum class TReplaceAnswer { Yes, No, Cancel, YesToAll };

class IEditorHost {
 public:
  virtual ~IEditorHost() = default;
  virtual void Beep() = 0;
  virtual void Information(std::string_view text) = 0;
  // A confirmation box with Yes, No, Cancel and Yes to all.
  virtual TReplaceAnswer ConfirmReplace(std::string_view text) = 0;
  // Modal dialogs opened with the current values; true only for OK, which
  // copies the values back.
  virtual bool FindDialog(std::string& findText) = 0;
  virtual bool ReplaceDialog(TFindReplace& values) = 0;
  // Clipboard text is CR LF text.
  virtual bool ClipboardHasText() = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
  virtual void CommandSelector() = 0;
  virtual void Help(std::string_view keyword) = 0;
};

// Records every request as one line ("beep", "info T", "confirm T",
// "clipboard T", "selector", "help W") and answers from scripted values;
// with no answers left a box is cancelled.
class TRecordingEditorHost : public IEditorHost {
 public:
  std::vector<std::string> Events;
  bool HasFind = false;
  std::string FindAnswer;
  bool HasReplace = false;
  TFindReplace ReplaceAnswer;
  std::deque<TReplaceAnswer> Answers;
  bool HasClipboard = false;
  std::string Clipboard;

  void Beep() override { Events.emplace_back("beep"); }
  void Information(std::string_view text) override {
    Events.push_back("info " + std::string(text));
  }
  TReplaceAnswer ConfirmReplace(std::string_view text) override {
    Events.push_back("confirm " + std::string(text));
    if (Answers.empty()) return TReplaceAnswer::Cancel;
    const TReplaceAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  bool FindDialog(std::string& findText) override {
    if (HasFind) findText = FindAnswer;
    return HasFind;
  }
  bool ReplaceDialog(TFindReplace& values) override {
    if (HasReplace) values = ReplaceAnswer;
    return HasReplace;
  }
  bool ClipboardHasText() override { return HasClipboard; }
  std::string ClipboardText() override { return Clipboard; }
  void SetClipboardText(std::string_view text) override {
    HasClipboard = true;
    Clipboard = text;
    Events.push_back("clipboard " + std::string(text));
  }
  void CommandSelector() override { Events.emplace_back("selector"); }
  void Help(std::string_view keyword) override { Events.push_back("help " + std::string(keyword)); }
};

} // namespace torvan
