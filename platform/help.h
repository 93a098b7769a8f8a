// The help calls: the program's help is a folder of HTML pages beside the
// program ("help/"), opened in the desktop's browser. Without that folder
// the call reports that no help is installed. A call never blocks and
// never fails loudly: the browser is started and left to itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace torvan {

enum class THelpResult { Opened, NoHelpInstalled, TopicMissing };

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

  // `helpFolder`: the folder of HTML pages (with or without a trailing "/").
  void SetHelpFolder(const std::string& helpFolder);
  const std::string& HelpFolder() const noexcept { return folder_; }

  // A topic page ("index.html" when empty), a context number's page
  // ("context-N.html") or the keyword's page ("keyword-WORD.html", the word
  // upper-cased; the index when there is no such page).
  THelpResult HtmlHelpCall(int32_t command, const std::string& data);
  THelpResult HtmlHelpKeyword(const std::string& keyword);

  const THelpRequest& LastRequest() const noexcept { return last_; }
  // Opens a page; the default starts "xdg-open" detached. Tests replace it.
  std::function<void(const std::string& path)> OpenPage;

  static constexpr const char* kNoHelpMessage = "No help is installed";

 private:
  THelpResult Open(const std::string& page, bool indexWhenMissing);

  std::string folder_;
  THelpRequest last_;
};

THelp& Help();

// Starts `program` with one argument, detached: the caller never waits.
void StartDetached(const std::string& program, const std::string& argument);

} // namespace torvan
