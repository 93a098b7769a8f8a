#include "editor/highlighter.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "runtime/tokens.h"
#include "workspace/expressions.h"

namespace torvan {

namespace {

constexpr uint16_t kDeclaringKeyword = 120;
constexpr uint16_t kFunctionName = 218;
constexpr uint16_t kConstantName = 21;
constexpr uint16_t kPropertyName = 33;
constexpr uint16_t kAccessType = 35;

bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsWordChar(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c >= 128;
}
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsNumberChar(unsigned char c) {
  return IsDigit(c) || c == '.' ||
         std::string_view("EGKMTefmnpu").find(static_cast<char>(c)) != std::string_view::npos;
}

// Block words in their fixed order; the index tells how a word pairs.
constexpr std::string_view kBlockWords[] = {"END",      "FOR",    "IF",   "SELECT",
                                            "FUNCTION", "WHILE",  "TRY",  "INHERITS",
                                            "PROPERTY", "REPEAT", "UNTIL"};
int BlockIndex(std::string_view upper) {
  for (int i = 0; i < 11; ++i)
    if (kBlockWords[i] == upper) return i;
  return 11;
}

// Moves the bookmarks as deleting each cut (1-based start, count; in
// order, on the text before any of them) would: a bookmark inside a cut is
// cleared.
void MoveBookmarks(int32_t* bookmarks, const std::vector<std::pair<int32_t, int32_t>>& cuts) {
  for (int i = 0; i < kBookmarkCount; ++i) {
    int32_t& b = bookmarks[i];
    if (b <= 0) continue;
    int32_t shift = 0;
    for (auto [p, n] : cuts) {
      if (b >= p + n) {
        shift += n;
      } else {
        if (b >= p) shift = b; // inside a removed run: cleared
        break;
      }
    }
    b -= shift;
  }
}

uint32_t WeightedSum(std::string_view name) {
  uint32_t sum = 0;
  for (size_t i = 0; i < name.size(); ++i)
    sum += static_cast<uint32_t>(i + 1) * static_cast<unsigned char>(name[i]);
  return sum;
}

} // namespace

THText::THText(TFunctions* functions) : functions_(functions) {
  SetTextRef(nullptr, nullptr);
}

THText::THText(std::string* text, int32_t* bookmarks, TFunctions* functions)
    : functions_(functions) {
  SetTextRef(text, bookmarks);
}

void THText::SetTextRef(std::string* text, int32_t* bookmarks) {
  text_ = text ? text : &ownText_;
  bookmarks_ = bookmarks ? bookmarks : ownMarks_;
  Reindex();
}

void THText::Reindex() {
  lines_.clear();
  longest_ = 0;
  const std::string& t = *text_;
  int32_t start = 1;
  for (size_t i = 0;; ++i) {
    if (i == t.size() || t[i] == '\r') {
      const int32_t len = static_cast<int32_t>(i + 1) - start;
      lines_.push_back({start, len});
      longest_ = std::max(longest_, len);
      start = static_cast<int32_t>(i) + 2;
      if (i == t.size()) break;
    }
  }
  // The records keep their buffers: the next scan fills them again.
  scans_.resize(lines_.size());
  for (TLineScan& ls : scans_) {
    ls.State = TLineState();
    ls.Runs.clear();
    ls.Declared.clear();
    ls.DeclSum = 0;
    ls.Pairs = 0;
  }
  nodes_.clear();
  wholeText_ = true;
  changedFirst_ = 0;
  changedLast_ = -1;
  goneDeclared_.clear();
  goneSum_ = 0;
}

int32_t THText::LineOf(int32_t p) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), p,
                             [](int32_t v, const TEditorLines& l) { return v < l.Start; });
  if (it == lines_.begin()) return 0;
  return static_cast<int32_t>(it - lines_.begin()) - 1;
}

