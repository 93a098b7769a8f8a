// DLL calls and native callbacks end to end: programs that bind BUFFER
// variables to the functions of a test library (and of libc) and call
// them, and hand script functions to them as callbacks.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "runtime/dll_calls.h"
#include "runtime/live_counters.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_runs.h"

using namespace torvan;
using torvan::test::Case;

namespace {

// The program with %LIB% standing for the test library's path, quoted.
std::string WithLibrary(std::string source) {
  const std::string library = std::string("'") + TORVAN_NATIVE_TEST_LIBRARY + "'";
  for (size_t at; (at = source.find("%LIB%")) != std::string::npos;)
    source.replace(at, 5, library);
  return source;
}

class DllCallsTest : public test::SourceRunTest {
 protected:
  void SetUp() override {
    TakeBufferVarCount();
    TakeAutomationObjectCount();
  }
  void TearDown() override {
    // Every program's buffers are gone with it, and so are its callbacks.
    EXPECT_EQ(TakeBufferVarCount(), 0);
    EXPECT_EQ(CallbackSlotsInUse(), 0);
    test::SourceRunTest::TearDown();
  }
  void Runs(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      TRunOutcome outcome = test::Evaluate(WithLibrary(c->Source));
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_EQ(outcome.ErrorPosition, -1) << c->Source;
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
    }
  }
  void Fails(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      TRunOutcome outcome = test::Evaluate(WithLibrary(c->Source));
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_GE(outcome.ErrorPosition, 0) << c->Source;
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
      VMStack.Reset();
    }
  }
};

TEST_F(DllCallsTest, EveryParameterAndResultTypeCrossesAtItsLimits) {
  const Case cases[] = {
      {"SET b := BUFDEF(x: atBYTE) API(%LIB%, atBYTE) USE('id_u8'); b.x := 255; APICALL b", "255"},
      {"SET b := BUFDEF(x: atWORD) API(%LIB%, atWORD) USE('id_u16'); b.x := 65535; APICALL b",
       "65535"},
      {"SET b := BUFDEF(x: atSHORT) API(%LIB%, atSHORT) USE('id_s16'); b.x := -32768; APICALL b",
       "-32768"},
      {"SET b := BUFDEF(x: atDWORD) API(%LIB%, atDWORD) USE('id_u32'); b.x := 4294967295; "
       "APICALL b",
       "4294967295"},
      {"SET b := BUFDEF(x: atINT) API(%LIB%) USE('id_s32'); b.x := -2147483648; APICALL b",
       "-2147483648"},
      {"SET b := BUFDEF(x: atINT64) API(%LIB%, atINT64) USE('id_s64'); b.x := $7FFFFFFF; "
       "b.x := b.x * 4294967296 + 4294967295; APICALL b",
       "9223372036854775807"},
      {"SET b := BUFDEF(x: atFLOAT) API(%LIB%, atFLOAT) USE('id_f64'); b.x := -1.5E300; APICALL b",
       "-1.5E300"},
      {"SET b := BUFDEF(x: atPOINTER) API(%LIB%, atPOINTER) USE('id_ptr'); SET c := BUFDEF(y: "
       "atINT); b.x := &c; (APICALL b) = &c",
       "1"},
      // 8 integers and 9 doubles: more than the argument registers hold.
      {"SET b := BUFDEF(a1, a2, a3, a4, a5, a6, a7, a8: atINT, d1, d2, d3, d4, d5, d6, d7, d8, "
       "d9: atFLOAT) API(%LIB%, atFLOAT) USE('mix17') = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
       "13, 14, 15, 16, 17]; APICALL b",
       "1785"},
      // Fields declared with "&" go by address, as arrays do: the function
      // writes them. (The layout is packed: the array keeps the others
      // aligned as C expects them.)
      {"SET b := BUFDEF(i: atINT(2), d: &atFLOAT, q: &atINT64) API(%LIB%) USE('fill_out'); "
       "APICALL b; b.i(0) & ',' & b.d & ',' & b.q",
       "42,2.5,1099511627776"},
      // An array field goes as the address of its first element.
      {"SET b := BUFDEF(a: atINT(4), n: atINT) API(%LIB%) USE('sum_array'); APICALL b([1, 2, 3, "
       "4, 4])",
       "10"},
      // Texts in and out; a null text result is the empty text.
      {"SET b := BUFDEF(s: atCHAR[16]) API(%LIB%) USE('text_length'); b.s := 'hello!'; APICALL b",
       "6"},
      {"SET b := BUFDEF(s: atCHAR[16]) API(%LIB%) USE('text_upper'); b.s := 'abc'; APICALL b; "
       "b.s",
       "ABC"},
      {"SET b := BUFFER API(%LIB%, atCHAR) USE('text_hello'); APICALL b", "hello"},
      {"SET b := BUFFER API(%LIB%, atCHAR) USE('text_null'); '[' & APICALL b & ']'", "[]"},
      {"SET b := BUFDEF(p: atPOINTER) API(%LIB%) USE('text_length'); APICALL b", "-1"},
      // The variable's own name is the function's when USE is left out.
      {"SET id_s32 := BUFDEF(x: atINT) API(%LIB%); id_s32.x := 12; APICALL id_s32", "12"},
      // Caller-cleans and argument bytes are accepted and mean nothing here.
      {"SET b := BUFDEF(x: atINT) API(%LIB%, atINT, 1) USE('id_s32'); b.x := 3; APICALL b", "3"},
      // A function reached by its address: here a callback's own entry.
      {"function f(buf p); p.x * 2; end; SET b := BUFDEF(x: atINT) CALLAT(CALLBACK(f, BUFDEF(x: "
       "atINT))); b.x := 21; APICALL b",
       "42"},
  };
  Runs(std::begin(cases), std::end(cases));
}

