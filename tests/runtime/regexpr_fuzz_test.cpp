// Random patterns and texts through the pattern engine: nothing crashes,
// every failure is one of the engine's own messages, the compiled tables
// keep their limits, find-all agrees with a recursive reading of the same
// pattern (and literal patterns with a naive search), and replace and
// replace-with-callback agree with find-all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/regexpr.h"
#include "runtime/arrays.h"
#include "tests/support/random_bits.h"

using namespace torvan;

namespace {

class TRandom : public test::TRandomBits {
 public:
  using TRandomBits::TRandomBits;
  // Gives 0 to n - 1. n must be above zero, since it is the divisor; From therefore needs a
  // non-empty set of characters.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  char From(std::string_view chars) {
    return chars[static_cast<size_t>(Below(static_cast<int>(chars.size())))];
  }
};

const char* const kMessages[] = {
    "Expected character after (\\)",
    "Expected character",
    "Expected (-)",
    "Expected (])",
    "Expected numeric digit",
    "Expected (})",
    "Expected )",
    "Regular Expression too complex",
    "?u or ?c is expected",
    "Expected end of text",
    "Regular Expression too big",
};

// Compares the whole message with its " - pattern" ending, so "Expected character" cannot pass for
// "Expected character after (\)", and a message quoting a different pattern is refused.
bool IsEngineMessage(const std::string& message, const std::string& pattern) {
  for (const char* m : kMessages)
    if (message == std::string(m) + " - " + pattern) return true;
  return false;
}

// ---- a reference: the same language, read as a tree -------------------------
//
// A pattern is generated together with its tree. The tree is matched
// recursively: a piece takes as many characters as it can, a group the
// first alternative that gets through, and a failure ends the sequence.
// That is what the engine's node links must add up to.

struct RPiece {
  // Selects which half of the piece counts: a group uses only its alternatives, an atom only
  // accepts, min and max. The generator never puts a quantifier on a group.
  bool group = false;
  // An atom: the characters it accepts, already decided for letter case.
  bool accepts[256] = {};
  int32_t min = 1, max = 1;
  // A group.
  std::vector<std::vector<RPiece>> alternatives;
};
using RSequence = std::vector<RPiece>;

// Pairs the spelling that goes into the pattern with its meaning in raw characters, so the
// reference never has to parse a pattern. "\\." is spelled with a backslash, for instance, while
// its member is just ".".
struct RAtomForm {
  const char* text;
  char kind;           // 'l' list, 'r' ranges, '.' any
  const char* members; // list members, or low/high pairs
  bool negated;
};

const RAtomForm kAtoms[] = {
    {"a", 'l', "a", false},
    {"b", 'l', "b", false},
    {"c", 'l', "c", false},
    {"A", 'l', "A", false},
    {"x", 'l', "x", false},
    {"\xE9", 'l', "\xE9", false},
    {"\xC9", 'l', "\xC9", false},
    {".", '.', "", false},
    {"\\.", 'l', ".", false},
    {"\\]", 'l', "]", false},
    {"[a-c]", 'r', "ac", false},
    {"[^b]", 'l', "b", true},
    {"[a-b,x-z]", 'r', "abxz", false},
    {"[abc]", 'l', "abc", false},
    {"[^ ]", 'l', " ", true},
    {"[\xE0-\xFE]", 'r', "\xE0\xFE", false},
};

struct RQuantifier {
  const char* text;
  int32_t min, max;
};
// The empty quantifier stands three times among ten entries, so about three atoms in ten are plain
// single characters.
const RQuantifier kQuantifiers[] = {
    {"", 1, 1},
    {"", 1, 1},
    {"", 1, 1},
    {"*", 0, TRegExpr::kUnbounded},
    {"+", 1, TRegExpr::kUnbounded},
    {"!", 0, 1},
    {"{1,2}", 1, 2},
    {"{2}", 2, 2},
    {"{0,}", 0, TRegExpr::kUnbounded},
    {"{0}", 0, 0},
};

unsigned char Up(unsigned char c) {
  return static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c)));
}

