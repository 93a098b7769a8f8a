/*
 * Checks the helpers that turn token codes, names and parameter tables into text, and the lookup
 * that classifies a word. The code names and standard words are read from the standard tables,
 * which the test environment builds before the first test. Workspace names come from fakes that
 * one test attaches for its own scope, so the next test can show what is left without them. The
 * signature tests fill a token table by hand, in declaration order, and compare the one-line text
 * written from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "runtime/arrays.h"

using namespace torvan;
using namespace torvan::test;

namespace {

// Codes in the gaps (0, 50) and beyond the table (999) must give the unknown text, not an empty
// name. Where a kind has a fixed text, it wins over the key that shares its code.
TEST(TokenKindName, ReadsAsTheFirstKeyOrAFixedText) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  const Case cases[] = {
      {1, "( ( )"},
      {2, "( ) )"},
      {3, "( [ )"},
      {4, "( ] )"},
      {5, "( , )"},
      {6, "( . )"},
      {7, "( := )"},
      {15, "( ; )"},
      {16, "( = )"},
      {17, "( : )"},
      {18, "( end of expression )"},
      {19, "( ARR )"},
      {20, "( simple variable )"}, // although GLOBAL has code 20
      {21, "( Constant value )"},
      {22, "( ARRAY variable )"}, // although PARAMS has code 22
      {23, "( ANGLESUNIT )"},     // the first system variable in key order
      {25, "( Automation object variable )"},
      {27, "( Function/Property name or Field name, according to the type of the variable )"},
      {29, "( FILE variable )"},
      {32, "( FORM variable )"},
      {33, "( Property ID )"},
      {34, "( BUFFER variable )"},
      {35, "( Access Type )"},
      {36, "( CLASS variable )"},
      {61, "( = )"},
      {65, "( AND )"},
      {141, "( END )"},
      {195, "( CTRBUTTON )"},
      {218, "( Local function name )"},
      {242, "( ABS )"},
      {0, "( Unknown token )"},
      {50, "( Unknown token )"},
      {999, "( Unknown token )"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TokenKindName(c.code), c.text) << c.code;
}

// Lookup ignores case and enclosing backquotes. With standardOnly set, Area, Rate and CALC are
// refused although their sources are attached, while WHILE is still found.
TEST(ClassifyIdentifier, StandardSymbolsFirstThenTheWorkspace) {
  FakeLibrary library;
  library.Add("Area");
  library.Add("Shape", true);
  library.Add("Pi2"); // a function and a constant of one name: the function wins
  FakeConstants constants;
  constants.Add("Rate", TVar::FromFloat(0.5L));
  constants.Add("Pi2", TVar::FromFloat(6.28L));
  // A temporary constant must stay unknown to the lookup: the Scratch row expects not found.
  constants.Add("Scratch", TVar::FromFloat(1), /*temporary=*/true);
  FakeCalcSheet calc;
  // Declared after the three fakes it points to, so it is destroyed before them.
  ScopedNameSources sources(&library, &constants, &calc);

  struct Case {
    const char* name;
    bool standardOnly;
    bool found;
    uint16_t code;
    int32_t classIndex;
  };
  // Library names share code 218; the class index tells them apart. Only Shape, added with true,
  // expects a non-zero index (2), and plain functions give 0.
  const Case cases[] = {
      {"abs", false, true, 242, 0},     {"`abs`", false, true, 242, 0},
      {"WHILE", true, true, 75, 0},     {"alBottom", false, true, 21, 0},
      {"area", false, true, 218, 0},    {"Shape", false, true, 218, 2},
      {"`Shape`", false, true, 218, 2}, {"pi2", false, true, 218, 0},
      {"RATE", false, true, 21, 0},     {"Scratch", false, false, 0, 0},
      {"calcno", false, true, 74, 0},   {"Rel", false, true, 74, 0},
      {"nothing", false, false, 0, 0},  {"Area", true, false, 0, 0},
      {"Rate", true, false, 0, 0},      {"CALC", true, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t code = 0;
    // Starting from -1 proves that the call writes the index: 0 is expected even for names that
    // are not found. The code is compared for found names only.
    int32_t classIndex = -1;
    EXPECT_EQ(ClassifyIdentifier(c.name, c.standardOnly, code, classIndex), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(code, c.code) << c.name;
    }
    EXPECT_EQ(classIndex, c.classIndex) << c.name;
  }
  EXPECT_EQ(constants.Entries["RATE"].Used, 0) << "colouring a word does not use the constant";
}

// No sources are attached here, so Area, which the test above finds in its library, is unknown,
// while Round keeps its standard code.
TEST(ClassifyIdentifier, WithoutAWorkspaceOnlyStandardSymbolsAreKnown) {
  uint16_t code = 0;
  int32_t classIndex = 0;
  EXPECT_TRUE(ClassifyIdentifier("Round", false, code, classIndex));
  EXPECT_EQ(code, 260);
  EXPECT_FALSE(ClassifyIdentifier("Area", false, code, classIndex));
}

// The leading backquote decides: "`abc" loses it without a closing one, a lone "`" becomes empty,
// and "a`b`" stays whole because it does not start with one.
TEST(StripBackquotes, RemovesTheEnclosingBackquotes) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c : {Case{"`a b`", "a b"}, Case{"abc", "abc"}, Case{"", ""}, Case{"``", ""},
                 Case{"`", ""}, Case{"`abc", "abc"}, Case{"a`b`", "a`b`"}})
    EXPECT_EQ(StripBackquotes(c.in), c.out) << c.in;
}

