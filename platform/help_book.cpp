/*
 * Turns the text of help pages into topics and answers lookups on them. AddPage scans a page once
 * for title, keywords and context numbers, stores the topic in topics_ and fills three maps: names
 * lead to positions in topics_, keywords and contexts lead to names. Links, examples, contents and
 * display text are not stored; each call parses the page's Text again. Load empties the book
 * before reading, so pointers from Find and earlier answers describe the old book. THelpHistory is
 * separate and holds only topic names.
 */
#include "platform/help_book.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvan {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only "\n", and Load reads in binary, so a page with "\r\n" endings would
    // otherwise keep "\r" on each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// The words of a "<!-- name: ... -->" line; false for any other line.
bool MetaLine(const std::string& line, const std::string& name, std::vector<std::string>& words) {
  const std::string text = Trim(line);
  const std::string open = "<!-- " + name + ":";
  // The size check keeps the subtraction below from wrapping. For "<!-- context: 103 -->" the
  // opening takes 13 of 21 characters and "-->" takes 3, leaving the 5 of " 103 ".
  if (text.rfind(open, 0) != 0 || text.size() < open.size() + 3 ||
      text.compare(text.size() - 3, 3, "-->") != 0)
    return false;
  words = Words(text.substr(open.size(), text.size() - open.size() - 3));
  return true;
}

// "torvan-function NAME" or "torvan-class NAME": fills `item` when given.
bool LibraryTag(const std::string& tag, THelpLibraryItem* item) {
  for (const char* kind : {"torvan-function ", "torvan-class "}) {
    const std::string prefix = kind;
    if (tag.rfind(prefix, 0) != 0 || Trim(tag.substr(prefix.size())).empty()) continue;
    if (item) {
      item->Name = Trim(tag.substr(prefix.size()));
      item->IsClass = prefix == "torvan-class ";
    }
    return true;
  }
  return false;
}

bool IsMetaLine(const std::string& line) {
  std::vector<std::string> words;
  return MetaLine(line, "keywords", words) || MetaLine(line, "context", words);
}

// The tag of a fence line ("```torvan" gives "torvan"); false for others.
bool Fence(const std::string& line, std::string& tag) {
  // Only a fence at the very start of a line counts, not an indented one. A plain closing fence
  // gives an empty tag.
  if (line.rfind("```", 0) != 0) return false;
  tag = Trim(line.substr(3));
  return true;
}

// "a/b/../c" gives "a/c"; false when it climbs out of the book.
bool Normalize(const std::string& path, std::string& result) {
  // Parts form a stack: "a/b/../c" pushes a and b, pops b, then pushes c. A ".." with nothing left
  // to pop fails, and so does a path that cancels out to nothing, such as "a/..".
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  result.clear();
  for (const auto& p : parts)
    result += (result.empty() ? "" : "/") + p;
  return !result.empty();
}

size_t CountOf(const std::string& text, const std::string& word) {
  size_t count = 0;
  // Counts occurrences that do not overlap. `word` must not be empty, or the position would never
  // advance; Search passes words split at white space, which are never empty.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
    ++count;
  return count;
}

} // namespace

bool THelpBook::Load(const std::string& folder) {
  namespace fs = std::filesystem;
  topics_.clear();
  byName_.clear();
  byKeyword_.clear();
  byContext_.clear();
  std::error_code error;
  const fs::path root(folder);
  if (!fs::is_directory(root, error)) return false;
  std::vector<std::string> names;
  // The error code overloads report a folder that cannot be read through `error` instead of
  // throwing; the walk then ends with the names found so far.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".md")
      names.push_back(it->path().lexically_relative(root).generic_string());
  }
  // Directory order is unspecified. Sorting fixes which page wins a keyword or context number
  // declared twice, and the topic order that breaks ties in Index and Search.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::ifstream in(root / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    AddPage(name, text.str());
  }
  return !topics_.empty();
}

