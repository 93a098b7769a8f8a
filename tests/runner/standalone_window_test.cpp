// A built GUI program run in this process as the GUI runner runs it: the
// runner window's caption, size, icon and output pane, the DefVisible and
// Trm rules, errors as message boxes, SHOW and HIDE, a close during an
// endless loop, and the program's forms.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "builder/exe_build.h"
#include "exe/exe_trailer.h"
#include "compiler/resolution.h"
#include "editor/code_edit.h"
#include "forms/script_form.h"
#include "runner/standalone_window.h"
#include "runtime/services.h"
#include "tests/workspace/fixture.h"
#include "ui/code_editor.h"

namespace torvan::test {
namespace {

// The show and hide events of a window, each with the pane's text then.
class VisibilityLog final : public QObject {
 public:
  // The window does not own the log, so the caller keeps it alive for the whole run. Qt drops the
  // filter by itself if the log goes first.
  explicit VisibilityLog(TRunnerWindow& window) : pane_(window.Pane()) {
    window.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // The window's own destruction hides it too: only the pane is asked.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && pane_)
      Events.push_back(std::string(event->type() == QEvent::Show ? "show" : "hide") + "[" +
                       pane_->toPlainText().toStdString() + "]");
    return false;
  }
  std::vector<std::string> Events;

 private:
  // Turns null when the pane is destroyed, so a hide that comes after that, during the window's
  // destruction, is not logged and reads no dead widget.
  QPointer<QPlainTextEdit> pane_;
};

// Runs `act` once the run has ended, in the wait for the window's close
// (a timer of its own fires during the run too: output and waits pump).
void AfterRun(TRunnerWindow& window, std::function<void()> act) {
  // Owned by the window, so a window that goes away first takes the timer along and act never
  // runs. That is how a run with Trm 1 leaves the caller's flags untouched.
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, &window, [timer, act] {
    if (ScriptRunActive()) return;
    // Stopped before act, which may process events itself; a timer still running could then call
    // act a second time.
    timer->stop();
    act();
  });
  timer->start(5);
}

// Every 20 ms of the run the form shown modally, if any, goes to
// `onForm`; once the run has ended, `ended` runs and the window closes.
void WhileFormsShow(TRunnerWindow& window, std::function<void(TForm2&)> onForm,
                    std::function<void()> ended = {}) {
  auto* timer = new QTimer(&window);
  // The callbacks are copied into the lambda, since this function returns before the timer first
  // fires.
  QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, onForm, ended] {
    // Null when no window is modal or when the modal one is not a TForm2, such as a message box.
    auto* form = qobject_cast<TForm2*>(QApplication::activeModalWidget());
    if (!ScriptRunActive()) {
      timer->stop();
      if (ended) ended();
      window.close();
    } else if (form) {
      // Called again at each tick while the same form stays open, so onForm should close the form
      // or bear repeats.
      onForm(*form);
    }
  });
  timer->start(20);
}

// Blob is the program alone; Section is the whole resource section it came from, which the run
// needs as well, for instance for the window's icon.
struct Built {
  TBytes Blob, Section;
};

class StandAloneWindow : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    InitDefaultValues();
    folder = ::testing::TempDir() + "standalone_window_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    // This flag is shared by the whole process, so it is cleared here lest the next test start as
    // a stand-alone program.
    NameSources().StandAlone = false;
    WorkspaceTest::TearDown();
  }
  // The "CODE" blob and the resource section of a GUI build.
  Built Build(const std::string& source, TCXFInfo exe = DefaultExecutableSettings("app")) {
    // This and the next line override whatever the caller passed: the image is read back below
    // under the name app, and Console 0 makes it a GUI build.
    exe.FileName = "app";
    exe.Console = 0;
    std::vector<std::string> shown;
    EXPECT_TRUE(
        BuildExecutable(w, source, exe, folder,
                        [&](std::string_view text, std::string_view) { shown.emplace_back(text); }))
        << source << (shown.empty() ? "" : shown.front());
    const TBytes image = ReadWholeFile(folder + "app");
    const TTrailer trailer = LocateTrailer(image);
    EXPECT_EQ(trailer.State, TTrailerState::Found);
    Built built;
    // The section runs from the trailer's offset up to the footer. With an offset of 9000 in an
    // image of 10000 bytes, it is the last 1000 bytes less kTrailerFooterSize.
    built.Section.assign(image.begin() + static_cast<std::ptrdiff_t>(trailer.Offset),
                         image.end() - kTrailerFooterSize);
    const auto resources = DecodeResourceSection(built.Section, 0);
    built.Blob = FindCodeResource(resources)->Data();
    return built;
  }
  static TCXFInfo Settings(uint8_t defVisible, uint8_t trm) {
    TCXFInfo exe = DefaultExecutableSettings("app");
    exe.DefVisible = defVisible;
    exe.Trm = trm;
    return exe;
  }
  // Runs a build; `made` sees the window before the run.
  int Run(const Built& built, const std::function<void(TRunnerWindow&)>& made = {},
          std::chrono::milliseconds watcher = std::chrono::milliseconds(2000)) {
    TWindowRunOptions options;
    options.WatcherPeriod = watcher;
    // Collects messages in place of a modal box, which would wait for a click nobody makes.
    options.ShowMessage = [this](std::string_view text, std::string_view caption) {
      messages_.push_back(std::string(caption) + ": " + std::string(text));
    };
    options.WindowMade = made;
    // Returns only when the window is done, so with Trm 0 a callback set up in made has to close
    // it.
    return RunStandAloneWindow(built.Blob, built.Section, {}, options);
  }

  std::string folder;
  std::vector<std::string> messages_;
};

