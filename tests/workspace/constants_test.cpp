// Library constants: compiled from their source into folders and values,
// visible to code by name and marked used, kept whole when a compile fails,
// and applications' names and executable defaults.
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

using Constants = WorkspaceTest;

// Indexes in the list start at 1 and IndexOfName gives 0 for an unknown name, so 0 must be caught
// before Items is called.
std::string ValueOf(TWorkspace& w, const std::string& name) {
  const int32_t i = w.Constants.IndexOfName(name);
  return i ? w.Constants.Items(i)->Value.GetString().str() : "<none>";
}

TEST_F(Constants, CompileGivesFoldersValuesAndTheirTree) {
  w.Constants.Compile("Pi2 = PI * 2;\n"
                      "FOLDER 'Units'\n  Kilo = 1000;\n  Mega = Kilo * Kilo;\nEND;\n"
                      "FOLDER 'Units'\n  Name = 'km' & 's';\nEND;\n"
                      "Last = 1;");
  EXPECT_EQ(w.Constants.Source,
            "Pi2 = PI * 2;\nFOLDER 'Units'\n  Kilo = 1000;\n  Mega = Kilo * "
            "Kilo;\nEND;\nFOLDER 'Units'\n  Name = 'km' & 's';\nEND;\nLast = 1;");
  // The lookup ignores case, and a constant may use those above it: Mega is 1000 * 1000.
  EXPECT_EQ(ValueOf(w, "mega"), "1000000");
  EXPECT_EQ(ValueOf(w, "Name"), "kms");
  EXPECT_EQ(ValueOf(w, "pi2").substr(0, 6), "6.2831");
  // Equal folder names stay distinct entries, numbered in source order.
  ASSERT_NE(w.Constants.IndexOfName("0001|Units"), 0);
  // A folder is stored under a four-digit number, a bar and its name, so the second 'Units' does
  // not clash with the first.
  ASSERT_NE(w.Constants.IndexOfName("0002|Units"), 0);
  // The level counts the folders around an entry: Kilo stands inside one, so its level is 1.
  EXPECT_EQ(w.Constants.Items(w.Constants.IndexOfName("Kilo"))->Level, 1);
  EXPECT_EQ(w.Constants.Items(w.Constants.IndexOfName("Kilo"))->Flags, 3); // its line
  TVar value;
  EXPECT_FALSE(w.Constants.FindConstant("0001|Units", value)) << "a folder is no constant";

  TTreeNode top;
  w.Constants.BuildTree(top);
  // The four top nodes are Pi2, the two Units folders and Last; the constants inside folders hang
  // below their folder.
  ASSERT_EQ(top.Children.size(), 4u);
  EXPECT_EQ(top.Children[0]->Text, "Pi2=6.28318530717959");
  EXPECT_EQ(top.Children[1]->DisplayText(), "Units");
  EXPECT_TRUE(top.Children[1]->Data.IsFolder());
  ASSERT_EQ(top.Children[1]->Children.size(), 2u);
  EXPECT_EQ(top.Children[1]->Children[1]->Text, "Mega=1000000");
  EXPECT_EQ(top.Children[2]->Children[0]->Data.Name, "Name");
  EXPECT_EQ(top.Children[3]->Data.Name, "Last");
}

TEST_F(Constants, ValuesNeedingJumpsAndLinkedOperandsAreComputed) {
  // AND, OR and QIF compile to jumps; each must reach its linked target.
  w.Constants.Compile("A = 1 AND 0;\nB = 0 OR 2;\nC = QIF(A > B, 'big', 'small');\n"
                      "D = QIF(B, 1 OR 0, 5) + 1;");
  // AND and OR give 0 or 1, so 0 OR 2 is 1 and not 2. A > B is then 0 > 1, which picks 'small',
  // and D takes the branch 1 OR 0 and adds 1, giving 2.
  EXPECT_EQ(ValueOf(w, "A"), "0");
  EXPECT_EQ(ValueOf(w, "B"), "1");
  EXPECT_EQ(ValueOf(w, "C"), "small");
  EXPECT_EQ(ValueOf(w, "D"), "2");
}

