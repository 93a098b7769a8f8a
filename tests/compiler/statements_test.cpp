// Statements through the compile and run entry points: loops, SELECT,
// TRY/FINALLY and the jumps that leave them, and the compile errors of
// misused statements. Every program must leave the value stack balanced,
// also when it fails.
#include <gtest/gtest.h>

#include <string>

#include "compiler/Uexpr.h"
#include "compiler/compdata.h"
#include "runtime/codes.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class Statements : public test::SourceRunTest {};

TEST_F(Statements, Loops) {
  const Case cases[] = {
      {"s := ''; for(i, 1, 4); s &= i; end; s", "1234"},
      {"s := ''; for(i, 5, 1, -1); s &= i; end; s", "54321"},
      {"s := ''; for(i, 1, 2, 0.5); s &= i & ' '; end; s", "1 1.5 2 "},
      {"n := 0; for(i, 1, 5, 0); n++; end; n", "0"}, // a zero step counts down
      {"n := 0; for(i, 5, 1, 0); n++; if(n = 7); break; end; end; n", "7"},
      {"n := 0; for(i, 3, 1); n++; end; n", "0"},
      {"for(i, 1, 3); end; i", "4"}, // the counter stays declared after the loop
      {"for(i, 3, 1, -1); end; i", "0"},
      // CONTINUE in a stepped loop goes to the step, not to the test.
      {"s := ''; for(i, 1, 9, 2); if(i = 5); continue; end; s &= i; end; s", "1379"},
      {"i := 0; s := ''; while(i < 6); i++; if(i % 2 = 0); continue; end; s &= i; end; s", "135"},
      {"i := 0; repeat i++; if(i = 2); continue; end; until(i >= 4); i", "4"},
      {"i := 0; repeat i++; if(i = 3); break; end; until(0); i", "3"},
      // BREAK leaves the innermost loop, BREAKALL all of them.
      {"s := ''; for(i, 1, 3); for(j, 1, 3); if(j = 2); break; end; s &= i & j; end; end; s",
       "112131"},
      {"s := ''; for(i, 1, 3); for(j, 1, 3); for(k, 1, 3); if(k = 2); breakall; end; "
       "s &= i & j & k; end; end; end; s & '/' & i & j & k",
       "111/112"},
      {"s := ''; for(i, 1, 2); while(1); repeat breakall; until(0); end; end; s := 'out'; s",
       "out"},
      {"n := 0; for(i, 1, 3); for(j, 1, 3); if(j > i); continue; end; n++; end; end; n", "6"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Statements, ArrayLoopsVisitTheElementsInTheirDirection) {
  const Case cases[] = {
      {"set a := [1, 2, 3]; s := ''; for(a, x); s &= x; end; s", "123"},
      {"set a := [1, 2, 3]; s := ''; for(a, x, i, -1); s &= x & i; end; s", "332211"},
      {"set a := ['p', 'q']; s := ''; for(a, x, i); s &= i & x; end; s", "1p2q"},
      {"set a := []; n := 0; for(a, x); n++; end; n", "0"},
      // The count is read at every step: elements added inside a forward
      // loop are visited too.
      {"set a := [1, 2]; n := 0; for(a, x); n++; if(n < 4); a(0) := n; end; end; n", "5"},
      {"set a := [1, 2, 3]; s := 0; for(a, x); if(x = 2); continue; end; s += x; end; s", "4"},
      {"set a := [1, 2, 3]; s := 0; for(a, x); if(x = 2); break; end; s += x; end; s", "1"},
      // The element name is free again after its loop.
      {"set a := [1]; set b := [2]; s := ''; for(a, x); s &= x; end; for(b, x); s &= x; end; s",
       "12"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Statements, SelectRunsTheFirstCaseThatHolds) {
  const Case cases[] = {
      {"x := 2; select case(x = 1); r := 'one'; case(x = 2); r := 'two'; else r := 'other'; end; r",
       "two"},
      {"x := 9; select case(x = 1); r := 'one'; case(x = 2); r := 'two'; else r := 'other'; end; r",
       "other"},
      {"x := 9; r := 'none'; select; case(x = 1); r := 'one'; end; r", "none"},
      {"r := ''; select case(1); r &= 'a'; case(1); r &= 'b'; else r &= 'c'; end; r", "a"},
      {"s := ''; for(i, 1, 4); select case(i = 2); continue; case(i = 4); break; end; s &= i; end; "
       "s",
       "13"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Statements, FinallyRunsOnceForEveryWayOut) {
  const Case cases[] = {
      {"s := ''; try s &= 't'; finally s &= 'f'; end; s", "tf"},
      // A TRY around the whole loop is not left by BREAK or CONTINUE.
      {"s := ''; try for(i, 1, 3); if(i = 2); break; end; end; s &= 'a'; finally s &= 'f'; end; s",
       "af"},
      {"s := ''; try for(i, 1, 3); if(i = 2); continue; end; s &= i; end; finally s &= 'f'; end; s",
       "13f"},
      // A TRY inside the loop is left by them.
      {"s := ''; for(i, 1, 3); try if(i = 2); break; end; s &= i; finally s &= 'f'; end; end; s",
       "1ff"},
      {"s := ''; for(i, 1, 3); try if(i = 2); continue; end; s &= i; finally s &= 'f'; end; end; s",
       "1ff3f"},
      // BREAKALL runs the levels inside the outermost loop, innermost first.
      {"s := ''; try for(i, 1, 2); try for(j, 1, 2); try breakall; finally s &= 'a'; end; end; "
       "finally s &= 'b'; end; end; finally s &= 'c'; end; s",
       "abc"},
      // EXIT runs every open level, innermost first; the FINALLY blocks here
      // set the result themselves.
      {"s := ''; try try exit; finally s &= 'i'; s; end; finally s &= 'o'; s; end; 'not here'",
       "io"},
      {"s := ''; try try exit('x'); finally s &= 'i'; end; finally s &= 'o'; end; 9", "x"},
      // A jump out of a FINALLY block leaves no return entry behind.
      {"s := ''; for(i, 1, 3); try s &= i; finally if(i = 2); break; end; s &= 'f'; end; end; s",
       "1f2"},
      {"s := ''; for(i, 1, 3); try if(i = 2); break; end; finally s &= 'f'; break; end; end; s & i",
       "f1"},
      {"s := ''; for(i, 1, 2); try try s &= i; finally continue; end; finally s &= 'o'; end; end; "
       "s",
       "1o2o"},
      {"for(i, 1, 300); try x := i; finally continue; end; end; x", "300"},
      {"s := ''; try s &= 'a'; finally exit('e'); end; s", "e"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

TEST_F(Statements, ElseifIsLimitedToOneThousandPerIf) {
  auto program = [](int elseifs) {
    std::string text = "x := 0; if(x = 1); r := 1;";
    for (int i = 0; i < elseifs; ++i)
      text += " elseif(x = 2); r := 2;";
    return text + " else r := 'last'; end; r";
  };
  TRunOutcome outcome = Evaluate(program(1000));
  EXPECT_EQ(outcome.Text, "last");
  outcome = Evaluate(program(1001));
  EXPECT_EQ(outcome.Text, "Too many elseif");
  // At the 1001st ELSEIF keyword.
  EXPECT_EQ(outcome.ErrorPosition, static_cast<int32_t>(program(1000).find(" else r")) + 1);
}

TEST_F(Statements, MisusedStatementsAreRefusedWithTheirPosition) {
  struct ErrorCase {
    const char* Source;
    const char* Message;
    int32_t Position;
  };
  const ErrorCase cases[] = {
      {"x := 1; continue", "BREAK/BREAKALL/CONTINUE can be used only inside loops", 8},
      {"try breakall; finally x := 1; end", "BREAK/BREAKALL/CONTINUE can be used only inside loops",
       4},
      {"for(i, 1, 2); end; break", "BREAK/BREAKALL/CONTINUE can be used only inside loops", 19},
      {"if(1); x := 1;", "expected ( END )", 14},
      {"while(0); x := 1;", "expected ( END )", 17},
      {"for(i, 1, 2); x := 1", "expected ( END )", 20},
      {"select case(1); x := 1;", "expected ( END )", 23},
      {"select x := 1; end", "expected ( CASE )", 7},
      {"try x := 1;", "expected ( FINALLY )", 11},
      {"try x := 1; finally x := 2;", "expected ( END )", 27},
      {"repeat x := 1;", "expected ( UNTIL )", 14},
      {"getvalue: 1", "GETVALUE/SETVALUE can be used only in properties", 0},
      {"for(i, 1, 2); setvalue: end", "GETVALUE/SETVALUE can be used only in properties", 14},
  };
  for (const ErrorCase& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Message) << c.Source;
    EXPECT_EQ(outcome.ErrorPosition, c.Position) << c.Source;
  }
}

TEST_F(Statements, RunTimeErrorsInsideLoopsAndFinallyBlocksLeaveTheStackBalanced) {
  const char* sources[] = {
      "for(i, 1, 3); try error('in try'); finally x := 1; end; end",
      "for(i, 1, 3); try if(i = 2); break; end; finally error('in finally'); end; end",
      "try try exit; finally error('inner'); end; finally x := 1; end",
      "for(i, 1, 3); for(j, 1, 3); x := 1 / 0; end; end",
  };
  for (const char* source : sources) {
    TRunOutcome outcome = Evaluate(source);
    EXPECT_NE(outcome.ErrorPosition, -1) << source;
    EXPECT_EQ(VMStack.Top, 0) << source;
    EXPECT_EQ(VMStack.FrameBase, 0) << source;
  }
}

// A function body defined inside a loop or a TRY must not see the loop:
// its BREAK would jump out of its own frame.
TEST_F(Statements, AFunctionBodyStartsWithoutTheSurroundingLoopsAndTryLevels) {
  TCompData c;
  c.SetSource("break");
  TCodes* code = new TCodes();
  c.Codes = code;
  c.SetResolutionSources({rsStandard, rsGlobal});
  c.NextToken();
  c.Statement.LoopDepth = 1;
  c.Statement.LoopTryBases = {0};
  c.Statement.TryLevels.emplace_back();
  c.Statement.BreakList = {4};
  {
    TCompData::TFunctionBodyScope body(c);
    EXPECT_TRUE(c.Statement.TryLevels.empty());
    EXPECT_TRUE(c.Statement.BreakList.empty());
    try {
      c.CompileBlock();
      ADD_FAILURE() << "BREAK in a function body compiled";
    } catch (const TError& e) {
      EXPECT_EQ(e.Message(), "BREAK/BREAKALL/CONTINUE can be used only inside loops");
    }
  }
  EXPECT_EQ(c.Statement.LoopDepth, 1);
  EXPECT_EQ(c.Statement.TryLevels.size(), 1u);
  EXPECT_EQ(c.Statement.BreakList, std::vector<int32_t>{4});
  TCodes::Dispose(code);
}

} // namespace
