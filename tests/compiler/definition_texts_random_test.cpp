// Random FORMDEF and BUFDEF texts, made from a fixed seed so every run
// sees the same ones: well-formed definitions grown at random, then cut,
// repeated and mixed up token by token. Whatever the text, the compiler
// and the designer's reader must end in a definition or in a compile
// error that carries a position inside the text, never in a crash, an
// error of another kind or a message of the compiler's own faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/form_definitions.h"
#include "runtime/codes.h"
#include "runtime/errors.h"

using namespace torvan;

namespace {

// A small generator of our own: the same numbers on every platform.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    // One step of a linear congruential generator: unsigned arithmetic wraps at 2^64 by
    // definition, so the step needs no explicit modulo.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a state repeat after short periods, so the low 33 are dropped. What is
    // left is a 31-bit number.
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1. n must not be 0, since the remainder would then be undefined; Mutate checks
  // for an empty token list before it asks.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // Below(100) gives 0 to 99, so Chance(15) holds for the 15 values 0 to 14. Each call uses up one
  // number, so adding or removing a call changes the texts made after it.
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T, size_t N> const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<uint32_t>(N))];
  }

 private:
  uint64_t state_;
};

// No quoted text here holds a blank, comma or parenthesis, so Mutate cannot cut a literal in two.
// Expressions do come apart: "3 + 4" becomes three tokens.
const char* const kValues[] = {
    "0",        "1",     "-1",    "7",        "2147483647", "1E10",         "2.5",        "'a'",
    "''",       "'abc'", "'1|2'", "alCLIENT", "TRUE",       "3 + 4",        "'x' & QUOT", "CRLF",
    "LEN('a')", "1 < 2", "atINT", "PI",       "SQRT(4)",    "undefinedName"};
const char* const kProperties[] = {"PRWidth", "PRText",  "PRHint",      "PRName",    "PRColor",
                                   "PRTabs",  "PRAlign", "PRPageIndex", "PRFontSize"};
const char* const kControls[] = {"ctrBUTTON",  "ctrEDIT",  "ctrLABEL",    "ctrLEDIT",
                                 "ctrMEMO",    "ctrPANEL", "ctrGROUPBOX", "ctrPAGE",
                                 "ctrTABPAGE", "ctrCHART", "ctrTAB",      "ctrSPLITTER",
                                 "ctrLISTBOX", "ctrGRID",  "ctrCOMBOBOX", "ctrCHECKLISTBOX"};
const char* const kIds[] = {"'b'", "'B'", "'c1'", "''", "5", "'p'", "'t'"};
// "a" and "A" are both listed and names are picked with replacement, so a group can repeat a name.
// Mutate splits "`f g`" at its blank.
const char* const kFieldNames[] = {"a", "b", "c", "A", "len", "union", "x1", "`f g`", "size"};
const char* const kTypes[] = {"atBYTE",     "atWORD",  "atINT",   "atDWORD",
                              "atINT64",    "atFLOAT", "atSHORT", "atPOINTER",
                              "atCALLBACK", "atCHAR",  "atBUF",   "atBUFFER"};
// Used both as the length in atCHAR[...] and as the repeat count after a type.
const char* const kCounts[] = {"1", "2", "0", "-3", "'4'", "268435456", "2147483647", "a"};
// Tokens that mutation drops in anywhere.
const char* const kNoise[] = {
    "(",    ")",     ",",       ":",      "=",       "&",      "[",      "]",
    ";",    "UNION", "FORMDEF", "BUFDEF", "ctrPAGE", "PRName", "atCHAR", "'BUFFER:1:0'",
    "SIZE", "x",     "1",       "''"};

// Grows the texts by recursive descent. It holds the caller's generator by reference, so the
// generator must outlive it, and the test's own draws and the maker's come from one sequence.
struct TTextMaker {
  TRandom& r;

  std::string Value() { return r.Pick(kValues); }

