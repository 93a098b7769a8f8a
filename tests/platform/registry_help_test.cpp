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

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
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
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  EXPECT_EQ(RegistryFilePath(), folder_ + "/config/TorvanApp/registry.ini");
  EXPECT_FALSE(ReadRegistryValue("dllpath").has_value());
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

TEST_F(HelpCalls, PagesOpenFromTheHelpFolderOrNoHelpIsReported) {
  THelp help;
  std::vector<std::string> opened;
  help.OpenPage = [&](const std::string& path) { opened.push_back(path); };
  help.SetHelpFolder(folder_ + "/help");
  EXPECT_EQ(help.HtmlHelpCall(THelp::hcDisplayTopic, ""), THelpResult::NoHelpInstalled);
  EXPECT_EQ(help.LastRequest().Command, THelp::hcDisplayTopic);

  mkdir((folder_ + "/help").c_str(), 0700);
  for (const char* page : {"index.html", "keyword-FORMAT.html", "context-42.html"})
    std::ofstream(folder_ + "/help/" + page) << "<html></html>";
  const struct {
    int32_t command;
    std::string data;
    THelpResult result;
    std::string page;
  } cases[] = {
      {THelp::hcDisplayTopic, "", THelpResult::Opened, "index.html"},
      {THelp::hcKeywordLookup, "format", THelpResult::Opened, "keyword-FORMAT.html"},
      {THelp::hcKeywordLookup, "unknown", THelpResult::Opened, "index.html"},
      {THelp::hcHelpContext, "42", THelpResult::Opened, "context-42.html"},
      {THelp::hcDisplayTopic, "missing.html", THelpResult::TopicMissing, ""},
      {THelp::hcDisplayTopic, "../../etc/passwd", THelpResult::TopicMissing, ""},
  };
  for (const auto& c : cases) {
    opened.clear();
    EXPECT_EQ(help.HtmlHelpCall(c.command, c.data), c.result) << c.data;
    if (c.page.empty())
      EXPECT_TRUE(opened.empty()) << c.data;
    else
      EXPECT_EQ(opened, std::vector<std::string>{folder_ + "/help/" + c.page}) << c.data;
  }
  EXPECT_EQ(help.HtmlHelpKeyword("Format"), THelpResult::Opened);
  EXPECT_EQ(help.LastRequest().Data, "Format");
}

} // namespace
