// What the editor's engine asks of the highlighter its owner plugs in
// (TCodeEditCore::OnHighlight): the lines of the text, each line's coloured
// runs, the conversion between text positions and cells, and every
// insertion and deletion on the text, so that the nine bookmarks stay in
// step. Text is one 8-bit string with CR-only line ends; text positions
// are 1-based, cells 0-based.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvan {

constexpr int kBookmarkCount = 9;

struct TEditorLines {
  int32_t Start = 1;  // 1-based text position
  int32_t Length = 0; // without the CR
};

// One coloured run of a line.
struct TEditorWords {
  int32_t Column = 0; // 0-based in its line
  int32_t Length = 0;
  uint32_t Color = 0; // 0xRRGGBB
  bool Bold = false;
  int32_t Pair = 0; // pairing value; 0 = none, never matches
};

class IHighlight {
 public:
  virtual ~IHighlight() = default;
  // Text position of cell (x, y); a column past the line end pads the line
  // with blanks unless `noPad`, which cuts it to the line end instead.
  virtual int32_t LinePosition(int32_t x, int32_t y, bool noPad) = 0;
  virtual void PositionToLine(int32_t p, int32_t& x, int32_t& y) = 0;
  virtual int32_t LastLineIndex() = 0;
  virtual std::string GetTextRange(int32_t p, int32_t n) = 0;
  virtual int32_t RunFlagAt(int32_t p) = 0;
  // Scans the lines the edits since the last scan changed and as many after
  // them as their colours depend on; with no edits reported, the whole
  // text. Takes the blanks at the end of the changed lines away. Raises
  // (never lowers) `fullRepaint` when the line count or the declarations
  // changed.
  virtual void Highlight(bool& fullRepaint, int32_t context) = 0;
  virtual void CommandSelector() = 0;
  // A new text (or the same one changed behind the highlighter's back): the
  // next scan covers it all.
  virtual void SetTextRef(std::string* text, int32_t* bookmarks) = 0;
  virtual std::span<const TEditorLines> GetLines() = 0;
  virtual int32_t LineCount() = 0;
  // The runs of line y (0-based), left to right; empty past the lines.
  virtual std::span<const TEditorWords> LineRuns(int32_t y) = 0;
  virtual int32_t LongestLine() = 0;
  virtual void InsertText(std::string_view s, int32_t p) = 0;
  virtual void DeleteText(int32_t p, int32_t n) = 0;
  // The text was changed directly at p: `removed` characters gave way to
  // `inserted` ones. The bookmarks stay as they are (undo puts them back
  // itself).
  virtual void TextChanged(int32_t p, int32_t removed, int32_t inserted) = 0;
  // The 0-based span [from, to) of the text that holds every line changed
  // since the last scan, the lines whose trailing blanks the next scan
  // takes away; false when the next scan covers the whole text.
  virtual bool ChangedSpan(int32_t& from, int32_t& to) {
    (void)from;
    (void)to;
    return false;
  }
};

} // namespace torvan
