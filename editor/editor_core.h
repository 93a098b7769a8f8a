// The editor's engine without a widget: the text, the caret and view cells,
// the selection, the undo history, the bookmarks, the mouse and view
// arithmetic, the command executor, find and replace, and the popup's
// enabling. The widget paints from it and feeds it keys and mouse events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_host.h"
#include "editor/highlight_hook.h"
#include "editor/editor_state.h"

namespace torvan {

struct TPopupItem {
  const char* Caption;
  bool Enabled;
};

// Colours of the painted editor (0xRRGGBB). The highlighter's colours are
// chosen for white, so the window colour is white whatever the desktop's.
constexpr uint32_t kEdWindowColor = 0xFFFFFF;
constexpr uint32_t kEdGutterColor = 0xFFFBF0;
constexpr uint32_t kEdSelectionText = 0xFFFFFF;
constexpr uint32_t kEdSelectionBack = 0x000080;
constexpr uint32_t kEdMatchColor = 0xFF0000;
constexpr uint32_t kEdBreakColor = 0xFF0000;   // Mode 1: line and mark
constexpr uint32_t kEdCurrentColor = 0x0000FF; // Mode 2: line and mark
constexpr int32_t kEdMarkSize = 6;

// One piece of a painted line: its characters start at `Column` (a cell of
// the line, 0-based) and take one cell each, whatever the font does with
// bold glyphs.
struct TPaintPiece {
  int32_t Column = 0;
  std::string Text;
  uint32_t Color = 0;
  uint32_t Background = kEdWindowColor;
  bool Bold = false;
};

// What the widget draws for one line: the gutter cell (with a gutter),
// its mark, the line's background from the gutter's right edge to the
// right edge, and the pieces over it.
struct TPaintLine {
  bool Gutter = false;
  bool Mark = false;
  uint32_t MarkColor = 0;
  int32_t Mode = 0;
  uint32_t Background = kEdWindowColor;
  std::vector<TPaintPiece> Pieces;
};

class TCodeEditCore {
 public:
  explicit TCodeEditCore(IEditorHost* host = nullptr);

  // The owner's factory for the highlighter, asked once by Loaded.
  std::function<std::unique_ptr<IHighlight>()> OnHighlight;
  std::function<void()> OnChange;
  std::function<void(int32_t x, int32_t y)> OnCursorChange; // 1-based column, line
  std::function<void(int32_t line)> OnGutterClick;          // 1-based line
  // Asked for each painted line of an editor with a gutter (1-based line).
  std::function<void(int32_t line, bool& brkValid, int32_t& mode)> OnLineInfo;
  void Loaded();
  IHighlight* Highlighter() const { return hl_.get(); }

  // Text as the item stores it: CR LF and lone LF become CR, TABs blanks,
  // the copy stops at a zero character. Reading gives CR LF again.
  void SetText(std::string_view text);
  std::string GetText() const;
  const std::string& RawText() const { return text_; }
  void Clear();
  void InsertText(std::string_view text);
  void GotoLine(int32_t n);
  int32_t GetCaretTextPos() const;
  void SetCaretTextPos(int32_t p);
  // Re-scans the same text (the symbol tables changed): the text did not
  // change, so OnChange does not fire.
  void Rehighlight();
  // The word handed to the highlighter with every scan: 0 colours every
  // name the library knows, 1 (the constants editor's) the standard
  // symbols alone. A new word re-scans the text at once.
  void SetHighlightContext(int32_t context);
  int32_t HighlightContext() const { return context_; }
  void SaveState(TEdState& state) const;
  void RestoreState(const TEdState& state);

  // Pixel metrics: a font size below 1 means 10; cells are at least one
  // pixel. `FontMetrics` measures a size (the widget's font); without it a
  // cell is 0.8 × 1.6 of the size.
  std::function<void(int32_t size, int32_t& width, int32_t& height)> FontMetrics;
  void SetFontSize(int32_t size);
  void SetCellSize(int32_t width, int32_t height);
  void SetClientSize(int32_t width, int32_t height);
  void SetForDbg(bool on) { gutter_ = on ? 20 : 0; }
  bool ForDbg() const { return gutter_ != 0; }
  int32_t GutterWidth() const { return gutter_; }
  int32_t CharWidth() const { return charW_; }
  int32_t LineHeight() const { return lineH_; }
  int32_t VisibleLines() const;
  int32_t VisibleColumns() const;

  bool ReadOnly = false;

  // Cells and selection.
  int32_t LeftCol() const { return st_.LeftCol; }
  int32_t TopLine() const { return st_.TopLine; }
  int32_t CaretX() const { return st_.CaretX; }
  int32_t CaretY() const { return st_.CaretY; }
  int32_t SelStart() const { return st_.SelStart; }
  int32_t SelEnd() const { return st_.SelEnd; }
  bool HasSelection() const { return st_.SelStart <= st_.SelEnd; }
  void SetCaret(int32_t x, int32_t y);
  int32_t UndoCount() const { return st_.UndoCount; }
  // The text undo step i (0 the oldest) goes back to; built from the changes.
  std::string UndoText(int32_t i) const;
  // Bytes the history holds: its steps and the changes they take back.
  size_t UndoMemory() const;
  const int32_t* Bookmarks() const { return bookmarks_; }
  int32_t MatchValue() const { return match_; }

