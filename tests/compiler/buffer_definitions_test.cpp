// BUFDEF texts against the layouts the program keeps: sizes, offsets,
// counts, access types, pointer flags and nested layouts, the size of a
// definition as a constant, which definitions a "BUFFER:%d:%d" text may
// name, and every refusal with its message and position.
//
// Layouts are packed: a field follows the one before it with no padding,
// so a C structure whose compiler pads needs explicit filler fields (the
// {atBYTE, atINT} pair below is 5 bytes, not 8).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "fakes.h"
#include "runtime/buffers.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/struc.h"
#include "tests/support/source_runs.h"
#include "tests/support/compiled_code.h"

using namespace torvan;

namespace {

using test::CodePtr;

CodePtr Compile(const std::string& source) {
  return test::CompileProgram(source, "Buffers");
}

// "size(field, ...)", a field as NAME@offset type/element size, "xN" for a
// count above 1, "&" for a pointer field and the nested layout in braces.
std::string Describe(const TBufferType& layout) {
  std::string out = std::to_string(layout.Size) + "(";
  bool first = true;
  for (const TBufferField& f : layout.Fields) {
    if (!first) out += ", ";
    first = false;
    out += f.Name->Name.str() + "@" + std::to_string(f.Offset) + " " +
           std::to_string(f.AccessType) + "/" + std::to_string(f.ElementSize);
    if (f.Count != 1) out += "x" + std::to_string(f.Count);
    if (f.Pointer) out += "&";
    if (f.Nested) out += "{" + Describe(*f.Nested) + "}";
  }
  return out + ")";
}

// The first definition of a program that assigns BUFDEF(fields) to x.
std::string Layout(const std::string& fields) {
  CodePtr code = Compile("x := BUFDEF(" + fields + ")");
  if (code->BufferDefs.empty()) return "no definition";
  return Describe(*code->BufferDefs[0]);
}

// The identity number the next compiled program gets.
int32_t NextIdentity() {
  TCodes probe;
  return probe.Identity + 1;
}

struct LayoutCase {
  const char* Fields;
  const char* Layout;
};

TEST(BufferDefinitions, SizesOffsetsCountsAndTypes) {
  const LayoutCase cases[] = {
      // Packed: no padding between a byte and an integer.
      {"a: atBYTE, b: atINT", "5(A@0 -1/1, B@1 -3/4)"},
      {"a, b: atWORD(3)", "12(A@0 -2/2x3, B@6 -2/2x3)"},
      {"a: atINT(1)", "4(A@0 -3/4)"},
      {"u: atINT, UNION(x: atINT64, y: atBYTE(2)), z: atBYTE",
       "13(U@0 -3/4, X@4 -9/8, Y@4 -1/1x2, Z@12 -1/1)"},
      {"s: atCHAR[20]", "20(S@0 -6/20)"},
      {"s: atCHAR[5](3), t: atCHAR[1]", "16(S@0 -6/5x3, T@15 -6/1)"},
      // Pointer-sized access is 8 bytes on this host.
      {"p: atPOINTER, c: atCALLBACK, d: atDWORD, f: atFLOAT, h: atSHORT, i: atINTEGER",
       "34(P@0 -10/8, C@8 -10/8, D@16 -4/4, F@20 -5/8, H@28 -8/2, I@30 -3/4)"},
      // "&" flags every name of its group; the field keeps its own size.
      {"a, b: &atINT, c: &atCHAR[4], d: atBYTE", "13(A@0 -3/4&, B@4 -3/4&, C@8 -6/4&, D@12 -1/1)"},
      // Nested groups, with counts, and unions inside them.
      {"g: (a: atBYTE, b: atINT)(3), t: atBYTE",
       "16(G@0 -7/5x3{5(A@0 -1/1, B@1 -3/4)}, T@15 -1/1)"},
      {"g: (a: atBYTE, UNION(x: atINT, y: atWORD(4)), b: atBYTE)",
       "10(G@0 -7/10{10(A@0 -1/1, X@1 -3/4, Y@1 -2/2x4, B@9 -1/1)})"},
      {"UNION(a: atINT64, g: (x: atBYTE, y: atBYTE)(5)), z: atBYTE",
       "11(A@0 -9/8, G@0 -7/2x5{2(X@0 -1/1, Y@1 -1/1)}, Z@10 -1/1)"},
      {"o: (m: (i: atINT)(2))", "8(O@0 -7/8{8(M@0 -7/4x2{4(I@0 -3/4)})})"},
      // A nested group has names of its own.
      {"a: atBYTE, g: (a: atWORD)", "3(A@0 -1/1, G@1 -7/2{2(A@0 -2/2)})"},
      // Another definition as a field type.
      {"h: atINT, b: atBUF(BUFDEF(x: atINT64, y: atBYTE))(2)",
       "22(H@0 -3/4, B@4 -7/9x2{9(X@0 -9/8, Y@8 -1/1)})"},
      {"b: atBUFFER(BUFDEF(x: atBYTE))", "1(B@0 -7/1{1(X@0 -1/1)})"},
      // Counts and lengths are constant expressions.
      {"a: atBYTE(2 * 3), b: atCHAR[SIZE(BUFDEF(q: atINT))]", "10(A@0 -1/1x6, B@6 -6/4)"},
      {"a: atBYTE('2')", "2(A@0 -1/1x2)"},
      // Names of the program's variables may be field names; so may names
      // written between backquotes.
      {"x: atINT, `my field`: atBYTE", "5(X@0 -3/4, MY FIELD@4 -1/1)"},
      // The largest size a 32-bit size holds.
      {"a: atBYTE(2147483647)", "2147483647(A@0 -1/1x2147483647)"},
  };
  for (const LayoutCase& c : cases)
    EXPECT_EQ(Layout(c.Fields), c.Layout) << c.Fields;
}

TEST(BufferDefinitions, EachDefinitionIsNumberedFromItsStart) {
  CodePtr code = Compile("x := BUFDEF(h: atINT, b: atBUF(BUFDEF(x: atINT64)), c: atBUF(BUFDEF(y: "
                         "atBYTE))); y := BUFDEF(z: atWORD); x & ' ' & y");
  ASSERT_EQ(code->BufferDefs.size(), 4u);
  EXPECT_EQ(code->BufferDefs[0]->Fields[1].Nested, code->BufferDefs[1]);
  EXPECT_EQ(code->BufferDefs[0]->Fields[2].Nested, code->BufferDefs[2]);
  EXPECT_EQ(Describe(*code->BufferDefs[3]), "2(Z@0 -2/2)");
  EXPECT_TRUE(code->BufferDefs[0]->SubLayouts.empty());
  TVar result;
  code->Run(nullptr, 0, 0, result);
  const std::string id = std::to_string(code->Identity);
  EXPECT_EQ(result.GetString(), "BUFFER:" + id + ":0 BUFFER:" + id + ":3");
  // Field names are the shared records of structures.
  EXPECT_EQ(code->BufferDefs[0]->Fields[0].Name, FindOrAddVarField("h"));
}

TEST(BufferDefinitions, DefinitionsInsideValuesBelongToTheProgram) {
  CodePtr code = Compile("x := FORMDEF(SIZE(BUFDEF(a: atINT, b: atINT64)), 0)");
  ASSERT_EQ(code->FormDefs.size(), 1u);
  EXPECT_EQ(code->FormDefs[0].Properties.Number(prLeft), 12);
  ASSERT_EQ(code->BufferDefs.size(), 1u);
  EXPECT_EQ(code->BufferDefs[0]->Size, 12);
}

TEST(BufferDefinitions, SizeOfADefinitionIsAConstant) {
  const test::Case cases[] = {
      {"SIZE(BUFDEF(a: atBYTE, b: atINT))", "5"},
      {"SIZE(BUFDEF(g: (a: atINT64)(3), UNION(b: atBYTE, c: atCHAR[30])))", "54"},
      // The names go back to the program's after the definition.
      {"a := 5; s := SIZE(BUFDEF(a: atINT, len2: atWORD)); a + s", "11"},
      {"function f(y); SIZE(BUFDEF(y: atINT, z: atBYTE)) + y; end; f(10)", "15"},
      {"CONST n = 3; SIZE(BUFDEF(a: atINT(n), s: atCHAR[n + 1]))", "16"},
  };
  for (const test::Case& c : cases) {
    TRunOutcome outcome = test::Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, -1) << c.Source;
  }
  const int32_t id = NextIdentity();
  CodePtr code = Compile("BUFDEF(q: atWORD(7)); SIZE('BUFFER:" + std::to_string(id) + ":0')");
  ASSERT_EQ(code->Identity, id);
  TVar result;
  code->Run(nullptr, 0, 0, result);
  EXPECT_EQ(result.GetString(), "14");
}