  std::string Property() { return std::string(r.Pick(kProperties)) + " = " + Value(); }

  // depth bounds the nesting: at 0 a control gets no items. FormDef starts at 3, so controls nest
  // at most four deep.
  std::string Control(int depth) {
    const std::string word = r.Pick(kControls);
    std::string text = word + "(" + r.Pick(kIds);
    const int positional = static_cast<int>(r.Below(7));
    // A bare comma leaves the argument empty, as in ctrEDIT('b',, 7).
    for (int i = 0; i < positional; ++i)
      text += r.Chance(15) ? "," : ", " + Value();
    const int items = depth > 0 ? static_cast<int>(r.Below(4)) : 0;
    for (int i = 0; i < items; ++i)
      text += ", " + (r.Chance(50) ? Property() : Control(depth - 1));
    return text + ")";
  }

  std::string FormDef() {
    std::string text = "FORMDEF(";
    const int header = static_cast<int>(r.Below(6));
    for (int i = 0; i < header; ++i)
      text += (i ? ", " : "") + (r.Chance(15) ? std::string() : Value());
    // Properties and controls follow only a full header of five arguments, some perhaps empty.
    // Shorter headers, five texts in six on average, end at once.
    if (header == 5) {
      const int items = static_cast<int>(r.Below(5));
      for (int i = 0; i < items; ++i)
        text += ", " + (r.Chance(40) ? Property() : Control(3));
    }
    return text + ")";
  }

  // Each parenthesised group or nested BUFDEF lowers depth by one. At 0 the first test fails
  // before drawing a number, and a buffer type asks for BufDef(-1), which is a fixed text, so the
  // recursion ends.
  std::string Type(int depth) {
    if (depth > 0 && r.Chance(15)) return "(" + Fields(depth - 1) + ")";
    const std::string type = r.Pick(kTypes);
    if (type == "atCHAR")
      return type + (r.Chance(90) ? "[" + std::string(r.Pick(kCounts)) + "]" : "");
    if (type == "atBUF" || type == "atBUFFER") {
      if (r.Chance(10)) return type;
      return type + "(" + (r.Chance(70) ? BufDef(depth - 1) : "'BUFFER:1:0'") + ")";
    }
    return type;
  }

  std::string Group(int depth) {
    std::string text = r.Pick(kFieldNames);
    while (r.Chance(25))
      text += std::string(", ") + r.Pick(kFieldNames);
    text += std::string(": ") + (r.Chance(15) ? "&" : "") + Type(depth);
    if (r.Chance(30)) text += std::string("(") + r.Pick(kCounts) + ")";
    return text;
  }

  std::string Fields(int depth) {
    std::string text;
    const int items = 1 + static_cast<int>(r.Below(4));
    for (int i = 0; i < items; ++i) {
      if (i) text += ", ";
      // UNION passes depth on unchanged; that cannot recurse for ever, because its groups reach
      // Fields again only through Type.
      if (r.Chance(15)) {
        text += "UNION(" + Group(depth);
        if (r.Chance(50)) text += ", " + Group(depth);
        text += ")";
      } else {
        text += Group(depth);
      }
    }
    return text;
  }

  std::string BufDef(int depth) {
    if (depth < 0) return "BUFDEF(z: atBYTE)";
    return "BUFDEF(" + Fields(depth) + ")";
  }

