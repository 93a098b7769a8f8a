// Run-time services: output through the host, dialogs, external programs,
// waiting for a user form, FORM instances, CLASS set-up, running another
// item and the control-property lists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/arrays.h"
#include "runtime/classvar.h"
#include "runtime/codes.h"
#include "runtime/control_properties.h"
#include "runtime/formatting.h"
#include "runtime/host.h"
#include "runtime/run_state.h"
#include "runtime/services.h"
#include "runtime/stop.h"
#include "tests/runtime/standins.h"
#include "tests/support/messages.h"
#include "tests/support/recording_host.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TRecordingHost;

namespace {

// A made-up handle. Output reaches it only while it is in the recording host's AliveTargets, where
// the fixture puts it.
constexpr intptr_t kPane = 0x7710;

// A code whose output goes to a pane of the recording host.
struct ServicesFixture : ::testing::Test {
  // Declared before the scoped host that refers to it: members are destroyed in reverse order, so
  // the host is still there when the scope ends.
  TRecordingHost host;
  TScopedHost scoped{host};
  TCodes code;
  ServicesFixture() {
    host.AliveTargets.insert(kPane);
    // RunWord2 is the output target of a run; the tests below change it to choose no output, the
    // console or a closed pane.
    code.Running.RunWord2 = kPane;
    StopRequest.Reset();
  }
  // The stop request is global, and several tests end with one still pending that would otherwise
  // stop a later test's run.
  ~ServicesFixture() override { StopRequest.Reset(); }
};

std::string ReadFile(const std::filesystem::path& p) {
  // Binary mode keeps the line ends as written. A file that is not there gives an empty string, so
  // a missing output shows up as a failed comparison.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // A writable array, because mkdtemp puts the generated name into it in place.
    char pattern[] = "/tmp/torvan-services-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Builds an array variable with one text element per item, in order. The tests that use it clear
// the variable when they are done.
TVar ArrayOf(std::initializer_list<const char*> items) {
  TVar v;
  TMemArr* a = TMemArr::Create(v, false);
  for (const char* s : items)
    a->AddString(s);
  return v;
}

// ---- output ---------------------------------------------------------------------

TEST(ServicesOutput, ColourAndStyleLettersBecomeThePiecesAttributes) {
  // Colours have red in the low byte: 255 is pure red, and RGBColor(1, 2, 3) is 0x030201. Style
  // letters count in either case, a repeated letter adds nothing, and just an empty style string
  // asks for the pane's own font style.
  struct Case {
    const char* style;
    int32_t colour;
    TOutputColourKind kind;
    uint32_t rgb;
    bool fontStyle;
    uint8_t bits;
  } cases[] = {
      {"bu", 255, ocRGB, 0x0000FF, false, osBold | osUnderline},
      {"", kPaneFontColour, ocFontColour, 0, true, 0},
      {"x", kWindowTextColour, ocWindowText, 0, false, 0}, // letters given, none known: plain
      {"BISU", RGBColor(1, 2, 3), ocRGB, 0x030201, false,
       osBold | osItalic | osStrikeOut | osUnderline},
      {"iI", 0, ocRGB, 0, false, osItalic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TOutputPiece p = MakeOutputPiece("t", true, c.colour, c.style);
    EXPECT_EQ(p.ColourKind, c.kind);
    // The RGB value is compared only when the colour is an explicit one; for the font and window
    // colours the kind says it all.
    if (c.kind == ocRGB) {
      EXPECT_EQ(p.RGB, c.rgb);
    }
    EXPECT_EQ(p.FontStyle, c.fontStyle);
    EXPECT_EQ(p.Style, c.bits);
    EXPECT_TRUE(p.NewLine);
  }
}

TEST_F(ServicesFixture, OutputGoesToThePaneWithItsAttributesAndLetsItRepaint) {
  WriteOutputText(code, "bold ", false, 255, "bu");
  WriteOutputText(code, "plain", true, kPaneFontColour, "");
  ASSERT_EQ(host.Writes.size(), 2u);
  EXPECT_EQ(host.Writes[0].Target, kPane);
  EXPECT_EQ(host.Writes[0].Piece.Style, osBold | osUnderline);
  EXPECT_EQ(host.Writes[1].Piece.ColourKind, ocFontColour);
  EXPECT_TRUE(host.Writes[1].Piece.FontStyle);
  EXPECT_EQ(host.TextOf(kPane), "bold plain\r\n");
  // One round of events per write, which is what lets the pane repaint during a long run.
  EXPECT_EQ(host.ProcessEventsCalls, 2);
}

TEST_F(ServicesFixture, NoTargetAndAGoneTargetTakeNothing) {
  // Two different reasons for writing nothing: a run told to have no output, and a handle the host
  // does not know as alive. Both are silent, and neither lets events run.
  code.Running.RunWord2 = kNoOutput;
  WriteOutputText(code, "a", true, 0, "");
  PrintTextControl(code);
  ClearOutputText(code);
  code.Running.RunWord2 = 0x9999; // a handle the host never gave out, or one closed since
  WriteOutputText(code, "a", true, 0, "");
  PrintTextControl(code);
  ClearOutputText(code);
  EXPECT_TRUE(host.Writes.empty());
  EXPECT_TRUE(host.Printed.empty());
  EXPECT_TRUE(host.Cleared.empty());
  EXPECT_EQ(host.ProcessEventsCalls, 0);
}

TEST_F(ServicesFixture, APaneClosedWhileEventsRunIsNotWrittenToAgain) {
  // The user closes the pane while the first write lets the windows work.
  host.OnEvent = [&] { host.AliveTargets.erase(kPane); };
  // This write still reaches the pane; the events that follow it remove the handle. The second
  // write has to ask again whether the target is alive, and so neither writes nor runs events: the
  // count stays 1.
  WriteOutputText(code, "first", true, 0, "");
  WriteOutputText(code, "second", true, 0, "");
  EXPECT_EQ(host.TextOf(kPane), "first\r\n");
  EXPECT_EQ(host.ProcessEventsCalls, 1);
}

TEST_F(ServicesFixture, TheConsoleTakesTextWithoutPumpingEvents) {
  code.Running.RunWord2 = kConsoleOutput;
  WriteOutputText(code, "line", true, 255, "b");
  EXPECT_EQ(host.TextOf(kConsoleOutput), "line\r\n");
  EXPECT_EQ(host.ProcessEventsCalls, 0);
}

TEST_F(ServicesFixture, PrintingAndClearingGoToTheTarget) {
  PrintTextControl(code);
  ClearOutputText(code);
  ASSERT_EQ(host.Printed.size(), 1u);
  EXPECT_EQ(host.Printed[0], std::make_pair(kPane, std::string("Torvan")));
  EXPECT_EQ(host.Cleared, std::vector<intptr_t>{kPane});
}

TEST(ServicesConsole, TheConsoleHostWritesPlainTextToItsStream) {
  // A temporary file shows exactly which bytes are written, and it is not a terminal, which
  // matters for the clearing step.
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    TConsoleHost console(f);
    TScopedHost scoped(console);
    TCodes code;
    // Colour and style letters are passed along but must leave no trace in the stream.
    code.Running.RunWord2 = kConsoleOutput;
    WriteOutputText(code, "hello", true, 255, "bu");
    WriteOutputText(code, "x", false, kPaneFontColour, "");
    // A pane handle in a console run (the headless harness) lands there too.
    code.Running.RunWord2 = 0x4444;
    WriteOutputText(code, "y", true, 0, "");
    // A file is no terminal: clearing writes no escape codes into it.
    ClearOutputText(code);
  }
  // Going back to the start also writes out what is buffered and allows the switch from writing to
  // reading. The console ends lines with "\n" alone, so "x" without a line end and "y" with one
  // give "xy\n".
  std::rewind(f);
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), "hello\nxy\n");
}

