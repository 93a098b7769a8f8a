/*
 * Runs a built program in a window of its own and returns its exit status. The blob is turned into
 * a run record, whose source is compiled and run with the window's text pane as output. During the
 * run, Qt events are processed through the host's pump hook, a filter keeps the Shift keys' state
 * for the watcher, and closing the window posts a stop request. The hooks, the filter and the form
 * factory's window outlast a single call, so they are set before the run and undone on the way
 * out.
 */
#include "runner/standalone_window.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>

#include "exe/code_blob.h"
#include "exe/le_bytes.h"
#include "exe/standalone_run.h"
#include "exe/resource_details.h"
#include "editor/script_code_editor.h"
#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "forms/qt_form_factory.h"
#include "forms/qt_host_base.h"
#include "ui/qt_text.h"
#include "runtime/codes.h"
#include "runtime/host.h"
#include "runtime/stop.h"
#include "workspace/watcher.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

constexpr int kDefaultWidth = 420, kDefaultHeight = 350;
// The X11 scan codes of the two Shift keys, whose holding together stops
// a run.
constexpr quint32 kLeftShiftCode = 50;
constexpr quint32 kRightShiftCode = 62;

// Keeps the two Shift keys' state for the background watcher.
class TShiftKeyFilter final : public QObject {
 public:
  explicit TShiftKeyFilter(TShiftKeyState& keys) : keys_(keys) {}
  // Only observes: the base class returns false, so each event still reaches its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool down = type == QEvent::KeyPress;
      // Told apart by scan code, since Qt reports the same Key_Shift for both keys.
      if (key->nativeScanCode() == kLeftShiftCode) keys_.SetLeft(down);
      if (key->nativeScanCode() == kRightShiftCode) keys_.SetRight(down);
    } else if (type == QEvent::ApplicationDeactivate) {
      // Once another application has the focus, a key's release may never arrive here; without
      // this a Shift key would seem held on return.
      keys_.SetLeft(false);
      keys_.SetRight(false);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TShiftKeyState& keys_;
};

// Inserts through a cursor on the document, which the pane's read-only mode does not block.
void AppendLine(QPlainTextEdit& pane, const QString& line) {
  QTextCursor end(pane.document());
  end.movePosition(QTextCursor::End);
  end.insertText(line + QLatin1Char('\n'));
  pane.ensureCursorVisible();
}

const TResourceDetails* FindResource(const std::vector<std::unique_ptr<TResourceDetails>>& list,
                                     std::string_view type, std::string_view name) {
  for (const auto& r : list)
    if (r->ResourceType() == type && r->ResourceName() == name) return r.get();
  return nullptr;
}

// The ICO file of a group: its header, one 16-byte entry per image (the
// group entry's first 12 bytes and the image's offset) and the images.
QByteArray IcoFromGroup(const std::vector<std::unique_ptr<TResourceDetails>>& list) {
  // Resource types are numbers kept as text: "14" is a group of icons, "3" a single icon image.
  const TResourceDetails* group = FindResource(list, "14", "MAINICON");
  if (!group || group->Data().size() < 6) return {};
  const TBytes& g = group->Data();
  const uint16_t count = le::Get16(g.data() + 4);
  // The group has a 6-byte header with the count at offset 4, then 14-byte entries with the
  // image's id at offset 12; two images need 34 bytes.
  if (count == 0 || g.size() < 6 + 14 * size_t{count}) return {};
  std::vector<const TBytes*> images;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t id = le::Get16(g.data() + 6 + 14 * i + 12);
    const TResourceDetails* image = FindResource(list, "3", std::to_string(id));
    // The copied header keeps the full count, so one missing image gives up the whole icon.
    if (!image) return {};
    images.push_back(&image->Data());
  }
  TBytes ico(g.begin(), g.begin() + 6);
  // Image data starts after the header and all entries: with two images the first lies at 38, and
  // if it has 1000 bytes the second lies at 1038.
  uint32_t offset = 6 + 16 * uint32_t{count};
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = g.data() + 6 + 14 * i;
    ico.insert(ico.end(), entry, entry + 8);
    // Taken from the image itself, not from the group's entry, so that sizes and offsets agree
    // with the bytes appended below.
    const uint32_t size = static_cast<uint32_t>(images[i]->size());
    le::Append32(ico, size);
    le::Append32(ico, offset);
    offset += size;
  }
  for (const TBytes* image : images)
    ico.insert(ico.end(), image->begin(), image->end());
  return QByteArray(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
}

} // namespace

TRunnerWindow::TRunnerWindow(const TRunRecord& run, const QIcon& icon)
    : QWidget(nullptr), pane_(new QPlainTextEdit(this)) {
  setWindowTitle(ToQString(run.Title.view()));
  if (!icon.isNull()) setWindowIcon(icon);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pane_);
  pane_->setReadOnly(true);
  pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Width and height fall back separately: a record with 600 and 0 gives 600 by 350.
  resize(run.Width < 1 ? kDefaultWidth : run.Width, run.Height < 1 ? kDefaultHeight : run.Height);
  move(run.Left, run.Top);
}

