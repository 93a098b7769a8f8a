// An editor engine with the real highlighter, a recording host and the
// tool's metrics: cells 8 x 16 pixels, a view of 80 x 25 cells.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compiler/Uexpr.h"
#include "editor/editor_core.h"
#include "editor/highlighter.h"

namespace torvan::test {

// SetUp builds a fresh engine before each test; tests drive it through Load, Keys and Type and
// compare the strings from Text, Caret and Sel.
class EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  void SetUp() override { Make(false); }

  // A second call replaces the engine, while host and gutter keep what they have recorded. The
  // gutter's width is added so that 80 columns leave 640 pixels for text.
  void Make(bool dbg, int cols = 80, int rows = 25) {
    editor = std::make_unique<TCodeEditCore>(&host);
    editor->SetCellSize(8, 16);
    editor->SetForDbg(dbg);
    editor->SetClientSize(cols * 8 + editor->GutterWidth(), rows * 16);
    // The handler reads functions when it runs, so a test must set it before the engine asks for
    // its highlighter.
    editor->OnHighlight = [this]() {
      auto hl = std::make_unique<THText>(functions);
      hl->OnCommandSelector = [this] { host.CommandSelector(); };
      return hl;
    };
    editor->OnGutterClick = [this](int32_t line) { gutter.push_back(line); };
    editor->Loaded();
  }
  // Text, then the caret cell.
  void Load(const std::string& text, int x = 0, int y = 0) {
    editor->SetText(text);
    editor->SetCaret(x, y);
  }
  void Keys(std::initializer_list<int> codes, bool shift = false) {
    for (int c : codes)
      editor->Execute(c, shift);
  }
  void Type(const std::string& s) {
    // Where char is signed, byte E9 would arrive as -23 without the cast; with it the code is 233.
    for (char c : s)
      editor->Execute(static_cast<unsigned char>(c), false);
  }
  std::string Text() const { return editor->RawText(); }
  std::string Caret() const {
    return std::to_string(editor->CaretX()) + "," + std::to_string(editor->CaretY());
  }
  std::string Sel() const {
    return std::to_string(editor->SelStart()) + "," + std::to_string(editor->SelEnd());
  }
  // The invariant every operation keeps.
  void ExpectInside() const {
    IHighlight* hl = editor->Highlighter();
    EXPECT_GE(editor->CaretY(), 0);
    EXPECT_LE(editor->CaretY(), hl->LastLineIndex());
    // Columns have no upper bound here, so a caret beyond its line's end passes.
    EXPECT_GE(editor->CaretX(), 0);
    EXPECT_GE(editor->TopLine(), 0);
    EXPECT_LE(editor->TopLine(), hl->LastLineIndex());
    EXPECT_GE(editor->LeftCol(), 0);
  }

  // Not owned by the fixture.
  TFunctions* functions = nullptr;
  TRecordingEditorHost host;
  // Declared after host, whose address it holds, so it is destroyed first.
  std::unique_ptr<TCodeEditCore> editor;
  std::vector<int32_t> gutter;
};

} // namespace torvan::test