// Fills the table for codes 1 to 255 and leaves entry 0 false. The matcher depends on that: the
// code 0 at the end of a text is accepted by no atom, so no loop runs past it.
void Decide(RPiece& piece, const RAtomForm& form, bool fold) {
  for (int c = 1; c < 256; ++c) {
    unsigned char u = fold ? Up(static_cast<unsigned char>(c)) : static_cast<unsigned char>(c);
    bool in = false;
    std::string_view members = form.members;
    if (form.kind == '.') {
      piece.accepts[c] = true;
      continue;
    }
    if (form.kind == 'l') {
      for (char m : members)
        in = in || u == (fold ? Up(static_cast<unsigned char>(m)) : static_cast<unsigned char>(m));
    } else {
      // Members are read in pairs: "abxz" gives a to b, then x to z. When folding, the bounds are
      // upper-cased like the tested character, so "ac" becomes A to C and both "b" and "B" fall
      // inside.
      for (size_t i = 0; i + 1 < members.size(); i += 2) {
        auto lo = static_cast<unsigned char>(members[i]),
             hi = static_cast<unsigned char>(members[i + 1]);
        if (fold) lo = Up(lo), hi = Up(hi);
        in = in || (u >= lo && u <= hi);
      }
    }
    // Negation is applied after folding: with folding on, "[^b]" refuses "B" as well as "b".
    piece.accepts[c] = in != form.negated;
  }
}

// Writes the pattern text and builds its tree in the same pass, from left to right. fold_ follows
// the letter-case option in force at the current point of the text, so one generator serves one
// pattern: a second would inherit the option the first ended with.
class TGenerator {
 public:
  explicit TGenerator(TRandom& rnd) : rnd_(rnd) {}

  // The whole pattern: a group without its parentheses.
  std::vector<RSequence> Pattern(std::string& text) {
    int option = rnd_.Below(5);
    if (option == 0) {
      text += rnd_.Below(2) ? "?u" : "?U";
      fold_ = true;
    }
    if (option == 1) text += "?c";
    return Alternatives(text, 0, rnd_.Below(2));
  }

 private:
  // bars counts the extra alternatives, so 2 gives three sequences with two "|" between them.
  std::vector<RSequence> Alternatives(std::string& text, int depth, int bars) {
    std::vector<RSequence> alternatives;
    alternatives.push_back(Sequence(text, depth));
    for (; bars > 0; --bars) {
      text += '|';
      alternatives.push_back(Sequence(text, depth));
    }
    return alternatives;
  }

  RSequence Sequence(std::string& text, int depth) {
    RSequence sequence;
    // Zero to three pieces. Zero is wanted too, as it yields empty alternatives such as "(a|)" and
    // "()".
    for (int n = rnd_.Below(4); n > 0; --n) {
      RPiece piece;
      // About one piece in four is a group. Groups open only at depths 0 to 3, so at most four are
      // nested and the recursion ends.
      if (depth < 4 && rnd_.Below(4) == 0) {
        piece.group = true;
        text += '(';
        // fold_ is not put back when the group closes, because an option holds until the next one:
        // in "((?u)a)b" the "b" ignores letter case too.
        int option = rnd_.Below(6);
        if (option == 0) {
          text += "?u";
          fold_ = true;
        } else if (option == 1) {
          text += "?C";
          fold_ = false;
        }
        piece.alternatives = Alternatives(text, depth + 1, rnd_.Below(3));
        text += ')';
      } else {
        const RAtomForm& form = kAtoms[rnd_.Below(static_cast<int>(std::size(kAtoms)))];
        const RQuantifier& q = kQuantifiers[rnd_.Below(static_cast<int>(std::size(kQuantifiers)))];
        text += form.text;
        text += q.text;
        // The accepted characters are settled with the option in force right now, so an option
        // further on cannot change this piece.
        Decide(piece, form, fold_);
        piece.min = q.min;
        piece.max = q.max;
      }
      sequence.push_back(std::move(piece));
    }
    return sequence;
  }

  TRandom& rnd_;
  bool fold_ = false;
};

int32_t MatchAlternatives(const std::vector<RSequence>& alternatives, const unsigned char* text,
                          int32_t p);

