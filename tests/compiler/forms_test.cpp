// Script forms end to end: FORMDEF, FORM, SHOWFORM and the member accesses
// compiled and run against the recording window factory, which plays the
// user while a form is shown.
#include <gtest/gtest.h>

#include <string>

#include "runtime/host.h"
#include "runtime/ud_form.h"
#include "tests/support/fake_forms.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_runs.h"

namespace torvan::test {
namespace {

// Every event the handler sees, as id/control/event/argument; the handler
// of the programs below appends to `ev`.
constexpr const char* kLogger =
    "ev := ''; function EVENTPROC(id, ctl, code, &arg); ev := ev & id & '/' & ctl & '/' & code & "
    "'/' & arg & ';'; end; ";

// Fixture for the script form tests. A test first sets hooks on the factory, then hands script
// source to Ok or Fails, which compile and run it through Evaluate. The OnShow hook runs inside
// SHOWFORM and plays the user by firing events, so the script's handler has finished by the time
// the run returns. Hooks capture the test's locals by reference and fill them during the run, and
// the test checks them afterwards.
class FormsTest : public SourceRunTest {
 protected:
  // Declared ahead of `factory`, because members are initialised in declaration order and the
  // reference below binds to an object inside this one.
  ScopedFakeForms forms;
  FakeFormFactory& factory = forms.Factory;