TEST(ServicesConsole, ClearingATerminalBlanksItAndHomesTheCursor) {
  // A pseudo-terminal pair: the console writes to the slave side and the test reads the bytes from
  // the master. O_NOCTTY keeps it from becoming the controlling terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no terminal";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // The stream takes over the slave descriptor, so fclose closes it later and only the master
  // needs a close of its own.
  FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    TConsoleHost console(terminal);
    console.ClearOutput(kConsoleOutput);
  }
  char buffer[64] = {};
  // Read while the slave is still open. The call waits until bytes arrive, so ClearOutput must
  // have flushed the stream itself.
  ssize_t n = read(master, buffer, sizeof buffer - 1);
  std::fclose(terminal);
  close(master);
  ASSERT_GT(n, 0);
  // Three sequences: cursor to the top left, erase the screen, erase the scrollback.
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "\x1b[H\x1b[2J\x1b[3J");
}

// ---- dialogs ----------------------------------------------------------------------

TEST_F(ServicesFixture, FileDialogsJoinTheChosenNamesWithTheSeparator) {
  host.DialogNames = {"/a/one.txt", "/a/two.txt"};
  // The separator goes between names only. With a single name, as further down, none appears even
  // though one is given.
  EXPECT_EQ(OpenFileDialog("/a", "Text|*.txt", '|', true), "/a/one.txt|/a/two.txt");
  EXPECT_EQ(SaveFileDialog("/b", "All|*", ';', false), "/a/one.txt;/a/two.txt");
  ASSERT_EQ(host.FileDialogs.size(), 2u);
  EXPECT_EQ(host.FileDialogs[0].InitialFolder, "/a");
  EXPECT_EQ(host.FileDialogs[0].Filter, "Text|*.txt");
  EXPECT_TRUE(host.FileDialogs[0].Multiple);
  EXPECT_FALSE(host.FileDialogs[0].Save);
  EXPECT_TRUE(host.FileDialogs[1].Save);

  host.DialogNames = {"/a/only.txt"};
  EXPECT_EQ(OpenFileDialog("", "", '|', false), "/a/only.txt");
  // The host still has a name to offer, but a cancelled dialog must give an empty text all the
  // same.
  host.DialogAccepted = false;
  EXPECT_EQ(OpenFileDialog("", "", '|', true), "");
  EXPECT_EQ(SelectDirectoryDialog("/x"), "");
  host.DialogAccepted = true;
  host.DirectoryAnswer = "/x/y";
  EXPECT_EQ(SelectDirectoryDialog("/x"), "/x/y");
}

