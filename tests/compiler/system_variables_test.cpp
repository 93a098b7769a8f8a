// The system variables through the compile and run entry points: reading
// them in expressions, assigning them, what each setting drives, and that
// every run starts from the defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "compiler/compile.h"
#include "platform/paths.h"
#include "runtime/codes.h"
#include "runtime/vmstack.h"

#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

using test::Case;
using test::Evaluate;

class SystemVariables : public test::SourceRunTest {};

// Auto constants and plain numbers are interchangeable: auRAD is 1. In grads a right angle is 100,
// so SIN(100) is 1 and ARCTAN(1), half a right angle, is 50.
TEST_F(SystemVariables, TheAngleUnitDrivesTheAngleFunctions) {
  const Case cases[] = {
      {"ANGLESUNIT", "2"}, // degrees
      {"SIN(30)", "0.5"},
      {"ANGLESUNIT := 1; SIN(1)", "0.841470984807897"},
      {"ANGLESUNIT := auRAD; ARCSIN(1)", "1.5707963267949"},
      {"ANGLESUNIT := auRAD; ANGLESUNIT", "1"},
      {"ANGLESUNIT := auGRAD; SIN(100) & ' ' & ARCTAN(1)", "1 50"},
      {"ANGLESUNIT := 1; ANGLESUNIT := auDEG; ARCCOS(0)", "90"},
      // The unit is read wherever an expression may stand.
      {"x := ANGLESUNIT * 10 + 1; x", "21"},
      // A local function shares the code's unit.
      {"function f; ANGLESUNIT := 1; end; f; ANGLESUNIT", "1"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// An empty text brings back "|", and a number is taken as its text. Once ";" is set, "|" is
// ordinary: 'a;b|c' has the parts "a" and "b|c". Pack joins with the same character that UnPack
// splits at.
TEST_F(SystemVariables, TheDelimiterIsTheSeparatorOfDelimitedTexts) {
  const Case cases[] = {
      {"DELIMITER", "|"},
      {"DELIMITER := ';'; DELIMITER", ";"},
      {"DELIMITER := ';,'; DELIMITER", ";"}, // its first character
      {"DELIMITER := ';'; DELIMITER := ''; DELIMITER", "|"},
      {"DELIMITER := 7; DELIMITER", "7"},
      {"DELIMITER := ';'; 'a;b|c'#(2)", "b|c"},
      {"DELIMITER := ';'; SET a := UnPack('x;y'); a(2) & Pack(a)", "yx;y"},
      {"DELIMITER := ''; 'a|b'#(2)", "b"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// MSG joins its arguments, so 'n = ' and 2 become "n = 2", and it replaces the old text even when
// the new one is empty. A call inside a local function writes the same variable as the main code
// reads.
TEST_F(SystemVariables, DescrIsTheRunsTextAndMsgWritesIt) {
  const Case cases[] = {
      {"DESCR", ""},
      {"DESCR := 'x'; DESCR & DESCR", "xx"},
      {"DESCR := 5; DESCR + 1", "6"},
      {"MSG('n = ', 1 + 1); DESCR", "n = 2"},
      {"DESCR := 'old'; MSG(''); DESCR", ""},
      {"function f; MSG('in f'); end; f; DESCR", "in f"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// Reading the variable gives back what was assigned until a number is drawn. A draw moves the seed
// on, so the last case finds it no longer 5.
TEST_F(SystemVariables, RandSeedIsTheGeneratorsSeed) {
  const Case cases[] = {
      {"RANDSEED := 5; RANDSEED", "5"},
      {"RANDSEED := -1; RANDSEED", "-1"},
      // The same seed gives the same numbers.
      {"RANDSEED := 77; a := Random(1, 1000000) & Randg(0, 1); RANDSEED := 77; "
       "a = Random(1, 1000000) & Randg(0, 1)",
       "1"},
      {"RANDSEED := 5; x := Random(1, 1000000); RANDSEED = 5", "0"},
  };
  RunTable(std::begin(cases), std::end(cases));
}

// r is taken before the settings change, so a setting that leaked from the first round would turn
// the second result from "2|" into "1;d".
TEST_F(SystemVariables, EveryRunStartsFromTheDefaults) {
  TCodes* code = nullptr;
  const char* source =
      "r := ANGLESUNIT & DELIMITER & DESCR; ANGLESUNIT := 1; DELIMITER := ';'; DESCR := 'd'; r";
  for (int run = 0; run < 2; ++run) {
    // The null code pointer is filled by the first call and handed in again by the second, so it
    // is disposed of only after the loop.
    TRunOutcome outcome = CompileAndRun(source, "Settings", nullptr, 0, nullptr, true, code);
    EXPECT_EQ(outcome.Text, "2|") << "run " << run;
    EXPECT_EQ(outcome.ErrorPosition, -1);
  }
  TCodes::Dispose(code);
}

// The Result column holds the expected error text here. A position of 0 or more separates a
// failure from a good run, which reports -1.
TEST_F(SystemVariables, OnlyAPlainAssignmentSetsThem) {
  const Case cases[] = {
      {"ANGLESUNIT += 1", "Syntax error"},
      {"DELIMITER &= 'x'", "Syntax error"},
      {"RANDSEED++", "Syntax error"},
      {"DESCR *= 2", "Syntax error"},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Evaluate(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    EXPECT_GE(outcome.ErrorPosition, 0) << c.Source;
  }
}

// CURDIR changes the folder of the whole process, so the test saves the folder it started in and
// returns there at the end.
TEST_F(SystemVariables, CurDirIsTheCurrentFolder) {
  char pattern[] = "/tmp/torvan-curdir-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The result is compared with a resolved path, since /tmp may be a symbolic link. With a null
  // buffer realpath allocates the text, which is copied before it is freed.
  char* real = realpath(pattern, nullptr);
  const std::string folder = real;
  std::free(real);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);

  // "\" separates folders as "/" does; the folder is read without a
  // trailing "/".
  TRunOutcome outcome = Evaluate("CURDIR := '" + folder + "\\sub\\'; x := CURDIR; x");
  EXPECT_EQ(outcome.Text, folder + "/sub");
  // The ".." starts from the sub folder set by the previous run: unlike the other settings, the
  // folder outlasts a run.
  outcome = Evaluate("CURDIR := '..'; CURDIR & '|' & GETFILE(CURDIR)");
  EXPECT_EQ(outcome.Text, folder + "|" + std::string(FileNamePart(folder)));
  outcome = Evaluate("CURDIR := 'no-such-folder'");
  EXPECT_EQ(outcome.Text, "(RT) Directory cannot be set as default (no-such-folder) - Line 1");
  outcome = Evaluate("CURDIR");
  EXPECT_EQ(outcome.Text, folder) << "a failed change leaves the folder as it was";

  // The process leaves the folder before it is removed, and sub goes first because rmdir removes
  // empty folders only.
  ASSERT_EQ(chdir(saved), 0);
  rmdir((folder + "/sub").c_str());
  rmdir(folder.c_str());
}

} // namespace
