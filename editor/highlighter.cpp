#include "editor/highlight.h"

#include <algorithm>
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

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c >= 128; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsNumberChar(unsigned char c) {
  return IsDigit(c) || c == '.' || std::string_view("EGKMTefmnpu").find(static_cast<char>(c)) !=
                                       std::string_view::npos;
}

// Block words in their fixed order; the index tells how a word pairs.
constexpr std::string_view kBlockWords[] = {"END",   "FOR",      "IF",       "SELECT",
                                            "FUNCTION", "WHILE", "TRY",      "INHERITS",
                                            "PROPERTY", "REPEAT", "UNTIL"};
int BlockIndex(std::string_view upper) {
  for (int i = 0; i < 11; ++i)
    if (kBlockWords[i] == upper) return i;
  return 11;
}

// Openers of brackets and blocks, each with its kind: 1 block, 2 "(",
// 3 REPEAT, 4 "[".
struct TPairing {
  int32_t Counter = 0;
  std::vector<std::pair<int, int32_t>> Stack;
  int32_t Open(int kind) {
    Stack.emplace_back(kind, ++Counter);
    return Counter;
  }
  // The innermost open entry of the kind, popped with everything above it;
  // 0 and nothing popped when none is open.
  int32_t Close(int kind) {
    for (size_t i = Stack.size(); i-- > 0;) {
      if (Stack[i].first == kind) {
        const int32_t value = Stack[i].second;
        Stack.resize(i);
        return value;
      }
    }
    return 0;
  }
};

uint32_t WeightedSum(std::string_view name) {
  uint32_t sum = 0;
  for (size_t i = 0; i < name.size(); ++i)
    sum += static_cast<uint32_t>(i + 1) * static_cast<unsigned char>(name[i]);
  return sum;
}

} // namespace

THText::THText(TFunctions* functions) : functions_(functions) { SetTextRef(nullptr, nullptr); }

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
  runs_.clear();
  longest_ = 0;
  const std::string& t = *text_;
  int32_t start = 1;
  for (size_t i = 0;; ++i) {
    if (i == t.size() || t[i] == '\r') {
      const int32_t len = static_cast<int32_t>(i + 1) - start;
      lines_.push_back({0, 0, start, len});
      longest_ = std::max(longest_, len);
      start = static_cast<int32_t>(i) + 2;
      if (i == t.size()) break;
    }
  }
}

int32_t THText::LineOf(int32_t p) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), p,
                             [](int32_t v, const TEditorLines& l) { return v < l.Start; });
  if (it == lines_.begin()) return 0;
  return static_cast<int32_t>(it - lines_.begin()) - 1;
}

