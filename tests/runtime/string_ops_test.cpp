// The text opcodes on hand-built programs: substrings and search with
// positions from the end and clamping, case by the Windows-1252 table,
// characters and codes, code-page conversion, trimming, padding, the
// in-place edits of string variables, delimited parts, number tests and
// formatting with an array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/ops.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// An operand of a table case: a text, an integer or a float.
struct Arg {
  enum { Text, Int, Float } kind;
  std::string text;
  int32_t i = 0;
  long double x = 0;
  Arg(const char* s) : kind(Text), text(s) {}
  Arg(std::string s) : kind(Text), text(std::move(s)) {}
  Arg(int32_t v) : kind(Int), i(v) {}
  Arg(double v) : kind(Float), x(v) {}
  TVar Value() const {
    switch (kind) {
    case Text: return TVar::FromString(text);
    case Int: return TVar::FromInt(i);
    default: return TVar::FromFloat(x);
    }
  }
  std::string Show() const {
    return kind == Text ? "'" + text + "'" : kind == Int ? std::to_string(i) : FloatToText(x).str();
  }
};

std::string Show(int opcode, const std::vector<Arg>& args) {
  std::string s = OpcodeInfo(opcode).Name;
  for (const Arg& a : args)
    s += " " + a.Show();
  return s;
}

// The result text of one instruction on constant operands followed by a
// result register, or the error it raised.
std::string Result(int opcode, const std::vector<Arg>& args) {
  TAssembler a;
  std::vector<TVar*> cells;
  for (const Arg& arg : args)
    cells.push_back(a.Const(arg.Value()));
  switch (cells.size()) {
  case 1: a.Emit(opcode, {cells[0], a.Reg(0)}); break;
  case 2: a.Emit(opcode, {cells[0], cells[1], a.Reg(0)}); break;
  case 3: a.Emit(opcode, {cells[0], cells[1], cells[2], a.Reg(0)}); break;
  default: ADD_FAILURE() << "operand count"; return {};
  }
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  return a.RunToTextOrError();
}

// The text of a string variable after an in-place edit: `d` is register 1,
// holding `text`; the edit's further operands are constants.
std::string Edited(int opcode, const Arg& text, const Arg& b, const Arg& c) {
  TAssembler a;
  *a.Reg(1) = text.Value();
  a.Emit(opcode, {a.Reg(1), a.Const(b.Value()), a.Const(c.Value())});
  a.Emit(opRESULT, {a.Reg(1)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  std::string result;
  const std::string error = MessageOf([&] { result = code.RunToText(nullptr, 0, 0).str(); });
  EXPECT_EQ(a.Reg(1)->Kind, vkString) << "the variable is a string afterwards";
  VMStack.Reset();
  return error == "(nothing raised)" ? result : error;
}

struct Case {
  int opcode;
  std::vector<Arg> args;
  std::string expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(Result(c.opcode, c.args), c.expected) << Show(c.opcode, c.args);
}

class StringOps : public ::testing::Test {
 protected:
  void SetUp() override { VMStack.Reset(); }
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0);
    EXPECT_EQ(RunState().Nesting, 0);
    VMStack.Reset();
  }
};

constexpr int32_t kMaxInt = 2147483647;
constexpr int32_t kMinInt = -2147483647 - 1;

