// The conditions compile through an index of jump targets instead of a
// walk over every jump: the code they give must stay exactly what it was.
// Each listing below was written by the compiler before the index; the
// programs cover the fusions that ask whether a jump leads to a place
// (comparison and jump, arithmetic and push, a result written into its
// variable) and the threading of AND and OR into the jumps that test them.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compile.h"
#include "runtime/codes.h"
#include "runtime/disassembler.h"
#include "tests/support/source_runs.h"

namespace torvan::test {
namespace {

struct ListingCase {
  const char* Source;
  const char* Listing;
  const char* Result;
};

const ListingCase kCases[] = {
    {"x := 3; SELECT CASE (x = 1 OR x = 2); y := 1; CASE (x > 2 AND x < 5); y := 2; ELSE y := 0; "
     "END; y",
     R"(0000 opCOPY R0, 3, 1
0004 opJUMPEQ R0, 1, @12
0008 opIFEQ R0, 2, @18
0012 opCOPY R1, 1, 1
0016 opJUMP @36
0018 opIFGT R0, 2, @32
0022 opIFLT R0, 5, @32
0026 opCOPY R1, 2, 1
0030 opJUMP @36
0032 opCOPY R1, 0, 1
0036 opRESULT R1
0038 opEND
)",
     "2"},
    {"x := 3; y := 0; IF (x = 1); y := 1; ELSEIF (x <> 2 AND x >= 0 OR x < -5); y := 2; ELSEIF "
     "(NOT (x <= 4)); y := 3; ELSE y := 4; END; y",
     R"(0000 opCOPY R0, 3, 1
0004 opCOPY R1, 0, 1
0008 opIFEQ R0, 1, @18
0012 opCOPY R1, 1, 1
0016 opJUMP @56
0018 opIFNE R0, 2, @26
0022 opJUMPGE R0, 0, @30
0026 opIFLT R0, -5, @36
0030 opCOPY R1, 2, 1
0034 opJUMP @56
0036 opLE R0, 4, T0
0040 opNOT T0, T1
0043 opJUMPF @52, T1
0046 opCOPY R1, 3, 1
0050 opJUMP @56
0052 opCOPY R1, 4, 1
0056 opRESULT R1
0058 opEND
)",
     "2"},
    {"i := 0; s := 0; WHILE (i < 10 AND s >= 0); i := i + 1; IF (i = 3 OR i = 5); CONTINUE; END; "
     "IF (i > 8); BREAK; END; s := s + i; END; s",
     R"(0000 opCOPY R0, 0, 1
0004 opCOPY R1, 0, 1
0008 opIFLT R0, 10, @42
0012 opIFGE R1, 0, @42
0016 opADD R0, 1, R0
0020 opJUMPEQ R0, 3, @28
0024 opIFEQ R0, 5, @30
0028 opJUMP @8
0030 opIFGT R0, 8, @36
0034 opJUMP @42
0036 opADD R1, R0, R1
0040 opJUMP @8
0042 opRESULT R1
0044 opEND
)",
     "28"},
    {"i := 0; REPEAT i := i + 2; UNTIL (i > 7 OR i = 5); i",
     R"(0000 opCOPY R0, 0, 1
0004 opADD R0, 2, R0
0008 opJUMPGT R0, 7, @16
0012 opIFEQ R0, 5, @4
0016 opRESULT R0
0018 opEND
)",
     "8"},
    {"x := 2; y := (x = 1 OR x = 2) + 1; z := x > 1 AND x < 3; y + z",
     R"(0000 opCOPY R0, 2, 1
0004 opJUMPEQ R0, 1, @17
0008 opJUMPEQ R0, 2, @17
0012 opCOPYRAW T0, 0
0015 opJUMP @20
0017 opCOPYRAW T0, 1
0020 opADD T0, 1, R1
0024 opIFGT R0, 1, @37
0028 opIFLT R0, 3, @37
0032 opCOPYRAW T0, 1
0035 opJUMP @40
0037 opCOPYRAW T0, 0
0040 opCOPY R2, T0, 1
0044 opADD R1, R2, T0
0048 opRESULT T0
0050 opEND
)",
     "3"},
    {"x := 1; SELECT CASE (x = 1); CASE (x = 2); y := 2; END; IF (x = 1); END; s := x + 1; t := x "
     "- 1; s + t",
     R"(0000 opCOPY R0, 1, 1
0004 opIFEQ R0, 1, @10
0008 opJUMP @18
0010 opIFEQ R0, 2, @18
0014 opCOPY R1, 2, 1
0018 opIFEQ R0, 1, @22
0022 opADD R0, 1, R2
0026 opSUB R0, 1, R3
0030 opADD R2, R3, T0
0034 opRESULT T0
0036 opEND
)",
     "2"},
    {"s := 0; FOR (i, 1, 10); IF (i = 2 OR i = 4 OR i = 6); s := s + i; ELSE s := s - 1; END; END; "
     "s",
     R"(0000 opCOPY R0, 0, 1
0004 opFORINIT1 R1, 80, 1, 10
0009 opFORTEST1 R1, @38, 80
0013 opJUMPEQ R1, 2, @25
0017 opJUMPEQ R1, 4, @25
0021 opIFEQ R1, 6, @31
0025 opADD R0, R1, R0
0029 opJUMP @35
0031 opSUB R0, 1, R0
0035 opFORNEXT1 R1, @9
0038 opRESULT R0
0040 opEND
)",
     "5"},
    {"a := 1; b := 0; IF (a AND b OR NOT a); x := 1; ELSE x := 2; END; IF (a = 1 AND (b = 0 OR b = "
     "2)); x := x + 10; END; x",
     R"(0000 opCOPY R0, 1, 1
0004 opCOPY R1, 0, 1
0008 opJUMPF @14, R0
0011 opJUMPT @20, R1
0014 opNOT R0, T0
0017 opJUMPF @26, T0
0020 opCOPY R2, 1, 1
0024 opJUMP @30
0026 opCOPY R2, 2, 1
0030 opIFEQ R0, 1, @47
0034 opJUMPEQ R1, 0, @42
0038 opIFEQ R1, 2, @47
0042 opCOPYRAW T0, 1
0045 opJUMP @50
0047 opCOPYRAW T0, 0
0050 opJUMPF @57, T0
0053 opADD R2, 10, R2
0057 opRESULT R2
0059 opEND
)",
     "12"},
    {"x := 5; SELECT; CASE (x = 1); y := 'a'; CASE (x = 2 OR x = 3 OR x = 4); y := 'b'; CASE (x > "
     "4 AND x < 10 AND x <> 7); y := 'c'; END; y",
     R"(0000 opCOPY R0, 5, 1
0004 opIFEQ R0, 1, @14
0008 opCOPY R1, 'a', 1
0012 opJUMP @48
0014 opJUMPEQ R0, 2, @26
0018 opJUMPEQ R0, 3, @26
0022 opIFEQ R0, 4, @32
0026 opCOPY R1, 'b', 1
0030 opJUMP @48
0032 opIFGT R0, 4, @48
0036 opIFLT R0, 10, @48
0040 opIFNE R0, 7, @48
0044 opCOPY R1, 'c', 1
0048 opRESULT R1
0050 opEND
)",
     "c"},
    {"function f(n); IF (n <= 1 OR n = 2); EXIT(1); END; f(n - 1) + f(n - 2); end; f(10)",
     R"(0000 opJUMP @43
0002 opENTER 0
0004 opJUMPLE R1, 1, @12
0008 opIFEQ R1, 2, @16
0012 opRESULT 1
0014 opJUMP @38
0016 opSUBPUSH R1, 1, T0
0020 opCALLPUSH @2, 0, 1
0024 opSUBPUSH R1, 2, T1
0028 opCALL @2, 0, 94799213147368
0032 opRESTORE T0
0034 opADD T0, T1, R2
0038 opLEAVERET 2, 2, 1, 1
0043 opPUSH 10
0045 opCALL @2, 0, 94799213147448
0049 opRESULT T3
0051 opEND
)",
     "55"},
    {"i := 0; WHILE (1); i := i + 1; IF (i >= 4 AND i = i); BREAK; END; END; TRY; IF (i = 4); x := "
     "1; END; FINALLY; x := 2; END; i + x",
     R"(0000 opCOPY R0, 0, 1
0004 opJUMPF @23, 1
0007 opADD R0, 1, R0
0011 opIFGE R0, 4, @21
0015 opIFEQ R0, R0, @21
0019 opJUMP @23
0021 opJUMP @4
0023 opIFEQ R0, 4, @31
0027 opCOPY R1, 1, 1
0031 opPUSHADDR @39
0033 opCOPY R1, 2, 1
0037 opRET 0
0039 opADD R0, R1, T0
0043 opRESULT T0
0045 opEND
)",
     "6"},
};

