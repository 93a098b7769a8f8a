// The help book over pages given as text: titles, index and context lines,
// contents, links, search, examples and the history of a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "platform/help_book.h"

namespace torvan {
namespace {

// A fresh book for each caller. The order of adding matters, because pages with equal search
// counts come back in it. Other tests rest on this wording, so one added word can shift several
// results.
THelpBook SmallBook() {
  THelpBook book;
  book.AddPage("contents.md",
               "# Contents\n<!-- context: 0 -->\n\n## Start\n- [Numbers](language/numbers.md)\n"
               "- [Missing](nowhere.md)\n## Keys\n- [Upcase](keywords/upcase.md)\n");
  // The word hex stands here three times, against once on the UPCASE page, which decides the
  // search order. The program is followed by a result block, so the two form an example.
  book.AddPage("language/numbers.md",
               "# Numbers\n<!-- keywords: $ # -->\nHex is $FF. hex hex.\n"
               "See [UPCASE](../keywords/upcase.md#top) and [web](https://x.org).\n"
               "```torvan\n$FF\n```\n\n```result\n255\n```\n");
  // A class block, a program marked forms and its result make one example. The last program has no
  // result, and its first line starts with # to show that headings are not read inside a block.
  book.AddPage("keywords/upcase.md",
               "# UPCASE\n<!-- keywords: UPCASE UpperCase -->\n<!-- context: 7 9 -->\n"
               "Text in upper case; not hex.\n```torvan-class Acc\nx := 1;\n```\n"
               "```torvan forms\nUPCASE('a')\n```\n```result\nA\n```\n"
               "```torvan\n# not a title\n```\nno result here\n");
  return book;
}

TEST(HelpBook, TitlesKeywordsAndContextsComeFromThePages) {
  const THelpBook book = SmallBook();
  ASSERT_EQ(book.Topics().size(), 3u);
  EXPECT_EQ(book.Find("keywords/upcase.md")->Title, "UPCASE");
  EXPECT_EQ(book.TopicForKeyword("upcase"), "keywords/upcase.md");
  // Blanks around the word and its letter case are both ignored, so this matches UpperCase.
  EXPECT_EQ(book.TopicForKeyword(" UPPERCASE "), "keywords/upcase.md");
  EXPECT_EQ(book.TopicForKeyword("$"), "language/numbers.md");
  EXPECT_EQ(book.TopicForKeyword("nothing"), "");
  EXPECT_EQ(book.TopicForContext(9), "keywords/upcase.md");
  EXPECT_EQ(book.TopicForContext(0), "contents.md");
  // The context line lists single numbers, not a range: 7 and 9 lead to the page and 8 between
  // them does not.
  EXPECT_EQ(book.TopicForContext(8), "");
}

TEST(HelpBook, TheIndexIsSortedAndFilteredByTheStartOfTheWord) {
  const THelpBook book = SmallBook();
  std::vector<std::string> all;
  for (const auto& e : book.Index())
    all.push_back(e.Keyword);
  EXPECT_EQ(all, (std::vector<std::string>{"#", "$", "UPCASE", "UpperCase"}));
  // The filter upp fits UpperCase in any letter case but not UPCASE, whose third letter is C.
  ASSERT_EQ(book.Index("upp").size(), 1u);
  EXPECT_EQ(book.Index("upp")[0].Topic, "keywords/upcase.md");
  EXPECT_TRUE(book.Index("x").empty());
}

TEST(HelpBook, SearchFindsEveryWordTitlesFirstThenByCount) {
  const THelpBook book = SmallBook();
  EXPECT_EQ(book.Search("HEX"),
            (std::vector<std::string>{"language/numbers.md", "keywords/upcase.md"}));
  // UPCASE's page holds the word in its title; the others as often, in page order.
  EXPECT_EQ(book.Search("upcase"),
            (std::vector<std::string>{"keywords/upcase.md", "contents.md", "language/numbers.md"}));
  // Every word must occur on the page: hex alone finds two pages, but zebra is on none.
  EXPECT_EQ(book.Search("hex zebra"), std::vector<std::string>{});
  EXPECT_TRUE(book.Search("  ").empty());
}

TEST(HelpBook, LinksResolveInsideTheBookOnly) {
  const THelpBook book = SmallBook();
  // A target is resolved from the folder of the page that holds the link: ../keywords/upcase.md in
  // language/ becomes keywords/upcase.md, and the part after # is dropped. From the top folder
  // ../contents.md climbs out of the book, so it gives an empty topic even though contents.md
  // exists.
  const struct {
    std::string from, target, topic;
  } cases[] = {
      {"language/numbers.md", "../keywords/upcase.md#top", "keywords/upcase.md"},
      {"language/numbers.md", "#part", "language/numbers.md"},
      {"contents.md", "language/numbers.md", "language/numbers.md"},
      {"contents.md", "./language/../language/numbers.md", "language/numbers.md"},
      {"contents.md", "../contents.md", ""},
      {"contents.md", "/etc/passwd", ""},
      {"contents.md", "https://x.org", ""},
      {"contents.md", "nowhere.md", ""},
      {"contents.md", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(book.ResolveLink(c.from, c.target), c.topic) << c.target;
  const auto links = book.Links("language/numbers.md");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Topic, "keywords/upcase.md");
  EXPECT_EQ(links[1].Topic, "");
}

TEST(HelpBook, ContentsGroupsTheLinksOfTheContentsPage) {
  const auto contents = SmallBook().Contents();
  ASSERT_EQ(contents.size(), 5u);
  EXPECT_EQ(contents[0].Title, "Start");
  EXPECT_EQ(contents[0].Level, 0);
  EXPECT_EQ(contents[1].Topic, "language/numbers.md");
  EXPECT_EQ(contents[2].Topic, "") << "a link to no page leads nowhere";
  EXPECT_EQ(contents[4].Title, "Upcase");
  EXPECT_TRUE(THelpBook().Contents().empty());
}

TEST(HelpBook, ExamplesPairAProgramWithItsResultAndTheLibraryBeforeIt) {
  const THelpBook book = SmallBook();
  const auto numbers = book.Examples("language/numbers.md");
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0].Source, "$FF\n");
  EXPECT_EQ(numbers[0].Result, "255\n");
  EXPECT_FALSE(numbers[0].Forms);
  const auto upcase = book.Examples("keywords/upcase.md");
  ASSERT_EQ(upcase.size(), 1u) << "a program without a result block is no example";
  EXPECT_TRUE(upcase[0].Forms);
  ASSERT_EQ(upcase[0].Library.size(), 1u);
  EXPECT_EQ(upcase[0].Library[0].Name, "Acc");
  EXPECT_TRUE(upcase[0].Library[0].IsClass);
  EXPECT_EQ(upcase[0].Library[0].Text, "x := 1;\n");
  EXPECT_EQ(book.Find("keywords/upcase.md")->Title, "UPCASE") << "a # line in a block is no title";
}

TEST(HelpBook, TheShownPageHidesTheIndexLinesAndIntroducesResults) {
  // The shown text differs from the stored page: keyword and context lines go, and a result fence
  // turns into a plain one under a Prints line.
  const std::string text = SmallBook().DisplayText("keywords/upcase.md");
  EXPECT_EQ(text.find("<!--"), std::string::npos);
  EXPECT_NE(text.find("*Prints:*\n\n```\nA\n```"), std::string::npos);
  EXPECT_NE(text.find("*The Class Acc in the library:*"), std::string::npos);
  EXPECT_EQ(SmallBook().DisplayText("none.md"), "");
}

TEST(HelpHistory, BackAndForwardOverTheTopicsSeen) {
  THelpHistory h;
  EXPECT_EQ(h.Current(), "");
  EXPECT_FALSE(h.CanBack());
  h.Visit("a");
  // A repeat of the current topic adds no entry. With a second a in the list, the three steps back
  // below would still read b, a, a, but Forward would then give a instead of b.
  h.Visit("a");
  h.Visit("b");
  h.Visit("c");
  EXPECT_EQ(h.Back(), "b");
  EXPECT_EQ(h.Back(), "a");
  EXPECT_EQ(h.Back(), "a") << "nothing before the first";
  EXPECT_EQ(h.Forward(), "b");
  h.Visit("d"); // drops c
  EXPECT_FALSE(h.CanForward());
  EXPECT_EQ(h.Back(), "b");
  EXPECT_EQ(h.Forward(), "d");
}

TEST(HelpBook, LoadingAFolderWithoutPagesFails) {
  THelpBook book;
  EXPECT_FALSE(book.Load("/no/such/folder"));
  EXPECT_TRUE(book.Empty());
  std::string folder = ::testing::TempDir() + "help_book_XXXXXX";
  // mkdtemp writes the real name over the X characters in place, so the string names the new
  // folder from here on.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  EXPECT_FALSE(book.Load(folder)) << "a folder without pages";
  rmdir(folder.c_str());
}

} // namespace
} // namespace torvan
