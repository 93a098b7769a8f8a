// The script highlighter, plugged into the editor's engine through its
// highlight hook (editor/highlight_hook.h): it owns the editor's notion of
// lines, scans the text into coloured runs line by line with the
// compiler's symbols and the library's functions, converts between text
// positions and cells, and performs every insertion and deletion on the
// editor's text so that the nine bookmarks stay in step. After edits a scan
// starts at the first changed line and stops at the first line past the
// changes whose starting state (open comment, open brackets and blocks,
// declared names) is the one the previous scan found there, so that it
// ends as a scan of the whole text would.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/highlight_hook.h"

namespace torvan {

class TFunctions;
class TTokens;

// Colours of the runs (0xRRGGBB).
struct THighlightColors {
  uint32_t Function = 0xC80000;
  uint32_t Keyword = 0x0000C8;
  uint32_t Literal = 0x008000;
  uint32_t Comment = 0x7E78FE;
  uint32_t Property = 0xFF00FF;
  uint32_t Access = 0x008080;
  uint32_t Text = 0x000000;
  uint32_t Control = 0x800080;
};

class THText : public IHighlight {
 public:
  // `functions` answers the members of a function's compiled table after
  // "name."; it may be null (no library then).
  explicit THText(TFunctions* functions = nullptr);
  THText(std::string* text, int32_t* bookmarks, TFunctions* functions = nullptr);

  int32_t LinePosition(int32_t x, int32_t y, bool noPad) override;
  void PositionToLine(int32_t p, int32_t& x, int32_t& y) override;
  int32_t LastLineIndex() override { return static_cast<int32_t>(lines_.size()) - 1; }
  std::string GetTextRange(int32_t p, int32_t n) override;
  int32_t RunFlagAt(int32_t p) override;
  void Highlight(bool& fullRepaint, int32_t context) override;
  void CommandSelector() override {
    if (OnCommandSelector)
      OnCommandSelector();
    else if (DefaultCommandSelector())
      DefaultCommandSelector()();
  }
  // The program's command selector, for editors whose owner set none.
  static std::function<void()>& DefaultCommandSelector() {
    static std::function<void()> selector;
    return selector;
  }
  void SetTextRef(std::string* text, int32_t* bookmarks) override;
  std::span<const TEditorLines> GetLines() override { return lines_; }
  int32_t LineCount() override { return static_cast<int32_t>(lines_.size()); }
  std::span<const TEditorWords> LineRuns(int32_t y) override;
  int32_t LongestLine() override { return longest_; }
  void InsertText(std::string_view s, int32_t p) override;
  void DeleteText(int32_t p, int32_t n) override;
  void TextChanged(int32_t p, int32_t removed, int32_t inserted) override;
  bool ChangedSpan(int32_t& from, int32_t& to) override;

  THighlightColors Colors;
  std::function<void()> OnCommandSelector;
  // Compiles of functions asked for members during the last scan (tests).
  int32_t MemberCompiles = 0;
  uint32_t DeclarationSum() const { return declSum_; }
  // Lines the last scan went through (tests and benchmarks).
  int32_t ScannedLines = 0;

 private:
  struct TClass {
    bool Found = false;
    uint16_t Code = 0;
    int32_t ClassIndex = 0;
  };
  // What the scanner carries from one line into the next: an open brace
  // comment, the openers met so far (they number the pairs) and the open
  // brackets and blocks, innermost first, as a node of `nodes_` (-1: none).
  struct TLineState {
    bool InComment = false;
    int32_t Counter = 0;
    int32_t Open = -1;
  };
  // An open bracket or block: its kind (1 block, 2 "(", 3 REPEAT, 4 "["),
  // its pairing value and the node below it. Nodes are shared by the
  // states of every line they are open at.
  struct TOpenNode {
    int32_t Kind = 0;
    int32_t Value = 0;
    int32_t Below = -1;
  };
  // A line as the last scan left it: the state at its start, its runs and
  // the names it declares (upper case, in order).
  struct TLineScan {
    TLineState State;
    std::vector<TEditorWords> Runs;
    std::vector<std::string> Declared;
    uint32_t DeclSum = 0;
    int32_t Pairs = 0; // runs with a pairing value
  };
  struct TScan;
  void Reindex();
  void ReindexRange(int32_t firstLine, int32_t lastLine, int32_t delta);
  void MarkChanged(int32_t firstLine, int32_t lastLine, int32_t newCount);
  int32_t LineOf(int32_t p) const;
  void StripTrailingBlanks();
  void StripLines(int32_t firstLine, int32_t lastLine);
  const TClass& Classify(const std::string& word, bool standardOnly);
  int32_t MemberKind(const std::string& function, const std::string& member);
  int32_t OpenPair(TLineState& st, int32_t kind);
  int32_t ClosePair(TLineState& st, int32_t kind);
  TLineState ScanLine(int32_t y, TLineState st, TScan& scan);
  void ScanAll(int32_t context);
  void ScanChanged(int32_t context);
  int32_t Recolour(int32_t fromLine, std::vector<std::string> renamed, TScan& scan, uint32_t& sum);
  bool StacksAgree(int32_t now, int32_t was, int32_t firstNew,
                   std::vector<std::pair<int32_t, int32_t>>& moved) const;
  void Renumber(int32_t fromLine, int32_t firstNew, int32_t oldEnd, int32_t delta,
                const std::vector<std::pair<int32_t, int32_t>>& moved, int32_t oldNodes);

  std::string* text_ = nullptr;
  int32_t* bookmarks_ = nullptr;
  std::string ownText_;
  int32_t ownMarks_[kBookmarkCount] = {};
  TFunctions* functions_;
  std::vector<TEditorLines> lines_;
  std::vector<TLineScan> scans_; // one per line
  std::vector<TOpenNode> nodes_;
  int32_t longest_ = 0;
  uint32_t declSum_ = 0;
  // The lines changed since the last scan (0-based, inclusive); none when
  // changedFirst_ > changedLast_. `wholeText_`: the next scan covers all.
  bool wholeText_ = true;
  int32_t changedFirst_ = 0, changedLast_ = -1;
  int32_t lastContext_ = 0;
  // Names declared by lines that edits replaced since the last scan.
  std::vector<std::string> goneDeclared_;
  // Every name a line declared since the last scan of the whole text (and
  // maybe some no line declares any more): a name not here is declared
  // nowhere.
  std::unordered_set<std::string> everDeclared_;
  uint32_t goneSum_ = 0; // and the sum of their declarations
  std::unordered_map<std::string, TClass> classCache_;
  std::unordered_map<std::string, TTokens*> memberTables_;
};

} // namespace torvan