TEST_F(StringOps, LengthSubstringsAndSearch) {
  RunCases({
      {opLEN, {"abc"}, "3"},
      {opLEN, {""}, "0"},
      {opLEN, {12.5}, "4"}, // the text of the number
      // MID keeps the platform's copy: no counting from the end.
      {opMID, {"abcdef", 2, 3}, "bcd"},
      {opMID, {"abc", 0, 2}, "ab"},
      {opMID, {"abc", -1, 2}, "ab"},
      {opMID, {"abc", 2, kMaxInt}, "bc"},
      {opMID, {"abc", kMaxInt, kMaxInt}, ""},
      {opMID, {"abc", 4, 1}, ""},
      {opMID, {"abc", 2, 0}, ""},
      {opMID, {"abc", 2, -1}, ""},
      {opFROM, {"abcdef", 3}, "cdef"},
      {opFROM, {"abc", -1}, "c"},
      {opFROM, {"abc", -3}, "abc"},
      {opFROM, {"abc", -5}, "abc"},
      {opFROM, {"abc", 0}, "abc"},
      {opFROM, {"abc", 4}, ""},
      {opFROM, {"abc", kMinInt}, "abc"},
      {opFROM, {"abc", kMaxInt}, ""},
      {opPOS, {"b", "abcb", 3}, "4"},
      {opPOS, {"b", "abcb", 1}, "2"},
      {opPOS, {"a", "abc", 0}, "1"}, // a start below 1 searches from 1
      {opPOS, {"a", "abc", kMinInt}, "1"},
      {opPOS, {"b", "abcb", -1}, "4"},
      {opPOS, {"b", "abcb", -10}, "2"},
      {opPOS, {"c", "abc", 3}, "3"},
      {opPOS, {"c", "abc", 4}, "0"},
      {opPOS, {"c", "abc", kMaxInt}, "0"},
      {opPOS, {"x", "abc", 1}, "0"},
      {opPOS, {"", "abc", 1}, "0"}, // the empty text is never found
      {opPOS, {"", "", 1}, "0"},
      {opPOS, {"abcd", "abc", 1}, "0"},
      {opPOS, {"bc", "abcbc", 3}, "4"},
  });
}

TEST_F(StringOps, CaseCharactersAndCodePages) {
  RunCases({
      // Windows-1252: é É, š Š, ÿ Ÿ; ß has no capital and stays.
      {opUPPER, {"ab\xe9\x9a\xff\xdf-"}, "AB\xc9\x8a\x9f\xdf-"},
      {opLOWER, {"AB\xc9\x8a\x9f\xdf-"}, "ab\xe9\x9a\xff\xdf-"},
      {opUPPER, {""}, ""},
      {opCHR, {65}, "A"},
      {opCHR, {321}, "A"}, // the low 8 bits
      {opCHR, {-191}, "A"},
      {opCHR, {233}, "\xe9"},
      {opCHR, {65.4}, "A"},
      {opASC, {"A"}, "65"},
      {opASC, {"\xe9z"}, "233"}, // the first character, unsigned
      {opASC, {""}, "(RT) No character to convert"},
      {opASC, {7}, "55"},
      {opTOUTF8, {"a\xe9\x80"}, "a\xc3\xa9\xe2\x82\xac"},
      {opTOUTF8, {""}, ""},
      {opFROMUTF8, {"a\xc3\xa9\xe2\x82\xac"}, "a\xe9\x80"},
      {opFROMUTF8, {"\xe4\xb8\xad"}, "?"}, // no Windows-1252 form
      {opFROMUTF8, {"a\xffz"}, "a?z"},     // a stray byte
      {opFROMUTF8, {"a\xc3"}, "a?"},       // cut short at the end
      {opFROMUTF8, {"\xc3z"}, "?z"},       // a lead byte without its tail
  });
  EXPECT_EQ(Result(opCHR, {0}), std::string(1, '\0'));
}

TEST_F(StringOps, TheCompilerFoldsCharactersAndCodesWithTheSameRoutine) {
  EXPECT_EQ(CharOfCode(321), "A");
  EXPECT_EQ(CodeOfFirstChar("\xff"), 255);
  EXPECT_EQ(MessageOf([] { CodeOfFirstChar(""); }), "No character to convert");
}

TEST_F(StringOps, Trimming) {
  const std::string zeros(3, '\0');
  const std::string zero(1, '\0');
  RunCases({
      {opTRIM, {"xxabxx", "x"}, "ab"},
      {opTRIM, {"xxabxx", ""}, "xxabxx"},
      {opTRIMLEFT, {"xxabxx", "x"}, "abxx"},
      {opTRIMRIGHT, {"xxabxx", "x"}, "xxab"},
      {opTRIM, {"  a b  ", " yz"}, "a b"}, // the first character only
      {opTRIM, {"xaxbx", "x"}, "axb"},
      {opTRIM, {"xxxx", "x"}, ""},
      {opTRIMLEFT, {"xxxx", "x"}, ""},
      {opTRIMRIGHT, {"xxxx", "x"}, ""},
      {opTRIM, {"", "x"}, ""},
      {opTRIM, {"abc", "x"}, "abc"},
      // A text of nothing but the character trims to nothing, also when it
      // is the zero byte.
      {opTRIM, {zeros, zero}, ""},
      {opTRIMLEFT, {zeros + "a", zero}, "a"},
      {opTRIMRIGHT, {"a" + zeros, zero}, "a"},
      {opTRIM, {12.5, 1}, "2.5"},
  });
}