TEST_F(StandAloneWindow, TheWindowTakesCaptionSizeIconAndShowsTheOutput) {
  // Width and height fall back separately, to 420 and 350, when they are zero or negative: -5 by
  // 240 becomes 420 by 240.
  const struct {
    int32_t Width, Height;
    QSize Expected;
  } cases[] = {{300, 200, QSize(300, 200)}, {0, 0, QSize(420, 350)}, {-5, 240, QSize(420, 240)}};
  for (const auto& c : cases) {
    TCXFInfo exe = Settings(1, 0);
    exe.Title = "My Program";
    exe.Width = c.Width;
    exe.Height = c.Height;
    const Built built = Build("Print('hi'); 6*7", exe);
    QString title, text;
    QSize size;
    bool icon = false;
    const int status = Run(built, [&](TRunnerWindow& window) {
      AfterRun(window, [&] {
        title = window.windowTitle();
        size = window.size();
        text = window.Pane()->toPlainText();
        icon = !window.windowIcon().pixmap(32, 32).isNull();
        window.close();
      });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "My Program");
    EXPECT_EQ(size, c.Expected) << c.Width << " x " << c.Height;
    EXPECT_EQ(text, "hi\n= 42\n");
    EXPECT_TRUE(icon) << "the default icon rebuilt from the resources";
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(StandAloneWindow, DefVisibleShowsBeforeTheRunAndTrmEndsWithIt) {
  // The brackets hold the pane's text at that moment. An empty pair means the window was shown
  // before any output; x and = 1 mean that the run was over. With both settings 0 the window
  // appears only to present the result.
  const struct {
    uint8_t DefVisible, Trm;
    std::vector<std::string> Events;
    bool Waited; // the window stayed until closed
  } cases[] = {
      {1, 1, {"show[]"}, false},
      {0, 1, {}, false},
      {1, 0, {"show[]", "hide[x\n= 1\n]"}, true},
      {0, 0, {"show[x\n= 1\n]", "hide[x\n= 1\n]"}, true},
  };
  for (const auto& c : cases) {
    const Built built = Build("Print('x'); 1", Settings(c.DefVisible, c.Trm));
    std::vector<std::string> events;
    bool waited = false;
    std::unique_ptr<VisibilityLog> log;
    const int status = Run(built, [&](TRunnerWindow& window) {
      log = std::make_unique<VisibilityLog>(window);
      AfterRun(window, [&] {
        waited = true;
        window.close();
      });
    });
    if (log) events = log->Events;
    log.reset();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waited, c.Waited) << int(c.DefVisible) << int(c.Trm);
    // The window's own end after the run hides it once more.
    if (!c.Events.empty() && !c.Waited) events.resize(c.Events.size());
    EXPECT_EQ(events, c.Events) << int(c.DefVisible) << int(c.Trm);
  }
}

TEST_F(StandAloneWindow, ErrorsShowInABoxCaptionedErrorAndExitOne) {
  for (uint8_t trm : {1, 0}) {
    messages_.clear();
    const Built built = Build("Print('before'); a := 0; 1/a", Settings(1, trm));
    QString text;
    const int status = Run(built, [&](TRunnerWindow& window) {
      AfterRun(window, [&] {
        text = window.Pane()->toPlainText();
        window.close();
      });
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages_,
              std::vector<std::string>{"Error: (RT) Floating point division by zero - Line 1"});
    // With Trm 1 the window goes with the run, AfterRun may never act and text stays empty, so
    // there is nothing to compare.
    if (!trm) {
      EXPECT_EQ(text, "before\n") << "the window stays with its output";
    }
  }
  messages_.clear();
  Built broken = Build("1", Settings(1, 1));
  broken.Blob.resize(broken.Blob.size() / 2);
  EXPECT_EQ(Run(broken), 1);
  EXPECT_EQ(messages_, std::vector<std::string>{"Error: Error loading Torvan code"});
}

TEST_F(StandAloneWindow, ShowAndHideActOnTheRunnerWindow) {
  // Trm 1 ends each run by itself. The pane text in brackets shows when the statement acted: after
  // a was printed and before b.
  const struct {
    uint8_t DefVisible;
    const char* Source;
    std::vector<std::string> Events;
  } cases[] = {
      {0, "Print('a'); SHOW; Print('b'); 1", {"show[a\n]"}},
      {1, "Print('a'); HIDE; Print('b'); 1", {"show[]", "hide[a\n]"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<VisibilityLog> log;
    const int status = Run(Build(c.Source, Settings(c.DefVisible, 1)), [&](TRunnerWindow& window) {
      log = std::make_unique<VisibilityLog>(window);
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> events = log->Events;
    // Drops the hide that the window's own end adds. The min keeps a list that is too short from
    // being padded with empty texts, which would blur the failure message.
    events.resize(std::min(events.size(), c.Events.size()));
    EXPECT_EQ(events, c.Events) << c.Source;
  }
}

TEST_F(StandAloneWindow, ClosingTheWindowStopsAnEndlessLoopWithoutAMessage) {
  // Shorter than the default of 2000 ms, since the loop prints nothing and the close is noticed at
  // a watcher tick. The bound below comes to 2 * 100 + 500 = 700 ms.
  const auto period = std::chrono::milliseconds(100);
  const Built built = Build("Print('looping'); while (1); end; 1", Settings(1, 0));
  std::chrono::steady_clock::time_point closedAt;
  const int status = Run(
      built,
      [&](TRunnerWindow& window) {
        QTimer::singleShot(50, &window, [&] {
          closedAt = std::chrono::steady_clock::now();
          window.close();
        });
      },
      period);
  const auto took = std::chrono::steady_clock::now() - closedAt;
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(messages_.empty());
  // The close is seen at a watcher tick; the stop at the next loop head.
  EXPECT_LT(took, 2 * period + std::chrono::milliseconds(500));
}

TEST_F(StandAloneWindow, TheFirstFormIsATopLevelWindowAndLaterOnesAreOwned) {
  // F is declared first so that the handler can name it. SHOWFORM holds the script until the form
  // closes, so F is over before G opens, and clicked gives 1 only if the handler ran.
  const Built built = Build("SET F = FORM; clicked := 0;"
                            " function EVENTPROC(id, ctl, code, &arg);"
                            "  if (code = 1); clicked := 1; CLOSEFORM(F); end;"
                            " end;"
                            " SET F = FORM(FORMDEF(10, 20, 300, 200, 'First', CTRBUTTON('B', 8, 8, "
                            "80, 30, 'Close')), 'f');"
                            " SET G = FORM(FORMDEF(30, 40, 200, 100, 'Second'), 'g');"
                            " SHOWFORM(F); SHOWFORM(G); clicked",
                            Settings(1, 0));
  // Each start value is the opposite of the expected one, so a form that never appears fails the
  // test.
  bool firstTopLevel = false, firstOwned = true, sameIcon = false, secondOwnedByRunner = false;
  bool secondDialog = false;
  QString text;
  const int status = Run(built, [&](TRunnerWindow& window) {
    WhileFormsShow(
        window,
        [&](TForm2& form) {
          if (form.windowTitle() == "First") {
            firstTopLevel = (form.windowFlags() & Qt::WindowType_Mask) == Qt::Window;
            firstOwned = form.windowHandle() && form.windowHandle()->transientParent() != nullptr;
            // Equal cache keys mean the same icon, not just one that looks alike.
            sameIcon = !form.windowIcon().isNull() &&
                       form.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey();
            // The click goes through the script's handler, which closes the form; a plain reject
            // would leave clicked at 0.
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("B")), Qt::LeftButton);
          } else if (form.windowTitle() == "Second") {
            secondDialog = (form.windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
            const QWindow* owner =
                form.windowHandle() ? form.windowHandle()->transientParent() : nullptr;
            secondOwnedByRunner = owner && owner == window.windowHandle();
            form.reject();
          }
        },
        [&] { text = window.Pane()->toPlainText(); });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(firstTopLevel) << "its own window, its own task-bar entry";
  EXPECT_FALSE(firstOwned);
  EXPECT_TRUE(sameIcon) << "the executable's icon";
  EXPECT_TRUE(secondDialog);
  EXPECT_TRUE(secondOwnedByRunner) << "transient for the active runner window";
  EXPECT_EQ(text, "= 1\n") << "the handler ran";
  // The call to front() is reached only when the check fails, and then the list is not empty.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(StandAloneWindow, AFormsCodeEditIsTheScriptEditor) {
  // Clears any editor factory set earlier, so a TCodeEdit in the form can only come from the one
  // the runner installs.
  SetCodeEditorFactory(nullptr);
  const Built built = Build("SET F = FORM(FORMDEF(10, 20, 300, 200, 'Code',"
                            " CTRCODEEDIT('C', 8, 8, 200, 100)), 'f');"
                            " F.C.Text := 'x := 1;'; SHOWFORM(F); 1",
                            Settings(1, 0));
  bool scriptEditor = false;
  std::string text;
  const int status = Run(built, [&](TRunnerWindow& window) {
    WhileFormsShow(window, [&](TForm2& form) {
      if (const TCodeEdit* editor = form.findChild<TCodeEdit*>()) {
        scriptEditor = true;
        text = editor->Text();
      }
      // Without this SHOWFORM would go on waiting. The text is copied first, while the editor
      // certainly still exists.
      form.reject();
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(scriptEditor) << "the runner installs the script editor";
  EXPECT_EQ(text, "x := 1;");
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

} // namespace
} // namespace torvan::test
