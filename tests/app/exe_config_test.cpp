// The build dialog on the offscreen platform: its fields from the
// executable's settings, the digit-only position and size fields, Escape
// storing everything, the build's refusal of code that does not compile
// and a good build, and the frame's button while a script runs.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "app/editor_frames.h"
#include "app/exe_config.h"
#include "runtime/run_state.h"
#include "tests/workspace/fixture.h"
#include "workspace/workspace.h"

namespace torvan::test {
namespace {

// Tests the dialog that configures and builds a standalone executable. Each test opens it on a
// settings record, changes fields, and closes it with Escape, its exit handler or the build
// button; the record and the workspace settings are then compared with what the fields held.
// Messages go to a recorder instead of the screen, so refusals can be checked as text. Built files
// go to a temporary folder of the test's own, and one test starts the built program in a separate
// process to check what it writes.
class RecordingPrompts final : public IExeConfPrompts {
 public:
  void ShowMessage(std::string_view text, std::string_view caption) override {
    Shown.push_back(std::string(caption) + ": " + std::string(text));
  }
  std::vector<std::string> Shown;
};

class ExeConf : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    InitDefaultValues();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    folder = ::testing::TempDir() + "exe_config_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    exe = DefaultExecutableSettings("app");
  }
  // The dialog goes first, while the workspace, the settings record and the folder it was given
  // still exist.
  void TearDown() override {
    dialog.reset();
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }
  // Shows the dialog with open(), which returns at once, so the test can go on and drive it. The
  // returned reference is valid until the next Open or TearDown. Each dialog works on the same exe
  // record, so a later one starts from what an earlier one stored.
  TFExeConf& Open(const std::string& source = "6*7") {
    dialog = std::make_unique<TFExeConf>(w, source, exe, folder, &prompts);
    dialog->open();
    QApplication::setActiveWindow(dialog.get());
    return *dialog;
  }

  std::string folder;
  TCXFInfo exe;
  RecordingPrompts prompts;
  // Declared after exe and prompts, so that it would also be destroyed before them.
  std::unique_ptr<TFExeConf> dialog;
};

TEST_F(ExeConf, TheFieldsShowTheSettingsAndTheCharsetRow) {
  exe.FileName = "out\\prog";
  exe.Title = "Prog";
  exe.Top = 10;
  exe.Left = 20;
  exe.Width = 300;
  exe.Height = 200;
  exe.DefVisible = 0;
  exe.Trm = 1;
  exe.Console = 1;
  exe.IconFile = "/icons/app.ico";
  // A charset of -1 means not chosen, and the editor's charset is used in its place: -1 with 204
  // selects RUSSIAN and stores 204. A charset of 0 is a real choice, so the editor's 204 does not
  // override it.
  const struct {
    int32_t Charset, EditorCharset;
    const char* Row; // nullptr: no row selected
    int32_t Stored;  // after the dialog closed
  } cases[] = {
      {204, 0, "RUSSIAN (204)", 204}, {-1, 204, "RUSSIAN (204)", 204},
      {0, 204, "ANSI (0)", 0},        {128, 0, nullptr, 128}, // SHIFTJIS is no row: kept
      {-1, 2, nullptr, -1},                                   // the editor's SYMBOL charset neither
  };
  for (const auto& c : cases) {
    exe.Charset = c.Charset;
    w.Settings.FontCharset = c.EditorCharset;
    TFExeConf& d = Open();
    EXPECT_EQ(d.FileName->text(), "out\\prog");
    EXPECT_EQ(d.AppTitle->text(), "Prog");
    // Joins 10, 20, 300 and 200 into one string, so a swapped pair of fields would show up too.
    EXPECT_EQ(d.T->text() + d.L->text() + d.W->text() + d.H->text(), "1020300200");
    EXPECT_FALSE(d.DefVisible->isChecked());
    EXPECT_TRUE(d.Trm->isChecked());
    EXPECT_TRUE(d.Console->isChecked());
    EXPECT_EQ(d.Icon->text(), "/icons/app.ico");
    EXPECT_EQ(d.ExeCharSet->count(), 15);
    EXPECT_EQ(d.ExeCharSet->currentText(), c.Row ? c.Row : "") << c.Charset;
    // Closing is what writes the fields back to the record, so the stored charset can only be
    // checked after it.
    d.ValExitClick();
    EXPECT_EQ(exe.Charset, c.Stored) << c.Charset;
  }
}

