// The help pages as shipped: every example prints what its page says when
// it runs through torvan-eval, every keyword of the language has an index
// entry, every window's context number has a topic and every link between
// the pages reaches a page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "compiler/standard_symbols.h"
#include "ui/help_contexts.h"
#include "platform/help_book.h"

namespace torvan {
namespace {

// Holds the shipped help against the program itself, using one book that is loaded on first use
// and shared by the tests. The names of pages with examples become test parameters while the tests
// are registered, so the book has to load before any test body runs. Examples go through a shell
// command in a temporary folder, and their standard output must equal the page's result exactly.
// The table tests run no program and only look up keywords, context numbers, links and fences in
// the book.
const THelpBook& Book() {
  static THelpBook book = [] {
    THelpBook b;
    b.Load(TORVAN_HELP_DIR);
    return b;
  }();
  return book;
}

std::vector<std::string> PagesWithExamples() {
  std::vector<std::string> pages;
  for (const auto& topic : Book().Topics())
    if (!Book().Examples(topic.Name).empty()) pages.push_back(topic.Name);
  return pages;
}

// What torvan-eval writes to standard output for `source`, run in a fresh
// empty folder so that examples with files start alike.
std::string RunExample(const THelpExample& example) {
  char folder[] = "/tmp/torvan-help-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so `folder` has to be a writable array and not a
  // pointer to a literal.
  if (!mkdtemp(folder)) return "(no folder)";
  // The && keeps the program from running in the wrong folder if cd fails; the files that follow
  // are named relative to it.
  std::string command =
      "cd '" + std::string(folder) + "' && QT_QPA_PLATFORM=offscreen '" TORVAN_EVAL "'";
  if (example.Forms) command += " --forms";
  int n = 0;
  // Files are numbered, so an item's name never becomes a file name: a function F in second place
  // adds " --function F item2.tvn".
  for (const auto& item : example.Library) {
    const std::string file = "item" + std::to_string(++n) + ".tvn";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command starts.
    std::ofstream(std::string(folder) + "/" + file, std::ios::binary) << item.Text;
    command += (item.IsClass ? " --class " : " --function ") + item.Name + " " + file;
  }
  std::ofstream(std::string(folder) + "/example.tvn", std::ios::binary) << example.Source;
  command += " example.tvn 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    // pclose waits for the program to end, so the folder is not removed under it.
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  return output;
}

class HelpExamples : public ::testing::TestWithParam<std::string> {};

TEST_P(HelpExamples, PrintWhatThePageShows) {
  for (const auto& example : Book().Examples(GetParam())) {
    std::string actual = RunExample(example);
    EXPECT_EQ(actual, example.Result) << GetParam() << " line " << example.Line << ":\n"
                                      << example.Source;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpExamples, ::testing::ValuesIn(PagesWithExamples()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores: "a-b.md"
                           // becomes "a_b_md". Two pages that map to one name would clash.
                           for (char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(HelpTables, EveryKeywordOfTheLanguageHasAnIndexEntry) {
  InitStandardSymbols();
  ASSERT_FALSE(Book().Empty());
  const auto& symbols = StandardSymbols();
  std::vector<std::string> missing;
  // These lists count from 1, so the last item is at Count(). Missing keys are gathered so that
  // one failure names them all.
  for (int32_t i = 1; i <= symbols.Symbols.Count(); ++i) {
    const std::string key(symbols.Symbols.Item(i).Name.view());
    if (Book().TopicForKeyword(key).empty()) missing.push_back(key);
  }
  for (int32_t i = 1; i <= symbols.FormMembers.Count(); ++i) {
    const std::string key(symbols.FormMembers.Item(i).Key.view());
    if (Book().TopicForKeyword(key).empty()) missing.push_back(key);
  }
  std::string list;
  for (const auto& k : missing)
    list += k + " ";
  EXPECT_TRUE(missing.empty()) << missing.size() << " without an entry: " << list;
}

TEST(HelpTables, EveryWindowsContextNumberHasATopic) {
  for (int32_t context : kWindowHelpContexts)
    EXPECT_FALSE(Book().TopicForContext(context).empty()) << context;
}

TEST(HelpTables, EveryLinkReachesAPageAndEveryPageIsReachable) {
  // The contents page needs no link to it. Others count as reached when any page links to them or
  // the index names them; no path from the contents is followed.
  std::set<std::string> reached = {THelpBook::kContents};
  for (const auto& topic : Book().Topics())
    for (const auto& link : Book().Links(topic.Name)) {
      EXPECT_FALSE(link.Topic.empty()) << topic.Name << ": " << link.Target;
      reached.insert(link.Topic);
    }
  for (const auto& entry : Book().Index())
    reached.insert(entry.Topic);
  for (const auto& topic : Book().Topics())
    EXPECT_TRUE(reached.count(topic.Name))
        << topic.Name << " is reached by no link and no index entry";
}

TEST(HelpTables, EveryPageHasATitleAndEveryExampleAResult) {
  for (const auto& topic : Book().Topics()) {
    EXPECT_NE(topic.Title, topic.Name) << topic.Name << " has no \"# \" title";
    // A program block without its result block is a mistake of the page.
    size_t programs = 0;
    // The line feed in each fence keeps the first from matching "```torvan forms", so no block is
    // counted twice.
    for (const char* fence : {"```torvan\n", "```torvan forms\n"})
      for (size_t at = topic.Text.find(fence); at != std::string::npos;
           at = topic.Text.find(fence, at + 1))
        ++programs;
    EXPECT_EQ(programs, Book().Examples(topic.Name).size()) << topic.Name;
  }
}

} // namespace
} // namespace torvan
