// torvan-editcore: drives the editor's engine without a window. The text
// goes in through the Text property (-t TEXT or -f FILE), each step is a
// key, a mouse action, a menu item or a call of the editor, and the tool
// prints what the editor asked of its surroundings as it happens, then its
// state. A tool for tests, not a product feature.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "editor/editor_core.h"
#include "editor/highlighter.h"
#include "editor/key_map.h"
#include "workspace/UGlobals.h"
#include "workspace/startup.h"

using namespace torvan;

namespace {

int Usage() {
  std::fprintf(
      stderr, "usage: torvan-editcore [--data-dir DIR] [--ro] [--dbg] [--view C,L] [--runs]\n"
              "         [--find TEXT] [--rfind TEXT --rwith TEXT [--rprompt]] [--answers ynac...]\n"
              "         [-t TEXT | -f FILE] STEP...\n"
              "steps: N  N+s  type:TEXT  key:SPEC  cell:X,Y  down:X,Y  move:X,Y  up  dbl:X,Y\n"
              "       menu:TAG  text:TEXT  insert:TEXT  clip:TEXT  goto:N  pos:P  clear\n"
              "       restore:L,T,X,Y,S,E  STEP*K\n"
              "TEXT knows \\r \\n \\t \\\\ \\0 \\xHH\n");
  return 2;
}

// Turns the escapes of the usage text into bytes: a\x41 gives aA, and \0 puts a zero byte in the
// middle of the string. A lone backslash at the end, an unknown letter or a cut-off \x fails, and
// out then holds the part before it.
bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
    case 'r': out += '\r'; break;
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case '\\': out += '\\'; break;
    case '0': out += '\0'; break;
    case 'x': {
      if (i + 2 >= in.size()) return false;
      const std::string hex(in.substr(i + 1, 2));
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (hex.size() != 2 || *end) return false;
      out += static_cast<char>(v);
      i += 2;
      break;
    }
    default: return false;
    }
  }
  return true;
}

// The way back from Unescape, so that a line break or a binary byte in the text can't split an
// output line. Backslashes are doubled to keep the result readable by Unescape.
std::string Escape(std::string_view in) {
  std::string out;
  for (char ch : in) {
    // Where char is signed, byte 0xE4 would be negative and %02X would print FFFFFFE4; as unsigned
    // it gives \xE4.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\\': out += "\\\\"; break;
    case 0: out += "\\0"; break;
    default:
      if (c < 32 || c > 126) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      } else {
        out += ch;
      }
    }
  }
  return out;
}

// Takes exactly count decimal numbers with commas between them: "3,4" with count 2 gives 3 and 4.
// Empty text, a trailing comma or another character after a number fails, as strtol then consumes
// nothing or stops short of the end.
bool ParseInts(std::string_view s, std::vector<int32_t>& out, size_t count) {
  out.clear();
  std::string text(s);
  const char* p = text.c_str();
  while (true) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    out.push_back(static_cast<int32_t>(v));
    if (*end == '\0') break;
    if (*end != ',') return false;
    p = end + 1;
  }
  return out.size() == count;
}

// Cuts modifiers off the front one at a time, then looks up what is left: Ctrl+Shift+Left sets
// both bits and ends with Left. A plus at the very end is not taken as a separator, so "Ctrl+"
// falls through to the name lookup and fails.
bool ParseKey(std::string_view spec, int32_t& key, uint32_t& mods) {
  mods = 0;
  for (;;) {
    const size_t plus = spec.find('+');
    if (plus == std::string_view::npos || plus + 1 == spec.size()) break;
    const std::string_view m = spec.substr(0, plus);
    if (m == "Ctrl")
      mods |= emCtrl;
    else if (m == "Shift")
      mods |= emShift;
    else if (m == "Alt")
      mods |= emAlt;
    else
      return false;
    spec.remove_prefix(plus + 1);
  }
  static const std::map<std::string, int32_t, std::less<>> names = {
      {"Backspace", ekBackspace}, {"Tab", ekTab},       {"Enter", ekEnter},
      {"Escape", ekEscape},       {"Insert", ekInsert}, {"Delete", ekDelete},
      {"Home", ekHome},           {"End", ekEnd},       {"PageUp", ekPageUp},
      {"PageDown", ekPageDown},   {"Left", ekLeft},     {"Up", ekUp},
      {"Right", ekRight},         {"Down", ekDown},     {"F1", ekF1}};
  if (auto it = names.find(spec); it != names.end()) {
    key = it->second;
    return true;
  }
  if (spec.size() == 1) {
    const char c = spec[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      // Letters become upper case, c (99) giving C (67), so Ctrl+c and Ctrl+C are the same step.
      // An upper case letter does not add Shift; that must be written out.
      key = (c >= 'a' && c <= 'z') ? c - 32 : c;
      return true;
    }
  }
  return false;
}

