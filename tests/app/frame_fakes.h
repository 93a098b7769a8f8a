// Recording stand-ins for the widgets of the editor frames: editors that
// report their changes as the editor widget does, status panels, the
// output pane with the host that writes into it, the frame's view and the
// debugger window.
#pragma once

#include <string>
#include <vector>

#include "app/frame_views.h"
#include "tests/support/recording_host.h"

namespace torvan::test {

struct FakeEditor : IFrameEditor {
  std::string text;
  int32_t caret = -1; // the last SetCaretTextPos; -1 when never moved
  TEditorSlot state;
  int focusCalls = 0, rehighlights = 0;
  int32_t fontSize = 0;
  std::function<void()> onChange; // the widget's change event

  std::string Text() const override { return text; }
  void SetText(std::string_view t) override {
    text = t;
    if (onChange) onChange();
  }
  void Clear() override { SetText(""); }
  void InsertText(std::string_view t) override {
    text += t;
    if (onChange) onChange();
  }
  void GotoLine(int32_t) override {}
  int32_t GetCaretTextPos() const override { return caret; }
  void SetCaretTextPos(int32_t p) override { caret = p; }
  void Rehighlight() override { ++rehighlights; }
  void SaveState(TEditorSlot& s) const override { s = state; }
  void RestoreState(const TEditorSlot& s) override { state = s; }
  bool ReadOnly() const override { return false; }
  void SetFontSize(int32_t size) override { fontSize = size; }
  bool Focus() override {
    ++focusCalls;
    return true;
  }
  // The user types: the text changes and the widget says so.
  void Type(const std::string& t) {
    text = t;
    if (onChange) onChange();
  }
};

struct FakeNameField : IFrameNameField {
  std::string text;
  int focusCalls = 0;
  std::function<void()> onChange;
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override {
    text = t;
    if (onChange) onChange();
  }
  bool Focus() override {
    ++focusCalls;
    return true;
  }
  void Type(const std::string& t) { SetText(t); }
};

struct FakeStatus : IStatusPanels {
  std::string panels[4];
  int repaints = 0;
  void SetPanel(int panel, std::string_view text) override { panels[panel] = text; }
  std::string Panel(int panel) const override { return panels[panel]; }
  void Repaint() override { ++repaints; }
};

constexpr intptr_t kPaneTarget = 0x7A11;

struct FakePane : IOutputPane {
  std::string text;
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override { text = t; }
  void Append(std::string_view t) override { text += t; }
  void Clear() override { text.clear(); }
  intptr_t Target() const override { return kPaneTarget; }
};

// Runs write into the pane through the host, as the program's host does.
struct PaneHost : TRecordingHost {
  FakePane* pane = nullptr;
  PaneHost() { AliveTargets.insert(kPaneTarget); }
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override {
    TRecordingHost::AppendOutput(target, piece);
    if (pane && target == kPaneTarget) {
      pane->text += piece.Text.view();
      if (piece.NewLine) pane->text += "\r\n";
    }
  }
};

struct FakeAppView : IAppFrameView {
  int page = 0;
  bool appPanel = false;
  std::string appName;
  bool runEnabled = true;
  std::vector<bool> enables; // every change of the run controls
  int32_t outputHeight = 100, frameHeight = 400;
  int ActivePage() const override { return page; }
  void SetActivePage(int p) override { page = p; }
  void ShowApplicationPanel(bool application) override { appPanel = application; }
  std::string AppName() const override { return appName; }
  void SetAppName(std::string_view text) override { appName = text; }
  void SetRunControlsEnabled(bool enabled) override {
    runEnabled = enabled;
    enables.push_back(enabled);
  }
  int32_t OutputHeight() const override { return outputHeight; }
  void SetOutputHeight(int32_t h) override { outputHeight = h; }
  int32_t FrameHeight() const override { return frameHeight; }
};

struct FakeDebugger : IDebuggerView {
  std::vector<TCodes*> shown;
  int showCalls = 0;
  void ShowCode(TCodes& code) override { shown.push_back(&code); }
  void Show() override { ++showCalls; }
};

} // namespace torvan::test