  TRunOutcome Run(const std::string& source) { return Evaluate(source); }
  // Runs a program that must succeed and returns its result.
  std::string Ok(const std::string& source) {
    TRunOutcome outcome = Run(source);
    // An ErrorPosition of -1 marks a successful run. EXPECT is used because ASSERT cannot return
    // from a function with a result; the text is returned either way, so the caller's own
    // comparison is still made.
    EXPECT_EQ(outcome.ErrorPosition, -1) << source << ": " << outcome.Text.str();
    return outcome.Text.str();
  }
  // Runs a program that must fail and returns the message.
  std::string Fails(const std::string& source) {
    TRunOutcome outcome = Run(source);
    EXPECT_NE(outcome.ErrorPosition, -1) << source << ": " << outcome.Text.str();
    // A failing run breaks off part-way, so the stack is reset before the same test runs its next
    // program.
    VMStack.Reset();
    return outcome.Text.str();
  }
};

TEST_F(FormsTest, EmptyFormDeliversClickAndCloseWithEmptyControlName) {
  // A null control stands for the form itself, which the handler sees as an empty control name.
  // The hook fires just the click (code 1); the close (code 6) in the expected text comes from the
  // show ending when the hook returns.
  factory.OnShow = [](FakeWindow& w) { w.Events.Click(nullptr); };
  EXPECT_EQ(Ok(std::string(kLogger) +
               "SET F = FORM(FORMDEF(10, 20, 100, 100, 'T'), 'main'); SHOWFORM(F); ev"),
            "main//1/;main//6/;");
  // The window went with the run's variables.
  EXPECT_EQ(factory.Created, 1);
  EXPECT_EQ(factory.Destroyed, 1);
}

TEST_F(FormsTest, BuildingWithoutAFactoryIsRefused) {
  // Fails reports a mismatch without leaving the test, so the fixture's factory is put back below
  // even when the message differs.
  SetFormWindowFactory(nullptr);
  EXPECT_EQ(Fails("SET F = FORM(FORMDEF(0, 0), 'a'); 1"),
            "(RT) Forms cannot be shown in this program - Line 1");
  SetFormWindowFactory(&factory);
}

TEST_F(FormsTest, ControlsAreBuiltWithTheirPropertiesAndParents) {
  bool nested = false;
  std::vector<std::string> panelWrites, buttonWrites, zeroSizeWrites;
  factory.OnShow = [&](FakeWindow& w) {
    // Parents and write lists are copied out while the form is shown, because the window is
    // destroyed with the run's variables and its controls cannot be looked up afterwards. B is
    // nested in P; P sits directly on the form and so has a null parent.
    nested = w.Find("B")->Parent == w.Find("P") && w.Find("P")->Parent == nullptr;
    panelWrites = w.Find("P")->Props.Writes;
    buttonWrites = w.Find("B")->Props.Writes;
    zeroSizeWrites = w.Find("M")->Props.Writes;
  };
  Ok("SET F = FORM(FORMDEF(10, 20, 300, 200, 'Cap',"
     " CTRPANEL('P', 1, 2, 50, 60, CTRBUTTON('B', 3, 4, -1, -1, 'Go')), CTRMEMO('M', 5, 6, 0, 0)), "
     "'f');"
     " SHOWFORM(F); 1");
  EXPECT_TRUE(nested);
  // The definition gives left before top (1, 2), yet the writes come out top first. The panel has
  // no caption, so no TEXT write is expected.
  EXPECT_EQ(panelWrites, (std::vector<std::string>{"TOP=2", "LEFT=1", "WIDTH=50", "HEIGHT=60"}));
  // A size of -1 or 0 (written or not) leaves the control its own.
  EXPECT_EQ(buttonWrites, (std::vector<std::string>{"TOP=4", "LEFT=3", "TEXT=Go"}));
  EXPECT_EQ(zeroSizeWrites, (std::vector<std::string>{"TOP=6", "LEFT=5"}));
}

// What a program leaves in the window is examined while it is shown.
TEST_F(FormsTest, BothPropertyPassesPutTheActivePageLast) {
  std::vector<std::string> pageControlWrites, formWrites;
  AnsiString caption;
  factory.OnShow = [&](FakeWindow& w) {
    pageControlWrites = w.Find("PC")->Props.Writes;
    formWrites = w.Props.Writes;
    caption = w.Caption();
  };
  // PRACTIVEPAGE stands before the two CTRPAGE entries on purpose: it names P2, a page that comes
  // later in the definition, so the write has to wait until the pages are there.
  Ok("SET F = FORM(FORMDEF(10, 20, 300, 200, 'Cap', PRCOLOR = 5,"
     " CTRTABPAGE('PC', 1, 2, 50, 60, PRACTIVEPAGE = 'P2', CTRPAGE('P1', 'one'), CTRPAGE('P2', "
     "'two')),"
     " CTRBUTTON('B', 3, 4)), 'f', 0, 'Given'); SHOWFORM(F); 1");
  ASSERT_FALSE(pageControlWrites.empty());
  // Looking at the last write, and not just for its presence, is what pins the order.
  EXPECT_EQ(pageControlWrites.back(), "ACTIVEPAGE=P2");
  // The definition's own properties, the caption the script gave winning.
  EXPECT_EQ(caption, "Given");
  // For the form's own properties just the presence of the write matters, not its place in the
  // list.
  EXPECT_NE(std::find(formWrites.begin(), formWrites.end(), "COLOR=5"), formWrites.end());
  EXPECT_NE(std::find(formWrites.begin(), formWrites.end(), "WIDTH=300"), formWrites.end());
}

TEST_F(FormsTest, ControlPropertiesReadAndWriteThroughMemberAccess) {
  std::string text;
  int repaints = 0;
  factory.OnShow = [&](FakeWindow& w) {
    // Read during the show, which the script reaches after its assignments, so this is the text
    // left by the last write.
    text = w.Find("E")->Props.Text("TEXT").str();
    repaints = w.Find("E")->Repaints;
  };
  // The program mixes three ways to reach a member: F.E.Left, F.e.LEFT with other letter case, and
  // F(c) with the control name held in a variable. Left is written as 7 and read back plus one,
  // giving 8; Top starts at 2 and becomes 9; `a` keeps 'start' because it was read before the '!'
  // was added.
  EXPECT_EQ(Ok("SET F = FORM(FORMDEF(0, 0, 200, 100, '', CTREDIT('E', 1, 2, 50, 'start')), 'f');"
               " a := F.E.Text; F.E.Text := a & '!'; F.E.Left := 7; n := F.e.LEFT + 1;"
               " F.Text := 'cap'; c := 'E'; F(c).Top := 9; SHOWFORM(F); a & '|' & n & '|' & F.Text "
               "& '|' & F.E.Top"),
            "start|8|cap|9");
  EXPECT_EQ(text, "start!");
  // Writing TEXT repaints the control at once.
  EXPECT_GE(repaints, 1);
}

TEST_F(FormsTest, FormFailuresCarryTheirMessages) {
  // The whole text is compared, including the (RT) prefix and the line suffix. In the first three
  // rows `SET F = FORM` gives a variable without a window, and showing, member access and timers
  // all fail alike on it. A missing control is reported in upper case (NOPE), while form ids keep
  // the script's spelling (none).
  const Case cases[] = {
      {"SET F = FORM; SHOWFORM(F); 1", "(RT) Form variable not initialized - Line 1"},
      {"SET F = FORM; x := F.E.Text; 1", "(RT) Form variable not initialized - Line 1"},
      {"SET F = FORM; SETTIMER(F, 10); 1", "(RT) Form variable not initialized - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0), 'a'); x := F.Nope.Text; 1",
       "(RT) Control not found (NOPE) - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRBUTTON('B')), 'a'); SETOUTPUT(F, 'B'); 1",
       "(RT) MEMO or RTFMEMO control is needed - Line 1"},
      {"SET G = FORMID('none'); 1", "(RT) FORM ID not found (none) - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0), 'a'); SET G = FORM(FORMDEF(0, 0), 'a'); 1",
       "(RT) Form Instance ID already used (a) - Line 1"},
      {"SET F = FORM('FORM:999999:0', 'a'); 1", "(RT) Invalid Form Definition ID - Line 1"},
      {"SET F = FORM('junk', 'a'); 1", "(RT) Invalid Form Definition ID - Line 1"},
      // The form object's wrapping: a control's property name stays empty,
      // the failure's own message follows a write.
      {"SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTREDIT('E')), 'a'); F.E.Left := 'abc'; 1",
       "(RT) [Form] : Property/function not supported or improper value () ['abc' is not a valid "
       "integer value] - Line 1"},
      // A method the control lacks passes through as the control raised it.
      {"SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRBUTTON('B')), 'a'); x := F.B.LinesCount; 1",
       "(RT) Property/Method (LINESCOUNT) not supported by this control - Line 1"},
      {"SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRSPLITTER('S')), 'a'); x := F.S.WinHandle; 1",
       "(RT) Property/Method (WINHANDLE) not supported by this control - Line 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fails(c.Source), c.Result) << c.Source;
}

TEST_F(FormsTest, AFormPropertyOfAnUnusableTypeNamesTheProperty) {
  // OnWindow marks the property's type as one the script cannot use before the program reads it.
  // Unlike the failed write to a control's property above, a form property's failure carries the
  // name inside the parentheses.
  factory.OnWindow = [](FakeWindow& w) { w.Props.Types["FONTCHARSET"] = TPropertyType::Other; };
  EXPECT_EQ(
      Fails("SET F = FORM(FORMDEF(0, 0), 'a'); x := F.FontCharSet; 1"),
      "(RT) [Form] : Property/function not supported or improper value (FONTCHARSET) - Line 1");
}

TEST_F(FormsTest, EventArgumentsAndControlNames) {
  factory.OnShow = [](FakeWindow& w) {
    // The position travels as one text argument, "12|7", under code 3. Change (code 2) and click
    // (code 1) carry an empty argument, and the handler sees the events in the order they are
    // fired here.
    w.Events.MouseMove(w.Find("B"), 12, 7);
    w.Events.Change(w.Find("E"));
    w.Events.Click(w.Find("B"));
  };
  EXPECT_EQ(Ok(std::string(kLogger) +
               "SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRBUTTON('B'), CTREDIT('E')), 'frm');"
               " SHOWFORM(F); ev"),
            "frm/B/3/12|7;frm/E/2/;frm/B/1/;frm//6/;");
}

TEST_F(FormsTest, OnlyClicksReachAHandlerWhileAnotherRuns) {
  // While the first click's handler reads COUNT, the widget reports a mouse
  // move and a second click: the click arrives nested, the move does not.
  factory.OnControl = [](FakeControl& c) {
    // The hook is stored on the control it captures, so the reference is good for as long as the
    // hook can be called. It fires its events in the middle of the script's read of COUNT, which
    // is how a handler comes to be running already.
    c.OnGetMember = [&c](int32_t, std::span<const TVar>) {
      c.Events->MouseMove(&c, 1, 1);
      c.Events->Click(&c);
      return AnsiString("0");
    };
  };
  factory.OnShow = [](FakeWindow& w) { w.Events.Click(w.Find("B")); };
  // The outer click makes ev '<1', which passes the test and reads COUNT. The move is dropped; the
  // nested click makes ev '<1<1', fails the test, so does not read again, and adds '>'. The outer
  // call adds its own '>', and closing adds '<6>'. A delivered move would show up as '<3>'. F gets
  // an empty form first because the handler's body names it before the real one is built.
  EXPECT_EQ(
      Ok("SET F = FORM; ev := ''; function EVENTPROC(id, ctl, code, &arg); ev := ev & '<' & code;"
         " if (code = 1); if (ev = '<1'); x := F.B.Count; end; end; ev := ev & '>'; end;"
         " SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRLISTBOX('B')), 'f'); SHOWFORM(F); ev"),
      "<1<1>><6>");
}

TEST_F(FormsTest, AHandlersErrorClosesTheFormAndShowRaisesIt) {
  int shows = 0;
  bool stillVisible = true;
  factory.OnShow = [&](FakeWindow& w) {
    ++shows;
    w.Events.Click(w.Find("B"));
    // This line is reached because the handler's error does not pass through Click into the
    // widget. It is held back, the form is closed, and SHOWFORM raises it once the show is over.
    stillVisible = w.Visible;
    // Later events of the closed show change nothing.
  };
  const std::string message = Fails(
      "z := 0; function EVENTPROC(id, ctl, code, &arg); if (code = 1); x := 1 / z; end; end;\n"
      "SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRBUTTON('B')), 'f');\nSHOWFORM(F); 5");
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(stillVisible);
  EXPECT_NE(message.find("division by zero"), std::string::npos) << message;
  EXPECT_NE(message.find("Line 1"), std::string::npos) << message;
}

TEST_F(FormsTest, TimerTicksUntilTheHandlerClosesTheForm) {
  int intervalSeen = 0;
  factory.OnShow = [&](FakeWindow& w) {
    intervalSeen = w.TimerInterval;
    // The visibility test ends the loop once the script closes the form on the third tick; the
    // bound of 10 keeps the test finite if it never does.
    for (int i = 0; i < 10 && w.Visible; ++i)
      w.Tick();
  };
  EXPECT_EQ(
      Ok("SET F = FORM; n := 0; function EVENTPROC(id, ctl, code, &arg); if (code = 5); n += 1;"
         " if (n = 3); CLOSEFORM(F); end; end; end;"
         " SET F = FORM(FORMDEF(0, 0), 'f'); SETTIMER(F, 25); SHOWFORM(F); n"),
      "3");
  EXPECT_EQ(intervalSeen, 25);
}

TEST_F(FormsTest, TimerZeroStopsAndASecondTimerReplacesTheFirst) {
  std::vector<int> intervals;
  factory.OnShow = [&](FakeWindow& w) { intervals.push_back(w.TimerInterval); };
  // Each show records the interval in force at that moment. The second SETTIMER overrides 50 with
  // 20 before the first show, 0 turns the timer off for the second, and leaving the interval out
  // gives 0 for the third.
  Ok("SET F = FORM(FORMDEF(0, 0), 'f'); SETTIMER(F, 50); SETTIMER(F, 20); SHOWFORM(F);"
     " SETTIMER(F, 0); SHOWFORM(F); SETTIMER(F); SHOWFORM(F); 1");
  EXPECT_EQ(intervals, (std::vector<int>{20, 0, 0}));
}

TEST_F(FormsTest, ATimerHandlersErrorStopsTheTimer) {
  int ticks = 0;
  factory.OnShow = [&](FakeWindow& w) {
    for (int i = 0; i < 5; ++i) {
      // The interval is tested before each tick, so a tick counts only while the timer is still
      // set. The first tick's error clears it, and the remaining four rounds add nothing.
      if (w.TimerInterval > 0) ++ticks;
      w.Tick();
    }
  };
  const std::string message = Fails(
      "function EVENTPROC(id, ctl, code, &arg); if (code = 5); error('tick failed'); end; end;"
      " SET F = FORM(FORMDEF(0, 0), 'f'); SETTIMER(F, 10); SHOWFORM(F); 1");
  EXPECT_EQ(ticks, 1);
  EXPECT_NE(message.find("tick failed"), std::string::npos) << message;
}

TEST_F(FormsTest, NumericEditsFilterKeysBeforeTheHandler) {
  std::string typed;
  factory.OnShow = [&](FakeWindow& w) {
    FakeControl* e = w.Find("E");
    for (char ch : std::string("1.5.2-x-")) {
      uint8_t key = static_cast<uint8_t>(ch);
      // The key is passed by reference and comes back as 0 when it was refused, so the hook adds
      // just the surviving keys, as a real edit would.
      w.Events.KeyPress(e, key);
      if (key) {
        typed += static_cast<char>(key);
        // The typed text is put back into the control so that the next key is judged against what
        // is already there; without it a second '.' or '-' could not be recognised.
        e->Props.Texts["TEXT"] = AnsiString(typed);
      }
    }
  };
  // From "1.5.2-x-" the second '.', the 'x' and the second '-' are dropped and never reach the
  // handler, leaving the codes 49, 46, 53, 50 and 45. The first '-' is accepted although it
  // follows digits.
  EXPECT_EQ(
      Ok(std::string(kLogger) +
         "SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTREDIT('E', 0, 0, 50, '', PRNUMERIC = 1)), 'f');"
         " SHOWFORM(F); ev"),
      "f/E/4/49;f/E/4/46;f/E/4/53;f/E/4/50;f/E/4/45;f//6/;");
  EXPECT_EQ(typed, "1.52-");
}

TEST_F(FormsTest, AKeyHandlerReplacesOrSwallowsTheKey) {
  std::string typed;
  factory.OnShow = [&](FakeWindow& w) {
    for (char ch : std::string("abc")) {
      uint8_t key = static_cast<uint8_t>(ch);
      w.Events.KeyPress(w.Find("M"), key);
      if (key) typed += static_cast<char>(key);
    }
  };
  // The handler changes the key through its by-reference argument: 97 ('a') becomes 65 ('A'), 98
  // ('b') becomes 0 and is swallowed, and 'c' passes unchanged.
  Ok("function EVENTPROC(id, ctl, code, &arg); if (code = 4); if (arg = 97); arg := 65; end;"
     " if (arg = 98); arg := 0; end; end; end;"
     " SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTRMEMO('M')), 'f'); SHOWFORM(F); 1");
  EXPECT_EQ(typed, "Ac");
}

TEST_F(FormsTest, NoEventsWhileTheWindowIsBuilt) {
  // The edit reports a change for every text written: the build's write of
  // its TEXT stays silent, the script's later write does not.
  factory.OnControl = [](FakeControl& c) { c.ChangeOnWrite = true; };
  // `a` takes a copy of the log right after the build, so the empty brackets show that the build
  // was silent. The later write gives one change event. The form is never shown, so no close event
  // follows.
  EXPECT_EQ(Ok(std::string(kLogger) +
               "SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTREDIT('E', 0, 0, 50, 'x')), 'f'); a := ev;"
               " F.E.Text := 'y'; '[' & a & ']' & ev"),
            "[]f/E/2/;");
}

TEST_F(FormsTest, AnErrorOfAHandlerRunByAScriptsWriteComesBackFromTheWrite) {
  factory.OnControl = [](FakeControl& c) { c.ChangeOnWrite = true; };
  EXPECT_EQ(
      Fails("SET F = FORM; z := 0; function EVENTPROC(id, ctl, code, &arg); if (code = 2);"
            " error('changed'); end; end;"
            " SET F = FORM(FORMDEF(0, 0, 99, 99, '', CTREDIT('E')), 'f');\nF.E.Text := 'y'; 1"),
      "(RT) changed - Line 1");
}

TEST_F(FormsTest, ShowFormArgumentsCaptionAndPosition) {
  std::vector<std::string> seen;
  factory.OnShow = [&](FakeWindow& w) {
    seen.push_back(w.Caption().str() + "@" + std::to_string(w.X) + "," + std::to_string(w.Y));
  };
  // An empty caption and a position of -1 keep what the previous show left: the third call changes
  // just the vertical position, so "New" and 5 remain from the second.
  Ok("SET F = FORM(FORMDEF(10, 20, 100, 50, 'Def'), 'f'); SHOWFORM(F); SHOWFORM(F, 'New', 5, 6);"
     " SHOWFORM(F, '', -1, 30); 1");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], "New@5,6");
  EXPECT_EQ(seen[2], "New@5,30");
  // Centred forms sit in the middle of the screen.
  seen.clear();
  // The 1 after the id asks for centring, so the definition's position 10, 20 is not used.
  Ok("SET F = FORM(FORMDEF(10, 20, 100, 50, 'Def'), 'f', 1); SHOWFORM(F); 1");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Def@350,300");
}

TEST_F(FormsTest, FormIdFindsTheRegisteredFormAndFollowsRebuilds) {
  int shows = 0;
  factory.OnShow = [&](FakeWindow&) { ++shows; };
  // F and G reach the same form: the text written through G is read back through F as 'y'. After F
  // is rebuilt, G reads 'z' without a new FORMID, so it follows the form and does not hold on to
  // the old window.
  EXPECT_EQ(Ok("SET F = FORM(FORMDEF(0, 0, 9, 9, 'A', CTRBUTTON('B', 0, 0, -1, -1, 'x')), 'one');"
               " SET G = FORMID('one'); G.B.Text := 'y'; SHOWFORM(G); r := F.B.Text;"
               // Rebuilding under the same id on the same variable is allowed.
               " SET F = FORM(FORMDEF(0, 0, 9, 9, 'A', CTRBUTTON('B', 0, 0, -1, -1, 'z')), 'one');"
               " r & G.B.Text"),
            "yz");
  EXPECT_EQ(shows, 1);
  // A cleared form is found no more; the reference to it is no form.
  EXPECT_EQ(Fails("SET F = FORM(FORMDEF(0, 0), 'one'); SET G = FORMID('one'); SET F = FORM;"
                  " SHOWFORM(G); 1"),
            "(RT) Form variable not initialized - Line 1");
  // Here the form is cleared before the lookup, so FORMID itself fails; in the program above the
  // lookup succeeded and the later use failed.
  EXPECT_EQ(Fails("SET F = FORM(FORMDEF(0, 0), 'one'); SET F = FORM; SET G = FORMID('one'); 1"),
            "(RT) FORM ID not found (one) - Line 1");
}

TEST_F(FormsTest, ANewIdReleasesTheOldOneOnlyOnceTheFormIsBuilt) {
  // The rebuild fails (bad definition number); the old id stays registered.
  Fails("SET F = FORM(FORMDEF(0, 0), 'old'); SET F = FORM('FORM:' & 0 & ':5', 'new'); 1");
  // Building F as 'new' has to give up 'old', or G's build would fail with the message that the id
  // is already used. FORMID('new') then shows that the new id was registered.
  EXPECT_EQ(Ok("SET F = FORM(FORMDEF(0, 0), 'old'); SET F = FORM(FORMDEF(0, 0), 'new');"
               " SET G = FORM(FORMDEF(0, 0), 'old'); SET H = FORMID('new'); 1"),
            "1");
}

TEST_F(FormsTest, RebuildingFromItsOwnHandlerIsRefused) {
  factory.OnShow = [](FakeWindow& w) { w.Events.Click(nullptr); };
  // One handler clears its form variable and the other builds it anew, both while the click from
  // that form's window is still being handled. Each is refused, because the window would be
  // destroyed under its own event.
  const Case cases[] = {
      {"SET F = FORM; function EVENTPROC(id, ctl, code, &arg); if (code = 1); SET F = FORM; end; "
       "end;"
       " SET F = FORM(FORMDEF(0, 0), 'f'); SHOWFORM(F); 1",
       "(RT) Recursive Redefinition of a Form variable is not allowed - Line 1"},
      {"SET F = FORM; function EVENTPROC(id, ctl, code, &arg); if (code = 1); SET F = "
       "FORM(FORMDEF(0, 0), 'f'); end; end;"
       " SET F = FORM(FORMDEF(0, 0), 'f'); SHOWFORM(F); 1",
       "(RT) Recursive Redefinition of a Form variable is not allowed - Line 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fails(c.Source), c.Result) << c.Source;
  // A refused rebuild must not leave a window behind once the run has ended.
  EXPECT_EQ(factory.Live.size(), 0u);
}

TEST_F(FormsTest, AFailingPropertyLeavesNoHalfBuiltWindow) {
  // A widget that refuses COLOR: the build fails, wrapped, and frees the window.
  factory.OnControl = [](FakeControl& c) { c.Props.Types["COLOR"] = TPropertyType::None; };
  EXPECT_EQ(
      Fails("SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRBUTTON('B', 0, 0, -1, -1, '', PRCOLOR = 3)), "
            "'f'); 1"),
      "(RT) [Form] : Property/function not supported or improper value () [Property COLOR does "
      "not exist] - Line 1");
  // One window was created and one destroyed, so the failure came after the window existed and the
  // build had to free it.
  EXPECT_EQ(factory.Created, 1);
  EXPECT_EQ(factory.Destroyed, 1);
  // The variable has no window; a later build delivers events again.
  factory.OnControl = nullptr;
  factory.OnShow = [](FakeWindow& w) { w.Events.Click(nullptr); };
  EXPECT_EQ(Ok(std::string(kLogger) + "SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRBUTTON('B', 0, 0, "
                                      "-1, -1, '', PRCOLOR = 3)), 'f');"
                                      " SHOWFORM(F); ev"),
            "f//1/;f//6/;");
}

TEST_F(FormsTest, MethodsPassTheirArgumentsAndDefaults) {
  std::vector<std::string> calls;
  factory.OnControl = [](FakeControl& c) {
    // The reply carries the member code and the number of arguments received, so the script's
    // result shows how many arguments arrive when some are left out.
    c.OnGetMember = [](int32_t code, std::span<const TVar> args) {
      return AnsiString(std::to_string(code) + ":" + std::to_string(args.size()));
    };
  };
  factory.OnShow = [&](FakeWindow& w) { calls = w.Find("G")->MemberCalls; };
  // Reading and assigning Cell use the same code, 70, and differ in the GET or SET path. Pack is
  // written without arguments and still arrives with two, as does RowPack(2), whose second is
  // filled in empty. InsertRow used as a plain statement goes through the GET path.
  EXPECT_EQ(Ok("SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRGRID('G')), 'f');"
               " F.G.Cell(2, 3) := 'x'; a := F.G.Cell(1, 4); F.G.InsertRow(5); b := F.G.Pack;"
               " c := F.G.RowPack(2); SHOWFORM(F); a & ' ' & b & ' ' & c"),
            "70:2 83:2 82:2");
  EXPECT_EQ(calls, (std::vector<std::string>{"SET 70(2,3)=x", "GET 70(1,4)", "GET 76(5)",
                                             "GET 83(@,)", "GET 82(2,)"}));
}

TEST_F(FormsTest, SetOutputSendsPrintingToTheMemo) {
  TRecordingHost host;
  TScopedHost scoped(host);
  intptr_t memo = 0;
  factory.OnControl = [&](FakeControl& c) {
    if (c.Kind == 199) {
      // The handle is noted and reported to the host as alive when the control is created, before
      // the script's SETOUTPUT can name it. The hook runs again for the second program, so `memo`
      // then refers to that program's control.
      memo = static_cast<intptr_t>(c.WindowHandle);
      host.AliveTargets.insert(memo);
    }
  };
  Ok("SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRMEMO('M')), 'f'); SETOUTPUT(F, 'M');"
     " print('into memo'); SETOUTPUT(F); print('back'); 1");
  // 'back' must be absent: SETOUTPUT without a control name ends the redirection to the memo.
  EXPECT_EQ(host.TextOf(memo), "into memo\r\n");
  // The member form does the same.
  Ok("SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRMEMO('M')), 'f'); F.M.SetOutput; print('again'); 1");
  EXPECT_EQ(host.TextOf(memo), "again\r\n");
}

TEST_F(FormsTest, WindowHandlesOfFormsAndControls) {
  // The form and its button have different handles, and GetWinHandle with a control name agrees
  // with the control's own WinHandle member.
  EXPECT_EQ(Ok("SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRBUTTON('B')), 'f');"
               " GetWinHandle(F) & ' ' & GetWinHandle(F, 'B') & ' ' & F.B.WinHandle"),
            "1000 1001 1001");
}

TEST_F(FormsTest, FormMethodsShowAndClose) {
  int shows = 0;
  factory.OnShow = [&](FakeWindow& w) {
    ++shows;
    w.Events.Click(nullptr);
  };
  // ShowForm and CloseForm are used as members without parentheses. The close event also reaches
  // the handler, but n counts code 1 alone and stays at 1.
  EXPECT_EQ(Ok("SET F = FORM; n := 0; function EVENTPROC(id, ctl, code, &arg); if (code = 1); n += "
               "1; F.CloseForm; end; end;"
               " SET F = FORM(FORMDEF(0, 0), 'f'); F.ShowForm; n"),
            "1");
  EXPECT_EQ(shows, 1);
}

TEST_F(FormsTest, GridEventsPassTheirArgumentByReference) {
  // The grid asks whether a cell may be selected (event 9); the handler
  // refuses by setting the argument to 0.
  int answer = -1;
  factory.OnShow = [&](FakeWindow& w) {
    // The same variable goes in as the question and comes back as the answer, so whatever the
    // handler assigns to its argument is read from here after the event.
    TVar allowed = TVar::FromInt(1);
    w.Events.FireEvent(w.Find("G"), feSelectCell, &allowed);
    answer = allowed.GetInt();
    w.Events.FireEvent(w.Find("G"), feRowInserted, nullptr);
  };
  // The logging handler reads the argument without assigning it, so the answer stays 1. The row
  // event is fired with a null argument, which the handler sees as empty text.
  EXPECT_EQ(Ok(std::string(kLogger) +
               " function dummy(); end; SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRGRID('G')), 'f');"
               " SHOWFORM(F); ev"),
            "f/G/9/1;f/G/8/;f//6/;");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Ok("function EVENTPROC(id, ctl, code, &arg); if (code = 9); arg := 0; end; end;"
               " SET F = FORM(FORMDEF(0, 0, 9, 9, '', CTRGRID('G')), 'f'); SHOWFORM(F); 1"),
            "1");
  EXPECT_EQ(answer, 0);
}

TEST_F(FormsTest, AGivenHandlerTakesThePlaceOfEventProc) {
  factory.OnShow = [](FakeWindow& w) { w.Events.Click(nullptr); };
  // Both functions exist, yet no 'E' appears: the handler given to FORM receives the click and the
  // close, and EVENTPROC gets neither.
  EXPECT_EQ(Ok("a := ''; function EVENTPROC(id, ctl, code, &arg); a := a & 'E'; end;"
               " function Mine(id, ctl, code, &arg); a := a & 'M' & code; end;"
               " SET F = FORM(FORMDEF(0, 0), 'f', 0, '', Mine); SHOWFORM(F); a"),
            "M1M6");
  // Finding the text at position 0 means the message starts with it and has no (RT) prefix, unlike
  // the run-time failures elsewhere in these tests.
  EXPECT_EQ(Fails("function Bad(x); end; SET F = FORM(FORMDEF(0, 0), 'f', 0, '', Bad); 1")
                .find("Local function with the following interface is needed"),
            0u);
}

TEST_F(FormsTest, SerialNumbersStartAgainWithEachRun) {
  Ok("SET F = FORM(FORMDEF(0, 0), 'a'); SET G = FORM(FORMDEF(0, 0), 'b'); 1");
  Ok("SET F = FORM(FORMDEF(0, 0), 'a'); APP := GetWinHandle(F); 1");
  // The first form of each run was offered as the application's window;
  // it went with its run.
  EXPECT_EQ(factory.ApplicationWindow, nullptr);
  std::vector<int> serials;
  factory.OnShow = [&](FakeWindow& w) {
    // Records 1 when the window being shown is the one offered as the application's window, and 0
    // otherwise.
    serials.push_back(factory.ApplicationWindow == &w ? 1 : 0);
  };
  Ok("SET F = FORM(FORMDEF(0, 0), 'a'); SET G = FORM(FORMDEF(0, 0), 'b'); SHOWFORM(F); "
     "SHOWFORM(G); 1");
  Ok("SET F = FORM(FORMDEF(0, 0), 'a'); SHOWFORM(F); 1");
  // F is the first form of its run and G the second, giving 1 and 0. The last 1 comes from the
  // next run, whose first form is offered again, so the count does not carry over.
  EXPECT_EQ(serials, (std::vector<int>{1, 0, 1}));
}

TEST_F(FormsTest, CompileErrorsOfMemberAccess) {
  // These are refused while compiling, so the texts have neither the (RT) prefix nor a line
  // suffix, and member names keep the script's spelling. The last two rows cover SET inside a
  // function, on a global form variable and on a form parameter.
  const Case cases[] = {
      {"SET F = FORM; x := F.B.Bogus; 1", "Bogus is not a property or method"},
      {"SET F = FORM; F.B.Count := 1; 1",
       "Count: Is not a property and a value cannot be assigned"},
      {"SET F = FORM; F.G.InsertRow := 1; 1",
       "InsertRow: Is not a property and a value cannot be assigned"},
      {"SET G = FORM; function f(); SET G = FORMID('x'); end; 1",
       "Global FORM variables cannot be used. Only local variables"},
      {"function f(FORM G); SET G = FORMID('x'); end; 1", "FORM parameters cannot be used"},
  };
  for (const Case& c : cases) {
    TRunOutcome outcome = Run(c.Source);
    EXPECT_EQ(outcome.Text, c.Result) << c.Source;
    // Run is called directly so that the position can be checked too: it must be zero or more,
    // where -1 would mean that the program ran.
    EXPECT_GE(outcome.ErrorPosition, 0) << c.Source;
  }
}

} // namespace
} // namespace torvan::test
