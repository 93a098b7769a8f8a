// The debugger window's logic without any widget: which code it shows and
// how (caption, run actions, current line, breakpoint marks), the four
// commands of a stop, the watch list and the window's section of the data
// file. The window implements IDebuggerWindowView; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/window_sections.h"

namespace torvan {

class TCodes;
class TWorkspace;

class IDebuggerWindowView {
 public:
  virtual ~IDebuggerWindowView() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  // Step Over, Run, Trace Into and Stop.
  virtual void EnableRunActions(bool enabled) = 0;
  // The code view's text (CR LF or CR line ends in, as the code holds it).
  virtual void SetSourceText(std::string_view text) = 0;
  virtual void GotoLine(int32_t line) = 0;
  // Repaints the code view's gutter and current-line marks.
  virtual void Rehighlight() = 0;
  // The watch rows changed in number or text: show them again.
  virtual void ShowWatches() = 0;
  // One result cell changed.
  virtual void ShowWatchResult(int32_t row) = 0;
  virtual int32_t CurrentWatchRow() const = 0; // 0-based
  virtual void SetCurrentWatchRow(int32_t row) = 0;
  // Whether the grid's in-place editor is open on `row`; if so its caret
  // may be moved to a character position.
  virtual bool WatchEditorOpenOn(int32_t row) const = 0;
  virtual void SetWatchEditorCaret(int32_t position) = 0;
  // Shows the window, raised and active.
  virtual void ShowWindow() = 0;
  // The local loop of a stop: the other windows disabled, until `done`.
  virtual void WaitForCommand(const std::function<bool()>& done) = 0;
  // Frame position, client size and the watch panel's height.
  virtual void GetGeometry(TDebuggerSection& section) const = 0;
  virtual void SetGeometry(const TDebuggerSection& section) = 0;
};

struct TScreenRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Contains(int32_t x, int32_t y) const {
    return x >= Left && y >= Top && x < Left + Width && y < Top + Height;
  }
};

// The geometry a record asks for, made usable: no size gives 640 x 480
// centred on the primary screen, no watch panel height 120, a position on
// no screen moves onto the primary one.
void FitDebuggerGeometry(TDebuggerSection& section, const TScreenRect& primary,
                         const std::vector<TScreenRect>& screens);

class TDebuggerModel {
 public:
  TDebuggerModel(TWorkspace& workspace, IDebuggerWindowView& view);
  ~TDebuggerModel();
  TDebuggerModel(const TDebuggerModel&) = delete;
  TDebuggerModel& operator=(const TDebuggerModel&) = delete;

  // Makes this model the one the virtual machine enters at a break.
  void InstallBreakHook();

  // ---- showing code --------------------------------------------------------
  void SetCode(TCodes* code) { code_ = code; }
  TCodes* Code() const { return code_; }
  void ShowCode();
  // The frames' way in: shows `code`, then the window.
  void ShowCodeAndWindow(TCodes& code);
  const std::string& Caption() const { return caption_; }
  int32_t CurrentLine() const { return currentLine_; }

  // ---- a stop ----------------------------------------------------------------
  // The virtual machine stopped at a break: holds it until a command.
  void EnterBreak();
  bool Running() const { return running_ != 0; }
  bool Stopped() const { return stopped_; }
  void SetRunning();
  void StepOver();
  void Run();
  void TraceInto();
  // Ends the debugged run at its next stop check.
  void Terminate();
  // Stop as a command: terminate, then let the run go on to its end.
  void Stop();

  // ---- the code view ---------------------------------------------------------
  // Whether `line` can hold a breakpoint, and its mark: 2 the current line,
  // 1 a breakpoint, 0 none.
  void LineInfo(int32_t line, bool& canHold, int32_t& mode);
  void GutterClick(int32_t line);
  // Asks first; every breakpoint of every code this program knows goes.
  void ClearAllBreakpoints();
  // The codes of the application frame's slots, for Clear all Breakpoints.
  std::function<std::vector<TCodes*>()> FrameCodes;

  // Whether the window may close now; a stopped run is ended on Yes.
  bool CloseQuery();
  // The application is quitting: a stopped run is let go.
  void Quit();

  // ---- watches ---------------------------------------------------------------
  const std::vector<TWatchRow>& Watches() const { return watches_; }
  void SetWatchExpression(int32_t row, std::string_view text);
  void RefreshWatches();
  // The Evaluate command: outside a run every calculation may be named.
  void Evaluate();
  // Enter: an empty row after the current one becomes current.
  void InsertWatchRow();
  // Backspace: deletes the current row when its expression is empty (the
  // only row is just emptied); true when the key was used.
  bool DeleteWatchRow();

  // ---- the data file ---------------------------------------------------------
  void FillSection(TDebuggerSection& section) const;
  void ApplySection(const TDebuggerSection& section);

 private:
  void CodeDisposed(const TCodes& code);

  TWorkspace& w_;
  IDebuggerWindowView& view_;
  TCodes* code_ = nullptr;
  TCodes* shownLast_ = nullptr;
  std::string title_;
  std::string caption_;
  int32_t currentLine_ = 0;
  bool runActions_ = false;
  uint8_t running_ = 1;
  bool stopped_ = false;
  std::vector<TWatchRow> watches_{1};
  int32_t disposalId_ = 0;
};

} // namespace torvan
