// The whole data file: its sections in their order and layouts, the same
// bytes after a load and a save, the start-up's messages, safe saving and
// the stored indexes that must not be trusted.
#include "fixture.h"

#include "platform/datetime.h"
#include "platform/floattext.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace torvan;
using namespace torvan::test;

namespace {

// The file's bytes, written out by hand from the layouts.
struct Bytes {
  std::string b;
  // Words are stored low byte first, so 1 becomes the bytes 01 00.
  Bytes& Word(uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
    return *this;
  }
  // Four bytes, low byte first. The shift works on the unsigned form, so that a negative number
  // gives its two's complement bytes: -2 becomes FE FF FF FF.
  Bytes& Int(int32_t v) {
    for (int i = 0; i < 4; ++i)
      b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return *this;
  }
  // A text is its length as a four-byte number and then its characters, with no end mark. "TORVAN"
  // takes 4 + 6 = 10 bytes.
  Bytes& Str(const std::string& s) {
    Int(static_cast<int32_t>(s.size()));
    b += s;
    return *this;
  }
  // A record is the word 1, then a tag word and a text for each field, and the word 2 as its end.
  // Numbers are stored as decimal text too. A record without fields is the four bytes 01 00 02 00.
  Bytes& Rec(const std::vector<std::pair<int, std::string>>& fields) {
    Word(1);
    for (const auto& [tag, text] : fields) {
      Word(static_cast<uint16_t>(tag));
      Str(text);
    }
    return Word(2);
  }
};

// A file that cannot be opened gives an empty string here, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next call reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test works in a fresh folder of its own, which TearDown removes with all that the test left
// in it.
class WholeFile : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    char pattern[] = "/tmp/torvan-file-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = TWorkspace::DataFilePath(folder_);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    WorkspaceTest::TearDown();
  }
  // Settings with a known value in every field.
  void KnownSettings() {
    TCFG& c = CFG();
    // Each field gets its position in this array as its value, from 1 for Top to 29 for Starts.
    // The expected records depend on this order, and since the numbers differ, two swapped fields
    // show up in the comparison.
    int32_t* words[] = {
        &c.Top,           &c.Left,           &c.Width,        &c.Height,
        &c.Panel3Width,   &c.AppItemIndex,   &c.LibItemIndex, &c.CurrentProblemIndex,
        &c.FontSize,      &c.FontCharset,    &c.ExeTop,       &c.ExeLeft,
        &c.ExeWidth,      &c.ExeHeight,      &c.DesignerLeft, &c.DesignerTop,
        &c.DesignerWidth, &c.DesignerHeight, &c.ActivePage,   &c.AppLastKind,
        &c.AppEditWord,   &c.Panel2Width,    &c.Panel6Width,  &c.LibLastKind,
        &c.UdfWord,       &c.InstallNumber,  &c.ExesBuilt,    &c.UpdateWord2,
        &c.Starts};
    int32_t n = 1;
    for (int32_t* word : words)
      *word = n++;
    // The eight values 100 to 107 appear in the file under the tags 133 to 140.
    for (int i = 0; i < 8; ++i)
      c.Rects[i] = 100 + i;
    c.MainWindowVisible = 1;
    // A negative value checks that the sign is kept: the file holds the text "-2".
    c.ValuesCalcIndex = -2;
    c.CurrentProblem = AnsiString();
    c.FontName = "Mono";
    c.DateFormat = 1;
    c.Stored119 = "kept";
    c.ExeDefVisible = 1;
    c.ExeTrm = 0;
    c.DesignerText = "FORMDEF()";
    // The literal is split after each \x01 because a hex escape takes in as many hex digits as
    // follow; "\x013" would be read as one character.
    c.CalcTreeText = "Problems\x01"
                     "3\x01"
                     "1\x01\x01"
                     "0\x01"
                     "0\x01"
                     "1\r\n";
    c.LibTreeText = "";
    c.AppTreeText = "";
    c.ExeAllFunc = 1;
    c.ExeAllConst = 0;
    c.UpdateCheck = 1;
    c.LastCheck = 45000.5;
    c.NextAnnouncement = 45010;
  }
  std::string folder_, path_;
};