TEST_F(ExeConf, PositionAndSizeTakeDigitsOnlyTypedOrPasted) {
  TFExeConf& d = Open();
  d.T->clear();
  d.T->setFocus();
  // The letter and the minus sign are dropped one key at a time, leaving "123".
  QTest::keyClicks(d.T, "1a2-3");
  EXPECT_EQ(d.T->text(), "123");
  QApplication::clipboard()->setText("4x");
  d.T->paste();
  // A paste is taken or refused as a whole: "4x" adds nothing, not even its digit.
  EXPECT_EQ(d.T->text(), "123");
  QApplication::clipboard()->setText("45");
  d.T->paste();
  EXPECT_EQ(d.T->text(), "12345");
  d.W->setText("214748364");
  // Puts the cursor at the end, so the next digit makes 2147483648, which is refused, and the one
  // after it 2147483647, which still fits.
  d.W->end(false);
  QTest::keyClicks(d.W, "8"); // one above the largest 32-bit value
  EXPECT_EQ(d.W->text(), "214748364");
  QTest::keyClicks(d.W, "7");
  EXPECT_EQ(d.W->text(), "2147483647");
}

TEST_F(ExeConf, EscapeClosesAndStoresEveryField) {
  TFExeConf& d = Open();
  d.FileName->setText("stored");
  d.AppTitle->setText("Title");
  d.T->setText("7");
  d.L->clear(); // empty is 0
  d.W->setText("640");
  d.H->setText("480");
  d.DefVisible->setChecked(false);
  d.Trm->setChecked(false);
  d.AllFunc->setChecked(true);
  d.AllConst->setChecked(true);
  d.Console->setChecked(true);
  d.Icon->setText("x.ico");
  // Row 7 of the list stands for charset 161, the last value in the record's check below.
  d.ExeCharSet->setCurrentIndex(7);
  d.FileName->setFocus();
  QTest::keyClick(d.FileName, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  // The result is Rejected although everything is stored, so a caller cannot take it to mean that
  // the settings are unchanged.
  EXPECT_EQ(d.result(), QDialog::Rejected);
  const TCFG& s = w.Settings;
  // These eight values are also kept in the workspace settings, besides the executable's own
  // record.
  EXPECT_EQ((std::vector<int32_t>{s.ExeTop, s.ExeLeft, s.ExeWidth, s.ExeHeight, s.ExeDefVisible,
                                  s.ExeTrm, s.ExeAllFunc, s.ExeAllConst}),
            (std::vector<int32_t>{7, 0, 640, 480, 0, 0, 1, 1}));
  EXPECT_EQ(exe.FileName, "stored");
  EXPECT_EQ(exe.Title, "Title");
  EXPECT_EQ((std::vector<int32_t>{exe.Top, exe.Left, exe.Width, exe.Height, exe.DefVisible, exe.Trm,
                                  exe.AllFunc, exe.AllConst, exe.Console, exe.Charset}),
            (std::vector<int32_t>{7, 0, 640, 480, 0, 0, 1, 1, 1, 161}));
  EXPECT_EQ(exe.IconFile, "x.ico");
  EXPECT_EQ(s.ExesBuilt, 0);
}

TEST_F(ExeConf, ABuildThatCannotCompileKeepsTheDialogAndAGoodOneClosesIt) {
  TFExeConf& bad = Open("(1 +");
  bad.FileName->setText("bad");
  QTest::mouseClick(bad.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(prompts.Shown,
            std::vector<std::string>{"File Creation Error: Executable cannot be created because\r\n"
                                     "code cannot compile succesfully"});
  EXPECT_TRUE(bad.isVisible());
  EXPECT_FALSE(std::filesystem::exists(folder + "bad"));
  // The refused build left the dialog open, so it is closed by its exit handler before another one
  // is opened.
  bad.ValExitClick();

  // Without this the refusal above would still be listed, and the check for no messages would fail
  // in the loop.
  prompts.Shown.clear();
  for (bool console : {false, true}) {
    // Read afresh in each round, so every successful build must raise the counter by exactly one.
    const int32_t before = w.Settings.ExesBuilt;
    TFExeConf& good = Open("6*7");
    const std::string name = console ? "console" : "gui";
    good.FileName->setText(QString::fromStdString(name));
    good.Console->setChecked(console);
    QTest::mouseClick(good.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(prompts.Shown.empty());
    EXPECT_FALSE(good.isVisible());
    EXPECT_EQ(good.result(), QDialog::Accepted);
    EXPECT_EQ(w.Settings.ExesBuilt, before + 1);
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
  }
}

TEST_F(ExeConf, AScratchPageAndAnApplicationKeepTheirOwnSettingsAcrossASaveAndALoad) {
  auto* app = new TCalcApp("App1", nullptr, "1");
  ASSERT_TRUE(w.Applications.Add(app));
  // Stores one record through a dialog that is never shown: the fields are set directly and the
  // exit handler writes them. The last argument is a row of the charset list, not a charset; rows
  // 11 and 5 come back below as 204 and 238.
  const auto store = [this](TCXFInfo& target, const char* name, const char* top, int row) {
    TFExeConf d(w, "1", target, folder, &prompts);
    d.FileName->setText(name);
    d.T->setText(top);
    d.ExeCharSet->setCurrentIndex(row);
    d.ValExitClick();
  };
  store(w.AppFrameSection.Exe[2], "page3", "33", 11);
  store(app->Exe, "application", "44", 5);
  const std::string path = folder + "torvan.cdt";
  w.SaveToFile(path);
  // Loading into a second workspace makes sure that the values come from the file and not from
  // objects still in memory.
  TWorkspace loaded;
  loaded.LoadFromFile(path);
  const TCXFInfo& page = loaded.AppFrameSection.Exe[2];
  const TCXFInfo& application = loaded.Applications.Items(1)->Exe;
  EXPECT_EQ(page.FileName, "page3");
  EXPECT_EQ(page.Top, 33);
  EXPECT_EQ(page.Charset, 204);
  EXPECT_EQ(application.FileName, "application");
  EXPECT_EQ(application.Top, 44);
  EXPECT_EQ(application.Charset, 238);
  // A page that was not edited must come through the save and load unchanged.
  EXPECT_EQ(loaded.AppFrameSection.Exe[3].FileName, w.AppFrameSection.Exe[3].FileName);
}

// A GUI program built through the dialog runs alone in a clean folder
// under a bare environment (the offscreen platform: no display, no box to
// click), writes its file and ends with the run (Trm).
TEST_F(ExeConf, ABuiltGuiProgramRunsAloneAndEndsWithItsRun) {
  // The program, its home, its configuration and its working directory are kept apart, so a stray
  // file next to the program can be noticed at the end.
  const std::string app = folder + "app/", home = folder + "home/", config = folder + "config/",
                    work = folder + "work/";
  for (const std::string& f : {app, home, config + "TorvanApp/", work})
    std::filesystem::create_directories(f);
  { std::ofstream(config + "TorvanApp/registry.ini") << "dllpath=" << TORVAN_VELOLIB << "\n"; }
  TFExeConf& d = Open("Write('out.txt', ['got ' & params(1), 6*7]); Print('to the pane'); 1");
  d.FileName->setText(QString::fromStdString(app + "prog"));
  d.Trm->setChecked(true);
  d.DefVisible->setChecked(true);
  d.Console->setChecked(false);
  QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
  ASSERT_EQ(d.result(), QDialog::Accepted) << (prompts.Shown.empty() ? "" : prompts.Shown.front());

  // env -i drops the inherited environment, so only the variables named here reach the program.
  // The quotes keep 'a b' a single argument, which the script reads back as params(1).
  const std::string command = "cd '" + work + "' && env -i PATH=/usr/bin:/bin HOME='" + home +
                              "' XDG_CONFIG_HOME='" + config + "' QT_QPA_PLATFORM=offscreen '" +
                              app + "prog' 'a b' 2>/dev/null";
  // system() returns a wait status, not the exit code, so it is taken apart with the macros below.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Binary mode keeps the line ends as they were written, so the CR LF pairs can be compared.
  std::ifstream written(work + "out.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(written)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "got a b\r\n42\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app), {}), 1) << "only the program";
}

TEST_F(ExeConf, TheFrameOpensNoDialogWhileAScriptRuns) {
  TAppFrame frame(w, nullptr);
  bool opened = false;
  QTimer guard;
  // A modal dialog would hold the click handler until it is closed. The timer still fires in the
  // dialog's event loop, notes that it opened and rejects it, so the test cannot hang.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<TFExeConf*>(QApplication::activeModalWidget())) {
      opened = true;
      d->reject();
    }
  });
  guard.start(20);
  // A nesting above zero marks a script as running. It is set back to 0 before the checks, so
  // neither the second click nor a later test sees it.
  RunState().Nesting = 1;
  frame.SpeedButton3Click();
  RunState().Nesting = 0;
  EXPECT_FALSE(opened);
  frame.SpeedButton3Click();
  EXPECT_TRUE(opened) << "and without a run it opens";
}

} // namespace
} // namespace torvan::test