// Lines firstLine..lastLine of the index before an edit become the lines
// that the text holds now from the first one's start; later lines move by
// `delta`. The first of them keeps its starting state (the edit is past its
// start); the others wait for the next scan.
void THText::ReindexRange(int32_t firstLine, int32_t lastLine, int32_t delta) {
  const std::string& t = *text_;
  std::vector<TEditorLines> fresh;
  int32_t start = lines_[firstLine].Start;
  const bool toEnd = lastLine + 1 >= static_cast<int32_t>(lines_.size());
  const int32_t stop = toEnd ? static_cast<int32_t>(t.size()) + 1
                             : lines_[lastLine + 1].Start + delta; // start of the next kept line
  for (;;) {
    size_t i = static_cast<size_t>(start - 1);
    while (i < t.size() && t[i] != '\r')
      ++i;
    const int32_t len = static_cast<int32_t>(i + 1) - start;
    fresh.push_back({start, len});
    longest_ = std::max(longest_, len);
    start = static_cast<int32_t>(i) + 2;
    if (i >= t.size() || (!toEnd && start >= stop)) break;
  }
  for (int32_t k = firstLine; k <= lastLine; ++k) {
    TLineScan& gone = scans_[static_cast<size_t>(k)];
    for (std::string& name : gone.Declared)
      goneDeclared_.push_back(std::move(name));
    goneSum_ += gone.DeclSum;
  }
  const TLineState kept = scans_[static_cast<size_t>(firstLine)].State;
  lines_.erase(lines_.begin() + firstLine, lines_.begin() + lastLine + 1);
  lines_.insert(lines_.begin() + firstLine, fresh.begin(), fresh.end());
  const int32_t was = lastLine - firstLine + 1, now = static_cast<int32_t>(fresh.size());
  if (now < was) {
    scans_.erase(scans_.begin() + firstLine + now, scans_.begin() + lastLine + 1);
  } else if (now > was) {
    scans_.insert(scans_.begin() + lastLine + 1, static_cast<size_t>(now - was), TLineScan());
  }
  for (int32_t k = firstLine; k < firstLine + now; ++k)
    scans_[static_cast<size_t>(k)] = TLineScan();
  scans_[static_cast<size_t>(firstLine)].State = kept;
  for (size_t k = static_cast<size_t>(firstLine) + fresh.size(); k < lines_.size(); ++k)
    lines_[k].Start += delta;
  MarkChanged(firstLine, lastLine, now);
}

// Lines first..last (before the edit) became `count` lines: the changed
// range takes them in, and moves with the lines after them.
void THText::MarkChanged(int32_t first, int32_t last, int32_t count) {
  const int32_t newLast = first + count - 1;
  if (changedFirst_ > changedLast_) {
    changedFirst_ = first;
    changedLast_ = newLast;
    return;
  }
  const int32_t shift = count - (last - first + 1);
  const int32_t lo = changedFirst_ < first  ? changedFirst_
                     : changedFirst_ > last ? changedFirst_ + shift
                                            : first;
  const int32_t hi = changedLast_ < first  ? changedLast_
                     : changedLast_ > last ? changedLast_ + shift
                                           : newLast;
  changedFirst_ = std::min(lo, first);
  changedLast_ = std::max(hi, newLast);
}

int32_t THText::LinePosition(int32_t x, int32_t y, bool noPad) {
  if (lines_.empty()) return 1;
  y = std::clamp(y, 0, LastLineIndex());
  x = std::max(x, 0);
  const TEditorLines line = lines_[static_cast<size_t>(y)];
  if (x > line.Length) {
    if (noPad)
      x = line.Length;
    else
      InsertText(std::string(static_cast<size_t>(x - line.Length), ' '), line.Start + line.Length);
  }
  return line.Start + x;
}

void THText::PositionToLine(int32_t p, int32_t& x, int32_t& y) {
  x = y = 0;
  if (lines_.empty()) return;
  const int32_t i = LineOf(p);
  const TEditorLines& line = lines_[static_cast<size_t>(i)];
  if (p >= line.Start && p <= line.Start + line.Length) {
    x = p - line.Start;
    y = i;
  }
}