TEST_F(DllCallsTest, BindingFaultsAreRunTimeErrors) {
  const Case cases[] = {
      {"SET b := BUFFER CALLAT(0); APICALL b",
       "(RT) No DLL(API) or Function(CALLADDR) attached to the BUFFER variable. See SET command "
       "- Line 1"},
      {"SET b := BUFDEF(x: atINT); APICALL b",
       "(RT) No DLL(API) or Function(CALLADDR) attached to the BUFFER variable. See SET command "
       "- Line 1"},
      {"SET b := BUFFER API('no-such-library'); APICALL b",
       "(RT) DLL cannot be loaded (no-such-library) - Line 1"},
      {"SET b := BUFFER API(%LIB%) USE('no_such_function'); APICALL b",
       "(RT) DLL function cannot be found (no_such_function) - Line 1"},
      {"SET b := BUFFER API(%LIB%, atBUF) USE('text_hello'); APICALL b",
       "(RT) Unknown return type or not supported - Line 1"},
      {"SET b := BUFDEF(x: atINT) API(%LIB%) USE('ID_S32'); APICALL b",
       "(RT) DLL function cannot be found (ID_S32) - Line 1"},
      // A definition text of another program names none of this one's.
      {"SET b := BUFFER('BUFFER:999999:0')", "(RT) Invalid BUFFER definition ID - Line 1"},
      {"SET b := BUFFER('FORM:1:0')", "(RT) Invalid BUFFER definition ID - Line 1"},
  };
  Fails(std::begin(cases), std::end(cases));
}

TEST_F(DllCallsTest, AddressSizeFillAndMove) {
  const Case cases[] = {
      // "&" of a BUFFER is its data, SIZE its layout's bytes.
      {"SET b := BUFDEF(a: atINT, c: atBYTE); b.a := 7; SET c := BUFDEF(v: atINT) ADDR(&b); c.v "
       "& ',' & SIZE(b) & ',' & SIZE(c)",
       "7,5,4"},
      {"SET b := BUFFER; SIZE(b) & ',' & &b", "0,0"},
      // SIZE of a definition's text known only when the program runs.
      {"t := BUFDEF(a: atINT, b: atFLOAT); SIZE(t & '') & ',' & SIZE(QIF(1, t, ''))", "12,12"},
      {"t := BUFDEF(a: atINT); SET b := BUFFER(t); b.a := 3; b.a + SIZE(b)", "7"},
      {"SET f := FILE; &f", "0"},
      {"SET b := BUFDEF(a: atINT); MemFill(&b, 4, 1); b.a", "16843009"},
      {"SET b := BUFDEF(s: atCHAR[4]); BufferFill(b, 65, 3); b.s", "AAA"},
      {"SET b := BUFDEF(a: atBYTE(3), z: atBYTE); BufferFill(b.a, 255); b.a(0) + b.a(2) + b.z",
       "510"},
      {"SET b := BUFDEF(a: atINT); SET c := BUFDEF(a: atINT); b.a := 99; MovMem(&b, &c, 4); c.a",
       "99"},
      // Nested records and 0-based indexes along a path.
      {"SET b := BUFDEF(p: (x, y: atINT)(3)); b.p(2).y := 8; b.p(1).x := 1; b.p(2).y * 10 + "
       "b.p(1).x",
       "81"},
      {"SET b := BUFDEF(a, c: atINT) = [4, 5]; i := 0; b.a + b.c", "9"},
      // A field passed by reference is written where it lies.
      {"function inc(&v); v := v + 1; end; SET b := BUFDEF(a: atINT(3)); b.a(1) := 4; "
       "inc(b.a(1)); inc(b.a(1)); b.a(1)",
       "6"},
  };
  Runs(std::begin(cases), std::end(cases));
  const Case faults[] = {
      {"MemFill(0, 4)",
       "(RT) Read only File variable or invalid File/Buffer variable access - Line 1"},
      {"SET b := BUFDEF(a: atINT); MovMem(16, &b, 4)",
       "(RT) Read only File variable or invalid File/Buffer variable access - Line 1"},
      {"SET b := BUFDEF(a: atINT); MemFill(&b, 8, 1)",
       "(RT) Read only File variable or invalid File/Buffer variable access - Line 1"},
      {"&x", "Only FILE and BUFFER types allowed in this operation"},
  };
  Fails(std::begin(faults), std::end(faults));
}

