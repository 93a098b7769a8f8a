// Renaming an identifier throughout a source text, when calculations and
// value windows follow an item whose name changed. The names are found with
// the lexer's own rules, so a name that is only part of another token (the
// "_X" of a longer name, the "K" of 5K, the "e3" of 1e3, the "FF" of $FF)
// is left alone, and the new name is written so that the lexer reads it
// back in its place as one name.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "platform/exceptions.h"
#include "runtime/number_notation.h"

namespace torvan {

namespace {

struct TOccurrence {
  int32_t First, Last; // 1-based, inclusive: the text replaced
  AnsiString Text;     // what is written there
};

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Whether a name can be written in a source text at all: a backquoted name
// cannot hold a backquote or a line break, and loses blanks at its ends.
bool CanWriteName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name)
    if (c == '`' || IsLineBreak(c)) return false;
  return true;
}

class TRenamer {
 public:
  TRenamer(std::string_view source, std::string_view oldName, std::string_view newName)
      : text_(source), old_(oldName), new_(newName), set_(LexerIdentifierSet()) {}

  AnsiString Run() {
    CollectOccurrences();
    std::string out;
    out.reserve(text_.size());
    int32_t copied = 0; // characters of the source already handled
    for (const TOccurrence& o : found_) {
      out.append(
          text_.substr(static_cast<size_t>(copied), static_cast<size_t>(o.First - 1 - copied)));
      out += o.Text.view();
      copied = o.Last;
    }
    out.append(text_.substr(static_cast<size_t>(copied)));
    return AnsiString(out);
  }

 private:
  char At(int32_t i) const { return text_[static_cast<size_t>(i - 1)]; }
  bool InSet(int32_t i) const {
    return i >= 1 && i <= static_cast<int32_t>(text_.size()) &&
           set_[static_cast<unsigned char>(At(i))];
  }

  void CollectOccurrences() {
    TCompData scanner(text_);
    int32_t previousEnd = 0; // last character of the previous token
    int32_t numberFirst = 0; // first character of the previous token when a number
    for (;;) {
      try {
        scanner.ScanToken(true);
      } catch (const Exception&) {
        // Text the lexer cannot read (a stray character, an unclosed
        // literal, a bad number, an empty backquoted name): step over it, at
        // least over its first character, and go on.
        WordsInGap(previousEnd + 1, scanner.Scan.TokenStart);
        scanner.Scan.Position = std::max(scanner.Scan.Position, scanner.Scan.TokenStart + 1);
        previousEnd = scanner.Scan.Position;
        numberFirst = 0;
        continue;
      }
      const int32_t first = scanner.Scan.TokenStart + 1, last = scanner.Scan.Position;
      WordsInGap(previousEnd + 1, scanner.Scan.TokenStart);
      if (scanner.Scan.Token.Code == tkEndOfText) break;
      const char lead = At(first);
      if (scanner.Scan.Token.Code == tkMemberName && scanner.Scan.Token.Name == old_) {
        const bool afterNumber = numberFirst > 0 && previousEnd == first - 1;
        AddCodeOccurrence(first, last, afterNumber ? numberFirst : 0, previousEnd);
      } else if (scanner.Scan.Token.Code == tcConstant && (lead == '\'' || lead == '"')) {
        const bool closed = last > first && At(last) == lead;
        WordsIn(first + 1, closed ? last - 1 : last, lead);
      }
      const bool isNumber = scanner.Scan.Token.Code == tcConstant && lead != '\'' && lead != '"';
      numberFirst = isNumber ? first : 0;
      previousEnd = last;
    }
  }

  // A name of the code: plain when the lexer reads it back as one name in
  // this place, else in backquotes.
  void AddCodeOccurrence(int32_t first, int32_t last, int32_t numberFirst, int32_t numberLast) {
    bool plain = IsPlainLexerName(new_) && !InSet(first - 1) && !InSet(last + 1);
    if (plain && numberFirst > 0) plain = !ExtendsNumber(numberFirst, numberLast);
    std::string quoted = "`" + std::string(new_) + "`";
    found_.push_back({first, last, plain ? AnsiString(new_) : AnsiString(quoted)});
  }

  // Whether the new name written right after a number would be read as
  // part of it ($ followed by hexadecimal letters, for one).
  bool ExtendsNumber(int32_t first, int32_t last) const {
    std::string joined(
        text_.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
    const int length = static_cast<int>(joined.size());
    joined += new_;
    int position = 1;
    AnsiString canonical;
    long double value = 0;
    try {
      ScanNumber(joined, position, false, canonical, value);
    } catch (const Exception&) {
      return true;
    }
    return position != length;
  }

  // The characters the lexer skipped between two tokens: blanks, line
  // breaks and comments. Words inside the comments are renamed too.
  void WordsInGap(int32_t from, int32_t to) {
    int32_t i = from;
    while (i <= to) {
      if (At(i) == '{') {
        int32_t j = i + 1;
        while (j <= to && At(j) != '}')
          ++j;
        WordsIn(i + 1, j - 1, '}');
        i = j + 1;
      } else if (At(i) == '/' && i < to && At(i + 1) == '/') {
        int32_t j = i + 2;
        while (j <= to && !IsLineBreak(At(j)))
          ++j;
        WordsIn(i + 2, j - 1, '\n');
        i = j;
      } else {
        ++i;
      }
    }
  }

  // Words of a comment or a literal: plain names and backquoted names
  // by the lexer's identifier rule, each a whole word.
  void WordsIn(int32_t from, int32_t to, char terminator) {
    int32_t i = from;
    while (i <= to) {
      const char c = At(i);
      if (c == '`') {
        int32_t j = i + 1;
        while (j <= to && At(j) != '`' && !IsLineBreak(At(j)))
          ++j;
        if (j > to || At(j) != '`') {
          ++i;
          continue;
        }
        std::string_view inner =
            text_.substr(static_cast<size_t>(i), static_cast<size_t>(j - i - 1));
        while (!inner.empty() && inner.front() == ' ')
          inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == ' ')
          inner.remove_suffix(1);
        if (inner == old_) AddWord(i, j, terminator);
        i = j + 1;
      } else if (set_[static_cast<unsigned char>(c)]) {
        int32_t j = i;
        while (j < to && InSet(j + 1))
          ++j;
        const bool startsName = !(c >= '0' && c <= '9');
        if (startsName &&
            text_.substr(static_cast<size_t>(i - 1), static_cast<size_t>(j - i + 1)) == old_)
          AddWord(i, j, terminator);
        i = j + 1;
      } else {
        ++i;
      }
    }
  }

  // A word inside a comment or literal; left as it is when the new name
  // would end the comment or literal there.
  void AddWord(int32_t first, int32_t last, char terminator) {
    AnsiString text = QuoteNameForLexer(new_);
    if (text.view().find(terminator) != std::string_view::npos) return;
    found_.push_back({first, last, text});
  }

  std::string_view text_, old_, new_;
  const TCharSet& set_;
  std::vector<TOccurrence> found_;
};

} // namespace

AnsiString RenameIdentifier(std::string_view source, std::string_view oldName,
                            std::string_view newName) {
  if (oldName.empty() || oldName == newName || !CanWriteName(newName)) return AnsiString(source);
  return TRenamer(source, oldName, newName).Run();
}

} // namespace torvan