class ConditionListingsTest : public SourceRunTest {};

// The listing with every address (a number of ten digits or more, as a
// call's descriptor) written as "#": they differ from run to run.
std::string WithoutAddresses(const std::string& listing) {
  std::string out;
  for (size_t i = 0; i < listing.size();) {
    size_t j = i;
    while (j < listing.size() && listing[j] >= '0' && listing[j] <= '9')
      ++j;
    if (j - i >= 10) {
      out += '#';
      i = j;
    } else if (j > i) {
      out.append(listing, i, j - i);
      i = j;
    } else {
      out += listing[i++];
    }
  }
  return out;
}

TEST_F(ConditionListingsTest, ConditionsCompileAsBefore) {
  for (const ListingCase& c : kCases) {
    TCodes* code = CompileCode(c.Source, "Scratchpad", 0, false, false, {}, 0, nullptr);
    ASSERT_NE(code, nullptr) << c.Source;
    EXPECT_EQ(WithoutAddresses(Disassemble(*code, true)), WithoutAddresses(c.Listing)) << c.Source;
    TCodes::Dispose(code);
    EXPECT_EQ(Evaluate(c.Source).Text, c.Result) << c.Source;
  }
}

// A big SELECT and a long ELSEIF chain give the same code per branch as a
// small one: the index answers for the thousandth branch as for the first.
TEST_F(ConditionListingsTest, ManyBranchesCompileLikeFew) {
  std::string select = "x := 1999; SELECT ";
  for (int i = 0; i < 2000; ++i)
    select += "CASE (x = " + std::to_string(i) + " OR x = -" + std::to_string(i) +
              "); y := " + std::to_string(i) + "; ";
  select += "ELSE y := -1; END; y";
  EXPECT_EQ(Evaluate(select).Text, "1999");
  TCodes* code = CompileCode(select, "Scratchpad", 0, false, false, {}, 0, nullptr);
  ASSERT_NE(code, nullptr);
  const std::string listing = Disassemble(*code, true);
  TCodes::Dispose(code);
  // Each branch is two fused tests, the assignment and the jump to the end.
  size_t tests = 0, jumps = 0;
  for (size_t at = 0; (at = listing.find("opJUMPEQ", at)) != std::string::npos; ++at)
    ++tests;
  for (size_t at = 0; (at = listing.find("opIFEQ", at)) != std::string::npos; ++at)
    ++tests;
  for (size_t at = 0; (at = listing.find("opJUMP @", at)) != std::string::npos; ++at)
    ++jumps;
  EXPECT_EQ(tests, 4000u);
  EXPECT_EQ(jumps, 2000u);
}

} // namespace
} // namespace torvan::test
