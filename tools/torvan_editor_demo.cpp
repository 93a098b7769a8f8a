// torvan-editor-demo: one code editor in a window, for tests and
// screenshots. The status bar shows the caret's line and column and the
// last event; events also go to standard output, one a line: "change",
// "gutter N", "help WORD". With --dbg every non-empty line can hold a
// break that a gutter click toggles, and line N of --current is the
// current line. Not a product feature.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "compiler/Uexpr.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "workspace/UGlobals.h"
#include "workspace/startup.h"

using namespace torvan;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: torvan-editor-demo [--data-dir DIR] [--ro] [--dbg] [--current N] [FILE]\n");
  return 2;
}

// Flushed at once, because standard output into a pipe is buffered in blocks and a test reading it
// would otherwise wait for the event.
void Event(QLabel* panel, const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  panel->setText(QString::fromStdString(text));
}

} // namespace

int main(int argc, char** argv) {
  // Comes before the loop below because Qt takes its own options, such as -platform, out of argc
  // and argv; left in, they would end in Usage.
  QApplication app(argc, argv);
  const char* dataDir = nullptr;
  const char* file = nullptr;
  bool readOnly = false, dbg = false;
  int32_t current = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--ro") {
      readOnly = true;
    } else if (a == "--dbg") {
      dbg = true;
    } else if (a == "--current" && i + 1 < argc) {
      char* end = nullptr;
      current = static_cast<int32_t>(std::strtol(argv[++i], &end, 10));
      if (*end) return Usage();
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (!file) {
      file = argv[i];
    } else {
      return Usage();
    }
  }

  std::string text;
  if (file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "torvan-editor-demo: cannot read %s\n", file);
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  InitStandardSymbols();
  TWorkspace workspace;
  if (dataDir) {
    InitGlobals();
    const TStartResult start = LoadDataFileAtStart(workspace, TWorkspace::DataFilePath(dataDir));
    if (!start.Ok) {
      std::fprintf(stderr, "%s\n", start.Message.c_str());
      return 1;
    }
  }
  TFunctions* functions = dataDir ? &workspace.Functions : nullptr;

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Torvan Editor"));
  auto* editor = new TCodeEdit(&window);
  window.setCentralWidget(editor);
  QLabel* panels[3];
  for (QLabel*& panel : panels) {
    panel = new QLabel(&window);
    panel->setAlignment(Qt::AlignCenter);
    window.statusBar()->addWidget(panel, 1);
  }

  std::set<int32_t> breaks;
  editor->OnHighlight = [functions]() { return std::make_unique<THText>(functions); };
  editor->OnChange = [&] { Event(panels[2], "change"); };
  // The column comes first in the arguments, but the panels show the line first.
  editor->OnCursorChange = [&](int32_t x, int32_t y) {
    panels[0]->setText(QString::number(y));
    panels[1]->setText(QString::number(x));
  };
  editor->OnHelp = [&](const std::string& word) { Event(panels[2], "help " + word); };
  const auto canBreak = [editor](int32_t line) {
    IHighlight* hl = editor->Core().Highlighter();
    if (!hl || line < 1 || line > hl->LineCount()) return false;
    return hl->GetLines()[static_cast<size_t>(line - 1)].Length > 0;
  };
  if (dbg) {
    editor->SetForDbg(true);
    // The current line wins over a break on it: mode 2 is set even where valid is false. For a
    // line with neither, mode keeps the value the caller put in. A break on a line that has since
    // become empty stays in the set but is not shown.
    editor->OnLineInfo = [&](int32_t line, bool& valid, int32_t& mode) {
      valid = canBreak(line);
      if (line == current)
        mode = 2;
      else if (valid && breaks.count(line))
        mode = 1;
    };
    editor->OnGutterClick = [&](int32_t line) {
      // erase returns how many entries it removed: 1 means the break was there and is now gone, 0
      // leads to the insert. A line that can't hold a break changes nothing, though the event is
      // still reported.
      if (canBreak(line) && !breaks.erase(line)) breaks.insert(line);
      // The breaks live outside the editor, so it has to be told to repaint.
      editor->viewport()->update();
      Event(panels[2], "gutter " + std::to_string(line));
    };
  }
  editor->SetReadOnly(readOnly);
  editor->Loaded();
  editor->SetText(text);

  window.resize(800, 600);
  window.show();
  editor->setFocus();
  return app.exec();
}