std::string THText::GetTextRange(int32_t p, int32_t n) {
  const int32_t len = static_cast<int32_t>(text_->size());
  p = std::clamp(p, 1, len + 1);
  n = std::clamp(n, 0, len - p + 1);
  return text_->substr(static_cast<size_t>(p - 1), static_cast<size_t>(n));
}

int32_t THText::RunFlagAt(int32_t p) {
  if (lines_.empty() || p < 1 || p > static_cast<int32_t>(text_->size())) return 0;
  const int32_t y = LineOf(p);
  const int32_t col = p - lines_[static_cast<size_t>(y)].Start;
  const auto& runs = scans_[static_cast<size_t>(y)].Runs;
  auto it = std::lower_bound(runs.begin(), runs.end(), col,
                             [](const TEditorWords& w, int32_t v) { return w.Column < v; });
  return it != runs.end() && it->Column == col ? it->Pair : 0;
}

std::span<const TEditorWords> THText::LineRuns(int32_t y) {
  if (y < 0 || y >= static_cast<int32_t>(scans_.size())) return {};
  return scans_[static_cast<size_t>(y)].Runs;
}

void THText::InsertText(std::string_view s, int32_t p) {
  if (s.empty()) return;
  const int32_t len = static_cast<int32_t>(text_->size());
  p = std::clamp(p, 1, len + 1);
  if (lines_.empty()) Reindex();
  const int32_t line = LineOf(p);
  text_->insert(static_cast<size_t>(p - 1), s);
  const int32_t n = static_cast<int32_t>(s.size());
  for (int i = 0; i < kBookmarkCount; ++i)
    if (bookmarks_[i] >= p) bookmarks_[i] += n;
  ReindexRange(line, line, n);
}

void THText::DeleteText(int32_t p, int32_t n) {
  const int32_t len = static_cast<int32_t>(text_->size());
  p = std::clamp(p, 1, len + 1);
  n = std::clamp(n, 0, len - p + 1);
  if (n == 0) return;
  if (lines_.empty()) Reindex();
  const int32_t first = LineOf(p), last = LineOf(p + n);
  text_->erase(static_cast<size_t>(p - 1), static_cast<size_t>(n));
  for (int i = 0; i < kBookmarkCount; ++i) {
    int32_t& b = bookmarks_[i];
    if (b >= p + n)
      b -= n;
    else if (b >= p)
      b = 0;
  }
  ReindexRange(first, last, -n);
}

void THText::TextChanged(int32_t p, int32_t removed, int32_t inserted) {
  if (lines_.empty()) {
    Reindex();
    return;
  }
  const int32_t oldLen = static_cast<int32_t>(text_->size()) - inserted + removed;
  p = std::clamp(p, 1, oldLen + 1);
  ReindexRange(LineOf(p), LineOf(p + removed), inserted - removed);
}

bool THText::ChangedSpan(int32_t& from, int32_t& to) {
  if (wholeText_ || changedFirst_ > changedLast_) return false;
  const TEditorLines& first = lines_[static_cast<size_t>(changedFirst_)];
  const TEditorLines& last = lines_[static_cast<size_t>(changedLast_)];
  from = first.Start - 1;
  to = last.Start - 1 + last.Length;
  return true;
}

// All trailing blanks go in one pass; the text and the bookmarks end as a
// DeleteText per line would leave them.
void THText::StripTrailingBlanks() {
  std::string& t = *text_;
  std::vector<std::pair<int32_t, int32_t>> cuts; // 1-based start, count
  size_t lineStart = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '\r') continue;
    size_t k = i;
    while (k > lineStart && t[k - 1] == ' ')
      --k;
    if (k < i) cuts.emplace_back(static_cast<int32_t>(k + 1), static_cast<int32_t>(i - k));
    lineStart = i + 1;
  }
  if (cuts.empty()) return;
  std::string out;
  out.reserve(t.size());
  size_t from = 0;
  for (auto [p, n] : cuts) {
    out.append(t, from, static_cast<size_t>(p - 1) - from);
    from = static_cast<size_t>(p - 1 + n);
  }
  out.append(t, from, std::string::npos);
  t.swap(out);
  MoveBookmarks(bookmarks_, cuts);
}

