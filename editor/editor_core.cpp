/*
 * Turns command codes, mouse positions and host answers into edits of one string whose lines end
 * in a lone CR, and into the painted pieces of a line. Execute and PopupCommand share one path:
 * open a frame, note the state before, run the command, rescan if the text changed, fix the view,
 * then push an undo step. Edits go through Record before the text changes, because undo replays
 * the recorded pieces and not whole copies. Text positions are 1-based, while caret columns and
 * lines are 0-based. The highlighter works on the same string and the same bookmarks, so it has to
 * hear of each change.
 */
#include "editor/editor_core.h"

#include <algorithm>

#include "platform/codepage.h"

namespace torvan {

namespace {

// Bytes from 128 up count as letters, so accented Windows-1252 letters do not split a word. The
// parameter is unsigned because a plain char may be negative there and would fail the test.
bool IsWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 128;
}
// Ctrl+T's idea of a word: no "_", but character 127.
bool IsDeleteWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 127;
}

// The index of a caption is its tag: PopupItems decides by it what is enabled and PopupCommand
// what runs, so a moved or added entry has to be carried into both switches. The "-" entries stay
// disabled.
constexpr const char* kPopupCaptions[] = {
    "Undo",  "-",    "Copy",       "Cut",    "Paste",
    "Clear", "-",    "Select All", "-",      "Command Selector",
    "-",     "Find", "Find Next",  "Replace"};

} // namespace

// Gives the one form the engine works on: "a\r\nb\nc" becomes "a\rb\rc". A CR is copied as it
// comes, so the LF after it is simply dropped. Tabs become one blank each, which keeps one byte
// equal to one column.
std::string ToEditorText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Text ends at the first NUL; what follows it is not taken over.
    if (c == '\0') break;
    if (c == '\n') {
      // A lone LF ends a line as CR LF does.
      if (i == 0 || text[i - 1] != '\r') out += '\r';
    } else {
      out += c == '\t' ? ' ' : c;
    }
  }
  return out;
}