// LADJ, RADJ, CADJ: text, width, fill and alignment are pushed; the result
// is pushed back.
std::string Padded(const Arg& text, const Arg& width, const Arg& fill, const Arg& alignment) {
  TAssembler a;
  for (const Arg* arg : {&text, &width, &fill, &alignment})
    a.Emit(opPUSH, {a.Const(arg->Value())});
  a.Emit(opPAD);
  a.Emit(opRESTORE, {a.Reg(0)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  return a.Link().RunToText(nullptr, 0, 0).str();
}

TEST_F(StringOps, Padding) {
  struct PadCase {
    Arg text, width, fill, alignment;
    const char* expected;
  };
  const PadCase cases[] = {
      {"abc", 6, "*", "C", "*abc**"},
      {"abc", 6, " ", "R", "   abc"},
      {"abc", 6, " ", "L", "abc   "},
      {"abc", 6, "-+", "Right", "---abc"}, // first characters only
      {"abcdef", 3, " ", "R", "abcdef"},   // a longer text stays whole
      {"abc", 3, "*", "R", "abc"},
      {"abc", 0, "*", "R", "abc"},
      {"abc", -4, "*", "R", "abc"},
      {"", 2, "*", "C", "**"},
      {12.5, 6, "0", "R", "0012.5"},
      // A script may pass an empty fill or alignment text: blanks, at the
      // left; an unknown letter aligns left too.
      {"abc", 5, "", "R", "  abc"},
      {"abc", 5, "*", "", "abc**"},
      {"abc", 5, "*", "X", "abc**"},
  };
  for (const PadCase& c : cases)
    EXPECT_EQ(Padded(c.text, c.width, c.fill, c.alignment), c.expected)
        << c.text.Show() << " " << c.width.Show() << " " << c.fill.Show() << " "
        << c.alignment.Show();
}

TEST_F(StringOps, DeletingAndInsertingInPlace) {
  struct EditCase {
    int opcode;
    Arg text, b, c;
    const char* expected;
  };
  const EditCase cases[] = {
      {opDELSTR, "abcdef", 2, 2, "adef"},
      {opDELSTR, "abcdef", -1, 1, "abcde"},
      {opDELSTR, "abcdef", -2, 5, "abcd"}, // a count past the end is cut
      {opDELSTR, "abcdef", 1, kMaxInt, ""},
      {opDELSTR, "abcdef", 6, kMaxInt, "abcde"},
      {opDELSTR, "abcdef", 0, 1, "abcdef"}, // outside 1..length: nothing
      {opDELSTR, "abcdef", 7, 1, "abcdef"},
      {opDELSTR, "abcdef", -7, 1, "abcdef"},
      {opDELSTR, "abcdef", kMaxInt, kMaxInt, "abcdef"},
      {opDELSTR, "abcdef", kMinInt, 1, "abcdef"},
      {opDELSTR, "abcdef", 2, 0, "abcdef"}, // a count below 1: nothing
      {opDELSTR, "abcdef", 2, -3, "abcdef"},
      {opDELSTR, "", 1, 1, ""},
      {opINSSTR, "abc", "X", 1, "Xabc"},
      {opINSSTR, "abc", "X", 2, "aXbc"},
      {opINSSTR, "abc", "X", 3, "abXc"},
      {opINSSTR, "abc", "X", 4, "abcX"},
      {opINSSTR, "abc", "XY", 100, "abcXY"}, // past the end appends
      {opINSSTR, "abc", "X", kMaxInt, "abcX"},
      {opINSSTR, "abc", "X", 0, "Xabc"},  // below 1 inserts at 1
      {opINSSTR, "abc", "X", -1, "abXc"}, // before the last character
      {opINSSTR, "abc", "X", -3, "Xabc"},
      {opINSSTR, "abc", "X", -100, "Xabc"},
      {opINSSTR, "abc", "X", kMinInt, "Xabc"},
      {opINSSTR, "", "X", 5, "X"},
      {opINSSTR, "abc", "", 2, "abc"},
      {opINSSTR, 12.5, 0, 3, "120.5"},
      {opDELSTR, 12345, 2, 2, "145"},
  };
  for (const EditCase& c : cases)
    EXPECT_EQ(Edited(c.opcode, c.text, c.b, c.c), c.expected) << Show(c.opcode, {c.text, c.b, c.c});
}

TEST_F(StringOps, ReplacingEveryOccurrence) {
  struct ReplaceCase {
    const char* text;
    const char* old;
    const char* fresh;
    const char* expected;
  };
  const ReplaceCase cases[] = {
      {"abcabc", "b", "XY", "aXYcaXYc"},
      {"abab", "ab", "cd", "cdcd"},
      {"abcb", "b", "", "ac"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "x", "xa"},
      {"aaa", "a", "aa", "aaaaaa"}, // inserted text is not searched again
      {"aaa", "a", "a", "aaa"},
      {"abc", "z", "x", "abc"},
      {"ABC", "b", "x", "ABC"}, // case counts
      {"abc", "", "x", "abc"},  // an empty old text occurs nowhere
      {"", "a", "x", ""},
      {"abc", "abc", "", ""},
      {"abc", "abcd", "x", "abc"},
  };
  for (const ReplaceCase& c : cases)
    EXPECT_EQ(Edited(opREPLACE, c.text, c.old, c.fresh), c.expected)
        << c.text << " " << c.old << " " << c.fresh;
}

// The variables of these programs are slots of the constant pool: a run
// empties its registers when it ends, the pool it leaves alone.
TEST_F(StringOps, EditsChangeOnlyTheVariableAndReachItThroughReferences) {
  TAssembler a;
  TVar* s = a.Str("abcdef");
  TVar* shared = a.Const(*s); // shares the text
  TVar ref;
  ref.SetRef(s);
  TVar* r = a.Const(ref);
  a.Emit(opDELSTR, {r, a.Int(1), a.Int(2)});
  a.Emit(opREPLACE, {r, a.Str("e"), a.Str("E")});
  a.Emit(opINSSTR, {s, s, a.Int(2)}); // the text into itself
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, 0);
  EXPECT_EQ(s->Text, "ccdEfdEf");
  EXPECT_EQ(shared->Text, "abcdef");
  EXPECT_EQ(r->Kind, vkRef);
}

TEST_F(StringOps, AnEditOfAnUnsharedTextKeepsItsBuffer) {
  TAssembler a;
  TVar* s = a.Const(TVar::FromString(std::string(1000, 'a')));
  s->Text.MutableData(); // private
  a.Emit(opDELSTR, {s, a.Int(10), a.Int(5)});
  a.Emit(opREPLACE, {s, a.Str("aa"), a.Str("bb")});
  a.Emit(opINSSTR, {s, a.Str("x"), a.Int(-1)}); // room was left by the delete
  a.Emit(opEND);
  TCodes& code = a.Link();
  const char* before = s->Text.c_str();
  code.RunToText(nullptr, 0, 0);
  EXPECT_EQ(s->Text.c_str(), before);
  EXPECT_EQ(s->Text.view(), std::string(994, 'b') + "xa");
}

TEST_F(StringOps, DelimitedPartCount) {
  RunCases({
      {opPARTCOUNT, {"a|b|", ""}, "3"},
      {opPARTCOUNT, {"a;b", ";x"}, "2"},
      {opPARTCOUNT, {"a|b", ";"}, "1"},
      {opPARTCOUNT, {"", ""}, "0"},
      {opPARTCOUNT, {"|", ""}, "2"},
  });
  // An empty delimiter is the code's separator.
  TAssembler a;
  a.Emit(opPUSH, {a.Str(";")});
  a.Emit(opPUSH, {a.Int(101)});
  a.Emit(opSYSTEM);
  a.Emit(opPARTCOUNT, {a.Str("a;b;c|d"), a.Str(""), a.Reg(0)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "3");
}

TEST_F(StringOps, NumberTests) {
  RunCases({
      {opISNUMBER, {"12.5"}, "1"},
      {opISNUMBER, {"-1.5e3"}, "1"},
      {opISNUMBER, {"1K"}, "1"},
      {opISNUMBER, {"$FF"}, "1"},
      {opISNUMBER, {""}, "1"}, // reads as 0
      {opISNUMBER, {"abc"}, "0"},
      {opISNUMBER, {"1e"}, "0"},
      {opISNUMBER, {"12 "}, "0"},
      {opISNUMBER, {"05/03/2024"}, "0"},
      {opISNUMBER, {"$123456789"}, "0"},
      {opISNUMBER, {3}, "1"},
      {opISNUMBER, {2.5}, "1"},
  });
}

TEST_F(StringOps, AFailedNumberTestLeavesNoErrorBehind) {
  TAssembler a;
  a.Emit(opISNUMBER, {a.Str("1e"), a.Reg(0)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "0");
  EXPECT_FALSE(code.Running.ErrorRecorded);
}

TEST_F(StringOps, AnArrayIsNoNumber) {
  TAssembler a;
  TMemArr::Create(*a.Reg(1), false)->AddString("1");
  a.Emit(opISNUMBER, {a.Reg(1), a.Reg(0)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  EXPECT_EQ(a.Link().RunToText(nullptr, 0, 0), "0");
  a.Reg(1)->Clear();
}

// VALIDDATE: a number or a date in the short date format is stored in the
// variable (holding "keep" before) and gives 1.
TEST_F(StringOps, ANumberOrADateIsStored) {
  const AnsiString savedFormat = FormatSettings().ShortDateFormat;
  struct TryCase {
    const char* format;
    Arg text;
    const char* result;
    const char* stored;
  };
  const TryCase cases[] = {
      {"dd/mm/yyyy", "12.5", "1", "12.5"},
      {"dd/mm/yyyy", "2K", "1", "2000"},
      {"dd/mm/yyyy", 7, "1", "7"},
      {"dd/mm/yyyy", "05/03/2024", "1", "45356"},
      {"mm/dd/yyyy", "03/05/2024", "1", "45356"},
      {"dd/mm/yyyy", "31/02/2024", "0", "keep"},
      {"dd/mm/yyyy", "abc", "0", "keep"},
      {"dd/mm/yyyy", "", "0", "keep"}, // the empty text is no date
      {"dd/mm/yyyy", "1e", "0", "keep"},
  };
  for (const TryCase& c : cases) {
    FormatSettings().ShortDateFormat = c.format;
    TAssembler a;
    TVar* d = a.Str("keep");
    a.Emit(opTRYNUMBER, {a.Const(c.text.Value()), d, a.Reg(0)});
    a.Emit(opRESULT, {a.Reg(0)});
    a.Emit(opEND);
    TCodes& code = a.Link();
    EXPECT_EQ(code.RunToText(nullptr, 0, 0), c.result) << c.text.Show();
    EXPECT_EQ(d->GetString(), c.stored) << c.text.Show();
    EXPECT_FALSE(code.Running.ErrorRecorded);
  }
  FormatSettings().ShortDateFormat = savedFormat;
}

// STRF: the format text filled from a temporary array, which goes
// afterwards, also when the format fails.
std::string Formatted(const char* format, std::initializer_list<const char*> values) {
  TAssembler a;
  TMemArr* array = TMemArr::Create(*a.Reg(1), true);
  for (const char* v : values)
    array->AddString(v);
  a.Emit(opFORMATARR, {a.Str(format), a.Reg(1), a.Reg(0)});
  a.Emit(opRESULT, {a.Reg(0)});
  a.Emit(opEND);
  TCodes& code = a.Link();
  std::string text;
  const std::string error = MessageOf([&] { text = code.RunToText(nullptr, 0, 0).str(); });
  EXPECT_NE(a.Reg(1)->Kind, vkArray) << "the temporary array is released";
  VMStack.Reset();
  return error == "(nothing raised)" ? text : error;
}

TEST_F(StringOps, FormattingWithAnArray) {
  const int32_t arrays = LiveCounters().Peek(lkArray);
  EXPECT_EQ(Formatted("%[5R]|%|100%%", {"1", "x"}), "    1|x|100%");
  EXPECT_EQ(Formatted("%[.2]", {"3.14159"}), "3.14");
  EXPECT_EQ(Formatted("no placeholder", {}), "no placeholder");
  EXPECT_EQ(Formatted("a% and b%", {"1"}), "(RT) Not enough supplied values by array expression");
  EXPECT_EQ(Formatted("%[5R", {"1"}), "(RT) Clossing ] is missing from formating string");
  EXPECT_EQ(LiveCounters().Peek(lkArray), arrays);
}

} // namespace