struct ErrorCase {
  std::string Source;
  const char* Message;
  std::string At; // where the error is: the first place this text occurs
};

void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    TCodes* code = nullptr;
    TRunOutcome outcome = CompileAndRun(c.Source, "Buffers", nullptr, 0, nullptr, false, code);
    EXPECT_EQ(code, nullptr) << c.Source;
    EXPECT_EQ(outcome.Text, c.Message) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, static_cast<int32_t>(c.Source.find(c.At))) << c.Source;
  }
}

TEST(BufferDefinitions, RefusalsWithTheirPositions) {
  ExpectErrors({
      // A definition without fields, like a union without fields.
      {"BUFDEF()", "Syntax error", ")"},
      {"BUFDEF(a: atINT, UNION())", "Syntax error", "))"},
      {"BUFDEF(len: atINT)", "Symbol already used (len)", "len"},
      {"BUFDEF(a: atINT, A: atBYTE)", "Symbol already used (A)", "A:"},
      {"BUFDEF(a, a: atINT)", "Symbol already used (a)", "a:"},
      {"BUFDEF(UNION(a: atINT), a: atBYTE)", "Symbol already used (a)", "a: atBYTE"},
      {"BUFDEF(union: atINT)", "expected ( ( )", ":"},
      {"BUFDEF(s: atCHAR)", "expected ( [ )", ")"},
      {"BUFDEF(s: atCHAR[4)", "expected ( ] )", ")"},
      {"BUFDEF(a: atBUF)", "expected ( ( )", ")"},
      {"BUFDEF(a atINT)", "expected ( : )", "atINT"},
      {"BUFDEF(5: atINT)", "expected ( simple variable )", "5"},
      {"BUFDEF(a: atINT b: atINT)", "expected ( ) )", "b:"},
      {"BUFDEF(UNION a: atINT)", "expected ( ( )", "a:"},
      {"BUFDEF a: atINT)", "expected ( ( )", "a:"},
      {"BUFDEF(a: 5)", "Access Type expected", "5)"},
      {"BUFDEF(a: LEN)", "Access Type expected", "LEN"},
      // Every count and length is at least 1, nested groups' counts too.
      {"BUFDEF(a: atINT(0))", "Valid Index size values can be only greater or equal of 1", "0)"},
      {"BUFDEF(s: atCHAR[0])", "Valid Index size values can be only greater or equal of 1", "0]"},
      {"BUFDEF(s: atCHAR[-5])", "Valid Index size values can be only greater or equal of 1", "-5"},
      {"BUFDEF(g: (a: atINT)(0))", "Valid Index size values can be only greater or equal of 1",
       "0)"},
      {"BUFDEF(g: (a: atINT)(-1))", "Valid Index size values can be only greater or equal of 1",
       "-1"},
      {"BUFDEF(a: atINT(1E10))", "Valid Index size values can be only greater or equal of 1",
       "1E10"},
      {"BUFDEF(a: atINT('x'))", "Invalid numeric format (x)", "'x'"},
      // Sizes past what 32 bits hold.
      {"BUFDEF(a: atBYTE(2147483647), b: atBYTE, c: atBYTE)", "BUFDEF size too large", ", c"},
      {"BUFDEF(a: atINT64(268435456), b: atBYTE)", "BUFDEF size too large", ", b"},
      {"BUFDEF(g: (a: atINT64(200000000))(20), b: atBYTE)", "BUFDEF size too large", ", b"},
      {"BUFDEF(p: atBYTE, UNION(a: atBYTE(2147483647)), c: atBYTE)", "BUFDEF size too large",
       "), c"},
      {"BUFDEF(s: atCHAR[2147483647](2), t: atBYTE)", "BUFDEF size too large", ", t"},
      // Counts, lengths and references are constants.
      {"BUFDEF(a: atINT, b: atINT(a))", "Constant value expected", "a))"},
      {"n := 2; BUFDEF(a: atINT(n))", "Constant value expected", "n))"},
      {"BUFDEF(a: atINT(LEN('ab')))", "Constant value expected", "LEN"},
      // A function named first in a value is declared where the name lives
      // (the program), not among the definition's fields.
      {"BUFDEF(t: atINT64((BINSEARCH(G, 2, 3))))", "Constant value expected", "(BINSEARCH"},
      {"x := BUFDEF(b: atINT); BUFDEF(a: atBUF(x))", "Constant value expected", "x))"},
      {"BUFDEF(a: atBUF('BUFFER:x:0'))", "Invalid BUFDEF ID", "'BUFFER"},
      {"BUFDEF(a: atBUF('FORM:1:0'))", "Invalid BUFDEF ID", "'FORM"},
      {"BUFDEF(a: atBUF(5))", "Invalid BUFDEF ID", "5"},
  });
}

