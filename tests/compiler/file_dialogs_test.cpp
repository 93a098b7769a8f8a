// The file and folder dialogs of scripts through the compile and run entry
// points: what the host is asked, and what the script gets back.
#include <gtest/gtest.h>

#include "tests/support/recording_host.h"
#include "tests/support/source_runs.h"

using namespace torvan;

namespace {

// Each test gives the recording host its answers, evaluates a short script while a TScopedHost
// holds that host, then checks the script's text and the recorded requests. Answers and records
// carry over between the scripts of one test, so the order of the steps matters.
class FileDialogs : public test::SourceRunTest {
 protected:
  test::TRecordingHost host;
};

TEST_F(FileDialogs, OpenAndSaveDialogsTakeTheFolderFilterAndMultipleChoice) {
  TScopedHost scope(host);
  host.DialogNames = {"/data/a.txt", "/data/b.txt"};
  // The last argument, 1, asks for multiple choice; the two names come back as one text joined by
  // DELIMITER.
  TRunOutcome outcome =
      test::Evaluate("DELIMITER := ';'; x := SELECTFILE('Text|*.txt', '/data', 1); x");
  EXPECT_EQ(outcome.Text, "/data/a.txt;/data/b.txt");
  ASSERT_EQ(host.FileDialogs.size(), 1u);
  EXPECT_EQ(host.FileDialogs[0].InitialFolder, "/data");
  EXPECT_EQ(host.FileDialogs[0].Filter, "Text|*.txt");
  EXPECT_TRUE(host.FileDialogs[0].Multiple);
  EXPECT_FALSE(host.FileDialogs[0].Save);

  host.DialogNames = {"/data/c.txt"};
  outcome = test::Evaluate("x := GETSAVEFILE('*.txt'); x");
  EXPECT_EQ(outcome.Text, "/data/c.txt");
  // The first request is still recorded, so this one is at index 1.
  ASSERT_EQ(host.FileDialogs.size(), 2u);
  EXPECT_EQ(host.FileDialogs[1].InitialFolder, "");
  EXPECT_FALSE(host.FileDialogs[1].Multiple);
  EXPECT_TRUE(host.FileDialogs[1].Save);

  // DialogNames still holds '/data/c.txt', so the empty text below can only come from the
  // cancelled dialog.
  host.DialogAccepted = false;
  outcome = test::Evaluate("x := SELECTFILE('*.txt'); '[' & x & ']'");
  EXPECT_EQ(outcome.Text, "[]") << "a cancelled dialog gives an empty text";
}

TEST_F(FileDialogs, TheFolderDialogGivesTheChosenFolder) {
  TScopedHost scope(host);
  host.DirectoryAnswer = "/data/out";
  EXPECT_EQ(test::Evaluate("x := SELECTDIR('/data'); x").Text, "/data/out");
  ASSERT_EQ(host.DirectoryDialogs.size(), 1u);
  EXPECT_EQ(host.DirectoryDialogs[0], "/data");
  // DirectoryAnswer stays set, so a folder leaking through a cancelled dialog would show between
  // the brackets.
  host.DialogAccepted = false;
  EXPECT_EQ(test::Evaluate("x := SELECTDIR('/data'); '[' & x & ']'").Text, "[]");
}

} // namespace
