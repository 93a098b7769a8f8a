// Shared by the source-text targets.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "compiler/compile.h"
#include "fuzz/support.h"

namespace torvan::fuzz {

// A compile or run error must say something and point inside the text.
inline void CheckOutcome(const TRunOutcome& outcome, std::string_view source) {
  if (!outcome.Failed()) return;
  const std::string text = outcome.Text.str();
  Check(!text.empty(), "an error without a message", source);
  if (text == "Out of memory" || text == "(RT) Out of memory") return;
  Check(outcome.ErrorPosition >= 0 && static_cast<size_t>(outcome.ErrorPosition) <= source.size(),
        "an error without a position inside the text", text);
  Check(text.rfind("COMPILER ERROR", 0) != 0, "an internal compiler error", text);
}

// A program the run target may run: it names nothing that reaches outside
// the process (files, folders, programs, libraries, raw memory, windows,
// the clipboard, timers, waits).
inline bool SafeToRun(std::string_view source) {
  static const char* const kDenied[] = {
      "FILE", "DIR",  "PATH",  "SAVE", "LOAD",  "EXEC", "SHELL",  "RUN",  "API",  "DLL",
      "OBJ",  "CLIP", "MEM",   "ADDR", "BUF",   "WAIT", "SLEEP",  "MSG",  "SHOW", "FORM",
      "CTR",  "PRINTER", "TIMER", "CONFIRM", "READ", "WRITE", "MOVE", "COPY", "REN",
      "MAKE", "SELECT", "GET", "CALL", "USE", "BEEP", "INPUT", "ASK", "WIN", "OUTPUT",
      "REF",  "SETTING", "ENV", "CLASS", "NEW", "UPDATE"};
  std::string word;
  auto check = [&] {
    for (const char* denied : kDenied)
      if (word.find(denied) != std::string::npos) return false;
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

} // namespace torvan::fuzz