TEST(BufferDefinitions, OnlyTheProgramsOwnFinishedDefinitionsCanBeNamed) {
  CodePtr other = Compile("BUFDEF(x: atINT)");
  const std::string otherText = "BUFFER:" + std::to_string(other->Identity) + ":0";
  // Another program's definition, although this program has one of the
  // same number.
  ExpectErrors({{"BUFDEF(q: atBYTE); BUFDEF(a: atBUF('" + otherText + "'))", "Invalid BUFDEF ID",
                 "'BUFFER"}});
  int32_t id = NextIdentity();
  std::string self = "'BUFFER:" + std::to_string(id) + ":0'";
  // A definition naming itself, or one that is still being parsed.
  ExpectErrors({{"BUFDEF(a: atBUF(" + self + "))", "Invalid BUFDEF ID", "'BUFFER"}});
  id = NextIdentity();
  self = "'BUFFER:" + std::to_string(id) + ":0'";
  ExpectErrors(
      {{"BUFDEF(a: atBUF(BUFDEF(b: atBUF(" + self + "))))", "Invalid BUFDEF ID", "'BUFFER"}});
  id = NextIdentity();
  ExpectErrors({{"BUFDEF(q: atBYTE); BUFDEF(a: atBUF('BUFFER:" + std::to_string(id) + ":2'))",
                 "Invalid BUFDEF ID", "'BUFFER"}});
  // A finished definition of the program itself.
  id = NextIdentity();
  CodePtr code =
      Compile("BUFDEF(q: atBYTE(3)); x := BUFDEF(a: atBUF('BUFFER:" + std::to_string(id) + ":0'))");
  ASSERT_EQ(code->Identity, id);
  EXPECT_EQ(Describe(*code->BufferDefs[1]), "3(A@0 -7/3{3(Q@0 -1/1x3)})");
}

TEST(BufferDefinitions, LibraryFunctionsAreNoFieldNames) {
  test::FakeLibrary library;
  library.Add("MyFunc");
  test::ScopedNameSources sources(&library);
  ExpectErrors({{"BUFDEF(a: atINT, myfunc: atINT)", "Symbol already used (myfunc)", "myfunc"}});
}

TEST(BufferDefinitions, GroupsNestWithinTheCompilersBound) {
  std::string deep = "BUFDEF(";
  for (int i = 0; i < 300; ++i)
    deep += "a: (";
  deep += "b: atINT" + std::string(301, ')');
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun(deep, "Buffers", nullptr, 0, nullptr, false, code);
  EXPECT_EQ(outcome.Text, "Nesting too deep");
  EXPECT_GT(outcome.ErrorPosition, 0);
  EXPECT_EQ(code, nullptr);

  std::string definitions = "0";
  for (int i = 0; i < 300; ++i)
    definitions = "SIZE(BUFDEF(a: atBYTE(" + definitions + " + 1)))";
  outcome = CompileAndRun(definitions, "Buffers", nullptr, 0, nullptr, false, code);
  EXPECT_EQ(outcome.Text, "Nesting too deep");
  EXPECT_EQ(code, nullptr);
}

} // namespace