TEST_F(WholeFile, SectionsFollowTheLayoutsInOrder) {
  // The settings must be known before the application and the page defaults below are built,
  // because these copy the window numbers 11 to 14 and the charset 10 from them.
  KnownSettings();
  w.Constants.Compile("A = 1;\nFOLDER 'F'\nB = 'x';\nEND;");
  auto* app = new TCalcApp("1", nullptr, "print(1);", "Demo");
  app->Exe.IconFile = "demo.ico";
  app->Editor.CaretY = 4;
  ASSERT_TRUE(w.Applications.Add(app));
  // Five numbers and two watches, each watch being an expression with its last text. The file
  // holds the numbers as one record, then the watch count and a record for each.
  w.DebuggerSection = TDebuggerSection{5, 6, 7, 8, 9, {{"x", "1"}, {"y + 1", "Error"}}};
  TAppFrameSection& f = w.AppFrameSection;
  f.OutputHeight = 120;
  f.OutputText = "= 3\r\n";
  f.ActivePage = 4;
  for (int k = 0; k < kScratchPages; ++k) {
    f.Sources[k] = AnsiString("page " + std::to_string(k + 1));
    f.Exe[k] = DefaultExecutableSettings("App" + std::to_string(k + 1));
    f.Editors[k] = TEditorSlot();
    // The column differs from page to page, so a page's editor fields written under another page's
    // tags would be noticed.
    f.Editors[k].LeftCol = k;
    f.Editors[k].CaretY = 1;
  }
  // Only two pages depart from the defaults here, and page 5 also sets Console. That tells the
  // icon and console tags apart, and page 4 from page 5.
  f.Exe[3].IconFile = "four.ico";
  f.Exe[4].IconFile = "five.ico";
  f.Exe[4].Console = 1;
  w.Version = 3;
  w.SaveToFile(path_);

  std::vector<std::pair<std::string, Bytes>> sections;
  // Starts a section and returns its bytes to be filled. The reference points into the vector, and
  // the next call may move the elements, so it must not be used after that.
  auto section = [&](const std::string& name) -> Bytes& {
    sections.emplace_back(name, Bytes());
    return sections.back().second;
  };
  section("header").Str("TORVAN").Int(3);
  // The count takes in folders as well as constants, hence 3 for A, the folder and B. The record
  // after the entries holds the source text and the editor's position.
  section("constants")
      .Int(3)
      .Rec({{100, "A"}, {103, "1"}, {104, "1"}, {105, "1"}, {106, "0"}, {107, "2"}})
      .Rec({{100, "0001|F"}, {103, "0"}, {104, ""}, {105, "1"}, {106, "2"}, {107, "1"}})
      .Rec({{100, "B"}, {103, "0"}, {104, "x"}, {105, "3"}, {106, "0"}, {107, "3"}})
      .Rec({{100, "A = 1;\nFOLDER 'F'\nB = 'x';\nEND;"},
            {101, "0"},
            {102, "0"},
            {103, "0"},
            {104, "0"}});
  // An empty list still writes its count. Expressions and problems have a further record after
  // their entries; functions and applications have none.
  section("expressions").Int(0).Rec({});
  section("functions").Int(0);
  section("problems").Int(0).Rec({});
  section("applications").Int(1).Rec({{100, "1"},        {101, "Demo"}, {102, "print(1);"},
                                      {103, "0"},        {104, "0"},    {105, "0"},
                                      {106, "4"},        {200, "Demo"}, {201, "Torvan Application"},
                                      {202, "11"},       {203, "12"},   {204, "13"},
                                      {205, "14"},       {206, "1"},    {207, "0"},
                                      {208, "1"},        {209, "0"},    {210, "0"},
                                      {211, "demo.ico"}, {212, "10"}});
  // Fields are compared in the order they are written, which is not the order of their tags: 201
  // stands between 132 and 133, and 200 follows 151.
  section("settings record")
      .Rec({{101, "1"},       {102, "2"},   {103, "3"},         {104, "4"},
            {105, "5"},       {106, "6"},   {107, "7"},         {108, "8"},
            {109, "1"},       {110, "-2"},  {113, ""},          {115, "Mono"},
            {116, "9"},       {117, "10"},  {118, "1"},         {119, "kept"},
            {120, "11"},      {121, "12"},  {122, "13"},        {123, "14"},
            {124, "1"},       {125, "0"},   {126, "FORMDEF()"}, {127, "15"},
            {128, "16"},      {129, "17"},  {130, "18"},        {145, CFG().CalcTreeText.str()},
            {132, ""},        {201, ""},    {133, "100"},       {134, "101"},
            {135, "102"},     {136, "103"}, {137, "104"},       {138, "105"},
            {139, "106"},     {140, "107"}, {141, "19"},        {142, "20"},
            {143, "21"},      {150, "1"},   {151, "0"},         {200, "22"},
            {202, "23"},      {301, "24"},  {302, "25"},        {401, "1"},
            {402, "45000.5"}, {403, "26"},  {404, "45010"},     {405, "27"},
            {406, "28"},      {407, "29"}});
  // This section is five records in a row, with no count in front of them.
  Bytes& format = section("default display format");
  format.Rec({{101, "0"}, {102, "0"}, {103, "0"}, {104, "0"}, {105, "0"}});
  format.Rec({{101, "2"}, {102, "0"}, {103, "0"}, {104, "0"}, {105, "0"}});
  format.Rec({{101, "0"}, {102, "0"}}).Rec({{101, "0"}, {102, "1"}}).Rec({{101, "0"}, {102, "0"}});
  section("naming options").Rec({{101, ""}, {102, ""}, {103, "0"}, {104, "0"}, {105, "0"}});
  section("reserved list").Int(0);
  section("debugger")
      .Rec({{101, "5"}, {102, "6"}, {103, "7"}, {104, "8"}, {105, "9"}})
      .Int(2)
      .Rec({{101, "x"}, {102, "1"}})
      .Rec({{101, "y + 1"}, {102, "Error"}});
  // The text of page 1 has the tag 107 and is written after 108. Pages 2 to 10 follow with the
  // tags 202 to 210.
  std::vector<std::pair<int, std::string>> frame = {
      {101, "120"}, {106, "= 3\r\n"}, {108, "4"}, {107, "page 1"}};
  for (int k = 1; k < 10; ++k)
    frame.push_back({201 + k, "page " + std::to_string(k + 1)});
  // Each page has ten settings from tag 300 + 10 * k on, so page 10, with k = 9, uses 390 to 399.
  for (int k = 0; k < 10; ++k) {
    const std::vector<std::string> texts = {"App" + std::to_string(k + 1),
                                            "Torvan Application",
                                            "11",
                                            "12",
                                            "13",
                                            "14",
                                            "1",
                                            "0",
                                            "1",
                                            "0"};
    for (int i = 0; i < 10; ++i)
      frame.push_back({300 + 10 * k + i, texts[static_cast<size_t>(i)]});
  }
  for (int k = 0; k < 10; ++k)
    for (int i = 0; i < 4; ++i)
      frame.push_back({401 + 4 * k + i, i == 0 ? std::to_string(k) : i == 3 ? "1" : "0"});
  // The console flag and the icon alternate, so page 4, with k = 3, has its icon at 508, and page
  // 5 has its console flag at 509 and its icon at 510.
  for (int k = 0; k < 10; ++k) {
    frame.push_back({501 + 2 * k, k == 4 ? "1" : "0"});
    frame.push_back({502 + 2 * k, k == 3 ? "four.ico" : k == 4 ? "five.ico" : ""});
  }
  for (int k = 0; k < 10; ++k)
    frame.push_back({600 + k, "10"});
  // The sum is 4 + 9 + 100 + 40 + 20 + 10 fields. A slip in one of the loops above fails here,
  // before it could be taken for a difference in the file.
  ASSERT_EQ(frame.size(), 183u);
  section("application frame").Rec(frame);
  section("reserved record").Rec({});

  const std::string actual = ReadFile(path_);
  size_t offset = 0;
  for (const auto& [name, bytes] : sections) {
    // Checked before substr, so that the part taken has the full length of the expected section.
    ASSERT_LE(offset + bytes.b.size(), actual.size()) << name << " runs past the file's end";
    const std::string part = actual.substr(offset, bytes.b.size());
    if (part != bytes.b) {
      size_t i = 0;
      // Both strings have the same length and differ, so the loop stops before their end.
      while (part[i] == bytes.b[i])
        ++i;
      ADD_FAILURE() << "section " << name << " differs at its byte " << i << ": file has \""
                    << part.substr(i, 24) << "\", the layout \"" << bytes.b.substr(i, 24) << "\"";
      // Once a section differs, the offsets of those after it mean nothing, so only the first
      // difference is reported.
      break;
    }
    offset += bytes.b.size();
  }
  ASSERT_EQ(offset, actual.size()) << "bytes after the last section";

  // A load followed by a save gives the same bytes.
  TWorkspace loaded;
  loaded.LoadFromFile(path_);
  // The load turned the stored DateFormat 1 into the program-wide date format. It is set back at
  // the end of the test because later tests share it.
  EXPECT_EQ(FormatSettings().ShortDateFormat, "mm/dd/yyyy");
  ASSERT_EQ(loaded.CalcTree.Children.size(), 1u);
  EXPECT_EQ(loaded.CalcTree.Children[0]->Data.Name, "Problems");
  const std::string again = folder_ + "/again.cdt";
  // The load made the default problem, which the first file lacked.
  EXPECT_EQ(loaded.Problems.Count(), 1);
  loaded.Problems.Clear();
  // The current name goes with the list, since the first file had neither a problem nor the name
  // of one.
  loaded.Problems.CurrentName = AnsiString();
  loaded.SaveToFile(again);
  EXPECT_EQ(ReadFile(again), actual);
  FormatSettings().ShortDateFormat = "dd/mm/yyyy";
}