// The trailing blanks of lines first..last go as StripTrailingBlanks takes
// them; the line index moves with them.
void THText::StripLines(int32_t first, int32_t last) {
  std::string& t = *text_;
  std::vector<std::pair<int32_t, int32_t>> cuts; // 1-based start, count
  std::vector<int32_t> cutLines;
  for (int32_t y = first; y <= last; ++y) {
    const TEditorLines& l = lines_[static_cast<size_t>(y)];
    const int32_t end = l.Start - 1 + l.Length; // 0-based, past the line
    int32_t k = end;
    while (k > l.Start - 1 && t[static_cast<size_t>(k - 1)] == ' ')
      --k;
    if (k < end) {
      cuts.emplace_back(k + 1, end - k);
      cutLines.push_back(y);
    }
  }
  if (cuts.empty()) return;
  const size_t lo = static_cast<size_t>(cuts.front().first - 1);
  const size_t hi = static_cast<size_t>(cuts.back().first - 1 + cuts.back().second);
  std::string kept;
  kept.reserve(hi - lo);
  size_t from = lo;
  for (auto [p, n] : cuts) {
    kept.append(t, from, static_cast<size_t>(p - 1) - from);
    from = static_cast<size_t>(p - 1 + n);
  }
  t.replace(lo, hi - lo, kept);
  MoveBookmarks(bookmarks_, cuts);
  int32_t removed = 0;
  size_t c = 0;
  for (size_t y = static_cast<size_t>(cutLines.front()); y < lines_.size(); ++y) {
    lines_[y].Start -= removed;
    if (c < cutLines.size() && cutLines[c] == static_cast<int32_t>(y)) {
      lines_[y].Length -= cuts[c].second;
      removed += cuts[c].second;
      ++c;
    }
  }
}

const THText::TClass& THText::Classify(const std::string& word, bool standardOnly) {
  auto [it, inserted] = classCache_.try_emplace(word);
  if (inserted)
    it->second.Found =
        ClassifyIdentifier(word, standardOnly, it->second.Code, it->second.ClassIndex);
  return it->second;
}

// The symbol kind of `member` in the compiled table of library function
// `function`; -1 when either is not there. A function that does not compile
// is simply not there, and is not compiled again in this scan.
int32_t THText::MemberKind(const std::string& function, const std::string& member) {
  if (!functions_) return -1;
  const AnsiString key = AnsiUpperCase(StripBackquotes(function).view());
  auto [it, inserted] = memberTables_.try_emplace(key.str(), nullptr);
  if (inserted) {
    ++MemberCompiles;
    try {
      TTokens* table = nullptr;
      if (functions_->GetCode(StripBackquotes(function).view(), &table) > 0) it->second = table;
    } catch (...) {
      it->second = nullptr;
    }
  }
  if (!it->second) return -1;
  // A compiled table keeps its names as written and in the order met.
  const AnsiString name = StripBackquotes(member);
  const TTokens& table = *it->second;
  for (int32_t i = 1; i <= table.Count(); ++i)
    if (AnsiSameText(table.Item(i).Name.view(), name.view())) return table.Item(i).Code;
  return -1;
}

// What one scan keeps: the class and member caches live in the highlighter
// (one scan each); here the names declared before the first scanned line,
// gathered from the lines' records when first asked, and those the scanned
// lines declare.
struct THText::TScan {
  bool StandardOnly = false;
  int32_t PrefixLines = 0;
  bool PrefixBuilt = false;
  std::unordered_set<std::string> Prefix;
  std::unordered_set<std::string> Declared;

