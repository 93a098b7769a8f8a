// TRegExpr: the script's own small pattern engine, behind the find-all and
// replace operations. A pattern compiles into a table of at most 500 nodes
// and is matched left to right without backtracking: a class node takes as
// many characters as it can and never gives any back, so one match attempt
// is linear in the text it consumes.
//
// Syntax. "\" makes any character a literal. Metacharacters:
//   .        any character but code 0
//   [...]    a list "[abc]" or comma-separated ranges "[a-z,0-9]"; "[^...]"
//            negates
//   ! * +    0-1, 0-many, 1-many of the atom before
//   {n} {n,} {n,m}   counts
//   ( | )    groups for alternation only; "(?u" / "(?c" at a group's start
//            (or the pattern's) switch case-insensitive / case-sensitive
//            matching from there on, also after the group closes
// The other metacharacters ("]", "^", ",", "-", "}") must be escaped where
// they are meant literally. There are no anchors.
//
// Alternatives are tried in order and the first that gets through wins;
// a failed alternative starts again at the position where its own group was
// entered, and an empty alternative matches the empty text there.
//
// A compiled table is never changed: a new pattern compiles into a new
// table, and a scan holds on to the table it started with. Everything a
// scan needs besides (subject, positions, results) lives on its own stack,
// so a replacement callback may use the same object again, with the same
// pattern or another, without disturbing the scan that called it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

class TCodes;
class TMemArr;

enum TRENodeKind : uint8_t {
  rnClass = 0, // matches one character at a time, between Min and Max of them
  rnGroup = 1, // records where its group was entered
};

// One node of a compiled pattern. Links are node numbers (from 1); 0 is a
// complete match, -1 failure (and, for Alt, no alternative).
struct TRENode {
  uint8_t Kind = rnClass;
  uint8_t Range = 0; // ClassText holds low/high pairs, else members
  uint8_t Negated = 0;
  uint8_t CaseInsensitive = 0; // characters are upper-cased before the test
  std::string ClassText;       // upper-cased when CaseInsensitive; at most 255 bytes
  int32_t Min = 1;
  int32_t Max = 1;       // 2147483647: unbounded
  int32_t Next = 0;      // after a success (for a group: its first node)
  int32_t Alt = -1;      // after a failure
  int32_t GroupLink = 0; // with Alt: the group node whose entry position Alt resumes at
  // Every character the node accepts, case and negation already applied;
  // code 0 is never among them.
  uint64_t Members[4] = {0, 0, 0, 0};

  bool Accepts(unsigned char c) const noexcept { return (Members[c >> 6] >> (c & 63)) & 1; }
};

// A compiled pattern: node 1 is the group node of the whole pattern.
struct TREProgram {
  std::vector<TRENode> Nodes; // Nodes[0] is unused, so that numbers index directly
  int32_t GroupCount = 0;

  int32_t NodeCount() const noexcept { return static_cast<int32_t>(Nodes.size()) - 1; }
  const TRENode& Node(int32_t n) const noexcept { return Nodes[static_cast<size_t>(n)]; }
};

class TRegExpr {
 public:
  static constexpr int32_t kMaxNodes = 500;
  static constexpr int32_t kMaxGroups = 250; // the whole pattern counts as one
  static constexpr size_t kMaxClassText = 255;
  static constexpr int32_t kUnbounded = 2147483647;
  // Stands for the matched text in a replacement text (codes 1, 2, 1).
  static constexpr std::string_view kMatchMarker{"\x01\x02\x01", 3};

  // Gives the replacement for one matched text.
  using TReplaceCall = std::function<AnsiString(const AnsiString& matched)>;

  // Compiles `pattern` unless it is the pattern already compiled. A pattern
  // that does not compile raises a plain error, message + " - " + pattern,
  // and leaves no pattern behind (the next call compiles again).
  void SetExpression(const AnsiString& pattern);
  const AnsiString& Expression() const noexcept { return pattern_; }
  // The table of the current pattern (none before the first compile and
  // after a failed one).
  std::shared_ptr<const TREProgram> Program() const noexcept { return program_; }

  // Empties `result`, sets the pattern, then appends one text per match of
  // `text`: the 1-based start, `separator`, the matched text. Returns the
  // number of matches.
  int32_t FindAll(const AnsiString& pattern, const AnsiString& text, char separator,
                  TMemArr& result);

  // `result` := `text` with every match replaced by `replacement`, in which
  // each kMatchMarker stands for the matched text. `result` is assigned
  // once at the end (it may be the variable `text` came from) and is left
  // alone when an error is raised. Returns the number of matches.
  int32_t Replace(const AnsiString& pattern, const AnsiString& text, AnsiString& result,
                  const AnsiString& replacement);

  // As Replace; each match is replaced by what `call` gives for it. Errors
  // of the call pass on.
  int32_t ReplaceWithCallback(const AnsiString& pattern, const AnsiString& text, AnsiString& result,
                              const TReplaceCall& call);
  // As above through script function `function` of `code` (the running code
  // when null), called with the matched text as its one argument; its
  // result is taken as text.
  int32_t ReplaceWithCallback(const AnsiString& pattern, const AnsiString& text, AnsiString& result,
                              int32_t function, TCodes* code);

 private:
  AnsiString pattern_;
  std::shared_ptr<const TREProgram> program_;
};

// Compiles `pattern` into a new table; raises as SetExpression does.
std::shared_ptr<const TREProgram> CompileRegExpr(std::string_view pattern);

} // namespace torvan
