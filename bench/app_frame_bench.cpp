// The application frame's F10 on a 10,000-line scratch page, through the
// frame's controller with stand-ins for its widgets: the compile (a syntax
// check), the run of the kept code, and compile and run together after a
// change; then the frame's widget appending 10,000 result lines to its
// output pane (offscreen). Prints milliseconds for each, best of five.
#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/app_frame_model.h"
#include "app/editor_frames.h"
#include "compiler/Uexpr.h"
#include "runtime/host.h"
#include "workspace/UGlobals.h"

using namespace torvan;

namespace {

// The handle that ties the pane to the host: TPane reports it as its target, and TPaneHost accepts
// output for it alone.
constexpr intptr_t kPane = 0x7A11;

// Holds the text in a plain string, so no widget work enters the timings. The caret stays at 0,
// and InsertText appends at the end whatever the caret is.
struct TEditor final : IFrameEditor {
  std::string text;
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override { text = t; }
  void Clear() override { text.clear(); }
  void InsertText(std::string_view t) override { text += t; }
  void GotoLine(int32_t) override {}
  int32_t GetCaretTextPos() const override { return 0; }
  void SetCaretTextPos(int32_t) override {}
  void Rehighlight() override {}
  void SaveState(TEditorSlot&) const override {}
  void RestoreState(const TEditorSlot&) override {}
  bool ReadOnly() const override { return false; }
  void SetFontSize(int32_t) override {}
  bool Focus() override { return true; }
};

struct TStatus final : IStatusPanels {
  std::string panels[4];
  void SetPanel(int panel, std::string_view text) override { panels[panel] = text; }
  std::string Panel(int panel) const override { return panels[panel]; }
  void Repaint() override {}
};

struct TPane final : IOutputPane {
  std::string text;
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override { text = t; }
  void Append(std::string_view t) override { text += t; }
  void Clear() override { text.clear(); }
  intptr_t Target() const override { return kPane; }
};

// Answers with fixed values: page 0 is active, which matches the editor slot that main fills, and
// the heights stay constant.
struct TView final : IAppFrameView {
  int ActivePage() const override { return 0; }
  void SetActivePage(int) override {}
  void ShowApplicationPanel(bool) override {}
  std::string AppName() const override { return {}; }
  void SetAppName(std::string_view) override {}
  void SetRunControlsEnabled(bool) override {}
  int32_t OutputHeight() const override { return 100; }
  void SetOutputHeight(int32_t) override {}
  int32_t FrameHeight() const override { return 400; }
};

// Output goes to the pane, as the program's host sends it.
struct TPaneHost final : TWindowlessHost {
  TPane* pane = nullptr;
  bool OutputAlive(intptr_t target) override { return target == kPane; }
  // The line end is added just for pieces that ask for one; main relies on it when it cuts the
  // last result out of the pane.
  void AppendOutput(intptr_t, const TOutputPiece& piece) override {
    pane->text += piece.Text.view();
    if (piece.NewLine) pane->text += "\r\n";
  }
};

// Builds exactly `lines` lines for counts of 3 or more: two assignments, the loop's lines, and a
// closing "s" whose value is the result. For 10000 the loop gives 9997 lines, from i = 3 to 9999.
// Odd lines add to s; even ones take a million off once s exceeds it and raise k.
std::string Page(int lines) {
  std::string text = "s := 0;\r\nk := 1;\r\n";
  for (int i = 3; i < lines; ++i)
    text +=
        i % 2 ? "s := s + k * 2;\r\n" : "if(s > 1000000); s := s - 1000000; end; k := k + 1;\r\n";
  return text + "s";
}

// Keeps the smallest of five times, since other load on the machine can only make a round longer.
// The huge starting value is replaced by the first round.
template <typename Fn> double BestMs(Fn&& fn) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const std::chrono::duration<double, std::milli> t = std::chrono::steady_clock::now() - start;
    best = std::min(best, t.count());
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so the variable has to be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitStandardSymbols();
  TWorkspace w;
  TEditor editors[kCodeSlots];
  IFrameEditor* list[kCodeSlots];
  for (int k = 0; k < kCodeSlots; ++k)
    list[k] = &editors[k];
  TStatus status;
  TPane pane;
  TView view;
  TPaneHost host;
  host.pane = &pane;
  // Declared after the host and the pane, so it is destroyed before the objects it refers to.
  TScopedHost scoped(host);
  TAppFrameModel frame(w, view, list, status, pane);
  editors[0].text = Page(10000);

  // Reporting slot 0 as changed before each check makes every round compile again instead of
  // finding the text already compiled.
  const double compile = BestMs([&] {
    frame.EditorChanged(0);
    frame.SyntaxCheck();
  });
  // Nothing is reported as changed here, so these rounds run the code kept from the compile
  // measured above; the order of the measurements matters.
  const double run = BestMs([&] { frame.Evaluate(); });
  const double both = BestMs([&] {
    frame.EditorChanged(0);
    frame.Evaluate();
  });
  // Looks at the status once, after the three measurements. Panel 3 must be empty or hold the
  // syntax check's success text; anything else is printed as the error and ends the program with
  // 1.
  if (status.panels[3] != "" && status.panels[3] != "Syntax OK") {
    std::fprintf(stderr, "failed: %s\n", status.panels[3].c_str());
    return 1;
  }
  // Searching from the end finds the latest result, whether or not earlier rounds left theirs in
  // the pane.
  const std::string last = pane.text.substr(pane.text.rfind("= "));
  std::printf("scratch page 10000 lines compile ms %.2f\n", compile);
  std::printf("scratch page 10000 lines run ms %.2f\n", run);
  // The two characters cut off are the "\r\n" that the host put after the result.
  std::printf("scratch page 10000 lines compile and run ms %.2f (result %s)\n", both,
              last.substr(0, last.size() - 2).c_str());

  TAppFrame widget(w, nullptr);
  widget.resize(800, 600);
  // Clearing inside the timed part starts each round from an empty pane, so the line count printed
  // below is that of one round, not five.
  const double append = BestMs([&] {
    widget.Clear();
    for (int i = 0; i < 10000; ++i)
      widget.Append("= " + std::to_string(i) + "\r\n");
  });
  // Text that ends in a line break leaves an empty last block, which the - 1 takes off: 10001
  // blocks are 10000 lines.
  std::printf("output pane 10000 result lines append ms %.2f (%d lines)\n", append,
              widget.Output()->blockCount() - 1);
  return 0;
}
