// The pattern engine: compiling a pattern into its node table, and the
// scans of find-all and replace over that table.
#include "runtime/regexpr.h"

#include <charconv>
#include <climits>
#include <span>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"

namespace torvan {

namespace {

constexpr std::string_view kMetaCharacters = "[]^()*+,-.?!{|}";

// While a group is compiled: the alternative of its earlier alternatives'
// nodes, to become the first node of the alternative being read.
constexpr int32_t kPendingAlt = -2;

enum TRETokenKind { tkLiteral, tkMeta, tkEnd };

class TRECompiler {
 public:
  explicit TRECompiler(std::string_view pattern) : pattern_(pattern) {}

  std::shared_ptr<TREProgram> Compile() {
    program_ = std::make_shared<TREProgram>();
    program_->Nodes.emplace_back(); // numbers start at 1
    NextToken();
    Group();
    if (kind_ != tkEnd) Fail("Expected end of text");
    program_->GroupCount = groups_;
    program_->Nodes.shrink_to_fit();
    return std::move(program_);
  }

 private:
  [[noreturn]] void Fail(std::string_view message) const {
    std::string text(message);
    text += " - ";
    text += pattern_;
    throw Exception(std::move(text));
  }

  void NextToken() {
    if (pos_ >= pattern_.size()) {
      kind_ = tkEnd;
      ch_ = 0;
      escaped_ = false;
      return;
    }
    char c = pattern_[pos_++];
    escaped_ = c == '\\';
    if (escaped_) {
      if (pos_ >= pattern_.size()) Fail("Expected character after (\\)");
      ch_ = pattern_[pos_++];
      kind_ = tkLiteral;
      return;
    }
    ch_ = c;
    kind_ = kMetaCharacters.find(c) != std::string_view::npos ? tkMeta : tkLiteral;
  }

  bool IsLiteral() const noexcept { return kind_ == tkLiteral; }
  bool IsMeta(char c) const noexcept { return kind_ == tkMeta && ch_ == c; }
  bool IsDigit() const noexcept {
    return kind_ == tkLiteral && !escaped_ && ch_ >= '0' && ch_ <= '9';
  }
  bool StartsAtom() const noexcept { return IsLiteral() || IsMeta('.') || IsMeta('['); }

  int32_t Count() const noexcept { return program_->NodeCount(); }
  TRENode& Node(int32_t n) noexcept { return program_->Nodes[static_cast<size_t>(n)]; }

  int32_t AddNode(TRENodeKind kind) {
    if (Count() >= TRegExpr::kMaxNodes) Fail("Regular Expression too big");
    program_->Nodes.emplace_back();
    TRENode& node = program_->Nodes.back();
    node.Kind = kind;
    node.CaseInsensitive = caseInsensitive_;
    return Count();
  }

  // Before each piece of a sequence: every loose end of the sequence so far
  // (a last atom, the last node of a nested group's alternative, an empty
  // group, an empty alternative) leads to the piece about to be made.
  void LinkLooseEnds(int32_t first) {
    int32_t target = Count() + 1;
    for (int32_t n = first; n <= Count(); ++n) {
      TRENode& node = Node(n);
      if (node.Next == 0) node.Next = target;
      if (node.Alt == 0) node.Alt = target;
    }
  }

  // A group, or the whole pattern: its node, an optional case option, and
  // its alternatives.
  void Group() {
    if (++groups_ > TRegExpr::kMaxGroups) Fail("Regular Expression too complex");
    int32_t group = AddNode(rnGroup);
    Node(group).Min = Node(group).Max = 0;
    if (IsMeta('?')) {
      NextToken();
      if (IsLiteral() && (ch_ == 'u' || ch_ == 'U'))
        caseInsensitive_ = true;
      else if (IsLiteral() && (ch_ == 'c' || ch_ == 'C'))
        caseInsensitive_ = false;
      else
        Fail("?u or ?c is expected");
      // The option holds from here on, past the end of the group too.
      Node(group).CaseInsensitive = caseInsensitive_;
      NextToken();
    }
    int32_t first = Count() + 1;
    Sequence();
    // An empty first alternative leaves the group's own link loose: the
    // group then leads straight to what follows it.
    if (Count() >= first) Node(group).Next = first;
    while (IsMeta('|')) {
      NextToken();
      int32_t start = Count() + 1;
      for (int32_t n = first; n < start; ++n) {
        TRENode& node = Node(n);
        if (node.Alt == -1) {
          node.Alt = kPendingAlt;
          node.GroupLink = group;
        }
      }
      Sequence();
      // An empty alternative is a loose end: it matches at the group's
      // entry and goes on with whatever follows the group.
      int32_t target = Count() >= start ? start : 0;
      for (int32_t n = first; n < start; ++n)
        if (Node(n).Alt == kPendingAlt) Node(n).Alt = target;
    }
  }