TEST_F(WholeFile, AWorkspaceWithEveryListLoadsAndSavesToTheSameBytes) {
  w.Constants.Compile("K = 2.5;\nFOLDER 'g'\n  L = 'text';\nEND;");
  AddExpression("Add", "extern(a, b); a + b", true);
  AddFunction("Twice", "extern(x); x * 2 * K");
  AddRow("x1", "Add", {"Twice(3)", "1"});
  // The second row refers to the first both by name and by relative position, so both kinds of
  // reference pass through the file.
  AddRow("x2", "Add", {"x1", "REL(1)"});
  Rows().RecalculateFrom(1);
  w.Applications.Add(new TCalcApp("1", nullptr, "print('a');", "First"));
  w.DebuggerSection.Watches = {{"K", "2.5"}};
  w.AppFrameSection.Sources[9] = "x := 1;";
  CFG().LastCheck = 1.0 / 3; // a fraction: the text must come back exactly
  w.SaveToFile(path_);
  const std::string first = ReadFile(path_);
  // Undo histories and selections live for the session: slots that hold
  // them save the same.
  for (TEditorSlot* s :
       {&w.Constants.Editor, &w.Applications.Items(1)->Editor, &w.AppFrameSection.Editors[9]}) {
    // The three slots belong to different sections, the constants, an application and a scratch
    // page, and none of them may write these values.
    s->SelStart = 1;
    s->SelEnd = 3;
    s->History = std::make_shared<const std::string>("x := 2;");
  }
  w.SaveToFile(path_);
  EXPECT_EQ(ReadFile(path_), first);

  TWorkspace loaded;
  loaded.LoadFromFile(path_);
  EXPECT_EQ(loaded.Constants.Count(), 3);
  EXPECT_EQ(loaded.Applications.Items(1)->Description, "First");
  EXPECT_EQ(loaded.Problems.CurrentName, w.Problems.CurrentName);
  loaded.SaveToFile(path_);
  EXPECT_EQ(ReadFile(path_), first);
  // The loaded workspace calculates with the loaded constants.
  loaded.Problems.CurrentCalculations()->RecalculateFrom(1);
  // Twice(3) is 3 * 2 * 2.5 = 15, so x1 is 16. In x2 both x1 and REL(1) mean that row, and 16 + 16
  // gives 32.
  EXPECT_EQ(loaded.Problems.CurrentCalculations()->Items(2)->GetResultText(), "32");
}