// The list is replaced only by a compile that succeeds. Good = 42 is in place first, so each
// failing source has something to damage.
TEST_F(Constants, AFailedCompileLeavesTheListAndSourceAsTheyWere) {
  w.Constants.Compile("Good = 42;");
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"X = 1;\nX = 2;", "Symbol already used"},
      {"5 = 1;", "The name of a new constant is required"},
      {"Y = 1 / 0;", "Floating point division by zero"},
      {"FOLDER 'F'\n Z = 1;", "expected END"},
  };
  for (const auto& c : cases) {
    const std::string message = MessageOf([&] { w.Constants.Compile(c.source); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.source << " gave " << message;
    // In the first case X = 1 is valid before the second X fails. A count of 1 shows that such a
    // half-built result is dropped as well.
    EXPECT_EQ(w.Constants.Count(), 1) << c.source;
    EXPECT_EQ(ValueOf(w, "Good"), "42");
    EXPECT_EQ(w.Constants.Source, "Good = 42;");
  }
}

TEST_F(Constants, CodeSeesConstantsByValueAndMarksThemUsed) {
  w.Constants.Compile("Rate = 3;\nUnused = 4;\nFOLDER 'f'\nEND;");
  // The row calls UseIt, which calls Scaled, so Rate is reached through a library function: 5 * 3
  // gives 15.
  AddFunction("Scaled", "extern(x); x * Rate");
  AddExpression("UseIt", "extern(a); Scaled(a)", true);
  AddRow("r1", "UseIt", {"5"});
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("r1"), "15");
  EXPECT_TRUE(w.Constants.Items(w.Constants.IndexOfName("Rate"))->Used);
  EXPECT_FALSE(w.Constants.Items(w.Constants.IndexOfName("Unused"))->Used);
  // A recompile keeps what code uses; discarding all code forgets it.
  w.Constants.Compile("Rate = 10;\nUnused = 4;");
  EXPECT_TRUE(w.Constants.Items(w.Constants.IndexOfName("Rate"))->Used);
  // After the reset the marks are gone, and the recalculation has to compile again. It then reads
  // the new Rate, so the row gives 5 * 10 = 50.
  w.ResetCompiledCode(true);
  EXPECT_FALSE(w.Constants.Items(w.Constants.IndexOfName("Rate"))->Used);
  Rows().RecalculateFrom(1);
  EXPECT_EQ(Result("r1"), "50");
}

TEST_F(Constants, LongValuesAreCutForDisplay) {
  // The two lengths stand on either side of the limit: 31 characters are cut to 30 plus three
  // dots, while 30 are shown whole.
  w.Constants.Compile("S = '" + std::string(31, 'x') + "';\nT = '" + std::string(30, 'y') + "';");
  const TConstant& s = *w.Constants.Items(w.Constants.IndexOfName("S"));
  EXPECT_EQ(s.GetValueText(false), std::string(30, 'x') + "...");
  // With true the name and an equals sign come first, and they do not count towards the 30
  // characters.
  EXPECT_EQ(s.GetValueText(true), "S=" + std::string(30, 'x') + "...");
  EXPECT_EQ(w.Constants.Items(w.Constants.IndexOfName("T"))->GetValueText(false),
            std::string(30, 'y'));
}

TEST_F(Constants, ConstantRecordsKeepKindAndValue) {
  w.Constants.Compile("I = 7;\nF = 2.5;\nS = 'a b';\nBig = $FFFFFFFF * 2;");
  TCOMFile out;
  // One method works both ways: false writes the list to the buffer and true reads it.
  w.Constants.SaveLoad(out, false);
  TConstants loaded;
  // The reader gets only the bytes up to the writer's position, which is how much was written.
  TCOMFile in(out.Buffer(), out.Position());
  loaded.SaveLoad(in, true);
  ASSERT_EQ(loaded.Count(), 4);
  for (const char* name : {"I", "F", "S", "Big"}) {
    const TConstant& a = *w.Constants.Items(w.Constants.IndexOfName(name));
    const TConstant& b = *loaded.Items(loaded.IndexOfName(name));
    EXPECT_EQ(a.Value.Kind, b.Value.Kind) << name;
    EXPECT_EQ(a.Value.GetString(), b.Value.GetString()) << name;
    EXPECT_EQ(b.Flags, a.Flags) << name;
  }
  EXPECT_EQ(loaded.Source, w.Constants.Source);
  // A selection is not part of the stored record, so the loaded editor slot has the value for
  // none.
  EXPECT_EQ(loaded.Editor.SelEnd, -1);
}

using Applications = WorkspaceTest;

TEST_F(Applications, NewApplicationsTakeTheFirstFreeNumberAndTheDefaults) {
  CFG().ExeWidth = 640;
  CFG().ExeAllConst = 1;
  CFG().FontCharset = 204;
  EXPECT_TRUE(w.Applications.Add(new TCalcApp("1", nullptr, "")));
  EXPECT_TRUE(w.Applications.Add(new TCalcApp("3", nullptr, "")));
  // The names 1 and 3 are taken, so the gap at 2 is used before 4.
  EXPECT_EQ(w.Applications.FreeNumberName(), "2");
  TCalcApp app(w.Applications.FreeNumberName().view(), nullptr, "print(1);");
  EXPECT_EQ(app.Description, "New Application");
  // With no description given, the default one is used, and the executable's file name is taken
  // from it. Width, constants flag and charset are copied from the settings when the application
  // is made, so these had to be set earlier.
  EXPECT_EQ(app.Exe.FileName, "New Application");
  EXPECT_EQ(app.Exe.Title, "Torvan Application");
  EXPECT_EQ(app.Exe.Width, 640);
  EXPECT_EQ(app.Exe.AllConst, 1);
  EXPECT_EQ(app.Exe.Charset, 204);
}

} // namespace