  void Sequence() {
    int32_t first = Count() + 1;
    for (;;) {
      if (IsMeta('(')) {
        LinkLooseEnds(first);
        NextToken();
        Group();
        if (!IsMeta(')')) Fail("Expected )");
        NextToken();
      } else if (StartsAtom()) {
        LinkLooseEnds(first);
        int32_t last = 0;
        while (StartsAtom()) {
          last = Atom();
          Quantifier(last);
        }
        Node(last).Next = 0;
      } else {
        return;
      }
    }
  }

  // One class node: a literal, "." or a bracketed class.
  int32_t Atom() {
    int32_t n = AddNode(rnClass);
    Node(n).Next = n + 1;
    std::string text;
    bool range = true, negated = false, any = false;
    if (IsMeta('.')) {
      // Any character: not upper-cased, which would cut the top of the range
      // (code 255 upper-cases to 159) and lose most accented letters.
      text = {'\x01', '\xFF'};
      any = true;
      NextToken();
    } else if (IsLiteral()) {
      AppendClassChar(text, ch_);
      AppendClassChar(text, ch_);
      NextToken();
    } else {
      NextToken(); // "["
      if (IsMeta('^')) {
        negated = true;
        NextToken();
      }
      if (!IsLiteral()) Fail("Expected character");
      char low = ch_;
      NextToken();
      if (IsMeta('-')) {
        NextToken();
        if (!IsLiteral()) Fail("Expected character");
        AppendClassChar(text, low);
        AppendClassChar(text, ch_);
        NextToken();
        while (IsMeta(',')) {
          NextToken();
          if (!IsLiteral()) Fail("Expected character");
          low = ch_;
          NextToken();
          if (!IsMeta('-')) Fail("Expected (-)");
          NextToken();
          if (!IsLiteral()) Fail("Expected character");
          AppendClassChar(text, low);
          AppendClassChar(text, ch_);
          NextToken();
        }
      } else {
        range = false;
        AppendClassChar(text, low);
        while (IsLiteral()) {
          AppendClassChar(text, ch_);
          NextToken();
        }
      }
      if (!IsMeta(']')) Fail("Expected (])");
      NextToken();
    }
    TRENode& node = Node(n);
    node.Range = range;
    node.Negated = negated;
    node.ClassText = std::move(text);
    BuildMembers(node, any);
    return n;
  }

  void AppendClassChar(std::string& text, char c) {
    if (text.size() >= TRegExpr::kMaxClassText) Fail("Regular Expression too big");
    text += caseInsensitive_ ? AnsiUpperChar(c) : c;
  }

  // The set of characters the node accepts, so that matching is one lookup.
  static void BuildMembers(TRENode& node, bool any) {
    bool listed[256] = {};
    const std::string& text = node.ClassText;
    if (node.Range) {
      for (size_t i = 0; i + 1 < text.size(); i += 2)
        for (int c = static_cast<unsigned char>(text[i]);
             c <= static_cast<unsigned char>(text[i + 1]); ++c)
          listed[c] = true;
    } else {
      for (char c : text)
        listed[static_cast<unsigned char>(c)] = true;
    }
    for (int c = 1; c < 256; ++c) {
      bool in = true;
      if (!any) {
        auto u = static_cast<unsigned char>(c);
        if (node.CaseInsensitive)
          u = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(u)));
        in = listed[u] != node.Negated;
      }
      if (in) node.Members[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }

  void Quantifier(int32_t n) {
    int32_t min, max;
    if (IsMeta('!')) {
      min = 0, max = 1;
    } else if (IsMeta('*')) {
      min = 0, max = TRegExpr::kUnbounded;
    } else if (IsMeta('+')) {
      min = 1, max = TRegExpr::kUnbounded;
    } else if (IsMeta('{')) {
      NextToken();
      min = max = Number();
      if (IsMeta(',')) {
        NextToken();
        max = IsDigit() ? Number() : TRegExpr::kUnbounded;
      }
      if (!IsMeta('}')) Fail("Expected (})");
    } else {
      return;
    }
    NextToken();
    Node(n).Min = min;
    Node(n).Max = max;
  }

  // A count in braces; counts past the 32-bit range mean "unbounded".
  int32_t Number() {
    if (!IsDigit()) Fail("Expected numeric digit");
    int64_t value = 0;
    while (IsDigit()) {
      value = value * 10 + (ch_ - '0');
      if (value > TRegExpr::kUnbounded) value = TRegExpr::kUnbounded;
      NextToken();
    }
    return static_cast<int32_t>(value);
  }

  std::string_view pattern_;
  size_t pos_ = 0;
  TRETokenKind kind_ = tkEnd;
  char ch_ = 0;
  bool escaped_ = false;
  bool caseInsensitive_ = false;
  int32_t groups_ = 0;
  std::shared_ptr<TREProgram> program_;
};

// ---- matching ----------------------------------------------------------------------

// Characters tested (and start positions tried) between two looks at the
// stop flag.
constexpr int64_t kStopCheckWork = 1 << 16;

// Matches `program` at 0-based `start` of the zero-terminated `text`;
// returns the end of the match (one past its last character) or -1. Node
// numbers only grow along every link, so each node is visited at most once.
int32_t MatchAt(const TREProgram& program, const unsigned char* text, int32_t start, int32_t* entry,
                int64_t& work) {
  const int32_t count = program.NodeCount();
  int32_t p = start;
  int32_t n = 1;
  for (;;) {
    if (n < 0) return -1;
    if (n == 0 || n > count) return p;
    const TRENode& node = program.Node(n);
    if (node.Kind == rnGroup) {
      entry[n] = p;
      n = node.Next;
      continue;
    }
    int32_t q = p, k = 0;
    while (k < node.Min && node.Accepts(text[q]))
      ++q, ++k;
    if (k == node.Min) {
      while (k < node.Max && node.Accepts(text[q]))
        ++q, ++k;
      work += 1 + (q - p);
      p = q;
      n = node.Next;
    } else {
      work += 1 + (q - p);
      if (node.Alt == -1) return -1;
      p = entry[node.GroupLink];
      n = node.Alt;
    }
  }
}

// Calls `onMatch(start, end)` (0-based, end one past) for each match, left
// to right, and returns how many there were. The scan ends at the first
// code 0; an empty match moves on by one character.
template <typename OnMatch>
int32_t Scan(const TREProgram& program, const AnsiString& subject, OnMatch&& onMatch) {
  const auto* text = reinterpret_cast<const unsigned char*>(subject.c_str());
  std::vector<int32_t> entry(program.Nodes.size(), 0);
  int32_t matches = 0;
  int64_t work = 0;
  int32_t s = 0;
  while (text[s] != 0) {
    if (++work >= kStopCheckWork) {
      work = 0;
      if (StopRequest.Pending()) CheckStopRequest();
    }
    int32_t end = MatchAt(program, text, s, entry.data(), work);
    if (end < 0) {
      ++s;
      continue;
    }
    ++matches;
    onMatch(s, end);
    s = end > s ? end : s + 1;
  }
  return matches;
}

// A replaced text, built apart from the subject so that replacing is linear.
class TReplacedText {
 public:
  explicit TReplacedText(const AnsiString& subject) : subject_(subject) {
    out_.reserve(subject.size());
  }
  // The subject up to `start`, then (by the caller) the replacement.
  void CopyUpTo(int32_t start) {
    Append(subject_.view().substr(static_cast<size_t>(last_), static_cast<size_t>(start - last_)));
  }
  void Append(std::string_view s) {
    if (s.size() > kLimit - out_.size()) throw EOutOfMemory("Out of memory");
    out_ += s;
  }
  void SkipTo(int32_t end) { last_ = end; }
  AnsiString Finish() {
    Append(subject_.view().substr(static_cast<size_t>(last_)));
    return AnsiString(out_);
  }