void THelpBook::AddPage(const std::string& name, const std::string& text) {
  THelpTopic topic;
  topic.Name = name;
  topic.Text = text;
  bool inFence = false;
  for (const auto& line : Lines(text)) {
    std::string tag;
    // Fenced lines are skipped so that a "# " line inside an example is not taken for the title.
    // The closing fence falls through, but matches none of the tests below.
    if (Fence(line, tag)) inFence = !inFence;
    if (inFence) continue;
    std::vector<std::string> words;
    if (topic.Title.empty() && line.rfind("# ", 0) == 0) topic.Title = Trim(line.substr(2));
    if (MetaLine(line, "keywords", words))
      topic.Keywords.insert(topic.Keywords.end(), words.begin(), words.end());
    if (MetaLine(line, "context", words))
      for (const auto& w : words)
        topic.Contexts.push_back(std::atoi(w.c_str()));
  }
  if (topic.Title.empty()) topic.Title = name;
  // emplace keeps an existing entry, so the first page added with a keyword or context number owns
  // it. Keys are upper-cased here and in TopicForKeyword alike.
  for (const auto& k : topic.Keywords)
    byKeyword_.emplace(Upper(k), name);
  for (int32_t c : topic.Contexts)
    byContext_.emplace(c, name);
  // A page added again under its name takes over its old slot, so the positions held in byName_
  // stay right.
  if (auto it = byName_.find(name); it != byName_.end()) {
    topics_[it->second] = std::move(topic);
  } else {
    byName_[name] = topics_.size();
    topics_.push_back(std::move(topic));
  }
}

// The pointer leads into topics_ and holds only until the next Load or AddPage, which may move the
// elements.
const THelpTopic* THelpBook::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &topics_[it->second];
}

std::string THelpBook::TopicForContext(int32_t context) const {
  auto it = byContext_.find(context);
  return it == byContext_.end() ? std::string() : it->second;
}

std::string THelpBook::TopicForKeyword(const std::string& keyword) const {
  auto it = byKeyword_.find(Upper(Trim(keyword)));
  return it == byKeyword_.end() ? std::string() : it->second;
}

std::vector<THelpIndexEntry> THelpBook::Index(const std::string& filter) const {
  const std::string start = Upper(Trim(filter));
  std::vector<THelpIndexEntry> entries;
  // Walks the topics, not byKeyword_, so a keyword declared by several pages gets an entry for
  // each, in the page's own spelling. An empty filter is a prefix of every keyword.
  for (const auto& topic : topics_)
    for (const auto& k : topic.Keywords)
      if (Upper(k).rfind(start, 0) == 0) entries.push_back({k, topic.Name});
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return Upper(a.Keyword) < Upper(b.Keyword);
  });
  return entries;
}

std::vector<std::string> THelpBook::Search(const std::string& text) const {
  const std::vector<std::string> words = Words(Lower(text));
  // Without words, `all` would stay true below and every page would be a hit.
  if (words.empty()) return {};
  struct Hit {
    const THelpTopic* topic;
    bool inTitle;
    size_t count;
  };
  std::vector<Hit> hits;
  for (const auto& topic : topics_) {
    const std::string title = Lower(topic.Title);
    const std::string body = Lower(topic.Text);
    bool all = true, inTitle = true;
    size_t count = 0;
    // Words match as substrings, and title and text may share them out. Searching "date time" on a
    // page titled "Date", with "date" once and "time" three times in its text, gives a hit with
    // inTitle false and count 4.
    for (const auto& w : words) {
      const bool t = title.find(w) != std::string::npos;
      const size_t n = CountOf(body, w);
      all = all && (t || n > 0);
      inTitle = inTitle && t;
      count += n;
    }
    if (all) hits.push_back({&topic, inTitle, count});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.inTitle != b.inTitle) return a.inTitle;
    return a.count > b.count;
  });
  std::vector<std::string> names;
  for (const auto& h : hits)
    names.push_back(h.topic->Name);
  return names;
}

std::vector<THelpContentsEntry> THelpBook::Contents() const {
  std::vector<THelpContentsEntry> entries;
  const THelpTopic* contents = Find(kContents);
  if (!contents) return entries;
  for (const auto& line : Lines(contents->Text)) {
    if (line.rfind("## ", 0) == 0) {
      entries.push_back({Trim(line.substr(3)), std::string(), 0});
      continue;
    }
    // Trimming lets indented items count too, still at level 1.
    const std::string item = Trim(line);
    if (item.rfind("- [", 0) != 0) continue;
    const size_t close = item.find("](", 3);
    const size_t end = close == std::string::npos ? close : item.find(')', close + 2);
    if (end == std::string::npos) continue;
    // For "- [Numbers](a.md)" `close` is 10, so the title is the 7 characters from 3. An entry
    // whose link reaches no page stays listed with an empty Topic; Level tells it from a heading.
    entries.push_back({item.substr(3, close - 3),
                       ResolveLink(kContents, item.substr(close + 2, end - close - 2)), 1});
  }
  return entries;
}

std::string THelpBook::ResolveLink(const std::string& from, const std::string& target) const {
  std::string path = target.substr(0, target.find_first_of("#?"));
  // Nothing is left before "#" or "?": "#part" means the page itself, while an empty target or a
  // bare query reaches nothing.
  if (path.empty()) return target.empty() || target[0] != '#' ? std::string() : from;
  if (path.find(':') != std::string::npos || path[0] == '/') return std::string();
  const size_t slash = from.rfind('/');
  // Links are relative to the folder of the linking page: "../contents.md" on
  // "language/numbers.md" becomes "language/../contents.md", then "contents.md".
  const std::string folder = slash == std::string::npos ? std::string() : from.substr(0, slash + 1);
  std::string name;
  if (!Normalize(folder + path, name) || !Find(name)) return std::string();
  return name;
}