  bool InPrefix(const THText& h, const std::string& name) {
    if (PrefixLines == 0) return false;
    if (!PrefixBuilt) {
      PrefixBuilt = true;
      for (int32_t y = 0; y < PrefixLines; ++y)
        for (const std::string& d : h.scans_[static_cast<size_t>(y)].Declared)
          Prefix.insert(d);
    }
    return Prefix.count(name) > 0;
  }
  bool IsDeclared(const THText& h, const std::string& name) {
    if (Declared.count(name) > 0) return true;
    return h.everDeclared_.count(name) > 0 && InPrefix(h, name);
  }
};

int32_t THText::OpenPair(TLineState& st, int32_t kind) {
  nodes_.push_back({kind, ++st.Counter, st.Open});
  st.Open = static_cast<int32_t>(nodes_.size()) - 1;
  return st.Counter;
}

// The innermost open entry of the kind, closed with everything above it;
// 0 and nothing closed when none is open.
int32_t THText::ClosePair(TLineState& st, int32_t kind) {
  for (int32_t k = st.Open; k >= 0; k = nodes_[static_cast<size_t>(k)].Below) {
    const TOpenNode& node = nodes_[static_cast<size_t>(k)];
    if (node.Kind == kind) {
      st.Open = node.Below;
      return node.Value;
    }
  }
  return 0;
}