TEST(ServicesDialogs, WithoutAHostDialogsAreCancelled) {
  EXPECT_EQ(OpenFileDialog("/", "", '|', false), "");
  EXPECT_EQ(SelectDirectoryDialog("/"), "");
}

// ---- external programs ----------------------------------------------------------------

TEST(ServicesPrograms, CommandLineTailsSplitAsWindowsProgramsReadThem) {
  // Backslashes are special only in front of a quote: a pair there becomes one, and an odd one
  // left over makes the quote literal, while those in c:\dir\file stay. A doubled quote yields a
  // quote inside a quoted part but nothing outside it, and an empty quoted pair is still an
  // argument.
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a   b\t", {"a", "b"}},
      {"\"b c\" d", {"b c", "d"}},
      {"\"\"", {""}},
      {"a\"\"b", {"ab"}},
      {"x\\\"y", {"x\"y"}},
      {"x\\\\\"y z\"", {"x\\y z"}},
      {"\\\\\\\"", {"\\\""}},
      {"c:\\dir\\file", {"c:\\dir\\file"}},
      {"\"a\"\"b\"", {"a\"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommandLine(c.text), c.args);
  }
}

TEST(ServicesPrograms, ArrayElementsAreArgumentsExactlyAsWritten) {
  TVar args = ArrayOf({"a", "b c", "x\"y", ""});
  // Each element stays one argument: the blank does not split it, the quote is not interpreted and
  // the empty text is kept.
  EXPECT_EQ(ProgramArguments(args), (std::vector<std::string>{"a", "b c", "x\"y", ""}));
  args.Clear();
  // A value that is not an array is taken as text first, so the number 12 becomes the single
  // argument "12".
  EXPECT_EQ(ProgramArguments(TVar::FromInt(12)), std::vector<std::string>{"12"});
}

TEST_F(ServicesFixture, AProgramGetsItsArgumentsUnchangedAndNoShellRunsThem) {
  TempDir dir;
  const std::string out = (dir.path / "args").string();
  const std::string marker = (dir.path / "pwned").string();
  // The shell here is the program itself; what follows "sh" are its
  // arguments, which it only prints one per line.
  std::string script = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'";
  // The element built from the marker path would create that file if a shell ever expanded it. The
  // temporary string behind c_str() lasts to the end of this statement, long enough for ArrayOf to
  // read it.
  TVar args = ArrayOf({"-c", script.c_str(), "sh", "a", "b c", "x\"y",
                       ("$(touch " + marker + ")").c_str(), ";touch x", ""});
  ASSERT_TRUE(RunProgram("/bin/sh", args, true));
  args.Clear();
  // The empty last argument is printed as a blank line, hence the two line ends at the close.
  EXPECT_EQ(ReadFile(out), "a\nb c\nx\"y\n$(touch " + marker + ")\n;touch x\n\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ServicesFixture, WaitingReturnsOnlyWhenTheProgramHasEnded) {
  TempDir dir;
  const std::string done = (dir.path / "done").string();
  // The file appears only after the sleep, so a call that returned early would find nothing to
  // read.
  TVar args = ArrayOf({"-c", ("sleep 0.3; echo done > '" + done + "'").c_str()});
  ASSERT_TRUE(RunProgram("/bin/sh", args, true));
  EXPECT_EQ(ReadFile(done), "done\n");
  // The windows were painted, never given input, meanwhile.
  EXPECT_GE(host.PaintOnlyCalls, 1);
  EXPECT_EQ(host.ProcessEventsCalls, 0);
  args.Clear();
}

TEST_F(ServicesFixture, WithoutWaitingTheCallReturnsAtOnce) {
  TempDir dir;
  const std::string done = (dir.path / "done").string();
  TVar args = ArrayOf({"-c", ("sleep 0.5; echo done > '" + done + "'").c_str()});
  ASSERT_TRUE(RunProgram("/bin/sh", args, false));
  // The program sleeps half a second before writing, so the file can be there already only if the
  // call had waited.
  EXPECT_FALSE(std::filesystem::exists(done));
  // Polls for up to 100 times 50 ms, about five seconds, and stops as soon as the file exists. The
  // folder must not be removed before the program has written to it.
  for (int i = 0; i < 100 && !std::filesystem::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(done));
  args.Clear();
}

TEST_F(ServicesFixture, ExitStatusesDoNotMatterAndFailedStartsReturnFalse) {
  TVar exit3 = ArrayOf({"-c", "exit 3"});
  // The result tells whether the program could be started, not how it ended.
  EXPECT_TRUE(RunProgram("/bin/sh", exit3, true));
  exit3.Clear();
  EXPECT_TRUE(RunProgram("true", TVar::FromString(""), true)); // found on PATH
  EXPECT_FALSE(RunProgram("/nonexistent/program", TVar::FromString("a"), true));
  EXPECT_FALSE(RunProgram("no-such-program-torvan", TVar::FromString(""), true));
  EXPECT_FALSE(RunProgram("", TVar::FromString(""), true));
}

// A program that outlives the wait: it lets go of the test's output, or
// the test runner would wait for it to end.
constexpr const char* kQuietSleep = "-c \"exec sleep 10 >/dev/null 2>&1 </dev/null\"";

TEST_F(ServicesFixture, AStopRequestEndsTheWaitAndStaysForTheRun) {
  auto start = std::chrono::steady_clock::now();
  std::thread watcher([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Comes 200 ms into a program that would sleep for ten seconds. The limit of five seconds
    // below tells a wait that was cut short from one that ran its course.
    StopRequest.Post(smTerminate);
  });
  // Still true: the program was started, and giving up the wait does not change that.
  EXPECT_TRUE(RunProgram("sh", TVar::FromString(kQuietSleep), true));
  watcher.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The run itself ends at its next instruction, as every stop does.
  EXPECT_TRUE(StopRequest.Pending());
  EXPECT_EQ(StopRequest.Mode(), smTerminate);
}

TEST_F(ServicesFixture, QuittingEndsTheWaitAndStopsTheRun) {
  host.QuittingNow = true;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunProgram("sh", TVar::FromString(kQuietSleep), true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Nobody posted a request here. RunProgram has to post the terminate itself when it sees the
  // host quitting, so that the run stops too.
  EXPECT_EQ(StopRequest.Mode(), smTerminate);
}

// ---- waiting for a user form ---------------------------------------------------------

TEST_F(ServicesFixture, AWaitEndsWhenAnEventHandlerSetsTheFlag) {
  code.Running.WaitFlag = 1; // a flag left from before is cleared first
  int events = 0;
  host.OnEvent = [&] {
    EXPECT_EQ(host.CursorDepth, 1); // the default cursor while waiting
    // The flag belongs to the code's running state; the wait looks at it after each event and
    // therefore ends with the third.
    if (++events == 3) code.Running.WaitFlag = 1;
  };
  WaitUntilFlagSet(code);
  EXPECT_EQ(events, 3);
  // The default cursor is set once around the whole wait, not once per event, and the depth is
  // back at 0 afterwards.
  EXPECT_EQ(host.CursorBegins, 1);
  EXPECT_EQ(host.CursorDepth, 0);
  EXPECT_FALSE(StopRequest.Pending());
}

TEST_F(ServicesFixture, AWaitWhoseFormNeverAnswersEndsOnAStopRequest) {
  int events = 0;
  host.OnEvent = [&] {
    if (++events == 5) StopRequest.Post(smDebuggerTerminate);
  };
  WaitUntilFlagSet(code);
  EXPECT_EQ(events, 5);
  // The flag was never set, so it was the stop request that ended the wait. The request is left
  // pending and no error is thrown here.
  EXPECT_EQ(code.Running.WaitFlag, 0);
  EXPECT_EQ(StopRequest.Mode(), smDebuggerTerminate);
  EXPECT_EQ(host.CursorDepth, 0);
}

TEST_F(ServicesFixture, AWaitDoesNotEndOnARequestToPumpMessages) {
  int events = 0;
  host.OnEvent = [&] {
    ++events;
    // Unlike a terminate, this kind of request must not break the loop: three more events pass
    // until the flag is set at the fourth.
    if (events == 1) StopRequest.Post(smPumpMessages);
    if (events == 4) code.Running.WaitFlag = 1;
  };
  WaitUntilFlagSet(code);
  EXPECT_EQ(events, 4);
}

TEST_F(ServicesFixture, AWaitEndsWhenTheApplicationQuits) {
  host.OnEvent = [&] { host.QuittingNow = true; };
  WaitUntilFlagSet(code);
  // One event is enough: the quit is noticed right after it, and the wait posts the terminate that
  // ends the run.
  EXPECT_EQ(host.WaitForEventCalls, 1);
  EXPECT_EQ(StopRequest.Mode(), smTerminate);
  EXPECT_EQ(host.CursorDepth, 0);
}

TEST_F(ServicesFixture, AnEventHandlersPendingFailureEndsTheWait) {
  host.OnEvent = [&] {
    RunState().HasPendingError = true;
    RunState().PendingError = "Handler failed";
  };
  // The wait raises the handler's error itself and clears it, so it is not raised a second time at
  // the end of the run. The cursor must be restored on this way out too.
  EXPECT_EQ(MessageOf([&] { WaitUntilFlagSet(code); }), "Handler failed");
  EXPECT_FALSE(RunState().HasPendingError);
  EXPECT_EQ(host.CursorDepth, 0);
}

TEST_F(ServicesFixture, TheMainWindowIsShownForUAndHiddenOtherwise) {
  ShowHostWindow(code, 'h');
  EXPECT_FALSE(host.MainVisible);
  ShowHostWindow(code, 'u');
  EXPECT_TRUE(host.MainVisible);
  // Remembers that the run has changed the main window's visibility.
  EXPECT_EQ(code.Running.WindowTouched, 1);
}

// ---- FORM instances ------------------------------------------------------------------

TEST(ServicesForms, InstancesAreFoundByExactIdAndFreedRecordsAreReused) {
  TCodes code;
  TVar a, b, c;
  FormInstanceAdd(code, "main", a);
  FormInstanceAdd(code, "second", b);
  EXPECT_EQ(NamedSlotValue(code, "main"), &a);
  EXPECT_EQ(NamedSlotValue(code, "MAIN"), nullptr);
  // Adding under an id already in use points its record at the new variable; no second record is
  // made, so the size stays 2.
  FormInstanceAdd(code, "main", c); // the record of that id is reused
  EXPECT_EQ(NamedSlotValue(code, "main"), &c);
  EXPECT_EQ(code.Running.FormInstances.size(), 2u);

  FormInstanceRemove(code, "main");
  // Receives the index of a free record, or -1 if there is none. After the removal record 0 is
  // free; once "third" has taken it, no free one is left.
  int32_t firstFree;
  EXPECT_EQ(IndexOfNamedSlot(code, "main", firstFree), -1);
  EXPECT_EQ(firstFree, 0);
  EXPECT_EQ(NamedSlotValue(code, "main"), nullptr);
  FormInstanceAdd(code, "third", a); // takes the free record
  EXPECT_EQ(IndexOfNamedSlot(code, "third", firstFree), 0);
  EXPECT_EQ(firstFree, -1);
  // Removing marks a record as free and does not shrink the list, so the indexes of the other
  // records stay valid.
  EXPECT_EQ(code.Running.FormInstances.size(), 2u);
  FormInstanceRemove(code, "unknown"); // nothing
  EXPECT_EQ(NamedSlotValue(code, "second"), &b);
}

// ---- CLASS variables ------------------------------------------------------------------

TEST(ServicesClasses, DefiningMakesTheMembersAndSwitchesTheClassCode) {
  // The service hooks are global. The whole set is saved here and put back at the end, after the
  // variable and its form member have been released.
  TRuntimeServiceHooks saved = HostHooks().Services;
  const int ownedBefore = test::Owned::Alive;
  HostHooks().Services.MakeFormObject = [](TVar& v, TCodes&) { test::Owned::Make(v, vkForm); };
  TCodes classCode;
  // This array and the cell below serve only as recognisable addresses: they stand for the context
  // active before, which must turn up unchanged in the saved one.
  TVar previousMembers[1];
  classCode.Running.CurrentMembers = previousMembers;
  TCodeCell cell = 0;
  classCode.Running.IP = &cell;
  TVar variable;
  // One member is made per kind, in this order, so the index of a member below is the index of its
  // kind here.
  const int32_t kinds[] = {vkString, vkArray, vkBuffer, vkClass, vkForm, vkFile, vkFloat};
  // Filled by DefineClassVar with the members, instance and instruction pointer in force before it
  // switches the class code to the new instance.
  TCodes::TRunning::TClassContext save{};
  DefineClassVar(save, variable, classCode, kinds, "Obj");

  ASSERT_EQ(variable.Kind, vkClass);
  auto* instance = static_cast<TClassVar*>(variable.Object());
  ASSERT_EQ(instance->Members.size(), 7u);
  EXPECT_EQ(instance->Members[0].Kind, vkString);
  EXPECT_NE(TMemArr::Of(instance->Members[1]), nullptr);
  EXPECT_EQ(instance->Members[2].Kind, vkBuffer);
  EXPECT_EQ(instance->Members[3].Kind, vkClass);
  EXPECT_EQ(instance->Members[4].Kind, vkForm); // made by the forms' maker
  EXPECT_EQ(instance->Members[5].Kind, vkFile); // an unbound file
  EXPECT_EQ(instance->Name, "Obj");
  EXPECT_EQ(instance->ClassCode, &classCode);
  EXPECT_EQ(instance->Separator, '|');
  EXPECT_EQ(instance->NumericSetting, 2);
  EXPECT_TRUE(instance->Constructed);
  EXPECT_EQ(classCode.Running.CurrentInstance, instance);
  EXPECT_EQ(classCode.Running.CurrentMembers, instance->Members.data());
  EXPECT_EQ(save.Members, previousMembers);
  EXPECT_EQ(save.Instance, nullptr);
  EXPECT_EQ(save.IP, &cell);

  TCodes::TRunning::TClassContext again{};
  // The refusal must come before anything is switched: the current instance is still the first
  // one.
  EXPECT_EQ(MessageOf([&] { DefineClassVar(again, variable, classCode, kinds, "Obj"); }),
            "Class variables cannot be redefined");
  EXPECT_EQ(classCode.Running.CurrentInstance, instance);

  // The class code still points into the instance, so both pointers are reset before the variable
  // that owns it is cleared.
  classCode.Running.CurrentMembers = nullptr;
  classCode.Running.CurrentInstance = nullptr;
  variable.Clear();
  HostHooks().Services = saved;
  EXPECT_EQ(test::Owned::Alive, ownedBefore);
}

// ---- running another stored item ---------------------------------------------------------

struct RunCall {
  std::string name, label;
  intptr_t target = 0;
  std::vector<std::string> parameters;
};
RunCall lastRun;

// Stands in for the entry that compiles and runs a stored item. It returns -1 for success, with
// the result as text; any other number is the error's position, and the text is then the error
// message.
int32_t FakeRunWithParams(const AnsiString& name, intptr_t target, TVar&,
                          std::span<TVar, 10> parameters, const AnsiString& label,
                          AnsiString& result) {
  lastRun = {name.str(), label.str(), target, {}};
  for (TVar& p : parameters)
    lastRun.parameters.push_back(p.GetString().str());
  parameters[0].SetString("changed"); // a copy: the caller's value stays
  if (name == "bad") {
    result = "(RT) Division by zero - Line 3";
    return 12;
  }
  result = "42";
  return -1;
}

TEST(ServicesOtherCode, RunsThroughTheCompilersEntryWithCopiesOfTheParameters) {
  TRuntimeServiceHooks saved = HostHooks().Services;
  HostHooks().Services.RunWithParams = FakeRunWithParams;
  TCodes code;
  code.Running.RunWord2 = kPane;
  std::array<TVar, 2> parameters{TVar::FromInt(7), TVar::FromString("x")};
  TVar value;
  AnsiString text;
  // Two parameters go in, but the entry takes exactly ten, so the remaining eight arrive empty.
  // The label is the given prefix followed by the item's name.
  EXPECT_TRUE(RunOtherCode(code, "Area", text, value, "Lib.", parameters));
  EXPECT_EQ(text, "42");
  EXPECT_EQ(lastRun.name, "Area");
  EXPECT_EQ(lastRun.label, "Lib.Area");
  EXPECT_EQ(lastRun.target, kPane);
  EXPECT_EQ(lastRun.parameters,
            (std::vector<std::string>{"7", "x", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(parameters[0].GetString(), "7");

  EXPECT_FALSE(RunOtherCode(code, "bad", text, value, "", parameters));
  EXPECT_EQ(text, "(RT) Division by zero - Line 3");
  HostHooks().Services = saved;
}

// ---- control properties -------------------------------------------------------------------

std::array<AnsiString, kPropTypeCodes> TestPropertyNames() {
  // Codes not set below keep an empty name. CHECKED is entered twice on purpose, as a property and
  // as a method, to test which one a lookup finds.
  std::array<AnsiString, kPropTypeCodes> n;
  n[prTop] = "TOP";
  n[prLeft] = "LEFT";
  n[prWidth] = "WIDTH";
  n[prHeight] = "HEIGHT";
  n[prText] = "TEXT";
  n[prCHECKED] = "CHECKED";
  n[prALLIGN] = "ALIGN";
  n[prBEVELINNER] = "BEVELINNER";
  n[prBEVELOUTER] = "BEVELOUTER";
  n[prBEVELWIDTH] = "BEVELWIDTH";
  n[prACTIVEPAGE] = "ACTIVEPAGE";
  n[prNAME] = "NAME";
  n[prPOSITION] = "POSITION";
  n[mbCHECKED] = "CHECKED";
  return n;
}

// A control reduced to what the property lists ask for: its kind and the names it publishes.
struct FakeControl : IPublishedProperties {
  int32_t kind;
  std::vector<AnsiString> names;
  FakeControl(int32_t k, std::vector<AnsiString> n) : kind(k), names(std::move(n)) {}
  int32_t ControlKind() const override { return kind; }
  std::vector<AnsiString> PublishedPropertyNames() const override { return names; }
};

struct ServicesPropertyNames : ::testing::Test {
  static inline const std::array<AnsiString, kPropTypeCodes> names = TestPropertyNames();
  ServicesPropertyNames() {
    SetPropertyNameTable(names);
    // The lists are kept per kind for the whole process, so one built in another test would be
    // returned here instead of a new one.
    ClearControlPropertyLists();
  }
  ~ServicesPropertyNames() override {
    SetPropertyNameTable({});
    ClearControlPropertyLists();
  }
};

TEST_F(ServicesPropertyNames, NamesAreFoundInAnyLetterCaseFromTheFirstCodeUp) {
  int32_t code = -1;
  EXPECT_TRUE(FindPropertyName("checked", code));
  EXPECT_EQ(code, prCHECKED); // not the method of the same name
  EXPECT_TRUE(FindPropertyName("Align", code));
  EXPECT_EQ(code, prALLIGN);
  EXPECT_FALSE(FindPropertyName("Caption", code));
  // Many codes have an empty name in the table; an empty search text must not match any of them.
  EXPECT_FALSE(FindPropertyName("", code)); // the codes without a name
  EXPECT_EQ(PropertyName(prNAME), "NAME");
  EXPECT_EQ(PropertyName(200), "");
}

TEST_F(ServicesPropertyNames, EachKindListsWhatItServesInNameOrder) {
  // Published names are given out of order, and the codes must come back sorted by name. Names
  // that are not in the table, such as Caption, drop out, and so do those a kind does not serve: a
  // form loses Name and Align, a label Width, Height and Position. Kind 200 shows a kind without
  // rules of its own, which still loses BevelWidth.
  struct Case {
    int32_t kind;
    std::vector<AnsiString> published;
    std::vector<uint8_t> codes;
  } cases[] = {
      {kKindForm,
       {"Top", "Text", "Name", "Align", "Caption", "Checked"},
       {prCHECKED, prText, prTop}},
      {kKindLabel, {"Width", "Text", "Height", "Position"}, {prText}},
      {kKindTrackBar, {"Position", "BevelWidth", "Width"}, {prPOSITION, prWidth}},
      {kKindPanel,
       {"Name", "BevelOuter", "BevelInner", "Align"},
       {prALLIGN, prBEVELINNER, prBEVELOUTER, prNAME}},
      {kKindChart, {"BevelWidth", "Height"}, {prBEVELWIDTH, prHeight}},
      {200, {"BevelWidth", "Left", "Align"}, {prALLIGN, prLeft}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(BuildControlPropertyList(FakeControl(c.kind, c.published), c.kind), c.codes);
  }
}

TEST_F(ServicesPropertyNames, AKindsListIsBuiltByItsFirstControlAndKept) {
  // Only looks up: a kind that has had no control yet gives null and no list is built.
  EXPECT_EQ(ControlPropertyList(kKindPanel), nullptr);
  const auto& first = EnsureControlPropertyList(FakeControl(kKindPanel, {"Top", "Left"}));
  EXPECT_EQ(first, (std::vector<uint8_t>{prLeft, prTop}));
  // This control publishes something else, but its kind already has a list, so the very same
  // object is returned and Text is not added.
  const auto& second = EnsureControlPropertyList(FakeControl(kKindPanel, {"Text"}));
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(ControlPropertyList(kKindPanel), &first);
  EXPECT_EQ(ControlPropertyList(kKindChart), nullptr);
}

TEST(ServicesProperties, ActivePageGoesInTheSecondPassAndEverythingElseInTheFirst) {
  // The flag is true for the second pass. Each property belongs to exactly one of the two, so none
  // is handled twice or left out.
  EXPECT_TRUE(PropertyInPass(prACTIVEPAGE, true));
  EXPECT_FALSE(PropertyInPass(prACTIVEPAGE, false));
  EXPECT_TRUE(PropertyInPass(prText, false));
  EXPECT_FALSE(PropertyInPass(prText, true));
}

} // namespace