std::vector<THelpLink> THelpBook::Links(const std::string& topic) const {
  std::vector<THelpLink> links;
  const THelpTopic* page = Find(topic);
  if (!page) return links;
  bool inFence = false;
  for (const auto& line : Lines(page->Text)) {
    std::string tag;
    if (Fence(line, tag)) inFence = !inFence;
    if (inFence) continue;
    for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const size_t end = line.find(')', at + 2);
      // With no ")" after this point, no later link on the line can close either.
      if (end == std::string::npos) break;
      const std::string target = line.substr(at + 2, end - at - 2);
      links.push_back({target, ResolveLink(topic, target)});
    }
  }
  return links;
}

std::vector<THelpExample> THelpBook::Examples(const std::string& topic) const {
  std::vector<THelpExample> examples;
  const THelpTopic* page = Find(topic);
  if (!page) return examples;
  const std::vector<std::string> lines = Lines(page->Text);
  // Reads the block that opens at line `i`; `i` ends after its closing fence.
  auto block = [&](size_t& i) {
    std::string text;
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i)
      text += lines[i] + "\n";
    // A block left open at the end of the page has no closing fence to step over.
    if (i < lines.size()) ++i;
    return text;
  };
  std::vector<THelpLibraryItem> library;
  for (size_t i = 0; i < lines.size();) {
    std::string tag;
    if (!Fence(lines[i], tag)) {
      ++i;
      continue;
    }
    if (LibraryTag(tag, nullptr)) {
      THelpLibraryItem item;
      LibraryTag(tag, &item);
      item.Text = block(i);
      library.push_back(std::move(item));
      continue;
    }
    if (tag != "torvan" && tag != "torvan forms") {
      // Other blocks are skipped whole, so their closing fence is not read as an opening one.
      // Collected library items stay waiting for the next program.
      block(i);
      continue;
    }
    THelpExample example;
    example.Forms = tag == "torvan forms";
    // The items serve this program only, even if it turns out to have no result.
    example.Library = std::move(library);
    library.clear();
    example.Line = static_cast<int32_t>(i) + 2;
    example.Source = block(i);
    // Looks ahead without moving `i`: if the next block is no result, the program is dropped and
    // the main loop reads that block normally.
    size_t next = i;
    while (next < lines.size() && Trim(lines[next]).empty())
      ++next;
    if (next < lines.size() && Fence(lines[next], tag) && tag == "result") {
      i = next;
      example.Result = block(i);
      examples.push_back(std::move(example));
    }
  }
  return examples;
}

std::string THelpBook::DisplayText(const std::string& topic) const {
  const THelpTopic* page = Find(topic);
  if (!page) return std::string();
  std::string text;
  bool inFence = false;
  for (const auto& line : Lines(page->Text)) {
    std::string tag;
    if (Fence(line, tag)) {
      if (!inFence && tag == "result") {
        text += "*Prints:*\n\n```\n";
        // Set by hand, since the `continue` skips the toggle below. The closing fence then goes
        // through the toggle and is copied as written.
        inFence = true;
        continue;
      }
      THelpLibraryItem item;
      if (!inFence && LibraryTag(tag, &item)) {
        text += std::string(item.IsClass ? "*The Class " : "*The function ") + item.Name +
                " in the library:*\n\n```\n";
        inFence = true;
        continue;
      }
      inFence = !inFence;
    }
    if (!inFence && IsMetaLine(line)) continue;
    text += line + "\n";
  }
  return text;
}

void THelpHistory::Visit(const std::string& topic) {
  if (!items_.empty() && items_[current_] == topic) return;
  // Cuts off the forward part: after A, B, C and two steps back, visiting D leaves A, D with D
  // current. While items_ is not empty, current_ is a valid position.
  if (!items_.empty()) items_.resize(current_ + 1);
  items_.push_back(topic);
  current_ = items_.size() - 1;
}

const std::string& THelpHistory::Back() {
  if (CanBack()) --current_;
  return Current();
}

const std::string& THelpHistory::Forward() {
  if (CanForward()) ++current_;
  return Current();
}

const std::string& THelpHistory::Current() const {
  // Static, so that the reference returned for an empty history outlives the call.
  static const std::string none;
  return items_.empty() ? none : items_[current_];
}

} // namespace torvan