TEST_F(WholeFile, AMissingFileStartsTheDefaultWorkspace) {
  // A value other than the default, so that "Courier New" below proves that the start set the
  // settings afresh.
  CFG().FontName = "Other";
  const TStartResult start = LoadDataFileAtStart(w, path_);
  EXPECT_TRUE(start.Ok);
  ASSERT_EQ(w.Problems.Count(), 1);
  EXPECT_EQ(w.Problems.Items(1)->Name, "VAR");
  EXPECT_EQ(w.Problems.Items(1)->Description, "Various Calculations");
  EXPECT_EQ(CFG().FontName, "Courier New");
  EXPECT_EQ(CFG().ExeWidth, 420);
  EXPECT_EQ(CFG().UpdateCheck, 1);
  // Dates are numbers of days, so this is yesterday.
  EXPECT_EQ(CFG().LastCheck, Today() - 1);
  EXPECT_EQ(w.Version, 0);
}

TEST_F(WholeFile, AFileThatCannotStartIsNeverTouched) {
  // The header must match in case and in length. The third file has a good header and then
  // promises two constants that do not follow; the empty one fails at the first read.
  const struct {
    std::string name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"lower-case header", Bytes().Str("torvan").Int(1).b, "The torvan.cdt file is not valid"},
      {"other header", Bytes().Str("TORVAN5").Int(1).b, "The torvan.cdt file is not valid"},
      {"cut short", Bytes().Str("TORVAN").Int(1).Int(2).b, "Input past end"},
      {"empty", "", "Input past end"},
  };
  for (const auto& c : cases) {
    WriteFile(path_, c.bytes);
    TWorkspace other;
    const TStartResult start = LoadDataFileAtStart(other, path_);
    EXPECT_FALSE(start.Ok) << c.name;
    EXPECT_EQ(start.Caption, "Torvan Cannot Start") << c.name;
    EXPECT_EQ(start.Message, c.message) << c.name;
    // A failed start must not write its defaults over the file, which may still be of use to its
    // owner.
    EXPECT_EQ(ReadFile(path_), c.bytes) << c.name;
  }
}

