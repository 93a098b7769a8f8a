#include "platform/help.h"

#include <cctype>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torvan {

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file name made of the characters that are safe in one.
std::string SafeName(const std::string& text) {
  std::string name;
  for (char c : text)
    name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : '_';
  return name;
}

} // namespace

void StartDetached(const std::string& program, const std::string& argument) {
  // The child starts the program and ends at once, so the program is
  // nobody's child to wait for and no zombie is left.
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    pid_t grandchild;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    posix_spawnp(&grandchild, program.c_str(), nullptr, nullptr, argv, environ);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
}

THelp& Help() {
  static THelp help;
  return help;
}

void THelp::SetHelpFolder(const std::string& helpFolder) {
  folder_ = helpFolder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

THelpResult THelp::Open(const std::string& page, bool indexWhenMissing) {
  if (folder_.empty() || !IsFolder(folder_)) return THelpResult::NoHelpInstalled;
  std::string path = folder_ + page;
  if (!IsFile(path)) {
    if (!indexWhenMissing) return THelpResult::TopicMissing;
    path = folder_ + "index.html";
    if (!IsFile(path)) return THelpResult::TopicMissing;
  }
  if (OpenPage)
    OpenPage(path);
  else
    StartDetached("xdg-open", path);
  return THelpResult::Opened;
}

THelpResult THelp::HtmlHelpCall(int32_t command, const std::string& data) {
  last_ = {command, data};
  if (command == hcHelpContext) return Open("context-" + SafeName(data) + ".html", true);
  if (command == hcKeywordLookup) return Open("keyword-" + SafeName(data) + ".html", true);
  if (data.empty()) return Open("index.html", false);
  // A topic is a page name inside the folder, never a path out of it.
  if (data.find("..") != std::string::npos || data.front() == '/') return THelpResult::TopicMissing;
  return Open(data, false);
}

THelpResult THelp::HtmlHelpKeyword(const std::string& keyword) {
  return HtmlHelpCall(hcKeywordLookup, keyword);
}

} // namespace torvan
