// The editor frames as widgets: the application frame of the Applications
// page and the function and constants frames of the Library page, thin
// over their controllers, and the seams through which the main window
// drives them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/app_frame_model.h"
#include "app/function_frame_model.h"
#include "app/seams.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabWidget;

namespace torvan {

class TCodeEdit;
class TMainForm;

// An editor widget as the controllers see it.
class TCodeEditAdapter final : public IFrameEditor {
 public:
  explicit TCodeEditAdapter(TCodeEdit* editor) : e_(editor) {}
  std::string Text() const override;
  void SetText(std::string_view text) override;
  void Clear() override;
  void InsertText(std::string_view text) override;
  void GotoLine(int32_t line) override;
  int32_t GetCaretTextPos() const override;
  void SetCaretTextPos(int32_t position) override;
  void Rehighlight() override;
  void SaveState(TEditorSlot& slot) const override;
  void RestoreState(const TEditorSlot& slot) override;
  bool ReadOnly() const override;
  void SetFontSize(int32_t size) override;
  bool Focus() override;

 private:
  TCodeEdit* e_;
};

// Three centred panels: caret line, caret column, message.
class TStatusPanels final : public QWidget, public IStatusPanels {
 public:
  TStatusPanels(int first, int second, QWidget* parent = nullptr);
  void SetPanel(int panel, std::string_view text) override;
  std::string Panel(int panel) const override;
  void Repaint() override;
  QLabel* Label(int panel) const { return labels_[panel - 1]; }

 private:
  QLabel* labels_[3];
};

// The debugger window as the frames reach it; empty until there is one.
struct TDebuggerLink final : IDebuggerView {
  std::function<void(TCodes& code)> OnShowCode;
  std::function<void()> OnShow;
  void ShowCode(TCodes& code) override {
    if (OnShowCode) OnShowCode(code);
  }
  void Show() override {
    if (OnShow) OnShow();
  }
};

class TAppFrame final : public QWidget, public IAppFrameView, public IOutputPane {
  Q_OBJECT

 public:
  TAppFrame(TWorkspace& workspace, IDebuggerView* debugger, QWidget* parent = nullptr);
  ~TAppFrame() override;

  TAppFrameModel& Model() { return *model_; }
  TCodeEdit* Editor(int slot) const { return editors_[slot]; }
  QPlainTextEdit* Output() const { return mem_; }
  QTabWidget* Pages() const { return tb_; }
  TStatusPanels* Status() const { return status_; }
  // The build button: the build dialog over the current source and its
  // executable settings; nothing while a script runs or a debug session
  // exists.
  void SpeedButton3Click();
  void ApplyFonts();

  // IAppFrameView
  int ActivePage() const override;
  void SetActivePage(int page) override;
  void ShowApplicationPanel(bool application) override;
  std::string AppName() const override;
  void SetAppName(std::string_view text) override;
  void SetRunControlsEnabled(bool enabled) override;
  int32_t OutputHeight() const override;
  void SetOutputHeight(int32_t height) override;
  // 0 until the frame has been laid out: before that its height says
  // nothing.
  int32_t FrameHeight() const override;
  // IOutputPane
  std::string Text() const override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;
  void Clear() override;
  intptr_t Target() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCodeEdit* MakeEditor(int slot);
  // The splitter's sizes for an output height, once it has its own.
  void ApplyOutputHeight();
  // The least height that shows the page tabs and a few lines of the editor.
  int MinimumEditorHeight() const;

  TWorkspace& w_;
  TCodeEdit* editors_[kCodeSlots] = {};
  std::unique_ptr<TCodeEditAdapter> adapters_[kCodeSlots];
  QTabWidget* tb_ = nullptr;
  QPointer<QWidget> focusBeforeRun_; // the editor typed in when a run began
  QWidget* appPanel_ = nullptr;
  QLabel* appName_ = nullptr;
  QStackedWidget* top_ = nullptr;
  QSplitter* spl_ = nullptr;
  QPlainTextEdit* mem_ = nullptr;
  TStatusPanels* status_ = nullptr;
  QAction* actEval_ = nullptr;
  QAction* dropDbg_ = nullptr;
  QAction* runDbg_ = nullptr;
  QAction* syntaxCheck_ = nullptr;
  QAction* build_ = nullptr;
  int32_t pendingOutput_ = 0; // an output height waiting for the first layout
  std::unique_ptr<TAppFrameModel> model_;
};

// The function frame (name, source, title, buttons) and the constants
// frame (one source, "Accept").
class TFunctionFrame final : public QWidget, public IFrameNameField {
  Q_OBJECT

 public:
  TFunctionFrame(TWorkspace& workspace, IDebuggerView* debugger, QWidget* parent = nullptr);
  ~TFunctionFrame() override;
  // The controller comes with the Library tree it changes.
  void Connect(ILibraryTree& tree);
  TFunctionFrameModel* Model() { return model_.get(); }
  TCodeEdit* Editor() const { return funcExpr_; }
  QLineEdit* NameEdit() const { return funcNm_; }
  TStatusPanels* Status() const { return status_; }

  std::string Text() const override;
  void SetText(std::string_view text) override;
  bool Focus() override;

 private:
  TWorkspace& w_;
  IDebuggerView* debugger_;
  QLabel* opKind_ = nullptr;
  QLineEdit* funcNm_ = nullptr;
  TCodeEdit* funcExpr_ = nullptr;
  TStatusPanels* status_ = nullptr;
  std::unique_ptr<TCodeEditAdapter> adapter_;
  std::unique_ptr<TFunctionFrameModel> model_;
};

class TConstantsFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit TConstantsFrame(TWorkspace& workspace, QWidget* parent = nullptr);
  ~TConstantsFrame() override;
  void Connect(ILibraryTree& tree);
  TConstantsFrameModel* Model() { return model_.get(); }
  TCodeEdit* Editor() const { return edConst_; }
  TStatusPanels* Status() const { return status_; }

 private:
  TWorkspace& w_;
  TCodeEdit* edConst_ = nullptr;
  TStatusPanels* status_ = nullptr;
  std::unique_ptr<TCodeEditAdapter> adapter_;
  std::unique_ptr<TConstantsFrameModel> model_;
};

// The three frames plugged into the main window.
class TEditorFrames {
 public:
  explicit TEditorFrames(TWorkspace& workspace);
  ~TEditorFrames();
  void Install(TWindowSeams& seams);
  // After the main window was made over the loaded workspace: the Library
  // tree, the output pane as the runs' default output, the frame's section.
  void Attach(TMainForm& form);

  TAppFrame* App() const { return app_; }
  TFunctionFrame* Function() const { return function_; }
  TConstantsFrame* Constants() const { return constants_; }
  TDebuggerLink& Debugger() { return debugger_; }

 private:
  TWorkspace& w_;
  TDebuggerLink debugger_;
  QPointer<TAppFrame> app_;
  QPointer<TFunctionFrame> function_;
  QPointer<TConstantsFrame> constants_;
  TMainForm* form_ = nullptr;
};

} // namespace torvan
