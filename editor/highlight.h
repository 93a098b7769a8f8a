// The highlighter behind the editor: it owns the editor's notion of lines,
// scans the whole text into coloured runs, converts between text positions
// and cells, and performs every insertion and deletion on the editor's
// text so that the nine bookmarks stay in step. Text is one 8-bit string
// with CR-only line ends; text positions are 1-based, cells 0-based.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace torvan {

class TFunctions;
class TTokens;

constexpr int kBookmarkCount = 9;

struct TEditorLines {
  int32_t FirstRun = 0; // 0-based into the run array
  int32_t RunCount = 0;
  int32_t Start = 1;  // 1-based text position
  int32_t Length = 0; // without the CR
};

struct TEditorWords {
  std::string Text;
  int32_t Start = 1;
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
  // Scans the whole text again; raises (never lowers) `fullRepaint` when the
  // line count or the declarations changed.
  virtual void Highlight(bool& fullRepaint, int32_t context) = 0;
  virtual void CommandSelector() = 0;
  virtual void SetTextRef(std::string* text, int32_t* bookmarks) = 0;
  virtual std::span<const TEditorLines> GetLines() = 0;
  virtual int32_t LineCount() = 0;
  virtual std::span<const TEditorWords> GetRuns() = 0;
  virtual int32_t LongestLine() = 0;
  virtual void InsertText(std::string_view s, int32_t p) = 0;
  virtual void DeleteText(int32_t p, int32_t n) = 0;
};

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
    if (OnCommandSelector) OnCommandSelector();
    else if (DefaultCommandSelector()) DefaultCommandSelector()();
  }
  // The program's command selector, for editors whose owner set none.
  static std::function<void()>& DefaultCommandSelector() {
    static std::function<void()> selector;
    return selector;
  }
  void SetTextRef(std::string* text, int32_t* bookmarks) override;
  std::span<const TEditorLines> GetLines() override { return lines_; }
  int32_t LineCount() override { return static_cast<int32_t>(lines_.size()); }
  std::span<const TEditorWords> GetRuns() override { return runs_; }
  int32_t LongestLine() override { return longest_; }
  void InsertText(std::string_view s, int32_t p) override;
  void DeleteText(int32_t p, int32_t n) override;

  THighlightColors Colors;
  std::function<void()> OnCommandSelector;
  // Compiles of functions asked for members during the last scan (tests).
  int32_t MemberCompiles = 0;
  uint32_t DeclarationSum() const { return declSum_; }

 private:
  struct TClass {
    bool Found = false;
    uint16_t Code = 0;
    int32_t ClassIndex = 0;
  };
  void Reindex();
  void ReindexRange(int32_t firstLine, int32_t lastLine, int32_t delta);
  int32_t LineOf(int32_t p) const;
  void StripTrailingBlanks();
  const TClass& Classify(const std::string& word, bool standardOnly);
  int32_t MemberKind(const std::string& function, const std::string& member);

  void StartLine(int32_t start);
  void AddRun(int32_t start, int32_t len, uint32_t color, bool bold, int32_t pair);
  void CloseLine();

  std::string* text_ = nullptr;
  int32_t* bookmarks_ = nullptr;
  std::string ownText_;
  int32_t ownMarks_[kBookmarkCount] = {};
  TFunctions* functions_;
  std::vector<TEditorLines> lines_;
  std::vector<TEditorWords> runs_;
  int32_t longest_ = 0;
  uint32_t declSum_ = 0;
  bool lastPaired_ = false;
  std::unordered_map<std::string, TClass> classCache_;
  std::unordered_map<std::string, TTokens*> memberTables_;
};

} // namespace torvan