  // Cuts, repeats, swaps and noise at token boundaries (blanks), so the
  // result still scans but no longer parses as it did.
  std::string Mutate(const std::string& text) {
    // Parentheses and commas become tokens of their own and blanks vanish: "FORMDEF(0, 1)" gives
    // FORMDEF ( 0 , 1 ). Other signs stay attached, so "atCHAR[4]" is one token.
    std::vector<std::string> tokens;
    std::string current;
    for (char ch : text) {
      if (ch == '(' || ch == ')' || ch == ',' || ch == ' ') {
        if (!current.empty()) tokens.push_back(current);
        current.clear();
        if (ch != ' ') tokens.emplace_back(1, ch);
      } else {
        current += ch;
      }
    }
    if (!current.empty()) tokens.push_back(current);
    const int changes = 1 + static_cast<int>(r.Below(3));
    // An erase or a cut can leave no tokens; the loop must stop then, as Below(0) has no result.
    for (int i = 0; i < changes && !tokens.empty(); ++i) {
      const size_t at = r.Below(static_cast<uint32_t>(tokens.size()));
      switch (r.Below(4)) {
      case 0: tokens.erase(tokens.begin() + static_cast<long>(at)); break;
      // The inserted value is an element of the same vector, which vector::insert has to allow
      // for.
      case 1: tokens.insert(tokens.begin() + static_cast<long>(at), tokens[at]); break;
      case 2: tokens[at] = r.Pick(kNoise); break;
      // Cuts the text off before the chosen token; at 0 nothing remains and the result is empty.
      default: tokens.resize(at); break;
      }
    }
    std::string out;
    for (const std::string& t : tokens)
      out += (out.empty() ? "" : " ") + t;
    return out;
  }
};

// What a text may end in: a program, or a compile error at a place in it.
void ExpectCompileOutcome(const std::string& source, int& compiled, int& refused) {
  // The program is compiled but never run, so errors that would appear only in a run play no part.
  try {
    TCodes* code = CompileCode(source, "Random", 0, false, false, {}, 0, nullptr);
    TCodes::Dispose(code);
    ++compiled;
  } catch (const TError& e) {
    ++refused;
    EXPECT_GE(e.Number, 0) << source << "\n" << e.what();
    // The size itself is allowed: an error may stand just past the last character, where the text
    // ends too soon.
    EXPECT_LE(e.Number, static_cast<int32_t>(source.size())) << source << "\n" << e.what();
    const std::string message = e.what();
    EXPECT_EQ(message.find("COMPILER ERROR"), std::string::npos) << source;
    EXPECT_EQ(message.find("Internal error"), std::string::npos) << source;
  } catch (const std::exception& e) {
    ADD_FAILURE() << source << "\nraised an error that is no compile error: " << e.what();
  }
}

TEST(DefinitionTextsRandom, EveryTextCompilesOrIsRefusedWithAPosition) {
  TRandom r(20240611);
  TTextMaker maker{r};
  int compiled = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    // SIZE( and its closing parenthesis are part of the text before Mutate sees it, so they can be
    // damaged too.
    std::string text = r.Chance(50) ? maker.FormDef() : "SIZE(" + maker.BufDef(3) + ")";
    if (r.Chance(60)) text = maker.Mutate(text);
    ExpectCompileOutcome("x := " + text + "; x", compiled, refused);
  }
  // Both ends must be reached, or the texts test nothing.
  EXPECT_GT(compiled, 200);
  // A text that raises another kind of error counts in neither total.
  EXPECT_GT(refused, 1000);
}

TEST(DefinitionTextsRandom, TheDesignersReaderEndsInARecordOrACompileError) {
  TRandom r(7);
  TTextMaker maker{r};
  int read = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    // The semicolon is added before the mutation, so it too may be lost, doubled or replaced.
    std::string text = maker.FormDef() + ";";
    if (r.Chance(60)) text = maker.Mutate(text);
    // A new record for each text, so nothing read from an earlier one is carried over.
    TFormDef record;
    try {
      ParseFormDefinition(text, record);
      ++read;
    } catch (const TError& e) {
      ++refused;
      EXPECT_GE(e.Number, 0) << text << "\n" << e.what();
      // Here the reader gets the bare text, so positions are measured against it without the "x :=
      // " of the other test.
      EXPECT_LE(e.Number, static_cast<int32_t>(text.size())) << text << "\n" << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << text << "\nraised an error that is no compile error: " << e.what();
    }
  }
  EXPECT_GT(read, 200);
  EXPECT_GT(refused, 500);
}

} // namespace