  // The command executor: a command code and the shift flag.
  void Execute(int32_t code, bool shift);
  // F1: the word at the caret to help; nothing on a line end.
  void HelpKey();
  std::string WordAtCaret(int32_t* start = nullptr) const;

  // Mouse, in client pixels.
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();
  // Selects the word at the caret. `skipNextClear`: the next clearing of
  // the selection does nothing, for hosts whose second press of a
  // double-click arrives after it as an ordinary press.
  void DoubleClick(int32_t x, int32_t y, bool skipNextClear = true);
  bool Selecting() const { return selecting_; }

  // Scrolling; ranges are 0..max (max -1: no range).
  int32_t VScrollMax();
  int32_t HScrollMax();
  void ScrollLines(int32_t delta);   // line and page scrolling of the vertical bar
  void ScrollColumns(int32_t delta); // of the horizontal bar
  void SetTopLine(int32_t line);     // the thumb
  void SetLeftCol(int32_t col);
  void Wheel(int32_t rotation);

  // The popup menu: 9 items read-only, else 14; enabling as it opens.
  std::vector<TPopupItem> PopupItems();
  void PopupCommand(int32_t tag);
  // Whether a command code does anything at all (the keys of codes that do
  // nothing are left to the windows around the editor).
  static bool CommandActs(int32_t code);

  // Painting: line L (0-based, any line from TopLine on; lines past the
  // text are empty) cut to the visible columns. `out` is reused.
  void PaintLine(int32_t L, TPaintLine& out);
  // The lines a full paint covers: TopLine to TopLine + visible lines + 1.
  int32_t PaintLineCount() const { return VisibleLines() + 2; }

 private:
  // Undo. Every change of the text goes through Record before it is made,
  // which adds it to the history's changes while there is a history or a
  // command running. A command is a frame: the frame keeps the part of the
  // text the command rewrote as it was, so that its end knows whether the
  // text changed at all (a blank typed at a line end and taken away again
  // by the scan is no change).
  struct TFrame {
    bool Active = false, Broken = false;
    int32_t Lo = 0, Sfx = 0;            // rewritten: [Lo, size - Sfx) of the text now
    std::string LeftRev, Middle, Right; // what it held: LeftRev reversed, Middle, Right
  };
  class TFrameScope;
  TUndoBuf Cells(int64_t mark) const {
    return {mark, st_.LeftCol, st_.TopLine, st_.CaretX, st_.CaretY};
  }
  int64_t ChangesEnd() const { return st_.ChangeBase + static_cast<int64_t>(st_.Changes.size()); }
  bool Recording() const { return st_.UndoCount > 0 || frameDepth_ > 0; }
  void Record(int32_t pos, int32_t n, std::string_view inserted);
  void RecordStrip();
  bool FrameChanged() const;
  void DropChanges(int64_t from);
  void ClearChanges();
  void Push(const TUndoBuf& step, bool force);
  void Undo();
  void EdInsert(std::string_view s, int32_t p);
  void EdDelete(int32_t p, int32_t n);
  void Scan(bool& full);
  void ClearSelection();
  void ForceClearSelection() { st_.SelStart = 0, st_.SelEnd = -1; }
  void ExtendSelection(int32_t caretPos);
  void KeepInView(bool scroll);
  void Clamp();
  void AfterTextChange();
  void UpdateMatch(int32_t oldX, int32_t oldY);
  int32_t PadCaretPos();
  void CaretToPos(int32_t p);
  void InsertAtCaret(std::string_view s);
  void DeleteSelection();
  void CopySelection();
  void Paste();
  void RunCommand(int32_t code);
  void Enter();
  void Backspace();
  void DeleteForward(bool wordWise);
  void DeleteLine();
  void BlockIndent(bool indent);
  bool FindNext(bool fromStart);
  void FindDialogAndNext();
  void Replace();
  void ReplaceAllFromCaret();
  void PageUp();
  void PageDown();
  std::string_view Line(int32_t y) const;

  IEditorHost* host_;
  std::unique_ptr<IHighlight> hl_;
  std::string text_;
  int32_t bookmarks_[kBookmarkCount] = {};
  TEdState st_;
  int32_t anchor_ = 0;
  int32_t charW_ = 8, lineH_ = 16, gutter_ = 0;
  int32_t context_ = 0;
  int32_t clientW_ = 121, clientH_ = 60;
  bool skipClear_ = false;
  bool selecting_ = false;
  bool changed_ = false;
  int32_t frameDepth_ = 0;
  TFrame frame_;
  mutable std::weak_ptr<const std::string> tipCache_;
  int32_t match_ = 0;
  std::string lastFind_;
  TFindReplace findReplace_;
};

// Editor text from outside: CR LF and lone LF become CR, TAB a blank; stops
// at a zero character.
std::string ToEditorText(std::string_view text);
// CR-only text to CR LF.
std::string FromEditorText(std::string_view text);

} // namespace torvan