 private:
  static constexpr size_t kLimit = INT32_MAX - 64;
  const AnsiString& subject_;
  std::string out_;
  int32_t last_ = 0;
};

} // namespace

std::shared_ptr<const TREProgram> CompileRegExpr(std::string_view pattern) {
  return TRECompiler(pattern).Compile();
}

void TRegExpr::SetExpression(const AnsiString& pattern) {
  if (program_ && pattern == pattern_) return;
  try {
    program_ = CompileRegExpr(pattern);
    pattern_ = pattern;
  } catch (...) {
    pattern_.clear();
    program_.reset();
    throw;
  }
}

int32_t TRegExpr::FindAll(const AnsiString& pattern, const AnsiString& text, char separator,
                          TMemArr& result) {
  // Held before the array is emptied: either may be one of its elements.
  const AnsiString expression = pattern;
  const AnsiString subject = text;
  result.Clear();
  SetExpression(expression);
  if (expression.empty() || subject.empty()) return 0;
  std::shared_ptr<const TREProgram> program = program_;
  std::string item;
  return Scan(*program, subject, [&](int32_t start, int32_t end) {
    char digits[16];
    auto [last, ec] = std::to_chars(digits, digits + sizeof digits, start + 1);
    (void)ec;
    item.assign(digits, last);
    item += separator;
    item.append(
        subject.view().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    result.AddString(item);
  });
}

int32_t TRegExpr::Replace(const AnsiString& pattern, const AnsiString& text, AnsiString& result,
                          const AnsiString& replacement) {
  // Private holds on everything: `result` may be the variable that `text`
  // or `replacement` came from.
  const AnsiString subject = text;
  const AnsiString with = replacement;
  SetExpression(pattern);
  if (Expression().empty() || subject.empty()) {
    result = subject;
    return 0;
  }
  std::shared_ptr<const TREProgram> program = program_;
  // The replacement cut at its markers: each cut is the matched text.
  std::vector<std::string_view> pieces;
  std::string_view rest = with.view();
  for (size_t at; (at = rest.find(kMatchMarker)) != std::string_view::npos;) {
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kMatchMarker.size());
  }
  pieces.push_back(rest);
  TReplacedText out(subject);
  int32_t matches = Scan(*program, subject, [&](int32_t start, int32_t end) {
    out.CopyUpTo(start);
    std::string_view matched =
        subject.view().substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    out.Append(pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i) {
      out.Append(matched);
      out.Append(pieces[i]);
    }
    out.SkipTo(end);
  });
  result = out.Finish();
  return matches;
}

int32_t TRegExpr::ReplaceWithCallback(const AnsiString& pattern, const AnsiString& text,
                                      AnsiString& result, const TReplaceCall& call) {
  const AnsiString subject = text;
  SetExpression(pattern);
  if (Expression().empty() || subject.empty()) {
    result = subject;
    return 0;
  }
  std::shared_ptr<const TREProgram> program = program_;
  TReplacedText out(subject);
  int32_t matches = Scan(*program, subject, [&](int32_t start, int32_t end) {
    out.CopyUpTo(start);
    AnsiString matched(
        subject.view().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    AnsiString replacement = call(matched);
    out.Append(replacement.view());
    out.SkipTo(end);
  });
  result = out.Finish();
  return matches;
}

int32_t TRegExpr::ReplaceWithCallback(const AnsiString& pattern, const AnsiString& text,
                                      AnsiString& result, int32_t function, TCodes* code) {
  TCodes* target = code ? code : RunState().CurrentCode;
  if (!target) RaiseRuntimeErrorFmt("Invalid function (%d)", function);
  return ReplaceWithCallback(pattern, text, result, [target, function](const AnsiString& matched) {
    return target->CallFunctionArgs(function, std::span<const AnsiString>(&matched, 1));
  });
}

} // namespace torvan
