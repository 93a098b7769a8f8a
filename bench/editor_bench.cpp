// The editor engine on a 10,000-line script: a whole-text scan, 500
// characters typed into the middle (each keystroke a command with its scan
// and undo step), and replacing every occurrence of a common word.
// Prints milliseconds per scan and per keystroke, the replace time and the
// undo memory after the 500 edits. Then the milliseconds per keystroke and
// the memory 500 keystrokes cost on 10,000 and 100,000 lines: the history's
// own bytes and the growth of the resident set from the loaded text (freed
// heap handed back before each reading, so that only what is held counts).
// Last the milliseconds per keystroke that adds or removes a bracket in the
// middle of 100,000 lines.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "compiler/Uexpr.h"
#include "editor/editor_core.h"
#include "editor/highlighter.h"

using namespace torvan;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string Script(int lines) {
  static const char* const kBody[] = {
      "FUNCTION Step%d(value, count)",
      "  // accumulate the value over count rounds",
      "  total := 0; CONST limit%d = 100",
      "  FOR i := 1 TO count",
      "    IF (value[i] > limit%d) AND (i <> $FF) THEN total := total + value[i] * 1.5E3",
      "    ELSE total := total - ABS(value[i]) + #1010",
      "    END",
      "  END",
      "  { the result goes back",
      "    to the caller }",
      "  RESULT := 'done ' & STR(total) & \" value\"",
      "END",
  };
  std::string text;
  char buf[200];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(buf, sizeof buf, kBody[i % 12], i / 12);
    text += buf;
    if (i + 1 < lines) text += '\r';
  }
  return text;
}

double ResidentMB() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// An 80 x 25 view with the real highlighter.
void Prepare(TCodeEditCore& editor) {
  editor.SetCellSize(8, 16);
  editor.SetClientSize(80 * 8, 25 * 16);
  editor.OnHighlight = [] { return std::make_unique<THText>(); };
  editor.Loaded();
}

// 500 keystrokes at the start of line `line`, with a line end now and then.
// At a line's start every keystroke changes the text (at a line end the
// scan would take typed blanks away again).
void Type500(TCodeEditCore& editor, int line) {
  editor.GotoLine(line);
  editor.Execute(2036, false);
  const std::string typed = "  x := value * 2 + 1 ";
  for (int i = 0; i < 500; ++i) {
    const char c = typed[static_cast<size_t>(i) % typed.size()];
    editor.Execute(c == ' ' && i % 50 == 49 ? 13 : static_cast<unsigned char>(c), false);
  }
}

// A fresh editor on a script of `lines` lines, typed into in the middle:
// the milliseconds per keystroke and the memory the keystrokes hold.
void KeystrokeMemory(int lines) {
  TRecordingEditorHost host;
  TCodeEditCore editor(&host);
  Prepare(editor);
  editor.SetText(Script(lines));
  const double before = ResidentMB();
  const auto t0 = Clock::now();
  Type500(editor, lines / 2);
  const double keys = MsSince(t0);
  const double after = ResidentMB();
  std::printf("keystroke ms at %d lines %.3f\n", lines, keys / 500);
  std::printf("memory after 500 keystrokes on %d lines: text %.1f MB, undo %.3f MB (%d steps), "
              "resident %+.1f MB\n",
              lines, static_cast<double>(editor.RawText().size()) / (1024.0 * 1024.0),
              static_cast<double>(editor.UndoMemory()) / (1024.0 * 1024.0), editor.UndoCount(),
              after - before);
}

// Brackets typed and taken away again in the middle of `lines` lines: each
// such keystroke renumbers the pairs of every line after it.
void BracketKeys(int lines) {
  TRecordingEditorHost host;
  TCodeEditCore editor(&host);
  Prepare(editor);
  editor.SetText(Script(lines));
  editor.GotoLine(lines / 2);
  editor.Execute(2036, false);
  const auto t0 = Clock::now();
  for (int i = 0; i < 50; ++i)
    editor.Execute('(', false);
  for (int i = 0; i < 50; ++i)
    editor.Execute(8, false);
  std::printf("bracket keystroke ms at %d lines %.3f\n", lines, MsSince(t0) / 100);
}

} // namespace

int main() {
  InitStandardSymbols();
  TRecordingEditorHost host;
  TCodeEditCore editor(&host);
  Prepare(editor);
  const std::string text = Script(10000);
  editor.SetText(text);

  double scan = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    editor.Rehighlight();
    scan = std::min(scan, MsSince(t0));
  }
  size_t runs = 0;
  for (int32_t y = 0; y < editor.Highlighter()->LineCount(); ++y)
    runs += editor.Highlighter()->LineRuns(y).size();
  std::printf("scan ms %.3f (%d lines, %zu bytes, %zu runs)\n", scan,
              editor.Highlighter()->LineCount(), editor.RawText().size(), runs);

  const auto t0 = Clock::now();
  Type500(editor, 5000);
  const double keys = MsSince(t0);
  std::printf("keystroke ms %.3f (500 keystrokes %.1f ms)\n", keys / 500, keys);
  std::printf("undo entries %d, undo memory after 500 edits %.3f MB\n", editor.UndoCount(),
              static_cast<double>(editor.UndoMemory()) / (1024.0 * 1024.0));

  host.HasReplace = true;
  host.ReplaceAnswer = {"value", "amount", false};
  editor.Execute(3036, false);
  editor.Execute(2036, false);
  const size_t before = editor.RawText().size();
  const auto t1 = Clock::now();
  editor.Execute(18, false);
  const double replace = MsSince(t1);
  // "amount" is one character longer than "value".
  std::printf("replace ms %.3f (%zu occurrences of \"value\")\n", replace,
              editor.RawText().size() - before);

  KeystrokeMemory(10000);
  KeystrokeMemory(100000);
  BracketKeys(100000);
  return 0;
}