struct TTool {
  TRecordingEditorHost host;
  // Takes the address of host, so host has to be declared above it: members are built in this
  // order and destroyed in reverse.
  TCodeEditCore editor{&host};
  size_t printed = 0;

  // Prints the events from printed onwards and moves printed past them, so each appears once
  // although Events is not emptied here. The text after the first blank is escaped, which keeps an
  // event with line breaks on one line.
  void Flush() {
    for (; printed < host.Events.size(); ++printed) {
      const std::string& e = host.Events[printed];
      const size_t blank = e.find(' ');
      if (blank == std::string::npos)
        std::printf("%s\n", e.c_str());
      else
        std::printf("%s %s\n", e.substr(0, blank).c_str(), Escape(e.substr(blank + 1)).c_str());
    }
  }

  // A character goes in as text with no key code, while the key step gives a key code with no
  // text. One that MapEditorKey maps to no command is dropped without an error.
  void Typed(unsigned char c) {
    const char s[1] = {static_cast<char>(c)};
    if (TEdCommand cmd = MapEditorKey(ekNone, 0, std::string_view(s, 1), editor.ReadOnly))
      editor.Execute(cmd.Code, cmd.Shift);
  }

  // Runs one step and returns false if it is unknown or its argument does not parse, which ends
  // the tool with code 2. A step without a colon is up, clear or a command number; 5+s runs
  // command 5 with shift.
  bool Step(std::string_view step) {
    const size_t colon = step.find(':');
    const std::string_view verb = step.substr(0, colon);
    const std::string_view arg = colon == std::string_view::npos ? "" : step.substr(colon + 1);
    std::vector<int32_t> n;
    std::string text;
    if (colon == std::string_view::npos) {
      if (step == "up") {
        editor.MouseUp();
        return true;
      }
      if (step == "clear") {
        editor.Clear();
        return true;
      }
      std::string_view digits = step;
      bool shift = false;
      if (digits.size() > 2 && digits.substr(digits.size() - 2) == "+s") {
        shift = true;
        digits.remove_suffix(2);
      }
      if (!ParseInts(digits, n, 1)) return false;
      editor.Execute(n[0], shift);
      return true;
    }
    if (verb == "type") {
      if (!Unescape(arg, text)) return false;
      for (char c : text)
        Typed(static_cast<unsigned char>(c));
    } else if (verb == "key") {
      int32_t key = 0;
      uint32_t mods = 0;
      if (!ParseKey(arg, key, mods)) return false;
      const TEdCommand cmd = MapEditorKey(key, mods, "", editor.ReadOnly);
      if (cmd.Help)
        editor.HelpKey();
      else if (cmd)
        editor.Execute(cmd.Code, cmd.Shift);
    } else if (verb == "cell") {
      if (!ParseInts(arg, n, 2)) return false;
      editor.SetCaret(n[0], n[1]);
    } else if (verb == "down" || verb == "move" || verb == "dbl") {
      if (!ParseInts(arg, n, 2)) return false;
      if (verb == "move") {
        editor.MouseMove(n[0], n[1]);
      } else {
        // A double click is played as press, release, double click, release, the order in which a
        // window gets it. A plain down leaves the button pressed for the move steps until up.
        editor.MouseDown(n[0], n[1]);
        if (verb == "dbl") {
          editor.MouseUp();
          editor.DoubleClick(n[0], n[1]);
          editor.MouseUp();
        }
      }
    } else if (verb == "menu") {
      if (!ParseInts(arg, n, 1)) return false;
      editor.PopupCommand(n[0]);
    } else if (verb == "text" || verb == "insert" || verb == "clip") {
      if (!Unescape(arg, text)) return false;
      if (verb == "text") {
        editor.SetText(text);
      } else if (verb == "insert") {
        editor.InsertText(text);
      } else {
        host.HasClipboard = true;
        host.Clipboard = text;
      }
    } else if (verb == "goto") {
      if (!ParseInts(arg, n, 1)) return false;
      editor.GotoLine(n[0]);
    } else if (verb == "pos") {
      if (!ParseInts(arg, n, 1)) return false;
      editor.SetCaretTextPos(n[0]);
    } else if (verb == "restore") {
      if (!ParseInts(arg, n, 6)) return false;
      TEdState state;
      // The current state is taken first so that fields not given in the step keep their values.
      // The step names the left column before the top line, while the view line of PrintState
      // prints the top line first.
      editor.SaveState(state);
      state.LeftCol = n[0];
      state.TopLine = n[1];
      state.CaretX = n[2];
      state.CaretY = n[3];
      state.SelStart = n[4];
      state.SelEnd = n[5];
      editor.RestoreState(state);
    } else {
      return false;
    }
    return true;
  }