TEST_F(DllCallsTest, CallbacksReturnIntegersAndDoubles) {
  const Case cases[] = {
      {"function add(buf p); p.a * 10 + p.b; end; SET f := BUFDEF(c: atCALLBACK, a, b: atINT) "
       "API(%LIB%) USE('apply2'); f.c := CALLBACK(add, BUFDEF(a, b: atINT)); f.a := 3; f.b := 4; "
       "APICALL f",
       "34"},
      {"function half(buf p); p.x / 2; end; SET f := BUFDEF(c: atCALLBACK, x: atFLOAT) "
       "API(%LIB%, atFLOAT) USE('applyd'); f.c := CALLBACK(half, BUFDEF(x: atFLOAT), atFLOAT); "
       "f.x := 5; APICALL f",
       "2.5"},
      {"function sq(buf p); p.i * p.i; end; SET f := BUFDEF(c: atCALLBACK, n: atINT) API(%LIB%) "
       "USE('enum_n'); f.c := CALLBACK(sq, BUFDEF(i: atINT)); f.n := 4; APICALL f",
       "30"},
      // A callback from another thread would share this thread's value
      // stack: it answers 0 without running.
      {"function t(buf p); 99; end; SET f := BUFDEF(c: atCALLBACK) API(%LIB%) "
       "USE('call_from_thread'); f.c := CALLBACK(t, BUFDEF(i: atINT)); APICALL f",
       "0"},
      // libc's qsort sorts a BUFFER's array through a script comparator.
      {"function cmp(buf p);\n"
       "  SET x := BUFDEF(v: atINT) ADDR(p.a);\n"
       "  SET y := BUFDEF(v: atINT) ADDR(p.b);\n"
       "  x.v - y.v;\n"
       "end;\n"
       "SET data := BUFDEF(v: atINT(6)) = [5, -3, 9, 1, 7, 1];\n"
       "SET q := BUFDEF(base: atPOINTER, n, width: atINT64, c: atCALLBACK) API('libc.so.6') "
       "USE('qsort');\n"
       "q.base := &data; q.n := 6; q.width := 4; q.c := CALLBACK(cmp, BUFDEF(a, b: atPOINTER));\n"
       "APICALL q;\n"
       "s := ''; for(i, 0, 5); s &= data.v(i) & ' '; end; s",
       "-3 1 1 5 7 9 "},
  };
  Runs(std::begin(cases), std::end(cases));
}