std::string FromEditorText(std::string_view text) {
  std::string out;
  // Each CR grows by an LF, so a sixteenth is added as a guess; text with shorter lines only costs
  // a further allocation.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

TCodeEditCore::TCodeEditCore(IEditorHost* host) : host_(host) {
  // Gives the cell a size of at least 1 by 1 from the start, since VisibleLines, VisibleColumns
  // and the mouse methods divide by it.
  SetFontSize(10);
}

void TCodeEditCore::Loaded() {
  if (!OnHighlight) return;
  hl_ = OnHighlight();
  if (!hl_) return;
  // The highlighter gets the address of the text, not a copy, so later edits it makes land in this
  // same string.
  hl_->SetTextRef(&text_, bookmarks_);
  bool full = true;
  Scan(full);
  KeepInView(false);
}

// The result is a view into the text: any edit may invalidate it, so callers take a size or a copy
// before they change something. Lines outside the table, or an editor without a highlighter, give
// an empty view.
std::string_view TCodeEditCore::Line(int32_t y) const {
  if (!hl_) return {};
  auto lines = hl_->GetLines();
  if (y < 0 || y >= static_cast<int32_t>(lines.size())) return {};
  const TEditorLines& l = lines[static_cast<size_t>(y)];
  return std::string_view(text_).substr(static_cast<size_t>(l.Start - 1),
                                        static_cast<size_t>(l.Length));
}

// ---- text -------------------------------------------------------------

void TCodeEditCore::SetText(std::string_view text) {
  // Converted into a string of its own before the old text is touched, because Record below still
  // has to read the old text.
  std::string fresh = ToEditorText(text);
  if (frameDepth_ > 0) {
    // Inside a command the command's own step still goes back to the text
    // before it, so the new text is a change of that step.
    Record(0, static_cast<int32_t>(text_.size()), fresh);
  } else {
    // No command is running and the steps are dropped below, so nothing could use the old changes
    // any more.
    ClearChanges();
  }
  text_ = std::move(fresh);
  st_.Undo.clear();
  st_.UndoCount = 0;
  ForceClearSelection();
  Rehighlight();
  if (OnChange) OnChange();
}

std::string TCodeEditCore::GetText() const {
  return FromEditorText(text_);
}

void TCodeEditCore::Clear() {
  // Has to come before text_.clear(), as it copies the text that is about to go.
  Record(0, static_cast<int32_t>(text_.size()), {});
  text_.clear();
  st_.LeftCol = st_.TopLine = st_.CaretX = st_.CaretY = 0;
  ForceClearSelection();
  Rehighlight();
  if (OnChange) OnChange();
}

void TCodeEditCore::Rehighlight() {
  if (hl_) {
    // The text may have been replaced as a whole, so the highlighter is given it again and
    // everything is scanned, not just a changed part.
    hl_->SetTextRef(&text_, bookmarks_);
    bool full = true;
    Scan(full);
  }
  // Brings the caret back into the text first; the pairing value is then looked up at a place that
  // exists.
  KeepInView(false);
  match_ = hl_ ? hl_->RunFlagAt(GetCaretTextPos()) : 0;
}

void TCodeEditCore::SetHighlightContext(int32_t context) {
  if (context == context_) return;
  context_ = context;
  Rehighlight();
}

void TCodeEditCore::InsertText(std::string_view text) {
  if (!hl_) return;
  const int32_t oldX = st_.CaretX, oldY = st_.CaretY;
  // The step is pushed before the edit, with its mark at the present end of the changes, so
  // everything recorded from here on belongs to it. It is forced because at this moment nothing
  // has changed yet and the check in Push would drop it.
  Push(Cells(ChangesEnd()), true);
  InsertAtCaret(ToEditorText(text));
  AfterTextChange();
  KeepInView(true);
  UpdateMatch(oldX, oldY);
}

void TCodeEditCore::GotoLine(int32_t n) {
  // The argument is a 1-based line; one outside the text is pulled to the nearest real line by
  // KeepInView.
  st_.CaretY = n - 1;
  KeepInView(true);
}

int32_t TCodeEditCore::GetCaretTextPos() const {
  return hl_ ? hl_->LinePosition(st_.CaretX, st_.CaretY, true) : 1;
}

void TCodeEditCore::SetCaretTextPos(int32_t p) {
  // Takes a 0-based offset, whereas GetCaretTextPos returns a 1-based position: an argument of 0
  // means position 1.
  CaretToPos(p + 1);
  KeepInView(true);
}

void TCodeEditCore::SetCaret(int32_t x, int32_t y) {
  const int32_t oldX = st_.CaretX, oldY = st_.CaretY;
  st_.CaretX = x;
  st_.CaretY = y;
  KeepInView(true);
  UpdateMatch(oldX, oldY);
}

void TCodeEditCore::SaveState(TEdState& state) const {
  state = st_;
  // Without undo steps there are no changes that have to fit a text, so no copy of the text is
  // needed.
  if (st_.UndoCount == 0) return;
  // Saving again without an edit in between shares the copy.
  std::shared_ptr<const std::string> tip = tipCache_.lock();
  // The cache holds the copy weakly: it lives only as long as some saved state uses it, and an
  // edited text fails the comparison and gets a new copy.
  if (!tip || *tip != text_) {
    tip = std::make_shared<const std::string>(text_);
    tipCache_ = tip;
  }
  state.Tip = std::move(tip);
}

void TCodeEditCore::RestoreState(const TEdState& state) {
  // The owner sets the text before calling this, since the restored changes, caret and selection
  // are all read against the text that is there now.
  st_ = state;
  // The stored count and the stored list may disagree, so the smaller one wins and both are made
  // equal.
  st_.UndoCount = std::clamp(st_.UndoCount, 0, static_cast<int32_t>(st_.Undo.size()));
  st_.Undo.resize(static_cast<size_t>(st_.UndoCount));
  // The frame's record describes edits made one after another from its start; after a swapped
  // state it proves nothing, so the running command counts as having changed the text.
  if (frameDepth_ > 0) frame_.Broken = true;
  if (st_.UndoCount == 0) {
    ClearChanges();
  } else if (st_.Tip && *st_.Tip != text_) {
    // The text was changed elsewhere since the state was saved: that change
    // joins the newest step, so undo goes back across it.
    const std::string& tip = *st_.Tip;
    // Finds the one stretch that differs. For a saved "abcd" and a present "abXd" the common start
    // is 2 and the common end 1, which gives the change at 2 from "c" to "X".
    size_t pre = 0;
    const size_t most = std::min(tip.size(), text_.size());
    while (pre < most && tip[pre] == text_[pre])
      ++pre;
    size_t suf = 0;
    // The end may not reach into the common start. With "aa" saved and "aaa" present, the start
    // takes 2, nothing is left for the end, and the change is an "a" inserted at 2.
    while (suf < most - pre && tip[tip.size() - 1 - suf] == text_[text_.size() - 1 - suf])
      ++suf;
    st_.Changes.push_back({static_cast<int32_t>(pre), tip.substr(pre, tip.size() - pre - suf),
                           text_.substr(pre, text_.size() - pre - suf)});
  }
  // The copy served only the comparison above; letting go of it here keeps a second whole text
  // from staying in memory.
  st_.Tip.reset();
  const int32_t last = hl_ ? hl_->LastLineIndex() : 0;
  // A data file may hold anything: lines go into the text, columns stay
  // within reason (a huge caret column would pad that many blanks).
  const int32_t maxCol = std::max(hl_ ? hl_->LongestLine() : 0, 4096);
  st_.TopLine = std::clamp(st_.TopLine, 0, last);
  st_.CaretY = std::clamp(st_.CaretY, 0, last);
  st_.LeftCol = std::clamp(st_.LeftCol, 0, maxCol);
  st_.CaretX = std::clamp(st_.CaretX, 0, maxCol);
  if (HasSelection()) {
    st_.SelStart = std::max(st_.SelStart, 1);
    st_.SelEnd = std::min(st_.SelEnd, static_cast<int32_t>(text_.size()));
  }
  // Clamping to a shorter text can leave a range with its end before its start, which is then
  // reset properly.
  if (!HasSelection()) ForceClearSelection();
  KeepInView(true);
  match_ = hl_ ? hl_->RunFlagAt(GetCaretTextPos()) : 0;
}

// ---- metrics ----------------------------------------------------------

void TCodeEditCore::SetFontSize(int32_t size) {
  if (size < 1) size = 10;
  int32_t w = (size * 8 + 5) / 10, h = (size * 16 + 5) / 10;
  if (FontMetrics) FontMetrics(size, w, h);
  SetCellSize(w, h);
}

void TCodeEditCore::SetCellSize(int32_t width, int32_t height) {
  charW_ = std::max(width, 1);
  lineH_ = std::max(height, 1);
}

void TCodeEditCore::SetClientSize(int32_t width, int32_t height) {
  clientW_ = width;
  clientH_ = height;
}

int32_t TCodeEditCore::VisibleLines() const {
  // Counts whole lines only. The minimum of 1 keeps paging and scrolling moving before the editor
  // has a real size.
  return std::max(clientH_ / lineH_, 1);
}
int32_t TCodeEditCore::VisibleColumns() const {
  return std::max((clientW_ - gutter_) / charW_, 1);
}

// ---- undo ---------------------------------------------------------------

namespace {

// Takes one change back: its inserted text gives way to its removed text.
void Revert(std::string& text, const TEdChange& c) {
  // Position and length are held inside the text, so a change that does not fit it cannot make
  // replace throw or run past the end.
  const size_t p = std::min(static_cast<size_t>(std::max(c.Pos, 0)), text.size());
  text.replace(p, std::min(c.Inserted.size(), text.size() - p), c.Removed);
}

size_t HeapBytes(const std::string& s) {
  // An empty string's capacity is the room inside the string object itself; only a larger capacity
  // means a separate block, which also holds the terminating zero.
  static const size_t inPlace = std::string().capacity();
  return s.capacity() > inPlace ? s.capacity() + 1 : 0;
}

} // namespace

// A command: the outermost frame starts the record of what the command
// rewrites; its end forgets the changes when there is no history to use them.
class TCodeEditCore::TFrameScope {
 public:
  // The mark is taken before the command does anything, so undoing to it takes back all of the
  // command's changes.
  explicit TFrameScope(TCodeEditCore& e) : e_(e), mark_(e.ChangesEnd()) {
    // Only the outermost frame resets the record; one opened inside a running command just counts,
    // and the outer command still judges the whole.
    if (e_.frameDepth_++ == 0) e_.frame_ = TFrame();
  }
  ~TFrameScope() {
    if (--e_.frameDepth_ > 0) return;
    e_.frame_ = TFrame();
    // Runs after the command's Push, so the changes are dropped only once it is settled that no
    // step needs them.
    if (e_.st_.UndoCount == 0) e_.ClearChanges();
  }
  TFrameScope(const TFrameScope&) = delete;
  TFrameScope& operator=(const TFrameScope&) = delete;
  int64_t Mark() const { return mark_; }

 private:
  TCodeEditCore& e_;
  int64_t mark_;
};

// Called before the text changes: [pos, pos + n) of the text (0-based) is
// about to give way to `inserted`.
void TCodeEditCore::Record(int32_t pos, int32_t n, std::string_view inserted) {
  const int32_t size = static_cast<int32_t>(text_.size());
  // Out-of-range arguments are cut to the text, so the copies below read only what exists.
  pos = std::clamp(pos, 0, size);
  n = std::clamp(n, 0, size - pos);
  if (n == 0 && inserted.empty()) return;
  if (frameDepth_ > 0 && !frame_.Broken) {
    // The rewritten part grows to take in the edit; what it takes in from
    // outside is still as the command found it.
    TFrame& f = frame_;
    // The text as the command found it is the first Lo bytes, LeftRev backwards, Middle, Right,
    // then the last Sfx bytes. Sfx counts from the end so that it stays true while the part before
    // it changes length.
    if (!f.Active) {
      f.Active = true;
      f.Lo = pos;
      f.Sfx = size - pos - n;
      f.Middle.assign(text_, static_cast<size_t>(pos), static_cast<size_t>(n));
    } else {
      const int32_t hi = size - f.Sfx;
      // LeftRev is kept backwards so that growing to the left is a plain append. In "abcdef",
      // deleting "d" sets Lo to 3 and Middle to "d"; deleting "b" next moves Lo to 1 and gathers
      // "cb", which read backwards before "d" gives the original "bcd".
      for (; f.Lo > pos; --f.Lo)
        f.LeftRev += text_[static_cast<size_t>(f.Lo - 1)];
      if (pos + n > hi) {
        f.Right.append(text_, static_cast<size_t>(hi), static_cast<size_t>(pos + n - hi));
        f.Sfx = size - pos - n;
      }
    }
  }
  // The frame only answers whether the command changed anything; this list is what Undo and
  // UndoText play back.
  if (Recording())
    st_.Changes.push_back({pos, text_.substr(static_cast<size_t>(pos), static_cast<size_t>(n)),
                           std::string(inserted)});
}

// The scan takes the blanks at the end of every line it covers away (lines
// it does not cover have none left); the part from the first such blank to
// the last is recorded as one change first.
void TCodeEditCore::RecordStrip() {
  // Foresees what the scan will remove. For "ab  \rc \rd" the first blank is at 2 and the last cut
  // ends at 7, so the five bytes "  \rc " are recorded as giving way to "\rc".
  if (!Recording() || text_.empty()) return;
  const std::string& t = text_;
  constexpr size_t npos = std::string::npos;
  int32_t spanFrom = 0, spanTo = 0;
  if (!hl_->ChangedSpan(spanFrom, spanTo)) {
    spanFrom = 0;
    spanTo = static_cast<int32_t>(t.size());
  }
  const size_t from = static_cast<size_t>(spanFrom), to = static_cast<size_t>(spanTo);
  size_t first = npos;
  for (size_t start = from; start <= to;) {
    size_t end = t.find('\r', start);
    if (end == npos || end > to) end = to;
    if (end > start && t[end - 1] == ' ') {
      first = end - 1;
      while (first > start && t[first - 1] == ' ')
        --first;
      break;
    }
    if (end == to) break;
    start = end + 1;
  }
  if (first == npos) return;
  // Line ends from the back: the span's end, then each CR. One of them
  // (the first cut's) follows a blank, so the walk stops above `first`.
  size_t last = to;
  while (t[last - 1] != ' ')
    last = t.rfind('\r', last - 1);
  std::string kept;
  kept.reserve(last - first);
  size_t lineStart = first;
  for (size_t i = first; i <= last; ++i) {
    // Goes on to the end of a line, where the last line of the stretch ends at `last` without a CR
    // of its own being copied.
    if (i < last && t[i] != '\r') continue;
    size_t k = i;
    while (k > lineStart && t[k - 1] == ' ')
      --k;
    kept.append(t, lineStart, k - lineStart);
    if (i < last) kept += '\r';
    lineStart = i + 1;
  }
  Record(static_cast<int32_t>(first), static_cast<int32_t>(last - first), kept);
}

void TCodeEditCore::Scan(bool& full) {
  // Has to precede Highlight, which removes the blanks; recorded afterwards they would be lost to
  // undo, and the positions of older changes would no longer fit.
  RecordStrip();
  hl_->Highlight(full, context_);
}

// Whether the text differs from what it was when the outermost command began.
bool TCodeEditCore::FrameChanged() const {
  // Rebuilds nothing: it compares lengths first, then the three saved pieces with what now stands
  // between the untouched ends. Typing "a" over a selected "a" therefore counts as no change.
  const TFrame& f = frame_;
  if (f.Broken) return true;
  if (!f.Active) return false;
  const size_t was = f.LeftRev.size() + f.Middle.size() + f.Right.size();
  const size_t kept = static_cast<size_t>(f.Lo) + static_cast<size_t>(f.Sfx);
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (kept > text_.size() || text_.size() - kept != was) return true;
  const char* t = text_.data() + f.Lo;
  if (!std::equal(f.LeftRev.rbegin(), f.LeftRev.rend(), t)) return true;
  t += f.LeftRev.size();
  if (!std::equal(f.Middle.begin(), f.Middle.end(), t)) return true;
  t += f.Middle.size();
  return !std::equal(f.Right.begin(), f.Right.end(), t);
}

void TCodeEditCore::DropChanges(int64_t from) {
  // Marks count changes since the beginning, and ChangeBase is the number of those already
  // discarded. With a base of 10 and four changes held, dropping from 12 keeps the first two.
  from = std::max(from, st_.ChangeBase);
  if (from < ChangesEnd()) st_.Changes.resize(static_cast<size_t>(from - st_.ChangeBase));
}

void TCodeEditCore::ClearChanges() {
  // The base moves up to the end instead of back to 0, so marks handed out earlier still compare
  // correctly with later ones.
  st_.ChangeBase = ChangesEnd();
  // Swapping with an empty vector gives the memory back, which clear() would keep.
  std::vector<TEdChange>().swap(st_.Changes);
}

// Unless forced, a step is kept only when the command changed the text.
void TCodeEditCore::Push(const TUndoBuf& step, bool force) {
  if (!force && !FrameChanged()) {
    // What the command changed and changed back goes, unless a step made
    // inside the command holds it.
    if (st_.UndoCount == 0 || st_.Undo.back().Mark <= step.Mark) DropChanges(step.Mark);
    return;
  }
  // A full history loses its oldest step to make room for the new one.
  if (st_.UndoCount == kUndoDepth) {
    st_.Undo.erase(st_.Undo.begin());
    --st_.UndoCount;
  }
  st_.Undo.push_back(step);
  ++st_.UndoCount;
  // The changes before the oldest step can no longer be taken back.
  int64_t oldest = ChangesEnd();
  // The front step need not have the smallest mark: a step pushed inside a command has a later
  // mark than the command's own step, which is pushed after it. So all of them are looked at.
  for (const TUndoBuf& u : st_.Undo)
    oldest = std::min(oldest, u.Mark);
  if (oldest > st_.ChangeBase) {
    st_.Changes.erase(st_.Changes.begin(), st_.Changes.begin() + (oldest - st_.ChangeBase));
    st_.ChangeBase = oldest;
  }
}

void TCodeEditCore::Undo() {
  if (st_.UndoCount <= 0) return;
  // A copy, because pop_back destroys the element while its mark and view are still needed.
  const TUndoBuf step = st_.Undo.back();
  st_.Undo.pop_back();
  --st_.UndoCount;
  const int64_t mark = std::max(step.Mark, st_.ChangeBase);
  // Newest change first: each position was recorded against the text as it stood just before that
  // change, so any other order would put the pieces in the wrong place.
  while (ChangesEnd() > mark) {
    const TEdChange& c = st_.Changes.back();
    // Worked out before Revert, because the highlighter must be told how much really goes,
    // measured on the text before it goes.
    const size_t p = std::min(static_cast<size_t>(std::max(c.Pos, 0)), text_.size());
    const size_t removed = std::min(c.Inserted.size(), text_.size() - p);
    Revert(text_, c);
    // The highlighter follows the change; the bookmarks stay where they are.
    if (hl_)
      hl_->TextChanged(static_cast<int32_t>(p) + 1, static_cast<int32_t>(removed),
                       static_cast<int32_t>(c.Removed.size()));
    st_.Changes.pop_back();
  }
  st_.LeftCol = step.LeftCol;
  st_.TopLine = step.TopLine;
  st_.CaretX = step.CaretX;
  st_.CaretY = step.CaretY;
  ForceClearSelection();
  // Makes the calling command rescan and report the change, and makes UpdateMatch ask again even
  // if the caret did not move.
  changed_ = true;
  // The text was put back without Record, so the frame's pieces no longer match it. Inside a
  // command the frame's end also takes care of clearing the changes.
  if (frameDepth_ > 0)
    frame_.Broken = true;
  else if (st_.UndoCount == 0)
    ClearChanges();
}

std::string TCodeEditCore::UndoText(int32_t i) const {
  if (i < 0 || i >= st_.UndoCount) return {};
  // Plays the changes back on a copy, so the editor itself stays untouched. Index 0 is the oldest
  // step and gives the text furthest back.
  std::string text = text_;
  const int64_t mark = std::max(st_.Undo[static_cast<size_t>(i)].Mark, st_.ChangeBase);
  for (int64_t k = ChangesEnd(); k > mark; --k)
    Revert(text, st_.Changes[static_cast<size_t>(k - 1 - st_.ChangeBase)]);
  return text;
}

size_t TCodeEditCore::UndoMemory() const {
  size_t bytes =
      st_.Undo.capacity() * sizeof(TUndoBuf) + st_.Changes.capacity() * sizeof(TEdChange);
  for (const TEdChange& c : st_.Changes)
    bytes += HeapBytes(c.Removed) + HeapBytes(c.Inserted);
  return bytes;
}

// ---- selection, view ----------------------------------------------------

void TCodeEditCore::ClearSelection() {
  // Holds for one call only: DoubleClick sets it so that the next clearing leaves the chosen word
  // selected.
  if (skipClear_) {
    skipClear_ = false;
    return;
  }
  ForceClearSelection();
}

void TCodeEditCore::ExtendSelection(int32_t caretPos) {
  // Selections are 1-based with both ends included, and the caret stands before its position. With
  // the anchor at 5, a caret at 8 selects 5 to 7 and a caret at 3 selects 3 to 4; a caret at 5
  // gives 5 to 4, which is empty.
  const int32_t p = caretPos - 1;
  if (p >= anchor_) {
    st_.SelStart = anchor_;
    st_.SelEnd = p;
  } else {
    st_.SelStart = p + 1;
    st_.SelEnd = anchor_ - 1;
  }
}

// Every operation ends with the caret and the view inside the text.
void TCodeEditCore::Clamp() {
  const int32_t last = hl_ ? hl_->LastLineIndex() : 0;
  st_.CaretY = std::clamp(st_.CaretY, 0, std::max(last, 0));
  // No upper limit for the column: the caret may stand past the end of its line, and PadCaretPos
  // makes the blanks real when something is inserted there.
  st_.CaretX = std::max(st_.CaretX, 0);
  st_.TopLine = std::clamp(st_.TopLine, 0, std::max(last, 0));
  st_.LeftCol = std::max(st_.LeftCol, 0);
}

void TCodeEditCore::KeepInView(bool scroll) {
  const int32_t longest = hl_ ? hl_->LongestLine() : 0;
  Clamp();
  st_.LeftCol = std::clamp(st_.LeftCol, 0, longest);
  if (scroll) {
    const int32_t lines = VisibleLines(), cols = VisibleColumns();
    if (st_.CaretY >= st_.TopLine + lines) st_.TopLine = st_.CaretY - lines + 1;
    if (st_.CaretY < st_.TopLine) st_.TopLine = st_.CaretY;
    if (st_.CaretX >= st_.LeftCol + cols) st_.LeftCol = st_.CaretX - cols + 1;
    if (st_.CaretX < st_.LeftCol) st_.LeftCol = st_.CaretX;
  }
  // Reported on each call, moved or not, so a handler has to bear repeated values.
  if (OnCursorChange) OnCursorChange(st_.CaretX + 1, st_.CaretY + 1);
}

void TCodeEditCore::AfterTextChange() {
  if (hl_) {
    bool full = false;
    // Asks for less than a full scan, as the highlighter was told of the single edits. The scan
    // comes before Clamp because it settles how many lines there are.
    Scan(full);
  }
  Clamp();
  if (OnChange) OnChange();
}

void TCodeEditCore::UpdateMatch(int32_t oldX, int32_t oldY) {
  if (!hl_) return;
  // The pairing values are renumbered by every scan, so a changed text asks
  // again as a moved caret does.
  if (st_.CaretX != oldX || st_.CaretY != oldY || changed_)
    match_ = hl_->RunFlagAt(GetCaretTextPos());
}

// The caret's text position; a caret past its line's end first pads the
// line with blanks (a change like any other).
int32_t TCodeEditCore::PadCaretPos() {
  const int32_t p = hl_->LinePosition(st_.CaretX, st_.CaretY, true);
  const int32_t y = std::clamp(st_.CaretY, 0, std::max(hl_->LastLineIndex(), 0));
  // With the caret in column 5 of "ab" three blanks are inserted at the line's end, and the
  // position returned is the one after them.
  const int32_t pad = st_.CaretX - static_cast<int32_t>(Line(y).size());
  if (pad <= 0) return p;
  EdInsert(std::string(static_cast<size_t>(pad), ' '), p);
  return p + pad;
}

// Every insertion and deletion of a command: recorded, then made by the
// highlighter, which keeps its lines and the bookmarks in step.
void TCodeEditCore::EdInsert(std::string_view s, int32_t p) {
  if (s.empty()) return;
  // Position size + 1 is valid and means appending.
  p = std::clamp(p, 1, static_cast<int32_t>(text_.size()) + 1);
  // Recorded first, since Record works from the text before the edit.
  Record(p - 1, 0, s);
  hl_->InsertText(s, p);
}

void TCodeEditCore::EdDelete(int32_t p, int32_t n) {
  const int32_t len = static_cast<int32_t>(text_.size());
  p = std::clamp(p, 1, len + 1);
  n = std::clamp(n, 0, len - p + 1);
  if (n == 0) return;
  Record(p - 1, n, {});
  hl_->DeleteText(p, n);
}

void TCodeEditCore::CaretToPos(int32_t p) {
  if (!hl_) return;
  int32_t x = 0, y = 0;
  hl_->PositionToLine(p, x, y);
  st_.CaretX = x;
  st_.CaretY = y;
}

void TCodeEditCore::InsertAtCaret(std::string_view s) {
  const int32_t p = PadCaretPos();
  EdInsert(s, p);
  // The highlighter can already answer for the new text here, before any scan, because it made the
  // insertion itself.
  CaretToPos(p + static_cast<int32_t>(s.size()));
}

void TCodeEditCore::DeleteSelection() {
  if (!HasSelection()) return;
  // Both ends are taken before the selection is cleared, as clearing resets them.
  const int32_t s = std::max(st_.SelStart, 1);
  const int32_t e = std::min(st_.SelEnd, static_cast<int32_t>(text_.size()));
  ForceClearSelection();
  if (s > e) return;
  EdDelete(s, e - s + 1);
  CaretToPos(s);
}

void TCodeEditCore::CopySelection() {
  if (!HasSelection() || !host_) return;
  host_->SetClipboardText(
      FromEditorText(hl_->GetTextRange(st_.SelStart, st_.SelEnd - st_.SelStart + 1)));
}

void TCodeEditCore::Paste() {
  if (!host_ || !host_->ClipboardHasText()) return;
  // Fetched before the selection is deleted, so the deletion starts only when the new text is at
  // hand.
  const std::string t = ToEditorText(host_->ClipboardText());
  DeleteSelection();
  InsertAtCaret(t);
}

// ---- the executor -------------------------------------------------------

void TCodeEditCore::Execute(int32_t code, bool shift) {
  if (!hl_) return;
  // Has to outlive the Push below, which asks FrameChanged about this frame.
  TFrameScope frame(*this);
  const TUndoBuf before = Cells(frame.Mark());
  changed_ = false;
  // The first shifted move fixes the anchor where the caret stood before it; later ones keep the
  // anchor while a selection exists. Codes below 3000 do not extend, so paging with 2033 or 2034
  // clears the selection even with shift.
  if (shift && code >= 3000 && !HasSelection()) anchor_ = GetCaretTextPos();
  RunCommand(code);
  changed_ = changed_ || FrameChanged();
  // Done before the selection is extended, because the scan may take blanks away and so shift the
  // positions that the selection is measured in.
  if (changed_) AfterTextChange();
  if (shift && code >= 3000)
    ExtendSelection(GetCaretTextPos());
  else if (code != 3 && code != 1004 && code != 1005)
    ClearSelection();
  KeepInView(true);
  // Comes after the scan, so blanks it stripped belong to this command's step. Undo pushes
  // nothing, or the next undo would only take back the undo.
  if (code != 127) Push(before, false);
  UpdateMatch(before.CaretX, before.CaretY);
  changed_ = false;
}

bool TCodeEditCore::CommandActs(int32_t code) {
  // Lists exactly the codes RunCommand handles; a code added to one has to be added to the other.
  // 127 is left out of the character ranges because it means undo.
  if ((code >= 32 && code <= 126) || (code >= 128 && code <= 255)) return true;
  if ((code >= 5049 && code <= 5057) || (code >= 6049 && code <= 6057)) return true;
  if (code >= 2033 && code <= 2036) return true;
  if (code >= 3035 && code <= 3040) return true;
  switch (code) {
  case 3:
  case 6:
  case 8:
  case 13:
  case 14:
  case 18:
  case 19:
  case 20:
  case 22:
  case 24:
  case 25:
  case 127:
  case 1004:
  case 1005:
  case 2046:
  case 4035:
  case 4036: return true;
  default: return false;
  }
}

void TCodeEditCore::RunCommand(int32_t code) {
  if ((code >= 32 && code <= 126) || (code >= 128 && code <= 255)) {
    DeleteSelection();
    InsertAtCaret(std::string(1, static_cast<char>(code)));
    return;
  }
  if (code >= 5049 && code <= 5057) {
    // Nine bookmarks, indexes 0 to 8, kept as text positions so that they can move with edits. A
    // value of 0 means not set, which is why the jump below tests for more than 0.
    bookmarks_[code - 5049] = GetCaretTextPos();
    return;
  }
  if (code >= 6049 && code <= 6057) {
    if (bookmarks_[code - 6049] > 0) CaretToPos(bookmarks_[code - 6049]);
    return;
  }
  switch (code) {
  case 3: CopySelection(); break;
  case 6: FindDialogAndNext(); break;
  case 8: Backspace(); break;
  case 13: Enter(); break;
  case 14: FindNext(false); break;
  case 18:
    if (host_ && host_->ReplaceDialog(findReplace_)) Replace();
    break;
  case 19: hl_->CommandSelector(); break;
  case 20: DeleteForward(true); break;
  case 22: Paste(); break;
  case 24:
    CopySelection();
    DeleteSelection();
    break;
  case 25: DeleteLine(); break;
  case 127: Undo(); break;
  case 1004: BlockIndent(true); break;
  case 1005: BlockIndent(false); break;
  case 2033: PageUp(); break;
  case 2034: PageDown(); break;
  // Both codes move alike, but 4035 lies above 3000 and so extends the selection with shift, which
  // 2035 does not. The same holds for 2036 and 4036.
  case 2035:
  case 4035: st_.CaretX = static_cast<int32_t>(Line(st_.CaretY).size()); break;
  case 2036:
  case 4036: st_.CaretX = 0; break;
  case 2046: DeleteForward(false); break;
  case 3035:
    // Negative when the text is shorter than the view; the Clamp at the end makes it 0.
    st_.TopLine = hl_->LineCount() - VisibleLines();
    st_.CaretY = hl_->LastLineIndex();
    break;
  case 3036: st_.TopLine = st_.CaretY = 0; break;
  // The arrow cases step without checking. Clamp stops them at column 0 and at the first and last
  // line; moving left from column 0 does not go to the line above.
  case 3037: --st_.CaretX; break;
  case 3038: --st_.CaretY; break;
  case 3039: ++st_.CaretX; break;
  case 3040: ++st_.CaretY; break;
  default: break;
  }
  Clamp();
}

void TCodeEditCore::Backspace() {
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  // Past the line end there is nothing before the caret but virtual blanks.
  if (st_.CaretX > static_cast<int32_t>(Line(st_.CaretY).size())) {
    --st_.CaretX;
    return;
  }
  const int32_t p = GetCaretTextPos();
  if (p <= 1) return;
  if (st_.CaretX == 0) {
    // Taken before the CR goes, as afterwards the two lines are one. Joining "ab" and "cd" puts
    // the caret in column 2, between them.
    const int32_t joinAt = static_cast<int32_t>(Line(st_.CaretY - 1).size());
    EdDelete(p - 1, 1);
    --st_.CaretY;
    st_.CaretX = joinAt;
  } else {
    EdDelete(p - 1, 1);
    --st_.CaretX;
  }
}

void TCodeEditCore::Enter() {
  DeleteSelection();
  // Read after DeleteSelection, which may have moved the caret to another line.
  const int32_t oldY = st_.CaretY;
  InsertAtCaret("\r");
  st_.LeftCol = 0;
  st_.CaretX = 0;
  int32_t indent = 0;
  // The indent comes from the nearest line that is not empty, starting with the part left before
  // the split and going up.
  for (int32_t y = oldY; y >= 0; --y) {
    const std::string_view line = Line(y);
    if (line.empty()) continue;
    while (indent < static_cast<int32_t>(line.size()) && line[static_cast<size_t>(indent)] == ' ')
      ++indent;
    break;
  }
  st_.CaretY = oldY + 1;
  st_.CaretX = indent;
  // On an empty new line the caret just stands at the indent without any blanks in the text, since
  // the scan would strip them; typing there pads the line. Text carried down from the split does
  // get real blanks before it.
  if (indent > 0 && !Line(oldY + 1).empty())
    EdInsert(std::string(static_cast<size_t>(indent), ' '), hl_->LinePosition(0, oldY + 1, true));
}

void TCodeEditCore::DeleteForward(bool wordWise) {
  if (!wordWise && HasSelection()) {
    DeleteSelection();
    return;
  }
  // Past the line's end the gap is filled first, so deleting the CR there draws the next line up
  // to the caret's column.
  const int32_t p = PadCaretPos();
  const int32_t len = static_cast<int32_t>(text_.size());
  if (p > len) return;
  int32_t n = 1;
  if (wordWise) {
    const auto at = [&](int32_t q) {
      return static_cast<unsigned char>(text_[static_cast<size_t>(q - 1)]);
    };
    const unsigned char c = at(p);
    if (c == ' ') {
      // A run of blanks goes together with line ends and the indent after them, so one command can
      // join lines. On a word the run stops at "_": from the start of "foo_bar" only "foo" goes.
      // Any other character goes alone.
      while (p + n <= len && (at(p + n) == ' ' || at(p + n) == '\r'))
        ++n;
    } else if (IsDeleteWordChar(c)) {
      while (p + n <= len && IsDeleteWordChar(at(p + n)))
        ++n;
    }
  }
  EdDelete(p, n);
}

void TCodeEditCore::DeleteLine() {
  const int32_t start = hl_->LinePosition(0, st_.CaretY, true);
  const int32_t len = static_cast<int32_t>(Line(st_.CaretY).size());
  // The last line has no line end of its own to take.
  const bool last = st_.CaretY >= hl_->LastLineIndex();
  // Taking the CR as well moves the next line up under the caret.
  EdDelete(start, last ? len : len + 1);
}

void TCodeEditCore::BlockIndent(bool indent) {
  if (!HasSelection()) return;
  // Cut to the text first, then tested again, because the cut can leave nothing selected.
  st_.SelStart = std::max(st_.SelStart, 1);
  st_.SelEnd = std::min(st_.SelEnd, static_cast<int32_t>(text_.size()));
  if (!HasSelection()) return;
  int32_t x = 0, first = 0, last = 0;
  hl_->PositionToLine(st_.SelStart, x, first);
  hl_->PositionToLine(st_.SelEnd, x, last);
  // From the last line up, so an edit does not shift the starts of the lines still to come.
  for (int32_t y = last; y >= first; --y) {
    const std::string_view line = Line(y);
    if (line.empty()) continue;
    const int32_t pos = hl_->LinePosition(0, y, true);
    // The selection follows the edit, so it keeps covering the same text.
    if (indent) {
      EdInsert(" ", pos);
      ++st_.SelEnd;
      // A blank put in exactly at the selection's start pushes the selected text right: 5 to 9
      // becomes 6 to 10. When removing, a blank at the start was itself selected, so only the end
      // moves and 5 to 9 becomes 5 to 8.
      if (pos <= st_.SelStart) ++st_.SelStart;
    } else if (line[0] == ' ') {
      EdDelete(pos, 1);
      --st_.SelEnd;
      if (pos < st_.SelStart) --st_.SelStart;
    }
  }
}

void TCodeEditCore::PageUp() {
  const int32_t page = VisibleLines();
  if (st_.TopLine <= 0) return;
  if (st_.TopLine < page) {
    st_.TopLine = st_.CaretY = 0;
  } else {
    st_.TopLine -= page;
    st_.CaretY -= page;
  }
}

void TCodeEditCore::PageDown() {
  const int32_t page = VisibleLines();
  // A text that fits a page does not move. Otherwise the steps may overshoot, and RunCommand's
  // Clamp brings them back to the last line.
  if (hl_->LastLineIndex() <= page) return;
  st_.TopLine += page;
  st_.CaretY += page;
}

// ---- find and replace -------------------------------------------------

void TCodeEditCore::FindDialogAndNext() {
  if (host_ && host_->FindDialog(lastFind_)) FindNext(false);
}

bool TCodeEditCore::FindNext(bool fromStart) {
  // The search runs from the caret to the end of the text and does not wrap round. Both sides are
  // upper-cased, so case is ignored; the offsets rely on that keeping the length.
  const int32_t start = fromStart ? 1 : GetCaretTextPos();
  size_t at = std::string::npos;
  // An empty find text finds nothing rather than the caret's own place.
  if (!lastFind_.empty()) {
    const AnsiString hay =
        AnsiUpperCase(std::string_view(text_).substr(static_cast<size_t>(start - 1)));
    const AnsiString needle = AnsiUpperCase(lastFind_);
    at = hay.view().find(needle.view());
  }
  if (at == std::string::npos) {
    if (host_) {
      host_->Beep();
      host_->Information("String not found");
    }
    return false;
  }
  // Starting from the top, KeepInView scrolls only as far as needed, so a match beyond the first
  // page ends up on the bottom row.
  st_.TopLine = st_.LeftCol = 0;
  // The caret goes behind the match, so a repeated search moves on. For "bar" in "foo bar" from
  // position 1 the offset is 4, and the caret goes to 1 + 4 + 3 = 8.
  CaretToPos(start + static_cast<int32_t>(at + lastFind_.size()));
  KeepInView(true);
  return true;
}

void TCodeEditCore::Replace() {
  const TFindReplace fr = findReplace_;
  if (fr.FindText.empty()) return;
  if (!fr.Prompt) {
    ReplaceAllFromCaret();
    return;
  }
  // FindNext searches for lastFind_, so the text has to be put there; it also stays as the text
  // for a later Find Next.
  lastFind_ = fr.FindText;
  const int32_t flen = static_cast<int32_t>(fr.FindText.size());
  while (FindNext(false)) {
    const int32_t p = GetCaretTextPos();
    // FindNext left the caret behind the match, so the match is the flen bytes before it: at
    // position 8 with length 3 that is 5 to 7.
    st_.SelStart = p - flen;
    st_.SelEnd = p - 1;
    const TReplaceAnswer a =
        host_ ? host_->ConfirmReplace("Replace String?") : TReplaceAnswer::Cancel;
    if (a == TReplaceAnswer::Cancel) break;
    // The caret already stands behind the refused match, so the loop goes on with the next one.
    if (a == TReplaceAnswer::No) continue;
    // The caret stands after the replacement, so a replacement that holds
    // the find text is not found again.
    const int32_t s = st_.SelStart;
    DeleteSelection();
    EdInsert(fr.ReplaceText, s);
    CaretToPos(s + static_cast<int32_t>(fr.ReplaceText.size()));
    if (a == TReplaceAnswer::YesToAll) {
      ReplaceAllFromCaret();
      break;
    }
  }
}

// Left to right over the text as it was, so a replacement that holds the
// find text is never searched again. Bookmarks move as a delete and an
// insert at each occurrence would move them.
void TCodeEditCore::ReplaceAllFromCaret() {
  const std::string& find = findReplace_.FindText;
  const std::string& with = findReplace_.ReplaceText;
  if (find.empty()) return;
  // Occurrences before the caret are left alone.
  const size_t from = static_cast<size_t>(GetCaretTextPos() - 1);
  const AnsiString upper = AnsiUpperCase(text_);
  const AnsiString needle = AnsiUpperCase(find);
  std::vector<size_t> hits;
  for (size_t at = upper.view().find(needle.view(), from); at != std::string::npos;
       at = upper.view().find(needle.view(), at + find.size()))
    hits.push_back(at);
  if (hits.empty()) return;
  std::string out;
  out.reserve(text_.size() + hits.size() * with.size());
  size_t prev = 0;
  for (size_t at : hits) {
    out.append(text_, prev, at - prev);
    out += with;
    prev = at + find.size();
  }
  out.append(text_, prev, std::string::npos);
  const int32_t flen = static_cast<int32_t>(find.size());
  const int32_t delta = static_cast<int32_t>(with.size()) - flen;
  for (int32_t& b : bookmarks_) {
    // Tested against the positions in the old text, with the shift added only at the end. For
    // "aXbX" with "x" replaced by "yy", a bookmark at 3 passes the first hit, gains 1 and lands on
    // 4, still on the "b".
    if (b <= 0) continue;
    int32_t shift = 0;
    for (size_t at : hits) {
      const int32_t p = static_cast<int32_t>(at) + 1;
      if (b >= p + flen) {
        shift += delta;
      } else {
        // A bookmark inside a replaced occurrence loses its place and becomes 0, not set.
        if (b >= p) shift = -b;
        break;
      }
    }
    b += shift;
  }
  // One change from the first occurrence to the end of the last.
  const size_t first = hits.front(), end = hits.back() + find.size();
  // The same example has hits at 1 and 3, so the stretch from 1 to 4 is recorded as giving way to
  // "yybyy". This must come before the swap, while the old text is still in place.
  Record(static_cast<int32_t>(first), static_cast<int32_t>(end - first),
         std::string_view(out).substr(first, out.size() - (text_.size() - end) - first));
  text_.swap(out);
  // The text was exchanged without the highlighter's own insert and delete, so it has to be given
  // the text anew.
  hl_->SetTextRef(&text_, bookmarks_);
}

// ---- words, mouse and scrolling ----------------------------------------

std::string TCodeEditCore::WordAtCaret(int32_t* start) const {
  if (!hl_) return {};
  // Past the line's end there is no character under the caret; this also keeps the position inside
  // the text for the look-up below.
  if (st_.CaretX >= static_cast<int32_t>(Line(st_.CaretY).size())) return {};
  const int32_t p = GetCaretTextPos();
  const auto at = [&](int32_t q) {
    return static_cast<unsigned char>(text_[static_cast<size_t>(q - 1)]);
  };
  if (!IsWordChar(at(p))) return {};
  int32_t s = p, e = p;
  // A CR is no word character, so the word cannot run over into a neighbouring line.
  while (s > 1 && IsWordChar(at(s - 1)))
    --s;
  while (e < static_cast<int32_t>(text_.size()) && IsWordChar(at(e + 1)))
    ++e;
  if (start) *start = s;
  return text_.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
}

void TCodeEditCore::HelpKey() {
  const std::string word = WordAtCaret();
  if (!word.empty() && host_) host_->Help(word);
}

void TCodeEditCore::MouseDown(int32_t x, int32_t y) {
  if (x < gutter_) {
    // Only lines that exist can take a breakpoint.
    const int32_t line = y / lineH_ + st_.TopLine + 1;
    // Division rounds towards zero, so a slightly negative y would pass for the top line without
    // the first test.
    if (y >= 0 && hl_ && line >= 1 && line <= hl_->LineCount() && OnGutterClick)
      OnGutterClick(line);
    return;
  }
  const int32_t oldX = st_.CaretX, oldY = st_.CaretY;
  ClearSelection();
  // Half a cell is added so the caret goes to the nearer gap: with cells 8 wide and no gutter, x =
  // 3 gives column 0 and x = 5 gives column 1.
  st_.CaretX = (x + charW_ / 2 - gutter_) / charW_ + st_.LeftCol;
  st_.CaretY = y / lineH_ + st_.TopLine;
  Clamp();
  selecting_ = true;
  // Taken after Clamp, so the drag starts from a place inside the text.
  anchor_ = GetCaretTextPos();
  KeepInView(false);
  UpdateMatch(oldX, oldY);
}

void TCodeEditCore::MouseMove(int32_t x, int32_t y) {
  if (!selecting_) return;
  const int32_t oldX = st_.CaretX, oldY = st_.CaretY;
  st_.CaretX = (x - gutter_) / charW_ + st_.LeftCol;
  st_.CaretY = y / lineH_ + st_.TopLine;
  Clamp();
  // While dragging, the caret stops at the line's end, whereas a plain click may put it beyond.
  st_.CaretX = std::min(st_.CaretX, static_cast<int32_t>(Line(st_.CaretY).size()));
  ExtendSelection(GetCaretTextPos());
  KeepInView(false);
  UpdateMatch(oldX, oldY);
}

void TCodeEditCore::MouseUp() {
  selecting_ = false;
}

void TCodeEditCore::DoubleClick(int32_t x, int32_t, bool skipNextClear) {
  if (x < gutter_) return;
  int32_t start = 0;
  // Looks at the caret, not at the mouse position, so the press that belongs to the double click
  // must have placed it before.
  const std::string word = WordAtCaret(&start);
  if (word.empty()) return;
  st_.SelStart = start;
  st_.SelEnd = start + static_cast<int32_t>(word.size()) - 1;
  skipClear_ = skipNextClear;
}

int32_t TCodeEditCore::VScrollMax() {
  return hl_ ? hl_->LineCount() - 1 : 0;
}
int32_t TCodeEditCore::HScrollMax() {
  return hl_ ? hl_->LongestLine() - 1 : -1;
}

void TCodeEditCore::ScrollLines(int32_t delta) {
  SetTopLine(st_.TopLine + delta);
}
void TCodeEditCore::ScrollColumns(int32_t delta) {
  SetLeftCol(st_.LeftCol + delta);
}
void TCodeEditCore::SetTopLine(int32_t line) {
  st_.TopLine = line;
  // Limits the new top line without scrolling back to the caret, so the caret may leave the view.
  KeepInView(false);
}
void TCodeEditCore::SetLeftCol(int32_t col) {
  st_.LeftCol = col;
  KeepInView(false);
}
void TCodeEditCore::Wheel(int32_t rotation) {
  // Only the sign counts: one line per call, however large the rotation.
  ScrollLines(rotation < 0 ? 1 : -1);
}

// ---- painting -----------------------------------------------------------

void TCodeEditCore::PaintLine(int32_t L, TPaintLine& out) {
  // The caller reuses one TPaintLine for many lines, so each field is set again; only the memory
  // of the pieces is worth keeping.
  out.Pieces.clear();
  out.Gutter = gutter_ != 0 && hl_;
  out.Mark = false;
  out.MarkColor = 0;
  out.Mode = 0;
  out.Background = kEdWindowColor;
  if (!hl_) return;
  const int32_t last = hl_->LastLineIndex();
  const bool exists = L >= 0 && L <= last;
  if (gutter_ != 0 && exists && OnLineInfo) {
    bool valid = false;
    int32_t mode = 0;
    OnLineInfo(L + 1, valid, mode);
    out.Mode = mode;
    out.Mark = valid;
  }
  const uint32_t modeColor = out.Mode == 1 ? kEdBreakColor : out.Mode == 2 ? kEdCurrentColor : 0;
  out.MarkColor = modeColor;
  // A marked line takes its colour over the full width, and its text is drawn white on it below.
  if (modeColor != 0) out.Background = modeColor;
  if (!exists) return;

  const TEditorLines& line = hl_->GetLines()[static_cast<size_t>(L)];
  const int32_t firstCol = st_.LeftCol;
  // One column more than fits, so a cell cut off at the right edge is painted too.
  const int32_t endCol = st_.LeftCol + VisibleColumns() + 1;
  const int32_t lineEnd =
      std::min(line.Length, static_cast<int32_t>(text_.size()) - (line.Start - 1));
  // The selection in this line's columns, end exclusive.
  int32_t selA = 0, selB = 0;
  if (HasSelection()) {
    // For a line starting at 11 and a selection from 13 to 15 this gives columns 2 to 5. Values
    // may lie outside the line, and the min and max below cut them.
    selA = st_.SelStart - line.Start;
    selB = st_.SelEnd - line.Start + 1;
  }
  const auto add = [&](int32_t a, int32_t b, uint32_t color, uint32_t back, bool bold) {
    if (a >= b) return;
    const std::string_view chars = std::string_view(text_).substr(
        static_cast<size_t>(line.Start - 1 + a), static_cast<size_t>(b - a));
    // Blanks on the line's own background leave nothing to see.
    if (back == out.Background && chars.find_first_not_of(' ') == std::string_view::npos) return;
    out.Pieces.push_back({a, std::string(chars), color, back, bold});
  };
  for (const TEditorWords& w : hl_->LineRuns(L)) {
    const int32_t col = w.Column;
    const int32_t end = std::min(col + w.Length, lineEnd);
    // Leaving the loop here relies on the runs coming in column order.
    if (col >= endCol) break;
    if (end <= firstCol) continue;
    // Pairing value 0 is "no partner": it never matches.
    const bool match = match_ != 0 && w.Pair == match_;
    const uint32_t color = modeColor != 0 ? 0xFFFFFF : match ? kEdMatchColor : w.Color;
    const bool bold = w.Bold || match;
    const int32_t a = std::max(col, firstCol), b = std::min(end, endCol);
    // Each run is cut into the parts before, in and after the selection: a run over 0 to 10 with 2
    // to 5 selected gives 0-2, 2-5 and 5-10. Parts without width are dropped by add.
    add(a, std::min(b, selA), color, out.Background, bold);
    add(std::max(a, selA), std::min(b, selB), kEdSelectionText, kEdSelectionBack, bold);
    add(std::max(a, selB), b, color, out.Background, bold);
  }
}

// ---- popup ------------------------------------------------------------

std::vector<TPopupItem> TCodeEditCore::PopupItems() {
  const bool sel = HasSelection(), ro = ReadOnly;
  const bool clip = host_ && host_->ClipboardHasText();
  std::vector<TPopupItem> items;
  // A read-only editor shows the entries up to tag 8 only, which leaves out the command selector,
  // find and replace.
  const int count = ro ? 9 : 14;
  for (int tag = 0; tag < count; ++tag) {
    bool on = false;
    switch (tag) {
    case 0: on = st_.UndoCount > 0 && !ro; break;
    case 2: on = sel; break;
    case 3:
    case 5: on = sel && !ro; break;
    case 4: on = clip && !ro; break;
    case 7: on = true; break; // selecting changes nothing, read-only or not
    case 9:
    case 11:
    case 13: on = !ro; break;
    case 12: on = !ro && !lastFind_.empty(); break;
    default: on = false; break;
    }
    items.push_back({kPopupCaptions[tag], on});
  }
  return items;
}

void TCodeEditCore::PopupCommand(int32_t tag) {
  if (!hl_) return;
  const std::vector<TPopupItem> items = PopupItems();
  // Asked again at the moment of the command, because the selection, the clipboard or the history
  // may differ from when the menu was filled.
  if (tag < 0 || tag >= static_cast<int32_t>(items.size()) ||
      !items[static_cast<size_t>(tag)].Enabled)
    return;
  TFrameScope frame(*this);
  const TUndoBuf before = Cells(frame.Mark());
  changed_ = false;
  switch (tag) {
  case 0: Undo(); break;
  case 2: CopySelection(); break;
  case 3:
    CopySelection();
    DeleteSelection();
    break;
  case 4: Paste(); break;
  case 5: DeleteSelection(); break;
  case 7:
    st_.SelStart = 1;
    // In an empty text the end becomes 0, before the start, so nothing counts as selected.
    st_.SelEnd = static_cast<int32_t>(text_.size());
    break;
  case 9: hl_->CommandSelector(); break;
  case 11: FindDialogAndNext(); break;
  case 12: FindNext(false); break;
  case 13:
    if (host_ && host_->ReplaceDialog(findReplace_)) Replace();
    break;
  default: break;
  }
  changed_ = changed_ || FrameChanged();
  if (changed_) AfterTextChange();
  KeepInView(true);
  // Replace is recorded as Ctrl+R's replace is.
  if ((tag >= 2 && tag <= 5) || tag == 7 || tag == 13) Push(before, false);
  UpdateMatch(before.CaretX, before.CaretY);
  changed_ = false;
}

} // namespace torvan