  void PrintState(bool runs) {
    std::printf("text %s\n", Escape(editor.RawText()).c_str());
    std::printf("caret %d,%d\n", editor.CaretX(), editor.CaretY());
    std::printf("view %d,%d\n", editor.TopLine(), editor.LeftCol());
    std::printf("sel %d,%d\n", editor.SelStart(), editor.SelEnd());
    std::printf("undo %d\n", editor.UndoCount());
    std::string marks;
    for (int i = 0; i < kBookmarkCount; ++i)
      marks += (i ? "," : "") + std::to_string(editor.Bookmarks()[i]);
    std::printf("marks %s\n", marks.c_str());
    std::printf("match %d\n", editor.MatchValue());
    if (!runs) return;
    IHighlight* hl = editor.Highlighter();
    std::printf("lines %d longest %d\n", hl->LineCount(), hl->LongestLine());
    auto lines = hl->GetLines();
    for (size_t y = 0; y < lines.size(); ++y) {
      for (const TEditorWords& w : hl->LineRuns(static_cast<int32_t>(y))) {
        // Column counts from the start of the line, while GetTextRange and the output want a
        // position in the whole text: a line at 10 with a run in column 4 gives 14. Line numbers
        // are printed from 1.
        const int32_t start = lines[y].Start + w.Column;
        std::printf("run %zu %d %d %06X %s %d \"%s\"\n", y + 1, start, w.Length,
                    static_cast<unsigned>(w.Color), w.Bold ? "b" : "-", w.Pair,
                    Escape(hl->GetTextRange(start, w.Length)).c_str());
      }
    }
  }
};

} // namespace