TEST_F(DllCallsTest, AnErrorInACallbackEndsTheRunAfterTheLibraryReturns) {
  test::TRecordingHost host;
  TScopedHost scoped(host);
  const std::string source =
      WithLibrary("function f(buf p);\n"
                  "  print(p.i);\n"
                  "  if (p.i = 3); error('bad ', p.i); end;\n"
                  "  1;\n"
                  "end;\n"
                  "SET g := BUFDEF(c: atCALLBACK, n: atINT) API(%LIB%) USE('enum_n');\n"
                  "g.c := CALLBACK(f, BUFDEF(i: atINT)); g.n := 5;\n"
                  "x := APICALL g;\n"
                  "print('not here')");
  TRunOutcome outcome = EvaluateExpressionText(source, nullptr, kConsoleOutput);
  EXPECT_EQ(outcome.Text, "(RT) bad 3 - Line 3");
  EXPECT_GE(outcome.ErrorPosition, 0);
  // The callbacks after the failing one returned 0 without running.
  const std::string printed = host.TextOf(kConsoleOutput);
  EXPECT_NE(printed.find('3'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('4'), std::string::npos) << printed;
  EXPECT_EQ(printed.find("not here"), std::string::npos) << printed;
  EXPECT_EQ(VMStack.Top, 0);
  VMStack.Reset();
  // The next run is unaffected.
  EXPECT_EQ(test::Evaluate("1 + 1").Text, "2");
}

TEST_F(DllCallsTest, AFailingCallbackOutsideAnyCallBecomesThePendingError) {
  std::string reported;
  auto* const previous = HostHooks().ReportError;
  static std::string* sink = nullptr;
  sink = &reported;
  HostHooks().ReportError = [](const std::string& message) { *sink = message; };
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun(
      "function f(buf p); error('late ', p.i); end; x := CALLBACK(f, BUFDEF(i: atINT)); x", "Late",
      nullptr, 0, nullptr, true, code);
  ASSERT_FALSE(outcome.Failed()) << outcome.Text.str();
  // The library calls the entry later, with no script call under way.
  auto* entry =
      reinterpret_cast<int32_t (*)(int32_t)>(static_cast<intptr_t>(std::stoll(outcome.Text.str())));
  EXPECT_EQ(entry(5), 0);
  EXPECT_EQ(reported, "(RT) late 5 - Line 1");
  EXPECT_EQ(VMStack.Top, 0);
  HostHooks().ReportError = previous;
  TCodes::Dispose(code);
}

TEST_F(DllCallsTest, PrintBufWritesEveryElementOfEveryField) {
  test::TRecordingHost host;
  TScopedHost scoped(host);
  TRunOutcome outcome = EvaluateExpressionText(
      "SET b := BUFDEF(a: atINT, p: (x: atBYTE, s: atCHAR[3])(2)) = [7, 8, 'ab', 9, 'c']; "
      "PrintBuf(b, '3R'); 0",
      nullptr, kConsoleOutput);
  EXPECT_EQ(outcome.Text, "0");
  EXPECT_EQ(host.TextOf(kConsoleOutput),
            "A =   7\r\nP(0).X =   8\r\nP(0).S =  ab\r\nP(1).X =   9\r\nP(1).S =   c\r\n");
  EXPECT_EQ(EvaluateExpressionText("SET b := BUFFER; PrintBuf(b)", nullptr, kConsoleOutput).Text,
            "(RT) Uninitialized Buffer variable (b) - Line 1");
  VMStack.Reset();
}

TEST_F(DllCallsTest, AFreedSlotStillHeldByTheLibraryAnswersZero) {
  TRunOutcome kept = test::Evaluate(
      WithLibrary("function f(buf p); p.i + 1; end; SET k := BUFDEF(c: atCALLBACK) API(%LIB%) "
                  "USE('keep_callback'); k.c := CALLBACK(f, BUFDEF(i: atINT)); APICALL k; "
                  "SET c := BUFDEF(x: atINT) API(%LIB%) USE('call_kept'); c.x := 5; APICALL c"));
  EXPECT_EQ(kept.Text, "6");
  // That program is gone, and its slot with it.
  TRunOutcome later = test::Evaluate(
      WithLibrary("SET c := BUFDEF(x: atINT) API(%LIB%) USE('call_kept'); c.x := 5; APICALL c"));
  EXPECT_EQ(later.Text, "0");
}

TEST_F(DllCallsTest, OnlyAHundredCallbacksAndAFreedCodesSlotsAreFreeAgain) {
  std::string source = "function f(buf p); 0; end;\n";
  for (int i = 1; i <= 100; ++i)
    source += "x := CALLBACK(f, BUFDEF(a: atINT));\n";
  TCodes* code = nullptr;
  TRunOutcome compiled = CompileAndRun(source + "1", "Callbacks", nullptr, 0, nullptr, false, code);
  ASSERT_FALSE(compiled.Failed()) << compiled.Text.str();
  EXPECT_EQ(CallbackSlotsInUse(), 100);
  // Another program's 101st is refused where CALLBACK stands.
  TRunOutcome refused =
      test::Evaluate("function g(buf p); 0; end;\nx := CALLBACK(g, BUFDEF(a: atINT))");
  EXPECT_EQ(refused.Text, "Only up to 100 Callbacks can be used");
  EXPECT_EQ(refused.ErrorPosition,
            static_cast<int32_t>(std::string("function g(buf p); 0; end;\nx := ").size()));
  TCodes::Dispose(code);
  EXPECT_EQ(CallbackSlotsInUse(), 0);
  EXPECT_EQ(test::Evaluate(source + "1").Text, "1");
}

TEST_F(DllCallsTest, CallbackDeclarationsAreChecked) {
  const Case cases[] = {
      {"function f(a); a; end; x := CallBack(f, BUFDEF(a: atINT))",
       "Local function with the following interface is needed: AnyName(buf p1)"},
      {"function f(buf a); 0; end; x := CallBack(f, 'BUFFER:0:0')",
       "BUFFER:0:0 is not a valid BUFFER ID"},
      {"function f(buf a); 0; end; x := CallBack(f, BUFDEF(a: atINT(2)))",
       "Type not supported as parameter"},
      {"function f(buf a); 0; end; x := CallBack(f, BUFDEF(s: atCHAR[4]))",
       "Type not supported as parameter"},
  };
  Fails(std::begin(cases), std::end(cases));
}

TEST(DllCache, OneEntryPerFileNameWhateverItsFolderAndCase) {
  void* first = LoadLibraryCached(TORVAN_NATIVE_TEST_LIBRARY);
  ASSERT_NE(first, nullptr);
  std::string name = TORVAN_NATIVE_TEST_LIBRARY;
  name = "/no/such/folder/" + name.substr(name.rfind('/') + 1);
  for (char& ch : name)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(LoadLibraryCached(name), first);
  EXPECT_EQ(LoadLibraryCached("no-such-library-at-all"), nullptr);
}

} // namespace

