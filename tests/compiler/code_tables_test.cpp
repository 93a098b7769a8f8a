// The symbol tables a compile leaves with its code: the code's own table
// (what callers and the debugger see of its variables) and the debug
// information's copy (by which functions are called by number and the
// debugger finds the function of a line). Both hold the same symbols in
// the same order, each record bound to its own table, each function token
// with a descriptor of its own.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "compiler/Uexpr.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/live_counters.h"
#include "runtime/vmstack.h"

using namespace torvan;

namespace {

struct TCodeHolder {
  TCodes* Code;
  ~TCodeHolder() { TCodes::Dispose(Code); }
};

void ExpectBoundTo(const TTokens& table) {
  for (int32_t i = 1; i <= table.Count(); ++i) {
    EXPECT_EQ(table.Item(i).Owner, &table) << table.Item(i).Name.str();
    EXPECT_EQ(table.Item(i).Index, i) << table.Item(i).Name.str();
  }
}

// The debug information holds a copy of each of the code's own functions,
// at its number in the code's table (each table owning its descriptor);
// every other record of it (variables, constants, a library function the
// code calls) is empty.
TEST(CodeTables, TheDebugTableHoldsTheCodesOwnFunctionsAtTheirNumbers) {
  const std::string source = "CONST greeting = 'hello';\n"
                             "function twice(x);\n"
                             "  x * 2;\n"
                             "end;\n"
                             "function join(a, b);\n"
                             "  s := a & b;\n"
                             "  s;\n"
                             "end;\n"
                             "v := twice(4) + 1;\n"
                             "join(greeting, v)";
  TCodeHolder holder{CompileCode(source, "tables", 0, false, false, {}, 0, nullptr, nullptr)};
  TCodes& code = *holder.Code;
  const TTokens& own = *code.Tokens;
  const TTokens& debug = code.DebugInfo->Functions;
  ASSERT_GT(own.Count(), 0);
  ASSERT_EQ(own.Count(), debug.Count());
  ExpectBoundTo(own);
  ExpectBoundTo(debug);
  for (int32_t i = 1; i <= own.Count(); ++i) {
    const TToken& a = own.Item(i);
    const TToken& b = debug.Item(i);
    if (!a.OwnsFunction()) {
      EXPECT_TRUE(b.Name.empty()) << a.Name.str();
      EXPECT_EQ(b.Code, 0) << a.Name.str();
      EXPECT_EQ(b.Function, nullptr) << a.Name.str();
      continue;
    }
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Code, b.Code);
    EXPECT_EQ(a.SymbolClass, b.SymbolClass);
    EXPECT_EQ(a.Register, b.Register);
    ASSERT_NE(a.Function, nullptr) << a.Name.str();
    ASSERT_NE(b.Function, nullptr) << a.Name.str();
    EXPECT_NE(a.Function, b.Function) << "each table owns its descriptor";
    EXPECT_NE(a.Function->Table, b.Function->Table);
    EXPECT_EQ(a.Function->CodeStart, b.Function->CodeStart);
    EXPECT_EQ(a.Function->ParamCount, b.Function->ParamCount);
    EXPECT_EQ(a.Function->StartLine, b.Function->StartLine);
    EXPECT_EQ(a.Function->EndLine, b.Function->EndLine);
    ASSERT_EQ(a.Function->Table->Count(), b.Function->Table->Count());
    ExpectBoundTo(*a.Function->Table);
    ExpectBoundTo(*b.Function->Table);
    for (int32_t p = 1; p <= a.Function->Table->Count(); ++p)
      EXPECT_EQ(a.Function->Table->Item(p).Name, b.Function->Table->Item(p).Name);
  }

  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "hello9");
  // Functions are called by their number in the tables.
  const int32_t twice = own.IndexOf("twice");
  const int32_t join = own.IndexOf("join");
  ASSERT_GT(twice, 0);
  ASSERT_GT(join, 0);
  EXPECT_EQ(code.CallFunctionArgs(twice, std::array<AnsiString, 1>{"21"}), "42");
  EXPECT_EQ(code.CallFunctionArgs(join, std::array<AnsiString, 2>{"ab", "cd"}), "abcd");
  // The debugger finds the function of a line, and the names of the code.
  EXPECT_EQ(code.DebugInfo->FunctionAt(3), twice);
  EXPECT_EQ(code.DebugInfo->FunctionAt(6), join);
  EXPECT_EQ(code.DebugInfo->FunctionAt(9), 0);
  EXPECT_GT(own.IndexOf("v"), 0);
  EXPECT_GT(own.IndexOf("greeting"), 0);
  EXPECT_EQ(own.IndexOf("s"), 0) << "a local stays in its function's table";
}

// A function called by number from native code (a form's event procedure)
// whose value is a structure or an array cannot give a text or a number:
// the call fails, and the value is released all the same.
TEST(CodeTables, ACallWhoseValueCannotBeReadReleasesTheValue) {
  const std::string source = "function stamp(x);\n"
                             "  TIME;\n"
                             "end;\n"
                             "function pair(x);\n"
                             "  [x, x];\n"
                             "end;\n"
                             "1";
  TCodeHolder holder{CompileCode(source, "values", 0, false, false, {}, 0, nullptr, nullptr)};
  TCodes& code = *holder.Code;
  EXPECT_EQ(code.RunToText(nullptr, 0, 0), "1");
  struct Case {
    const char* function;
    bool number;
    const char* message;
  };
  const Case cases[] = {
      {"stamp", false, "This variable can be accessed only through fields"},
      {"stamp", true, "This variable can be accessed only through fields"},
      {"pair", false, "This variable can be accesses only as an array"},
      {"pair", true, "This variable can be accesses only as an array"},
  };
  for (const Case& c : cases) {
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkStruc);
    const int32_t function = code.Tokens->IndexOf(c.function);
    ASSERT_GT(function, 0) << c.function;
    const std::array<AnsiString, 1> arguments{"7"};
    try {
      if (c.number)
        code.CallFunctionArgsNum(function, arguments);
      else
        code.CallFunctionArgs(function, arguments);
      ADD_FAILURE() << c.function << " gave a value";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.function << ": " << e.what();
    }
    VMStack.Reset();
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << c.function << (c.number ? " as a number" : "");
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << c.function << (c.number ? " as a number" : "");
  }
}

// A compile that fails after its symbols were made (a forward declaration
// never implemented) frees everything it made: the sanitizers see to it.
TEST(CodeTables, AFailedCompileLeavesNoSymbolBehind) {
  try {
    TCodes* code = CompileCode("CONST k = 'text'; function g(y); y; end; function f(n); forward; "
                               "v := g(k); 1",
                               "broken", 0, false, false, {}, 0, nullptr, nullptr);
    TCodes::Dispose(code);
    FAIL() << "compiled";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Forward function not implemented (f)");
  }
}

} // namespace