int main(int argc, char** argv) {
  const char* dataDir = nullptr;
  bool readOnly = false, dbg = false, runs = false, haveText = false;
  int32_t cols = 80, rows = 25;
  std::string text;
  TTool tool;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--data-dir" && hasValue) {
      dataDir = argv[++i];
    } else if (a == "--ro") {
      readOnly = true;
    } else if (a == "--dbg") {
      dbg = true;
    } else if (a == "--runs") {
      runs = true;
    } else if (a == "--view" && hasValue) {
      std::vector<int32_t> v;
      if (!ParseInts(argv[++i], v, 2) || v[0] < 1 || v[1] < 1) return Usage();
      cols = v[0];
      rows = v[1];
    } else if (a == "--find" && hasValue) {
      tool.host.HasFind = true;
      if (!Unescape(argv[++i], tool.host.FindAnswer)) return Usage();
    } else if (a == "--rfind" && hasValue) {
      tool.host.HasReplace = true;
      if (!Unescape(argv[++i], tool.host.ReplaceAnswer.FindText)) return Usage();
    } else if (a == "--rwith" && hasValue) {
      if (!Unescape(argv[++i], tool.host.ReplaceAnswer.ReplaceText)) return Usage();
    } else if (a == "--rprompt") {
      tool.host.ReplaceAnswer.Prompt = true;
    } else if (a == "--answers" && hasValue) {
      for (const char* p = argv[++i]; *p; ++p) {
        switch (*p) {
        case 'y': tool.host.Answers.push_back(TReplaceAnswer::Yes); break;
        case 'n': tool.host.Answers.push_back(TReplaceAnswer::No); break;
        case 'a': tool.host.Answers.push_back(TReplaceAnswer::YesToAll); break;
        case 'c': tool.host.Answers.push_back(TReplaceAnswer::Cancel); break;
        default: return Usage();
        }
      }
    } else if (a == "-t" && hasValue) {
      if (!Unescape(argv[++i], text)) return Usage();
      haveText = true;
    } else if (a == "-f" && hasValue) {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "torvan-editcore: cannot read %s\n", argv[i]);
        return 1;
      }
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      haveText = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // An option whose value is missing matches none of the branches above and ends up here. With
      // a single dash, as in a final -t, it is taken for the first step instead and fails there.
      return Usage();
    } else {
      break;
    }
  }

  InitStandardSymbols();
  TWorkspace workspace;
  if (dataDir) {
    InitGlobals();
    const TStartResult start = LoadDataFileAtStart(workspace, TWorkspace::DataFilePath(dataDir));
    if (!start.Ok) {
      std::printf("%s\n", start.Message.c_str());
      return 1;
    }
  }
  TCodeEditCore& editor = tool.editor;
  editor.SetCellSize(8, 16);
  editor.SetForDbg(dbg);
  // Width and height are cells times 8 and 16 pixels: 80,25 gives 640 plus the gutter by 400. The
  // gutter is asked for after SetForDbg, so its width fits the chosen mode.
  editor.SetClientSize(cols * 8 + editor.GutterWidth(), rows * 16);
  editor.ReadOnly = readOnly;
  TFunctions* functions = dataDir ? &workspace.Functions : nullptr;
  editor.OnHighlight = [&tool, functions]() {
    auto hl = std::make_unique<THText>(functions);
    hl->OnCommandSelector = [&tool] { tool.host.CommandSelector(); };
    return hl;
  };
  editor.OnGutterClick = [&tool](int32_t line) {
    tool.host.Events.push_back("gutter " + std::to_string(line));
  };
  editor.Loaded();
  // haveText keeps -t with empty text apart from no text at all. What the setup recorded in Events
  // is printed by the first Flush, which comes after the first step.
  if (haveText) editor.SetText(text);

  for (; i < argc; ++i) {
    std::string_view step = argv[i];
    long repeat = 1;
    // The last star counts as a repeat when just a number follows: key:Down*3 runs three times,
    // type:a*b stays whole. To type 2*3, write type:2\x2A3, since type:2*3 types 2 three times. A
    // count of 0 skips the step unchecked.
    if (const size_t star = step.rfind('*');
        star != std::string_view::npos && star + 1 < step.size()) {
      const std::string count(step.substr(star + 1));
      char* end = nullptr;
      const long k = std::strtol(count.c_str(), &end, 10);
      if (*end == '\0' && k >= 0) {
        repeat = k;
        step = step.substr(0, star);
      }
    }
    for (long k = 0; k < repeat; ++k) {
      if (!tool.Step(step)) {
        std::fprintf(stderr, "torvan-editcore: bad step %s\n", argv[i]);
        return 2;
      }
      tool.Flush();
    }
  }
  // Needed when no step ran, for example without steps or with *0; the events of the setup would
  // otherwise stay unprinted.
  tool.Flush();
  tool.PrintState(runs);
  return 0;
}
