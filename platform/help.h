// The help calls: the program's help is a folder of Markdown pages beside
// the program ("help/"), read into a help book and shown by the help
// window that the application plugs in (ShowTopic). Without that folder
// the call reports that no help is installed. A call never blocks and
// never fails loudly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/help_book.h"

namespace torvan {

enum class THelpResult { Opened, NoHelpInstalled, TopicMissing };

// What the help window is asked to show: a topic of the book, or, when
// IndexFilter is not empty, the index filtered by that word.
struct THelpShow {
  std::string Topic;
  std::string IndexFilter;
};

struct THelpRequest {
  int32_t Command = 0;
  std::string Data; // the topic, the keyword or the context number as text
};

class THelp {
 public:
  // Commands of the help calls.
  static constexpr int32_t hcDisplayTopic = 0;
  static constexpr int32_t hcKeywordLookup = 13;
  static constexpr int32_t hcHelpContext = 15;

  // `helpFolder`: the folder of the pages (with or without a trailing
  // "/"); the book is read again at the next call.
  void SetHelpFolder(const std::string& helpFolder);

  // Command 0: the topic named by `data` (the contents when empty); 15: the
  // topic of a context number (the contents when no page has it); 13: the
  // keyword's entry (the index filtered by the word when there is none).
  THelpResult HtmlHelpCall(int32_t command, const std::string& data);
  THelpResult HtmlHelpKeyword(const std::string& keyword);

  const THelpRequest& LastRequest() const noexcept { return last_; }
  // The book of the help folder; null when there is no help.
  const THelpBook* Book();
  // Shows a topic; the application plugs its help window in here. Without
  // it a call finds its topic and shows nothing.
  std::function<void(const THelpShow& show)> ShowTopic;

  static constexpr const char* kNoHelpMessage = "No help is installed";

 private:
  THelpResult Show(const THelpShow& show);

  std::string folder_;
  std::unique_ptr<THelpBook> book_;
  bool loaded_ = false;
  THelpRequest last_;
};

THelp& Help();

} // namespace torvan