// Gives the position after the match, or -1. A piece never gives characters back: "a*ab" on "aab"
// fails, since "a*" has taken both letters. Likewise a group that got through is not tried again
// with another alternative when a later piece fails.
int32_t MatchSequence(const RSequence& sequence, const unsigned char* text, int32_t p) {
  for (const RPiece& piece : sequence) {
    if (piece.group) {
      p = MatchAlternatives(piece.alternatives, text, p);
      if (p < 0) return -1;
      continue;
    }
    int32_t k = 0;
    // Entry 0 of accepts is false, so even an unbounded quantifier stops at the text's terminator
    // or at a code 0 inside it.
    while (k < piece.max && piece.accepts[text[p]])
      ++p, ++k;
    if (k < piece.min) return -1;
  }
  return p;
}

int32_t MatchAlternatives(const std::vector<RSequence>& alternatives, const unsigned char* text,
                          int32_t p) {
  for (const RSequence& alternative : alternatives) {
    int32_t end = MatchSequence(alternative, text, p);
    // An end equal to p counts as success, so an empty alternative wins over the ones after it.
    if (end >= 0) return end;
  }
  return -1;
}

struct Match {
  int32_t start; // 0-based
  std::string text;
};

std::vector<Match> ReferenceFindAll(const std::vector<RSequence>& pattern,
                                    const std::string& text) {
  std::vector<Match> matches;
  const auto* t = reinterpret_cast<const unsigned char*>(text.c_str());
  // Stops at the first code 0, whether it is the terminator or lies inside the text.
  for (int32_t s = 0; t[s] != 0;) {
    int32_t end = MatchAlternatives(pattern, t, s);
    if (end < 0) {
      ++s;
      continue;
    }
    matches.push_back({s, text.substr(static_cast<size_t>(s), static_cast<size_t>(end - s))});
    // An empty match must still advance, or the loop would never end. "a*" on "bab" gives an empty
    // match at 0, "a" at 1 and an empty match at 2.
    s = end > s ? end : s + 1;
  }
  return matches;
}

// Damages a pattern with one stray, removed or doubled character.
void Damage(TRandom& rnd, std::string& p) {
  // The place may be one past the last character. Nothing can be erased there, so that case falls
  // through to inserting a random byte, which also covers an empty pattern.
  size_t at = static_cast<size_t>(rnd.Below(static_cast<int>(p.size()) + 1));
  int what = rnd.Below(3);
  if (what == 0 && at < p.size())
    p.erase(at, 1);
  else if (what == 1)
    p.insert(at, 1, rnd.From("[]^()*+,-.?!{|}\\0123uc"));
  else
    p.insert(at, 1, static_cast<char>(rnd.Below(256)));
}

// A pattern near the limits of the table.
std::string BigPattern(TRandom& rnd) {
  // 60 to 259 repeats straddle the limit of 500 nodes. "[a-c]x" takes two nodes, and the whole
  // pattern one more: 249 repeats need 499 and compile, 250 need 501 and do not.
  int repeat = 60 + rnd.Below(200);
  static const char* const units[] = {"(ab)", "[a-c]x", "(a|)", "[a-c,e-g,i-k]"};
  std::string unit = units[rnd.Below(4)];
  std::string big;
  for (int i = 0; i < repeat; ++i)
    big += unit;
  return big;
}

std::string RandomText(TRandom& rnd) {
  std::string t;
  int n = rnd.Below(24);
  // One character in forty is a code 0 and one is any byte; the rest come from an alphabet shared
  // with the atoms, so that matches are frequent.
  for (int i = 0; i < n; ++i) {
    int r = rnd.Below(40);
    t += r == 0   ? '\0'
         : r == 1 ? static_cast<char>(rnd.Below(256))
                  : rnd.From("abcABC \xE9\xC9x.]");
  }
  return t;
}

// Turns the engine's items back into matches. The array is not a temporary one, so the holder is
// cleared on both ways out, before an error is passed on as well.
std::vector<Match> FindAll(TRegExpr& rx, const std::string& pattern, const std::string& text) {
  TVar holder;
  TMemArr* array = TMemArr::Create(holder, false);
  std::vector<Match> matches;
  try {
    rx.FindAll(pattern, text, '|', *array);
  } catch (...) {
    holder.Clear();
    throw;
  }
  for (int32_t i = 1; i <= array->Count(); ++i) {
    std::string item = array->GetString(i).str();
    // The position consists of digits only, so the first bar is the separator even when the
    // matched text contains one. "3|aa" becomes start 2 with "aa".
    size_t bar = item.find('|');
    EXPECT_NE(bar, std::string::npos);
    matches.push_back({std::stoi(item.substr(0, bar)) - 1, item.substr(bar + 1)});
  }
  holder.Clear();
  return matches;
}