// The window may close while the program still runs. The stop is then posted once, however often
// it is closed, and the run ends by itself later. Closed also ends the loop that keeps the window
// open after a run.
void TRunnerWindow::closeEvent(QCloseEvent* event) {
  if (running_ && !closedDuringRun_) {
    closedDuringRun_ = true;
    StopRequest.Post(smTerminate);
  }
  event->accept();
  emit Closed();
}

QIcon RunnerIcon(std::span<const uint8_t> resources) {
  try {
    const auto list = DecodeResourceSection(resources, 0);
    QByteArray ico = IcoFromGroup(list);
    if (ico.isEmpty()) return {};
    QIcon icon;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
      // The reader already stands at the first image, so only later ones need a jump.
      if (i > 0 && !reader.jumpToImage(i)) break;
      const QImage image = reader.read();
      if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
  } catch (const std::exception&) {
    // A malformed resource section costs the program its icon, not its run.
    return {};
  }
}

int RunStandAloneWindow(std::span<const uint8_t> blob, std::span<const uint8_t> resources,
                        const std::vector<std::string>& arguments,
                        const TWindowRunOptions& options) {
  const auto show = [&options](std::string_view text, std::string_view caption) {
    if (options.ShowMessage) {
      options.ShowMessage(text, caption);
      return;
    }
    QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  };
  try {
    TWorkspace workspace;
    TRunRecord run;
    // Fails before any hook or filter is set, so there is nothing to undo.
    if (!PrepareStandAloneRun(blob, arguments, workspace, run)) {
      show("Error loading Torvan code", "Error");
      return 1;
    }
    const QIcon icon = RunnerIcon(resources);
    // Every window of the program, its forms too, takes the executable's icon.
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    TRunnerWindow window(run, icon);

    InstallScriptCodeEditor();
    TQtFormFactory& forms = InstallQtFormFactory();
    forms.SetRunnerWindow(&window);
    TQtHostBase host;
    host.SetMainWindow(&window);
    host.SetOutputPane(window.Pane());
    host.SetMessageCaption(window.windowTitle());
    TScopedHost scopedHost(host);

    TShiftKeyState keys;
    TShiftKeyFilter filter(keys);
    qApp->installEventFilter(&filter);
    void (*const previousPump)() = HostHooks().PumpMessages;
    // The hook is a plain function pointer, so the lambda can capture nothing and finds the host
    // through CurrentHost.
    HostHooks().PumpMessages = [] { CurrentHost().ProcessEvents(); };
    // The signal connected below reports changes only, so the present state is stored first.
    StopAllowed().store(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, &window,
        [](Qt::ApplicationState state) { StopAllowed().store(state == Qt::ApplicationActive); });
    // Declared after the objects it refers to, so it is destroyed before them, on an early return
    // or an exception too.
    struct TRestore {
      TQtFormFactory& Forms;
      TShiftKeyFilter& Filter;
      void (*Pump)();
      ~TRestore() {
        Forms.SetRunnerWindow(nullptr);
        qApp->removeEventFilter(&Filter);
        HostHooks().PumpMessages = Pump;
        StopAllowed().store(false);
      }
    } restore{forms, filter, previousPump};

    if (options.WindowMade) options.WindowMade(window);
    if (run.DefVisible) window.show();
    TRunOutcome outcome;
    {
      // The inner scope destroys the watcher as soon as the run is over, before any message is
      // shown.
      TBackProccess watcher(keys, options.WatcherPeriod);
      // Between the two SetRunning calls, closing the window posts a stop.
      window.SetRunning(true);
      TCodes* code = nullptr;
      outcome = CompileAndRun(run.Source.view(), "Application", nullptr,
                              TQtHostBase::PaneHandle(window.Pane()), nullptr, true, code, nullptr);
      TCodes::Dispose(code);
      window.SetRunning(false);
    }
    ProgramGlobals().Arguments.Clear();
    // A stop posted as the run ended has nothing left to stop.
    StopRequest.Reset();
    // A user who closed the window gets no message and status 0, even if the outcome is a failure.
    if (window.ClosedDuringRun()) return 0;

    int status = 0;
    if (outcome.Failed()) {
      show(outcome.Text.view(), "Error");
      status = 1;
    } else if (!outcome.Text.empty()) {
      // A result text of 42 is shown as "= 42"; an empty one adds no line.
      AppendLine(*window.Pane(), ToQString("= " + outcome.Text.str()));
    }
    // Without Trm the window stays until it is closed, and is shown even if DefVisible kept it
    // hidden; a failed run still returns 1 afterwards.
    if (!run.Trm) {
      QEventLoop loop;
      QObject::connect(&window, &TRunnerWindow::Closed, &loop, &QEventLoop::quit);
      window.show();
      loop.exec();
    }
    return status;
  } catch (...) {
    return 1;
  }
}

} // namespace torvan