// Scans line y from the state at its start into its record; answers the
// state at the next line's start. Every token ends at the line's end.
THText::TLineState THText::ScanLine(int32_t y, TLineState st, TScan& scan) {
  TLineScan& ls = scans_[static_cast<size_t>(y)];
  ls.State = st;
  ls.Runs.clear();
  ls.Declared.clear();
  ls.DeclSum = 0;
  ls.Pairs = 0;
  const THighlightColors& c = Colors;
  const std::string& t = *text_;
  const int32_t b = lines_[static_cast<size_t>(y)].Start - 1;
  const int32_t e = b + lines_[static_cast<size_t>(y)].Length;
  auto at = [&](int32_t i) -> unsigned char {
    return i < e ? static_cast<unsigned char>(t[i]) : 0;
  };
  bool lastPaired = false;
  auto add = [&](int32_t from, int32_t to, uint32_t color, bool bold, int32_t pair) {
    if (to <= from) return;
    if (pair == 0 && !lastPaired && !ls.Runs.empty() && ls.Runs.back().Color == color &&
        ls.Runs.back().Bold == bold) {
      ls.Runs.back().Length += to - from;
      return;
    }
    if (ls.Runs.capacity() == 0) ls.Runs.reserve(8); // one allocation for most lines
    ls.Runs.push_back({from - b, to - from, color, bold, pair});
    if (pair != 0) ++ls.Pairs;
    lastPaired = pair != 0;
  };

  int32_t i = b;
  if (st.InComment) {
    int32_t j = i;
    while (j < e && t[j] != '}')
      ++j;
    if (j == e) {
      add(i, j, c.Comment, false, 0);
      return st;
    }
    add(i, ++j, c.Comment, false, 0);
    st.InComment = false;
    i = j;
  }
  enum { kNone, kAfterDot, kAfterDeclare, kAfterFunction } after = kNone;
  std::string memberOf;
  while (i < e) {
    const unsigned char ch = at(i);
    int32_t j = i + 1;
    auto run = [&](uint32_t color, bool bold = false, int32_t pair = 0) {
      add(i, j, color, bold, pair);
    };
    if (ch == ' ') {
      while (at(j) == ' ')
        ++j;
      run(c.Text);
      i = j; // blanks do not break "right after"
      continue;
    }
    auto previous = after;
    after = kNone;
    if (ch == '/' && at(j) == '/') {
      j = e;
      run(c.Comment);
    } else if (ch == '{') {
      while (j < e && t[j] != '}')
        ++j;
      if (j < e)
        ++j;
      else
        st.InComment = true;
      run(c.Comment);
    } else if (ch == '\'' || ch == '"') {
      while (j < e && at(j) != ch)
        ++j;
      if (at(j) == ch) ++j;
      run(c.Literal);
    } else if (ch == '!' && at(j) == '!') {
      ++j;
      run(c.Text);
    } else if (ch == '#' && at(j) != '0' && at(j) != '1') {
      run(c.Text);
    } else if (ch == '!' || ch == '#' || ch == '$' || IsDigit(ch)) {
      if (ch == '!')
        while (IsDigit(at(j)) || at(j) == '/')
          ++j;
      else if (ch == '#')
        while (at(j) == '0' || at(j) == '1')
          ++j;
      else if (ch == '$')
        while (IsHexDigit(at(j)))
          ++j;
      else
        while (IsNumberChar(at(j)))
          ++j;
      run(c.Literal);
    } else if (ch == '(' || ch == '[') {
      run(c.Text, false, OpenPair(st, ch == '(' ? 2 : 4));
    } else if (ch == ')' || ch == ']') {
      run(c.Text, false, ClosePair(st, ch == ')' ? 2 : 4));
    } else if (ch == '.') {
      run(c.Text);
      after = kAfterDot;
    } else if (IsLetter(ch) || ch == '_' || ch == '`' || ch >= 128) {
      if (ch == '`') {
        while (j < e && t[j] != '`')
          ++j;
        if (at(j) == '`') ++j;
      } else {
        while (IsWordChar(at(j)))
          ++j;
      }
      const std::string word = t.substr(static_cast<size_t>(i), static_cast<size_t>(j - i));
      if (previous == kAfterDot) {
        run(c.Text);
      } else if (previous == kAfterDeclare) {
        AnsiString name = AnsiUpperCase(StripBackquotes(word).view());
        ls.DeclSum += WeightedSum(name.view()) + 1; // wraps, as an unsigned sum may
        scan.Declared.insert(name.str());
        everDeclared_.insert(name.str());
        ls.Declared.push_back(std::move(name).str());
        run(c.Literal);
      } else if (previous == kAfterFunction) {
        const int32_t kind = MemberKind(memberOf, word);
        run(kind < 0 ? c.Comment : kind == kConstantName ? c.Literal : c.Text);
      } else {
        const TClass& k = Classify(word, scan.StandardOnly);
        if (!k.Found) {
          const bool isDeclared =
              scan.IsDeclared(*this, AnsiUpperCase(StripBackquotes(word).view()).str());
          run(isDeclared ? c.Literal : c.Text);
        } else if (k.Code >= 194 && k.Code <= 217) {
          run(c.Control);
        } else if (k.Code == kFunctionName) {
          run(c.Function);
          if (at(j) == '.') {
            i = j++;
            run(c.Text);
            after = kAfterFunction;
            memberOf = word;
          }
        } else if (k.Code == kAccessType) {
          run(c.Access);
        } else if (k.Code == kConstantName) {
          run(c.Literal);
        } else if (k.Code == kPropertyName) {
          run(c.Property);
        } else {
          const int block = BlockIndex(AnsiUpperCase(StripBackquotes(word).view()).view());
          int32_t pair = 0;
          if (block >= 1 && block <= 8)
            pair = OpenPair(st, 1);
          else if (block == 0)
            pair = ClosePair(st, 1);
          else if (block == 9)
            pair = OpenPair(st, 3);
          else if (block == 10)
            pair = ClosePair(st, 3);
          run(c.Keyword, true, pair);
          if (k.Code == kDeclaringKeyword) after = kAfterDeclare;
        }
      }
    } else {
      run(c.Text);
    }
    i = j;
  }
  return st;
}

void THText::ScanAll(int32_t context) {
  StripTrailingBlanks();
  Reindex();
  everDeclared_.clear();
  TScan scan;
  scan.StandardOnly = context != 0;
  TLineState st;
  declSum_ = 0;
  const int32_t count = static_cast<int32_t>(lines_.size());
  for (int32_t y = 0; y < count; ++y) {
    st = ScanLine(y, st, scan);
    declSum_ += scans_[static_cast<size_t>(y)].DeclSum;
  }
  ScannedLines = count;
}

