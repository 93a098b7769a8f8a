/*
 * Turns a help command and its data into a topic of the current book, loaded on first use, and
 * passes it to the ShowTopic callback.
 */
#include "platform/help.h"

#include <cstdlib>

namespace torvan {

THelp& Help() {
  static THelp help;
  return help;
}

void THelp::SetHelpFolder(const std::string& helpFolder) {
  folder_ = helpFolder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  // Frees the old book, so pointers Book() gave out earlier must not be used after this; the next
  // call loads from the new folder.
  book_.reset();
  loaded_ = false;
}

const THelpBook* THelp::Book() {
  if (!loaded_) {
    // Set before the attempt, so a failed load is not repeated until the folder is set again.
    loaded_ = true;
    auto book = std::make_unique<THelpBook>();
    if (!folder_.empty() && book->Load(folder_)) book_ = std::move(book);
  }
  return book_.get();
}

THelpResult THelp::Show(const THelpShow& show) {
  if (ShowTopic) ShowTopic(show);
  return THelpResult::Opened;
}

THelpResult THelp::HtmlHelpCall(int32_t command, const std::string& data) {
  last_ = {command, data};
  const THelpBook* book = Book();
  if (!book) return THelpResult::NoHelpInstalled;
  if (command == hcHelpContext) {
    char* end = nullptr;
    const long context = std::strtol(data.c_str(), &end, 10);
    // The whole text must be a number: "12" looks up context 12, while "12x" or empty data shows
    // the contents page.
    std::string topic =
        data.empty() || *end ? std::string() : book->TopicForContext(static_cast<int32_t>(context));
    return Show({topic.empty() ? THelpBook::kContents : topic, std::string()});
  }
  if (command == hcKeywordLookup) {
    const std::string topic = book->TopicForKeyword(data);
    // A keyword without a topic is itself handed on, in the second field.
    return topic.empty() ? Show({std::string(), data}) : Show({topic, std::string()});
  }
  if (data.empty()) return Show({THelpBook::kContents, std::string()});
  // A topic is a page of the book, never a path out of it.
  const std::string topic = book->ResolveLink(THelpBook::kContents, data);
  if (topic.empty()) return THelpResult::TopicMissing;
  return Show({topic, std::string()});
}

THelpResult THelp::HtmlHelpKeyword(const std::string& keyword) {
  return HtmlHelpCall(hcKeywordLookup, keyword);
}

} // namespace torvan