TEST_F(WholeFile, AnUnreadableFileIsNotAMissingOne) {
  // A folder in the file's place cannot be read, whoever runs the test.
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  const TStartResult start = LoadDataFileAtStart(w, path_);
  EXPECT_FALSE(start.Ok);
  EXPECT_EQ(start.Caption, "Torvan Cannot Start");
  // A missing file would have started the default workspace with Ok true. Here something exists at
  // the path, so the start has to fail, with the reason in the message.
  EXPECT_NE(start.Message.find("Cannot open"), std::string::npos) << start.Message;
  rmdir(path_.c_str());
}

TEST_F(WholeFile, SavingStoresTheEditorsFirstAndNeverLosesTheOldFile) {
  AddExpression("Keep", "extern(a); a", true);
  w.SaveToFile(path_);
  const std::string good = ReadFile(path_);
  // The mode is set by hand so that the check after the next save can tell whether it was carried
  // over.
  chmod(path_.c_str(), 0640);

  // The editors' store fails: nothing is written.
  w.StoreEditors = [] { throw Exception("editor cannot store"); };
  EXPECT_FALSE(w.SaveDataFile(path_));
  EXPECT_EQ(messages.Shown.back(), "Problem in writing on disk");
  EXPECT_EQ(ReadFile(path_), good);

  // The store comes first: what it stores is in the file.
  w.StoreEditors = [&] { w.AppFrameSection.Sources[0] = "stored"; };
  EXPECT_TRUE(w.SaveDataFile(path_));
  TWorkspace loaded;
  loaded.LoadFromFile(path_);
  EXPECT_EQ(loaded.AppFrameSection.Sources[0], "stored");
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its permissions";

  // A save that cannot rename leaves the old file and no temporary beside it.
  // A save that cannot be renamed into place leaves the old file and no
  // temporary beside it.
  const std::string before = ReadFile(path_);
  const std::string blocked = folder_ + "/blocked";
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  // A folder stands where the file should go, and a file cannot be renamed over a folder. The
  // folder inside it also keeps it from being replaced as an empty one.
  ASSERT_EQ(mkdir((blocked + "/torvan.cdt").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((blocked + "/torvan.cdt/inside").c_str(), 0700), 0);
  EXPECT_FALSE(w.SaveDataFile(blocked + "/torvan.cdt"));
  EXPECT_EQ(ReadFile(path_), before);
  int entries = 0;
  DIR* dir = opendir(blocked.c_str());
  while (const dirent* e = readdir(dir))
    entries += e->d_name[0] != '.';
  closedir(dir);
  // The loop leaves out the entries "." and "..", so the one that remains is the blocking folder
  // itself.
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

TEST_F(WholeFile, StaleStoredIndexesAreIgnored) {
  AddFunction("F1", "extern(x); x");
  AddExpression("E", "extern(a); a", true);
  AddRow("r1", "E", {"1"});
  w.Applications.Add(new TCalcApp("1", nullptr, ""));
  // The first five numbers are stored, the last three are what must come back. The workspace holds
  // one application, function, expression and row, so 1 is the only valid index and 2, -1, -3 or
  // 300 turn into 0. With the kinds 10 and 4 even an index of 1 gives no item, while the
  // calculation index does not depend on them.
  const struct {
    int32_t appKind, app, libKind, lib, calc;
    int32_t wantApp, wantLib, wantCalc;
  } cases[] = {
      {5, 1, 2, 1, 1, 1, 1, 1},  {5, 2, 2, 2, 2, 0, 0, 0},       {5, -1, 6, 0, -3, 0, 0, 0},
      {10, 1, 4, 1, 1, 0, 0, 1}, {5, 99999, 2, 7, 300, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CFG().AppLastKind = c.appKind;
    CFG().AppItemIndex = c.app;
    CFG().LibLastKind = c.libKind;
    CFG().LibItemIndex = c.lib;
    CFG().ValuesCalcIndex = static_cast<int16_t>(c.calc);
    w.SaveToFile(path_);
    TWorkspace loaded;
    // The values go through the file and the normal start, because a stale index is one read from
    // disk that no longer fits the lists.
    ASSERT_TRUE(LoadDataFileAtStart(loaded, path_).Ok);
    const auto s = loaded.StoredSelection();
    EXPECT_EQ(s.AppItem, c.wantApp) << c.app;
    EXPECT_EQ(s.LibItem, c.wantLib) << c.lib;
    EXPECT_EQ(s.ValuesCalc, c.wantCalc) << c.calc;
  }
}

TEST_F(WholeFile, AnOlderFileKeepsTheDefaultsOfFieldsItLacks) {
  // A settings record of an older program, without the update-check fields,
  // and the windows' sections with no fields at all.
  Bytes file;
  file.Str("TORVAN").Int(1);
  file.Int(0).Rec({{100, ""}}); // constants
  file.Int(0).Rec({});          // expressions
  file.Int(0);                  // functions
  file.Int(0).Rec({});          // problems
  file.Int(0);                  // applications
  // An empty font name counts as none and gives the default "Courier New", and the unknown tag 999
  // is skipped. Top is the only setting taken from this record.
  file.Rec({{101, "50"}, {115, ""}, {999, "a field of a later version"}});
  for (int i = 0; i < 5; ++i)
    file.Rec({});              // display format
  file.Rec({});                // naming options
  // The loader has to read past this entry although it keeps nothing of it; otherwise each later
  // section would be read from the wrong place.
  file.Int(1).Rec({{7, "x"}}); // reserved list: skipped
  file.Rec({}).Int(0);         // debugger
  file.Rec({});                // application frame
  file.Rec({});                // reserved record
  WriteFile(path_, file.b);
  // Loading must reset this to 420 before the scratch pages take their defaults; a page width of
  // 777 below would mean the old setting leaked in.
  CFG().ExeWidth = 777; // the defaults for new executables before loading
  TWorkspace older;
  older.LoadFromFile(path_);
  const TCFG& c = CFG();
  EXPECT_EQ(c.Top, 50);
  EXPECT_EQ(c.FontName, "Courier New");
  EXPECT_EQ(c.FontSize, 10);
  EXPECT_EQ(c.UpdateCheck, 1);
  EXPECT_EQ(c.LastCheck, Today() - 1);
  EXPECT_EQ(c.NextAnnouncement, Today() - 1);
  EXPECT_EQ(c.Rects[2], 360);
  EXPECT_EQ(c.Rects[6], 389);
  EXPECT_EQ(c.Panel6Width, 200);
  EXPECT_EQ(c.AppLastKind, 10);
  EXPECT_EQ(c.LibLastKind, 4);
  // A frame section without fields leaves each scratch page's defaults.
  EXPECT_EQ(older.AppFrameSection.Exe[6].FileName, "App7");
  EXPECT_EQ(older.AppFrameSection.Exe[6].Title, "Torvan Application");
  EXPECT_EQ(older.AppFrameSection.Exe[6].Width, 420);
  EXPECT_TRUE(older.DebuggerSection.Watches.empty());
}

TEST(TreeText, LinesBecomeNodesAndBackAgain) {
  // The number of leading tabs is a line's depth. The fields between the \x01 marks go by
  // position: name, kind, image, display text, member index and two flags. An empty display text
  // means that the name is shown.
  const std::string text = "Expressions\x01"
                           "1\x01"
                           "1\x01\x01"
                           "0\x01"
                           "0\x01"
                           "1\r\n"
                           "\tAdd\x01"
                           "1\x01"
                           "2\x01\x01"
                           "0\x01"
                           "0\x01"
                           "1\r\n"
                           "\tGroup\x01"
                           "1\x01"
                           "0\x01"
                           "My group\x01"
                           "0\x01"
                           "0\x01"
                           "1\r\n"
                           "\t\tMul\x01"
                           "1\x01"
                           "2\x01\x01"
                           "3\x01"
                           "1\x01"
                           "0\r\n"
                           "Functions\x01"
                           "2\x01"
                           "5\x01\x01"
                           "0\x01"
                           "0\x01"
                           "1\r\n"
                           "\tTwice(x)\x01"
                           "2\x01"
                           "13\x01\x01"
                           "0\x01"
                           "0\x01"
                           "1\r\n";
  TTreeNode top;
  LoadTreeFromText(top, text);
  ASSERT_EQ(top.Children.size(), 2u);
  const TTreeNode& exprs = *top.Children[0];
  EXPECT_TRUE(exprs.Data.IsRoot());
  ASSERT_EQ(exprs.Children.size(), 2u);
  EXPECT_TRUE(exprs.Children[1]->Data.IsFolder());
  EXPECT_EQ(exprs.Children[1]->DisplayText(), "My group");
  const TTreeNode& mul = *exprs.Children[1]->Children[0];
  // Mul's line ends with 3, 1 and 0, the member index and the two flags. It differs from the other
  // lines in these, so fields read one place off would be seen.
  EXPECT_EQ(mul.Data.MemberIndex, 3);
  EXPECT_EQ(mul.Data.Flag2, 0);
  EXPECT_EQ(top.Children[1]->Children[0]->Data.Name, "Twice") << "a function is known by name";
  EXPECT_EQ(top.Children[1]->Children[0]->ImageIndex, 13);
  // Missing trailing fields keep their defaults; the second flag is then 1.
  TTreeNode shortTop;
  // Only three of the seven fields are given. The display text is among the missing ones, so the
  // name stands in for it.
  LoadTreeFromText(shortTop, "Solo\x01"
                             "3\x01"
                             "4\r\n");
  EXPECT_EQ(shortTop.Children[0]->Data.Flag2, 1);
  EXPECT_EQ(shortTop.Children[0]->DisplayText(), "Solo");
}

TEST(TreeText, ALineWithoutAParentIsRefused) {
  // The first text starts at depth 1 with nothing above it. The second goes from depth 0 straight
  // to depth 2, so its last line has no parent at depth 1.
  for (const char* text : {"\tOrphan\x01"
                           "1\x01"
                           "2\r\n",
                           "Top\x01"
                           "1\x01"
                           "1\r\n\t\tTooDeep\x01"
                           "1\x01"
                           "2\r\n"}) {
    TTreeNode top;
    EXPECT_EQ(MessageOf([&] { LoadTreeFromText(top, text); }), "Error loading Tree data");
    // In the second text the line "Top" was read without fault before the error. It must be gone
    // too, so that a caller is not left with half a tree.
    EXPECT_TRUE(top.Children.empty());
  }
}

} // namespace

namespace {

TEST_F(WholeFile, SavingThroughALinkWritesTheLinkedFile) {
  // The link is relative and points into another folder, as a user's
  // dotfile setup does.
  const std::string real = folder_ + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  const std::string target = real + "/data.cdt";
  w.SaveToFile(target);
  const std::string before = ReadFile(target);
  // A relative link is resolved from the folder that holds it, not from the working directory, so
  // this leads to the target in the folder "real".
  ASSERT_EQ(symlink("real/data.cdt", path_.c_str()), 0);

  AddExpression("Through", "extern(a); a", true);
  w.SaveToFile(path_);
  struct stat info;
  // lstat looks at the link itself; stat would follow it and report a regular file even when the
  // link is intact.
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  // The added expression makes the new content longer, so unchanged bytes would mean that the save
  // had gone elsewhere.
  EXPECT_NE(ReadFile(target), before);
  EXPECT_EQ(ReadFile(path_), ReadFile(target));
  TWorkspace loaded;
  loaded.LoadFromFile(target);
  EXPECT_NE(loaded.Expressions.IndexOfName("Through"), 0);
  // No temporary file is left in either folder.
  for (const auto& [dir, expected] : {std::pair{folder_, 2}, {real, 1}}) {
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++entries;
    closedir(d);
    EXPECT_EQ(entries, expected) << dir;
  }
}

TEST_F(WholeFile, AStartErrorQuotesAtMostSixtyCharactersOfAField) {
  KnownSettings();
  w.SaveToFile(path_);
  std::string bytes = ReadFile(path_);
  // The stored text of LastCheck, a float field, replaced by a long text
  // that is no number.
  const std::string stored = "45000.5";
  const size_t at = bytes.find(stored);
  ASSERT_NE(at, std::string::npos);
  std::string hostile(100000, 'z');
  std::string length = Bytes().Int(static_cast<int32_t>(hostile.size())).b;
  // The four bytes in front of the text are its length, so both are replaced together. With the
  // old length of 7 left in place, the reader would take the rest of the long text for fields and
  // fail with a different error.
  bytes.replace(at - 4, 4 + stored.size(), length + hostile);
  WriteFile(path_, bytes);

  TWorkspace other;
  const TStartResult start = LoadDataFileAtStart(other, path_);
  EXPECT_FALSE(start.Ok);
  // The field's text is cut after 60 of its 100000 characters and marked with dots, which keeps
  // the message box readable.
  EXPECT_EQ(start.Message, "'" + std::string(60, 'z') + "...' is not a valid floating point value");
  EXPECT_EQ(ReadFile(path_), bytes);
}

} // namespace