namespace {

// The distinct names of a list, sorted.
std::vector<std::string> NameSet(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

} // namespace

// From the first changed line on, until a line past the changes starts in
// the state the previous scan left there: the same comment, the same open
// entries (those opened in the scanned lines may carry other numbers, which
// then carry over to the rest), and the same declared names.
void THText::ScanChanged(int32_t context) {
  StripLines(changedFirst_, changedLast_);
  const int32_t first = changedFirst_, lastChanged = changedLast_;
  const int32_t count = static_cast<int32_t>(lines_.size());
  TScan scan;
  scan.StandardOnly = context != 0;
  scan.PrefixLines = first;
  TLineState st = scans_[static_cast<size_t>(first)].State;
  const int32_t firstNew = st.Counter + 1; // the first number this scan gives
  const int32_t oldNodes = static_cast<int32_t>(nodes_.size());
  std::vector<std::string> oldNames = std::move(goneDeclared_), newNames;
  goneDeclared_.clear();
  uint32_t sum = declSum_ - goneSum_;
  goneSum_ = 0;
  bool namesChecked = false;
  std::vector<std::string> renamed;               // declared before line y in one scan only
  std::vector<std::pair<int32_t, int32_t>> moved; // old number -> new
  int32_t y = first, recoloured = 0;
  for (; y < count; ++y) {
    TLineScan& ls = scans_[static_cast<size_t>(y)];
    if (y > lastChanged && st.InComment == ls.State.InComment &&
        StacksAgree(st.Open, ls.State.Open, firstNew, moved)) {
      if (!namesChecked) {
        namesChecked = true;
        const std::vector<std::string> was = NameSet(oldNames), now = NameSet(newNames);
        std::vector<std::string> differ;
        std::set_symmetric_difference(was.begin(), was.end(), now.begin(), now.end(),
                                      std::back_inserter(differ));
        renamed.clear();
        for (std::string& name : differ)
          if (!scan.InPrefix(*this, name)) renamed.push_back(std::move(name));
      }
      const int32_t delta = st.Counter - ls.State.Counter;
      bool same = delta == 0;
      for (auto [from, to] : moved)
        same = same && from == to;
      if (!same) Renumber(y, firstNew, ls.State.Counter + 1, delta, moved, oldNodes);
      if (!renamed.empty()) recoloured = Recolour(y, std::move(renamed), scan, sum);
      break;
    }
    if (!ls.Declared.empty()) {
      oldNames.insert(oldNames.end(), ls.Declared.begin(), ls.Declared.end());
      namesChecked = false;
    }
    sum -= ls.DeclSum;
    st = ScanLine(y, st, scan);
    sum += ls.DeclSum;
    if (!ls.Declared.empty()) {
      newNames.insert(newNames.end(), ls.Declared.begin(), ls.Declared.end());
      namesChecked = false;
    }
  }
  declSum_ = sum;
  ScannedLines = y - first + recoloured;
}

namespace {

// Whether `line` holds `upper` (an upper-cased name) in any letter case: a
// word whose name it is holds it so.
bool Mentions(std::string_view line, std::string_view upper) {
  const size_t n = upper.size();
  if (n == 0) return true;
  for (size_t i = 0; i + n <= line.size(); ++i) {
    if (AnsiUpperChar(line[i]) != upper[0]) continue;
    size_t k = 1;
    while (k < n && AnsiUpperChar(line[i + k]) == upper[k])
      ++k;
    if (k == n) return true;
  }
  return false;
}

} // namespace

// The lines from `fromLine` on start as the previous scan left them except
// that the names `renamed` are declared before them in one scan and not the
// other: the lines that mention such a name are scanned again (their states
// do not depend on declared names), until each name is declared again by a
// line, from where on both scans agree about it. Answers the lines scanned.
int32_t THText::Recolour(int32_t fromLine, std::vector<std::string> renamed, TScan& scan,
                         uint32_t& sum) {
  int32_t scanned = 0;
  const std::string& t = *text_;
  for (int32_t y = fromLine; y < static_cast<int32_t>(lines_.size()) && !renamed.empty(); ++y) {
    TLineScan& ls = scans_[static_cast<size_t>(y)];
    const TEditorLines& l = lines_[static_cast<size_t>(y)];
    const std::string_view line(t.data() + l.Start - 1, static_cast<size_t>(l.Length));
    bool mentions = false;
    for (const std::string& name : renamed)
      mentions = mentions || Mentions(line, name);
    if (mentions) {
      sum -= ls.DeclSum;
      ScanLine(y, ls.State, scan);
      sum += ls.DeclSum;
      ++scanned;
    } else {
      for (const std::string& name : ls.Declared)
        scan.Declared.insert(name);
    }
    for (const std::string& name : ls.Declared)
      renamed.erase(std::remove(renamed.begin(), renamed.end(), name), renamed.end());
  }
  return scanned;
}

// Whether the open entries `now` (this scan) and `was` (the previous scan,
// same line) agree: below the first number of this scan both hold what was
// open at the first scanned line with the same entries closed, so the top
// such numbers decide; above it the kinds must match one for one, and
// `moved` pairs their numbers.
bool THText::StacksAgree(int32_t now, int32_t was, int32_t firstNew,
                         std::vector<std::pair<int32_t, int32_t>>& moved) const {
  moved.clear();
  for (;;) {
    if (now == was) return true;
    const TOpenNode* n = now >= 0 ? &nodes_[static_cast<size_t>(now)] : nullptr;
    const TOpenNode* w = was >= 0 ? &nodes_[static_cast<size_t>(was)] : nullptr;
    const bool nOld = !n || n->Value < firstNew, wOld = !w || w->Value < firstNew;
    if (nOld || wOld) return nOld && wOld && (n ? n->Value : 0) == (w ? w->Value : 0);
    if (n->Kind != w->Kind) return false;
    moved.emplace_back(w->Value, n->Value);
    now = n->Below;
    was = w->Below;
  }
}

// The lines from `fromLine` on keep their runs and states from the previous
// scan, whose numbers from `firstNew` on were given differently: those of
// entries still open (`moved`) become this scan's, those from `oldEnd` on
// move by `delta`. Nodes made by this scan (from `oldNodes` on) already
// carry this scan's numbers.
void THText::Renumber(int32_t fromLine, int32_t firstNew, int32_t oldEnd, int32_t delta,
                      const std::vector<std::pair<int32_t, int32_t>>& moved, int32_t oldNodes) {
  auto renumber = [&](int32_t v) {
    if (v < firstNew) return v;
    if (v >= oldEnd) return v + delta;
    for (auto [from, to] : moved)
      if (from == v) return to;
    return v; // closed before fromLine: no line from there on holds it
  };
  for (size_t y = static_cast<size_t>(fromLine); y < scans_.size(); ++y) {
    TLineScan& ls = scans_[y];
    ls.State.Counter += delta;
    if (ls.Pairs == 0) continue;
    for (TEditorWords& w : ls.Runs)
      if (w.Pair != 0) w.Pair = renumber(w.Pair);
  }
  for (int32_t k = 0; k < oldNodes; ++k) {
    TOpenNode& node = nodes_[static_cast<size_t>(k)];
    node.Value = renumber(node.Value);
  }
}

void THText::Highlight(bool& fullRepaint, int32_t context) {
  const size_t oldLines = lines_.size();
  const uint32_t oldSum = declSum_;
  classCache_.clear();
  memberTables_.clear();
  MemberCompiles = 0;
  if (wholeText_ || changedFirst_ > changedLast_ || context != lastContext_ || lines_.empty())
    ScanAll(context);
  else
    ScanChanged(context);
  wholeText_ = false;
  changedFirst_ = 0;
  changedLast_ = -1;
  lastContext_ = context;
  longest_ = 0;
  for (const TEditorLines& l : lines_)
    longest_ = std::max(longest_, l.Length);
  if (lines_.size() != oldLines || declSum_ != oldSum) fullRepaint = true;
}

} // namespace torvan