void CheckProgram(const TREProgram& program, const std::string& pattern) {
  ASSERT_LE(program.NodeCount(), TRegExpr::kMaxNodes) << pattern;
  ASSERT_GE(program.NodeCount(), 1) << pattern;
  ASSERT_LE(program.GroupCount, TRegExpr::kMaxGroups) << pattern;
  EXPECT_EQ(program.Node(1).Kind, rnGroup) << pattern;
  for (int32_t n = 1; n <= program.NodeCount(); ++n) {
    const TRENode& node = program.Node(n);
    // Forward links only: an attempt visits each node at most once.
    EXPECT_TRUE(node.Next == -1 || node.Next == 0 || node.Next > n) << pattern << " node " << n;
    EXPECT_TRUE(node.Alt == -1 || node.Alt == 0 || node.Alt > n) << pattern << " node " << n;
    // An alternative needs the group at whose entry it resumes, and that group must stand before
    // the node. Without an alternative GroupLink is not looked at.
    if (node.Alt != -1) {
      ASSERT_GE(node.GroupLink, 1) << pattern;
      ASSERT_LT(node.GroupLink, n) << pattern;
      EXPECT_EQ(program.Node(node.GroupLink).Kind, rnGroup) << pattern;
    }
    EXPECT_LE(node.ClassText.size(), TRegExpr::kMaxClassText) << pattern;
    // No node may accept code 0, since that is what ends a match at the end of the text.
    EXPECT_FALSE(node.Accepts(0)) << pattern;
  }
}

// Non-overlapping, left to right, each the text found where it says, none
// past the first code 0.
void CheckMatches(const std::vector<Match>& matches, const std::string& text,
                  const std::string& pattern) {
  size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  int32_t next = 0;
  for (const Match& m : matches) {
    ASSERT_GE(m.start, next) << pattern << " on " << text;
    ASSERT_LT(static_cast<size_t>(m.start), end) << pattern << " on " << text;
    ASSERT_LE(m.start + m.text.size(), end) << pattern << " on " << text;
    EXPECT_EQ(text.substr(static_cast<size_t>(m.start), m.text.size()), m.text) << pattern;
    // Gives the lowest start the next match may have: after "ab" at 2 it is 4, after an empty
    // match at 2 it is 3.
    next = m.start + static_cast<int32_t>(m.text.size()) + (m.text.empty() ? 1 : 0);
  }
}

// What replacing every match by "<" match ">" gives, built from find-all's items.
std::string Bracketed(const std::vector<Match>& matches, const std::string& text) {
  // Copies the gaps between matches and, at the end, everything after the last one, including what
  // follows a code 0. "b" found at 1 in "abc" gives "a<b>c".
  std::string out;
  size_t last = 0;
  for (const Match& m : matches) {
    out += text.substr(last, static_cast<size_t>(m.start) - last);
    out += "<" + m.text + ">";
    last = static_cast<size_t>(m.start) + m.text.size();
  }
  return out + text.substr(last);
}

// Enough to reach every construct many times; the whole test stays within
// a second or two under the sanitizers.
constexpr int kRounds = 6000;

