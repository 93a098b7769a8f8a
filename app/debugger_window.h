// The debugger window: a top-level window of its own (no parent, its own
// task-bar entry) made once at start-up. The code view with the breakpoint
// gutter, the tool bar of the stop's commands and the watch grid; the
// logic is TDebuggerModel's.
#pragma once

#include <QPointer>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/debugger_model.h"
#include "app/frame_views.h"
#include "ui/my_form.h"

class QAction;
class QLineEdit;
class QEventLoop;
class QSplitter;

namespace torvan {

class TCodeEdit;
class TEditorFrames;
class TWorkspace;
struct TWindowSeams;

// The watch grid: Enter in the in-place editor commits the cell, inserts a
// row after it and opens the editor there; Backspace on an empty
// expression deletes the row, whether the editor is open or not.
class TWatchGrid final : public QTableWidget {
  Q_OBJECT

 public:
  explicit TWatchGrid(QWidget* parent = nullptr);
  std::function<void()> OnInsertRow;
  std::function<bool()> OnDeleteRow;
  bool Editing() const { return state() == EditingState; }
  // The open in-place editor, none when the grid is not editing.
  QLineEdit* OpenEditor() const;
  // What is typed into the open editor goes into its cell now.
  void CommitOpenEditor();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  friend class TWatchDelegate;
  // Backspace in the open editor of an empty expression.
  bool DeleteFromEditor(QLineEdit* editor);
  QPointer<QLineEdit> editor_;
};

class TDebuggerWindow final : public QWidget,
                              public TMyWindow,
                              public IDebuggerWindowView,
                              public IDebuggerView {
  Q_OBJECT

 public:
  explicit TDebuggerWindow(TWorkspace& workspace);
  ~TDebuggerWindow() override;
  // F1 opens the window's help topic; its own actions keep every other key.
  bool WindowKey(const QKeyEvent&, QWidget*, bool) override { return false; }

  TDebuggerModel& Model() { return *model_; }
  TCodeEdit* CodeView() const { return code_; }
  TWatchGrid* Watches() const { return grid_; }
  QWidget* WatchPanel() const { return ev_; }
  enum TCommand {
    cmStepOver,
    cmRun,
    cmTraceInto,
    cmEvaluate,
    cmClose,
    cmStop,
    cmClearAll,
    cmDebugPad,
    cmDropPad,
    cmCount
  };
  QAction* Action(TCommand c) const { return actions_[c]; }
  // The application frame's F11 (run in debug mode) and Ctrl+F11 (drop
  // the current page into this window).
  std::function<void()> OnRunCurrent;
  std::function<void()> OnDebugCurrent;

  void ApplyEditorFontSize(int32_t size);
  // The data file's section: filled before a save, applied after a load.
  void StoreSection(TDebuggerSection& section) const { model_->FillSection(section); }
  void ApplySection(const TDebuggerSection& section) { model_->ApplySection(section); }

  // IDebuggerView: the frames hand code over.
  void ShowCode(TCodes& code) override;
  void Show() override;

  // IDebuggerWindowView
  void SetCaption(std::string_view caption) override;
  void EnableRunActions(bool enabled) override;
  void SetSourceText(std::string_view text) override;
  void GotoLine(int32_t line) override;
  void Rehighlight() override;
  void ShowWatches() override;
  void ShowWatchResult(int32_t row) override;
  int32_t CurrentWatchRow() const override;
  void SetCurrentWatchRow(int32_t row) override;
  bool WatchEditorOpenOn(int32_t row) const override;
  void SetWatchEditorCaret(int32_t position) override;
  void ShowWindow() override;
  void WaitForCommand(const std::function<bool()>& done) override;
  void GetGeometry(TDebuggerSection& section) const override;
  void SetGeometry(const TDebuggerSection& section) override;

  // Whether the local loop of a stop is running.
  bool Waiting() const { return loop_ != nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Execute(TCommand c);
  // A command may have let the stopped run go on.
  void CheckLoop();

  std::unique_ptr<TDebuggerModel> model_;
  TCodeEdit* code_ = nullptr;
  QWidget* ev_ = nullptr;
  QSplitter* split_ = nullptr;
  TWatchGrid* grid_ = nullptr;
  QAction* actions_[cmCount] = {};
  QEventLoop* loop_ = nullptr;
  std::function<bool()> done_;
  bool filling_ = false;
  int32_t watchHeight_ = 0;
};

// Connects the window with the frames (code handed over, F11 and
// Ctrl+F11, the frame's slots for Clear all Breakpoints) and the main
// window's seams (ShowDebugger, the section before a save, the fonts).
void WireDebugger(TDebuggerWindow& debugger, TEditorFrames& frames, TWorkspace& workspace,
                  TWindowSeams& seams);

} // namespace torvan
