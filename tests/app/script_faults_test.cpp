// Scripts that fault inside a library call, through a FILE variable whose
// file was cut short, or with a raw write beside a buffer end in a run-time
// error in the scratch page's status panel: the workbench, its window and
// the next run are untouched.
#include <filesystem>

#include "tests/app/scratch_page_fixture.h"
#include "tests/editor/qt_fixture.h"

namespace torvan::test {
namespace {

using ScriptFaultsTest = ScratchPageTest;

TEST_F(ScriptFaultsTest, FaultingScriptsOnTheScratchPageEndInAnErrorAndTheWindowLives) {
  TCodeEdit* page = OpenScratchPage();
  TMainForm& main = windows->Main();
  QWidget* runButton = RunButton();
  ASSERT_NE(runButton, nullptr);

  const std::string file = folder + "a.bin";
  const struct {
    std::string Source, Message;
  } cases[] = {
      {"SET f := FILE('" + file + "', 0, 100000); SET g := FILE('" + file +
           "', 0, 1); SetFileSize(g, 0); x := f(90000); x",
       "(RT) Attempt to access beyond file limits - Line 1"},
      {"SET f := FILE('" + file + "', 0, 100000); ExecApp('truncate', 1, ['-s', '0', '" + file +
           "']); f(90000) := 5",
       "(RT) Attempt to access beyond file limits - Line 1"},
      {"SET b := BUFDEF(p: atPOINTER) API('libc.so.6') USE('strlen'); b.p := 1; APICall b",
       "(RT) Access violation calling address $1 - Line 1"},
      {"SET b := BUFDEF(x: atINT) CALLAT(4096); APICall b",
       "(RT) Access violation calling address $1000 - Line 1"},
      {"SET b := BUFDEF(a: atINT(4)); MemFill(&b - 1, 2, 7); 1",
       "(RT) Read only File variable or invalid File/Buffer variable access - Line 1"},
  };
  TStatusPanels* status = windows->Frames().App()->Status();
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    page->SetText(c.Source);
    QTest::mouseClick(runButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.Action(cmRun)->isEnabled(); }));
    EXPECT_EQ(status->Panel(3), c.Message) << c.Source;
    EXPECT_TRUE(main.isVisible());
  }
  // The next program runs as ever.
  page->SetText("6 * 7");
  QTest::mouseClick(runButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return main.Action(cmRun)->isEnabled(); }));
  EXPECT_EQ(status->Panel(3), "");
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front();
}

} // namespace
} // namespace torvan::test
