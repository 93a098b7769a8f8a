// The registry file of the "dllpath" value and the help calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/help.h"
#include "platform/registry.h"

using namespace torvan;

namespace {

// Gives each test a new empty folder under /tmp and deletes it afterwards. The aliases below reuse
// it, so that each group of tests reports under its own name.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp overwrites the X characters in
    // place.
    char pattern[] = "/tmp/torvan-reg-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string folder_;
};

using Registry = Folder;

TEST_F(Registry, TheValueLivesInTheConfigFolderAndKeepsOtherLines) {
  // The environment belongs to the whole process, and the path is worked out anew from it: the
  // change further down takes effect at the next write.
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  EXPECT_EQ(RegistryFilePath(), folder_ + "/config/TorvanApp/registry.ini");
  EXPECT_FALSE(ReadRegistryValue("dllpath").has_value());
  // Nothing has created the config folder yet, so the first write must make it along with the
  // file.
  ASSERT_TRUE(WriteRegistryValue("dllpath", "/Opt/Torvan/velolib.so"));
  { std::ofstream(RegistryFilePath(), std::ios::app) << "other=kept\n"; }
  ASSERT_TRUE(WriteRegistryValue("dllpath", "/Opt/Torvan2/velolib.so"));
  EXPECT_EQ(ReadRegistryValue("dllpath"), "/Opt/Torvan2/velolib.so") << "letter case kept";
  EXPECT_EQ(ReadRegistryValue("other"), "kept");
  // A folder that cannot be made: the write fails quietly.
  setenv("XDG_CONFIG_HOME", "/proc/no-such-place", 1);
  EXPECT_FALSE(WriteRegistryValue("dllpath", "x"));
  unsetenv("XDG_CONFIG_HOME");
}

using HelpCalls = Folder;

TEST_F(HelpCalls, TopicsOpenFromTheHelpFolderOrNoHelpIsReported) {
  THelp help;
  std::vector<std::string> shown;
  // Records one text per page shown; a request for the index appears as index: and its filter, so
  // both kinds compare in one list.
  help.ShowTopic = [&](const THelpShow& show) {
    shown.push_back(show.IndexFilter.empty() ? show.Topic : "index:" + show.IndexFilter);
  };
  help.SetHelpFolder(folder_ + "/help");
  EXPECT_EQ(help.HtmlHelpCall(THelp::hcDisplayTopic, ""), THelpResult::NoHelpInstalled);
  // The request is remembered even though no help could be opened.
  EXPECT_EQ(help.LastRequest().Command, THelp::hcDisplayTopic);
  EXPECT_EQ(help.Book(), nullptr);

  mkdir((folder_ + "/help").c_str(), 0700);
  mkdir((folder_ + "/help/keywords").c_str(), 0700);
  // Each stream is a temporary that closes at the end of its statement, so the pages are on disk
  // before the book is read.
  std::ofstream(folder_ + "/help/contents.md") << "# Contents\n";
  std::ofstream(folder_ + "/help/keywords/format.md") << "# FORMAT\n<!-- keywords: Format -->\n";
  std::ofstream(folder_ + "/help/window.md") << "# A window\n<!-- context: 42 7 -->\n";
  // The book is read at the first call after the folder is set.
  help.SetHelpFolder(folder_ + "/help");
  // An unknown keyword still counts as opened, with the index filtered by it. A context of 0, or
  // one that is no number, falls back to contents.md, which declares no context here. A missing
  // page or a path out of the help folder shows nothing.
  const struct {
    int32_t command;
    std::string data;
    THelpResult result;
    std::string shown;
  } cases[] = {
      {THelp::hcDisplayTopic, "", THelpResult::Opened, "contents.md"},
      {THelp::hcDisplayTopic, "window.md", THelpResult::Opened, "window.md"},
      {THelp::hcKeywordLookup, "format", THelpResult::Opened, "keywords/format.md"},
      {THelp::hcKeywordLookup, "unknown", THelpResult::Opened, "index:unknown"},
      {THelp::hcHelpContext, "42", THelpResult::Opened, "window.md"},
      {THelp::hcHelpContext, "7", THelpResult::Opened, "window.md"},
      {THelp::hcHelpContext, "0", THelpResult::Opened, "contents.md"},
      {THelp::hcHelpContext, "x", THelpResult::Opened, "contents.md"},
      {THelp::hcDisplayTopic, "missing.md", THelpResult::TopicMissing, ""},
      {THelp::hcDisplayTopic, "../../etc/passwd", THelpResult::TopicMissing, ""},
      {THelp::hcDisplayTopic, "/etc/passwd", THelpResult::TopicMissing, ""},
  };
  for (const auto& c : cases) {
    shown.clear();
    EXPECT_EQ(help.HtmlHelpCall(c.command, c.data), c.result) << c.data;
    if (c.shown.empty())
      EXPECT_TRUE(shown.empty()) << c.data;
    else
      EXPECT_EQ(shown, std::vector<std::string>{c.shown}) << c.data;
  }
  EXPECT_EQ(help.HtmlHelpKeyword("Format"), THelpResult::Opened);
  EXPECT_EQ(help.LastRequest().Data, "Format");
}

} // namespace
