// The help book: the Markdown pages of the help folder, read into topics
// with their index entries, context numbers, links and examples, and the
// history of a help window. No user interface here: the help window shows
// what this model finds, and tests drive it without a display.
//
// A page is a ".md" file anywhere under the folder; its name inside the
// folder ("language/numbers.md", always with "/") names the topic. The
// first line that starts with "# " is its title. Lines of the form
//   <!-- keywords: UPCASE LOCASE -->
//   <!-- context: 103 -->
// give the keywords of the index and the windows' context numbers that
// open the page; they are not shown. "contents.md" is the contents: each
// "## " heading is a group, each "- [Title](page.md)" line under it an
// entry. An example is a fenced block tagged "torvan" followed (blank lines
// aside) by a block tagged "result": the program and what it prints (a
// program tagged "torvan forms" shows its forms as windows); blocks
// tagged "torvan-function NAME" or "torvan-class NAME" before the program
// put those items into the library for its run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace torvan {

// A library function or Class an example needs: a block tagged
// "torvan-function NAME" or "torvan-class NAME" before the program.
struct THelpLibraryItem {
  std::string Name;
  bool IsClass = false;
  std::string Text;
};

struct THelpExample {
  std::vector<THelpLibraryItem> Library;
  std::string Source;
  std::string Result;
  int32_t Line = 0;   // 1-based line of the program's first line
  bool Forms = false; // tagged "torvan forms": script forms are real windows
};

struct THelpTopic {
  std::string Name; // "language/numbers.md"
  std::string Title;
  std::string Text; // the page as written
  std::vector<std::string> Keywords;
  std::vector<int32_t> Contexts;
};

struct THelpIndexEntry {
  std::string Keyword; // as the page writes it
  std::string Topic;
};

struct THelpContentsEntry {
  std::string Title;
  std::string Topic; // empty for a group's heading
  int32_t Level = 0; // 0 a group, 1 an entry
};

struct THelpLink {
  std::string Target; // the link as written
  std::string Topic;  // the topic it reaches; empty when it reaches none
};

class THelpBook {
 public:
  static constexpr const char* kContents = "contents.md";

  // Reads every page under `folder`; false when there is no page at all.
  bool Load(const std::string& folder);
  // Adds one page (tests build books without files).
  void AddPage(const std::string& name, const std::string& text);

  bool Empty() const noexcept { return topics_.empty(); }
  const std::vector<THelpTopic>& Topics() const noexcept { return topics_; }
  const THelpTopic* Find(const std::string& name) const;

  // The topic of a context number; empty when no page declares it.
  std::string TopicForContext(int32_t context) const;
  // The topic of a keyword (case does not matter); empty when none.
  std::string TopicForKeyword(const std::string& keyword) const;
  // Every index entry in keyword order; with a filter only those whose
  // keyword starts with it (case does not matter).
  std::vector<THelpIndexEntry> Index(const std::string& filter = std::string()) const;
  // The topics whose title or text holds every word of `text` (case does
  // not matter): titles that hold them first, then by how often the words
  // occur.
  std::vector<std::string> Search(const std::string& text) const;
  std::vector<THelpContentsEntry> Contents() const;

  // The topic a link on page `from` reaches ("#part" and a query cut off),
  // empty for a link out of the book or to no page.
  std::string ResolveLink(const std::string& from, const std::string& target) const;
  // Every Markdown link of a topic, resolved.
  std::vector<THelpLink> Links(const std::string& topic) const;
  // The examples of a topic.
  std::vector<THelpExample> Examples(const std::string& topic) const;
  // The page to show: without the index and context lines, and each
  // example's result introduced as what it prints.
  std::string DisplayText(const std::string& topic) const;

 private:
  std::vector<THelpTopic> topics_;
  std::map<std::string, size_t> byName_;
  std::map<std::string, std::string> byKeyword_; // upper-cased keyword
  std::map<int32_t, std::string> byContext_;
};

// Back and forward over the topics a window showed.
class THelpHistory {
 public:
  // A new topic: it becomes the current one, the forward list is dropped.
  // The same topic again adds nothing.
  void Visit(const std::string& topic);
  bool CanBack() const noexcept { return current_ > 0; }
  bool CanForward() const noexcept { return current_ + 1 < items_.size(); }
  // The topic then current; the current one when there is no step.
  const std::string& Back();
  const std::string& Forward();
  const std::string& Current() const;

 private:
  std::vector<std::string> items_;
  size_t current_ = 0;
};

} // namespace torvan