namespace {

// A fault of any kind inside a library, or inside the native caller of a
// callback, ends the call with an access violation at the faulting address;
// the value stack, the buffers, the arrays and the callbacks are as before,
// and the next program runs.
TEST_F(DllCallsTest, AFaultInsideALibraryIsARunTimeErrorAndTheNextRunGoesOn) {
  TakeArrayCount();
  const struct {
    const char* Source;
    const char* Message; // the whole text when it ends in a known address
    bool Exact;
  } cases[] = {
      {"SET b := BUFDEF(p: atPOINTER) API('libc.so.6') USE('strlen'); b.p := 1; APICALL b",
       "(RT) Access violation calling address $1 - Line 1", true},
      {"SET b := BUFDEF(x: atINT) CALLAT(4096); APICALL b",
       "(RT) Access violation calling address $1000 - Line 1", true},
      // After the callback ran a script function with arrays of its own.
      {"function f(buf p); SET a := [1, 2, 3]; SUM(a) + p.i; end; SET g := BUFDEF(c: atCALLBACK) "
       "API(%LIB%) USE('call_then_fault'); g.c := CALLBACK(f, BUFDEF(i: atINT)); "
       "SET x := [4, 5]; x(0) := APICALL g",
       "(RT) Access violation calling address $8 - Line 1", true},
      // Division by zero, an illegal instruction, a stack run out.
      {"SET b := BUFDEF(a, c: atINT) API(%LIB%) USE('divide'); b.a := 1; APICALL b",
       "(RT) Access violation calling address $", false},
      {"SET b := BUFFER API(%LIB%) USE('illegal'); APICALL b",
       "(RT) Access violation calling address $", false},
      {"SET b := BUFDEF(n: atINT) API(%LIB%) USE('recurse_forever'); APICALL b",
       "(RT) Access violation calling address $", false},
  };
  for (const auto& c : cases) {
    TRunOutcome outcome = test::Evaluate(WithLibrary(c.Source));
    if (c.Exact)
      EXPECT_EQ(outcome.Text, c.Message) << c.Source;
    else
      EXPECT_EQ(outcome.Text.str().rfind(c.Message, 0), 0u) << outcome.Text.str();
    EXPECT_GE(outcome.ErrorPosition, 0) << c.Source;
    EXPECT_EQ(VMStack.Top, 0) << c.Source;
    EXPECT_EQ(TakeArrayCount(), 0) << c.Source;
    EXPECT_EQ(CallbackSlotsInUse(), 0) << c.Source;
    // Calls without faults still work, and the same library again.
    EXPECT_EQ(test::Evaluate(WithLibrary("SET b := BUFDEF(x: atINT) API(%LIB%) USE('id_s32'); "
                                         "b.x := 6; APICALL b"))
                  .Text,
              "6");
  }
}

} // namespace