TEST(RegExprFuzz, RandomPatternsAndTexts) {
  TRandom rnd(0x5EEDF00DCAFEULL);
  const std::string marker(TRegExpr::kMatchMarker);
  TRegExpr rx; // one object throughout: recompiling is part of the test
  int compiled = 0, matched = 0, compared = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string pattern;
    std::vector<RSequence> tree = TGenerator(rnd).Pattern(pattern);
    // True while the tree still describes the pattern. Damaging the text or putting a big pattern
    // in front breaks that link, and the round then checks only the rules that need no tree.
    bool whole = true;
    if (rnd.Below(4) == 0) {
      Damage(rnd, pattern);
      whole = false;
    }
    if (rnd.Below(100) == 0) {
      pattern = BigPattern(rnd) + pattern;
      whole = false;
    }
    std::string text = RandomText(rnd);
    std::vector<Match> matches;
    try {
      matches = FindAll(rx, pattern, text);
    } catch (const Exception& e) {
      EXPECT_TRUE(IsEngineMessage(e.Message(), pattern)) << e.Message();
      // A failed compile must leave no expression behind, or the next use of the same object could
      // take it for compiled.
      EXPECT_TRUE(rx.Expression().empty());
      continue;
    }
    ++compiled;
    if (!matches.empty()) ++matched;
    ASSERT_NE(rx.Program(), nullptr);
    CheckProgram(*rx.Program(), pattern);
    CheckMatches(matches, text, pattern);
    // For an empty pattern the engine finds nothing, while the tree would give an empty match at
    // each position, so the two are not compared.
    if (pattern.empty() || text.empty()) continue;
    if (whole) {
      ++compared;
      std::vector<Match> expected = ReferenceFindAll(tree, text);
      EXPECT_EQ(matches.size(), expected.size()) << pattern << " on " << text;
      // A wrong count does not end the test, so the loop is bounded by both lists.
      for (size_t i = 0; i < matches.size() && i < expected.size(); ++i) {
        EXPECT_EQ(matches[i].start, expected[i].start) << pattern << " on " << text;
        EXPECT_EQ(matches[i].text, expected[i].text) << pattern << " on " << text;
      }
    }

    AnsiString replaced;
    int32_t n = rx.Replace(pattern, text, replaced, "<" + marker + ">");
    EXPECT_EQ(n, static_cast<int32_t>(matches.size()));
    EXPECT_EQ(replaced.str(), Bracketed(matches, text)) << pattern << " on " << text;

    AnsiString called;
    rx.ReplaceWithCallback(pattern, text, called,
                           [](const AnsiString& m) { return "<" + m + ">"; });
    EXPECT_EQ(called.str(), replaced.str()) << pattern << " on " << text;
  }
  // The generator is worth its time only while it reaches both outcomes.
  EXPECT_GT(compiled, kRounds / 2);
  EXPECT_GT(matched, kRounds / 4);
  EXPECT_GT(compared, kRounds / 2);
}

TEST(RegExprFuzz, LiteralPatternsFindWhatANaiveSearchFinds) {
  TRandom rnd(0xA11CE5EEDULL);
  TRegExpr rx;
  for (int round = 0; round < 3000; ++round) {
    std::string literal;
    int n = 1 + rnd.Below(3);
    for (int i = 0; i < n; ++i)
      literal += rnd.From("abAB\xE9\xC9.*");
    bool fold = rnd.Below(2) == 1;
    // Metacharacters escaped; the whole pattern case-insensitive or not.
    std::string pattern = fold ? "?u" : "";
    for (char c : literal) {
      // These two are the only metacharacters in the alphabet, so nothing else needs a backslash.
      if (c == '.' || c == '*') pattern += '\\';
      pattern += c;
    }
    std::string text;
    int length = rnd.Below(30);
    for (int i = 0; i < length; ++i)
      text += rnd.From("abAB\xE9\xC9.*");
    // Both sides are upper-cased for the search, while the expected text is cut from the original.
    // This relies on upper-casing keeping every character in its place.
    std::string key = fold ? AnsiUpperCase(literal).str() : literal;
    std::string hay = fold ? AnsiUpperCase(text).str() : text;
    std::vector<Match> expected;
    // The key has at least one character, so each hit moves on, past the whole match, as matches
    // may not overlap.
    for (size_t s = 0; s + key.size() <= hay.size();) {
      if (hay.compare(s, key.size(), key) == 0) {
        expected.push_back({static_cast<int32_t>(s), text.substr(s, key.size())});
        s += key.size();
      } else {
        ++s;
      }
    }
    std::vector<Match> found = FindAll(rx, pattern, text);
    ASSERT_EQ(found.size(), expected.size()) << pattern << " on " << text;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start, expected[i].start) << pattern << " on " << text;
      EXPECT_EQ(found[i].text, expected[i].text) << pattern << " on " << text;
    }
  }
}

} // namespace