// Lines firstLine..lastLine of the index before an edit become the lines
// that the text holds now from the first one's start; later lines move by
// `delta`.
void THText::ReindexRange(int32_t firstLine, int32_t lastLine, int32_t delta) {
  const std::string& t = *text_;
  std::vector<TEditorLines> fresh;
  int32_t start = lines_[firstLine].Start;
  const bool toEnd = lastLine + 1 >= static_cast<int32_t>(lines_.size());
  const int32_t stop = toEnd ? static_cast<int32_t>(t.size()) + 1
                             : lines_[lastLine + 1].Start + delta; // start of the next kept line
  for (;;) {
    size_t i = static_cast<size_t>(start - 1);
    while (i < t.size() && t[i] != '\r') ++i;
    const int32_t len = static_cast<int32_t>(i + 1) - start;
    fresh.push_back({static_cast<int32_t>(runs_.size()), 0, start, len});
    longest_ = std::max(longest_, len);
    start = static_cast<int32_t>(i) + 2;
    if (i >= t.size() || (!toEnd && start >= stop)) break;
  }
  lines_.erase(lines_.begin() + firstLine, lines_.begin() + lastLine + 1);
  lines_.insert(lines_.begin() + firstLine, fresh.begin(), fresh.end());
  for (size_t k = static_cast<size_t>(firstLine) + fresh.size(); k < lines_.size(); ++k)
    lines_[k].Start += delta;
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
  auto it = std::lower_bound(runs_.begin(), runs_.end(), p,
                             [](const TEditorWords& w, int32_t v) { return w.Start < v; });
  return it != runs_.end() && it->Start == p ? it->Pair : 0;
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

// All trailing blanks go in one pass; the text and the bookmarks end as a
// DeleteText per line would leave them.
void THText::StripTrailingBlanks() {
  std::string& t = *text_;
  std::vector<std::pair<int32_t, int32_t>> cuts; // 1-based start, count
  size_t lineStart = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '\r') continue;
    size_t k = i;
    while (k > lineStart && t[k - 1] == ' ') --k;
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
  for (int i = 0; i < kBookmarkCount; ++i) {
    int32_t& b = bookmarks_[i];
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

const THText::TClass& THText::Classify(const std::string& word, bool standardOnly) {
  auto [it, inserted] = classCache_.try_emplace(word);
  if (inserted)
    it->second.Found = ClassifyIdentifier(word, standardOnly, it->second.Code, it->second.ClassIndex);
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

void THText::StartLine(int32_t start) {
  lines_.push_back({static_cast<int32_t>(runs_.size()), 0, start, 0});
  lastPaired_ = false;
}

void THText::AddRun(int32_t start, int32_t len, uint32_t color, bool bold, int32_t pair) {
  if (len <= 0) return;
  TEditorLines& line = lines_.back();
  const std::string_view piece(text_->data() + start - 1, static_cast<size_t>(len));
  line.Length += len;
  if (pair == 0 && !lastPaired_ && line.RunCount > 0 && runs_.back().Color == color &&
      runs_.back().Bold == bold) {
    runs_.back().Text += piece;
    return;
  }
  runs_.push_back({std::string(piece), start, color, bold, pair});
  ++line.RunCount;
  lastPaired_ = pair != 0;
}

void THText::CloseLine() { longest_ = std::max(longest_, lines_.back().Length); }

void THText::Highlight(bool& fullRepaint, int32_t context) {
  StripTrailingBlanks();
  const size_t oldLines = lines_.size();
  const uint32_t oldSum = declSum_;
  lines_.clear();
  runs_.clear();
  longest_ = 0;
  declSum_ = 0;
  classCache_.clear();
  memberTables_.clear();
  MemberCompiles = 0;
  const bool standardOnly = context != 0;
  std::unordered_set<std::string> declared;
  TPairing pairing;
  const THighlightColors& c = Colors;

  const std::string& t = *text_;
  const int32_t n = static_cast<int32_t>(t.size());
  auto at = [&](int32_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(t[i]) : 0; };
  enum { kNone, kAfterDot, kAfterDeclare, kAfterFunction } after = kNone;
  std::string memberOf;

  StartLine(1);
  int32_t i = 0;
  while (i < n) {
    const unsigned char ch = at(i);
    int32_t j = i + 1;
    auto run = [&](uint32_t color, bool bold = false, int32_t pair = 0) {
      AddRun(i + 1, j - i, color, bold, pair);
    };
    if (ch == '\r') {
      CloseLine();
      StartLine(i + 2);
      after = kNone;
      i = j;
      continue;
    }
    if (ch == ' ') {
      while (at(j) == ' ') ++j;
      run(c.Text);
      i = j; // blanks do not break "right after"
      continue;
    }
    auto previous = after;
    after = kNone;
    if (ch == '/' && at(j) == '/') {
      while (j < n && t[j] != '\r') ++j;
      run(c.Comment);
    } else if (ch == '{') {
      for (;;) {
        while (j < n && t[j] != '}' && t[j] != '\r') ++j;
        if (j < n && t[j] == '\r') {
          run(c.Comment);
          CloseLine();
          StartLine(j + 2);
          i = ++j;
          continue;
        }
        if (j < n) ++j;
        run(c.Comment);
        break;
      }
    } else if (ch == '\'' || ch == '"') {
      while (j < n && at(j) != ch && t[j] != '\r') ++j;
      if (at(j) == ch) ++j;
      run(c.Literal);
    } else if (ch == '!' && at(j) == '!') {
      ++j;
      run(c.Text);
    } else if (ch == '#' && at(j) != '0' && at(j) != '1') {
      run(c.Text);
    } else if (ch == '!' || ch == '#' || ch == '$' || IsDigit(ch)) {
      if (ch == '!')
        while (IsDigit(at(j)) || at(j) == '/') ++j;
      else if (ch == '#')
        while (at(j) == '0' || at(j) == '1') ++j;
      else if (ch == '$')
        while (IsHexDigit(at(j))) ++j;
      else
        while (IsNumberChar(at(j))) ++j;
      run(c.Literal);
    } else if (ch == '(' || ch == '[') {
      run(c.Text, false, pairing.Open(ch == '(' ? 2 : 4));
    } else if (ch == ')' || ch == ']') {
      run(c.Text, false, pairing.Close(ch == ')' ? 2 : 4));
    } else if (ch == '.') {
      run(c.Text);
      after = kAfterDot;
    } else if (IsLetter(ch) || ch == '_' || ch == '`' || ch >= 128) {
      if (ch == '`') {
        while (j < n && t[j] != '`' && t[j] != '\r') ++j;
        if (at(j) == '`') ++j;
      } else {
        while (IsWordChar(at(j))) ++j;
      }
      const std::string word = t.substr(static_cast<size_t>(i), static_cast<size_t>(j - i));
      if (previous == kAfterDot) {
        run(c.Text);
      } else if (previous == kAfterDeclare) {
        const AnsiString name = AnsiUpperCase(StripBackquotes(word).view());
        declared.insert(name.str());
        declSum_ += WeightedSum(name.view()) + 1; // wraps, as an unsigned sum may
        run(c.Literal);
      } else if (previous == kAfterFunction) {
        const int32_t kind = MemberKind(memberOf, word);
        run(kind < 0 ? c.Comment : kind == kConstantName ? c.Literal : c.Text);
      } else {
        const TClass& k = Classify(word, standardOnly);
        if (!k.Found) {
          const bool isDeclared =
              declared.count(AnsiUpperCase(StripBackquotes(word).view()).str()) > 0;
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
            pair = pairing.Open(1);
          else if (block == 0)
            pair = pairing.Close(1);
          else if (block == 9)
            pair = pairing.Open(3);
          else if (block == 10)
            pair = pairing.Close(3);
          run(c.Keyword, true, pair);
          if (k.Code == kDeclaringKeyword) after = kAfterDeclare;
        }
      }
    } else {
      run(c.Text);
    }
    i = j;
  }
  CloseLine();
  if (lines_.size() != oldLines || declSum_ != oldSum) fullRepaint = true;
}

} // namespace torvan
