// Shared by the source-text targets.
#pragma once

#include <cctype>
#include <span>
#include <string>
#include <sstream>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "fuzz/support.h"

namespace torvan::fuzz {

// Whether `text` matches `pattern`, where "*" stands for any characters
// (line breaks included: names in messages come from the source).
inline bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// The messages compiles and runs may end with (fuzz/messages.txt), each a
// pattern with "*" where a name, a number or a quoted text goes.
inline const std::vector<std::string>& KnownMessages() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> list;
    std::istringstream lines(ReadAll(TORVAN_FUZZ_MESSAGES));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) list.push_back(line);
    if (list.empty()) Fail("no message list at " TORVAN_FUZZ_MESSAGES);
    return list;
  }();
  return patterns;
}

// A message without the run-time mark in front and the line number after.
inline std::string_view MessageCore(std::string_view text) {
  if (text.substr(0, 5) == "(RT) ") text.remove_prefix(5);
  const size_t line = text.rfind(" - Line ");
  if (line != std::string_view::npos &&
      text.find_first_not_of("0123456789", line + 8) == std::string_view::npos &&
      line + 8 < text.size())
    text = text.substr(0, line);
  return text;
}

// A compile or run error must be one of the engine's messages and point
// inside the text.
inline void CheckOutcome(const TRunOutcome& outcome, std::string_view source) {
  if (!outcome.Failed()) return;
  const std::string text = outcome.Text.str();
  Check(!text.empty(), "an error without a message", source);
  const std::string_view core = MessageCore(text);
  bool known = false;
  for (const std::string& pattern : KnownMessages())
    if ((known = GlobMatch(pattern, core))) break;
  Check(known, "a message not in fuzz/messages.txt", text + "\n" + std::string(source));
  if (core == "Out of memory") return;
  Check(outcome.ErrorPosition >= 0 && static_cast<size_t>(outcome.ErrorPosition) <= source.size(),
        "an error without a position inside the text", text);
}

// Whether no word of `source` (letters, digits, "_" and 8-bit characters,
// upper-cased) contains one of `denied`.
inline bool FreeOfWords(std::string_view source, std::span<const char* const> denied) {
  std::string word;
  auto check = [&] {
    for (const char* d : denied)
      if (word.find(d) != std::string::npos) return false;
    word.clear();
    return true;
  };
  for (char c : source) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_' || u >= 128) {
      word += static_cast<char>(std::toupper(u));
    } else if (!word.empty() && !check()) {
      return false;
    }
  }
  return word.empty() || check();
}

// Whether the program may end with an ERROR(...) of its own, whose text no
// list of the engine's messages holds.
inline bool RaisesOwnErrors(std::string_view source) {
  static const char* const kError[] = {"ERROR"};
  return !FreeOfWords(source, kError);
}

// CheckOutcome, but of a program that may raise its own errors only the
// error's position is checked.
inline void CheckOutcomeOrOwnError(const TRunOutcome& outcome, std::string_view source) {
  if (!RaisesOwnErrors(source)) return CheckOutcome(outcome, source);
  if (!outcome.Failed()) return;
  Check(outcome.ErrorPosition >= 0 && static_cast<size_t>(outcome.ErrorPosition) <= source.size(),
        "an error without a position inside the text", outcome.Text.str());
}

// A program the run target may run: it names nothing that reaches outside
// the process (files, folders, programs, libraries, raw memory, windows,
// the clipboard, timers, waits).
inline bool SafeToRun(std::string_view source) {
  static const char* const kDenied[] = {
      "FILE", "DIR",  "PATH",   "SAVE",    "LOAD",    "EXEC",    "SHELL", "RUN",   "API",
      "DLL",  "OBJ",  "CLIP",   "MEM",     "ADDR",    "BUF",     "WAIT",  "SLEEP", "MSG",
      "SHOW", "FORM", "CTR",    "PRINTER", "TIMER",   "CONFIRM", "READ",  "WRITE", "MOVE",
      "COPY", "REN",  "MAKE",   "SELECT",  "GET",     "CALL",    "USE",   "BEEP",  "INPUT",
      "ASK",  "WIN",  "OUTPUT", "REF",     "SETTING", "ENV",     "CLASS", "NEW",   "UPDATE"};
  return FreeOfWords(source, kDenied);
}

} // namespace torvan::fuzz