// Letters, digits, underscores and bytes such as \xE9 pass unquoted; a leading digit, a dot, a
// space or a hyphen forces backquotes. In "\xE9t" the escape ends at the t because t is no hex
// digit; a letter from a to f there would be read as part of it.
TEST(QuoteNameForLexer, QuotesWhatTheLexerWouldNotReadAsOneName) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c :
       {Case{"x_1", "x_1"}, Case{"_x", "_x"}, Case{"\xE9t\xE9", "\xE9t\xE9"}, Case{"a.b", "`a.b`"},
        Case{"2x", "`2x`"}, Case{"a b", "`a b`"}, Case{"a-b", "`a-b`"}})
    EXPECT_EQ(QuoteNameForLexer(c.in), c.out) << c.in;
}

// A parameter table as a compiled function keeps it: parameters (class 1)
// first, then locals.
class Signature : public ::testing::Test {
 protected:
  TTokens table;

  // Returns the token inside the table, so that callers can add a default or a type name
  // afterwards. They finish with the reference before they add the next token.
  TToken& Param(const char* name, uint16_t code = tcSimpleVar, bool byRef = false) {
    TToken t;
    t.Name = name;
    t.Code = code;
    t.SymbolClass = 1;
    t.State = byRef ? 1 : 0;
    return table.Item(table.Add(t));
  }
  void Local(const char* name) {
    TToken t;
    t.Name = name;
    t.Code = tcSimpleVar;
    t.SymbolClass = 2;
    table.Add(t);
  }
  // The mark is what declares a default; the value alone does not say that there is one.
  static void Default(TToken& t, TVar value) {
    t.Value = value;
    SetMark(t, smHasDefault);
  }
};

TEST_F(Signature, WithoutParametersIsTheBarePrefix) {
  Local("x");
  EXPECT_EQ(GetSignatureText("F", table, false), "F");
  EXPECT_EQ(GetSignatureText("F", table, true), "F");
}

// With the last argument true only the separators remain: three parameters give two commas, and
// the local is not counted.
TEST_F(Signature, ListsEachParameterWithItsKindReferenceAndDefault) {
  Param("a");
  Default(Param("b", tcSimpleVar, true), TVar::FromFloat(3));
  Param("c", tcArray);
  Local("tmp");
  EXPECT_EQ(GetSignatureText("F", table, false), "F(a,&b=3,arr c)");
  EXPECT_EQ(GetSignatureText("F", table, true), "F(,,)");
}

// The & is written for simple and object parameters only; the file, form and class parameters here
// are by reference too but show none. A class parameter takes its type word from the operand text.
TEST_F(Signature, WritesEveryKindAndDefault) {
  Default(Param("s"), TVar::FromString("x y"));
  Default(Param("r"), TVar::FromFloat(2.5L));
  Default(Param("i"), TVar::FromInt(-4));
  // This default has no value, just the mark and a source text, which is written as it stands.
  TToken& text = Param("t");
  SetMark(text, smHasDefault);
  text.Extra = "[1,2]";
  Param("o", tcAutoObject, true);
  Param("f", tcFile, true);
  Param("w", tcForm, true);
  Param("b", tcBuffer);
  TToken& cls = Param("k", tcClass, true);
  cls.Operand.Text = "Shape";
  EXPECT_EQ(GetSignatureText("G", table, false),
            "G(s='x y',r=2.5,i=-4,t=[1,2],obj &o,file f,form w,buf b,Shape k)");
}

TEST_F(Signature, ACallbackParameterIsWrittenAsItsOwnSignature) {
  TLFunction callback;
  TToken p1;
  p1.Name = "p1";
  p1.Code = tcSimpleVar;
  p1.SymbolClass = 1;
  callback.Table->Add(p1);
  // The same token is changed and added again; the first entry keeps its name and stays without &.
  p1.Name = "p2";
  p1.State = 1;
  callback.Table->Add(p1);
  TToken cb;
  cb.Name = "cmp";
  cb.Code = tcCallback;
  cb.SymbolClass = 1;
  cb.Function = &callback;
  table.Add(cb); // the table keeps its own copy of the descriptor
  // The signature is then written from the table's entry alone.
  cb.Function = nullptr;
  Param("n");
  EXPECT_EQ(GetSignatureText("Sort", table, false), "Sort(cmp(p1,&p2),n)");
}

// Elements are written like single defaults: strings quoted, 1 without decimals. An empty array
// still shows as [], so it differs from having no default.
TEST_F(Signature, AnArrayDefaultListsItsElements) {
  TVar array;
  TMemArr* elements = TMemArr::Create(array, false);
  elements->AddString("b");
  TVar one = TVar::FromFloat(1), half = TVar::FromFloat(0.5L);
  elements->AddValue(one);
  elements->AddValue(half);
  Default(Param("a", tcArray), array); // the table's token takes the array over
  TVar empty;
  TMemArr::Create(empty, false);
  Default(Param("e", tcArray), empty);
  EXPECT_EQ(GetSignatureText("H", table, false), "H(arr a=['b',1,0.5],arr e=[])");
}

} // namespace
