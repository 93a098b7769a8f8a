// The undo history keeps changes, not copies of the text. Random command
// sequences run against a reference that keeps whole-text snapshots the way
// the history is defined: the snapshot taken before a command is pushed when
// the command changed the text (always for InsertText), 500 at most, and
// undo brings back the text and the caret of the newest one and leaves the
// bookmarks alone.
#include "fixture.h"

#include <random>

using namespace torvan;
using namespace torvan::test;

namespace {

struct TSnapshot {
  std::string Text;
  int32_t CaretX = 0, CaretY = 0;
};

class TSnapshotUndo {
 public:
  void Push(TSnapshot s, const std::string& now, bool force) {
    if (!force && s.Text == now) return;
    if (steps_.size() == static_cast<size_t>(kUndoDepth)) steps_.erase(steps_.begin());
    steps_.push_back(std::move(s));
  }
  bool Pop(TSnapshot& s) {
    if (steps_.empty()) return false;
    s = std::move(steps_.back());
    steps_.pop_back();
    return true;
  }
  const std::vector<TSnapshot>& Steps() const { return steps_; }

 private:
  std::vector<TSnapshot> steps_;
};

class UndoHistory : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The command selector inserts into the editor from inside the command,
    // as the program's selector does.
    editor->OnHighlight = [this]() {
      auto hl = std::make_unique<THText>();
      hl->OnCommandSelector = [this] { Insert("Sel(x)"); };
      return hl;
    };
    editor->Loaded();
  }

  TSnapshot Snap() const { return {Text(), editor->CaretX(), editor->CaretY()}; }
  std::vector<int32_t> Marks() const {
    return {editor->Bookmarks(), editor->Bookmarks() + kBookmarkCount};
  }

  void Insert(const std::string& s) {
    ref.Push(Snap(), Text(), true);
    editor->InsertText(s);
  }
  void Command(int32_t code, bool shift = false) {
    if (code == 127) return Undo([&] { editor->Execute(127, false); });
    TSnapshot before = Snap();
    editor->Execute(code, shift);
    ref.Push(std::move(before), Text(), false);
  }
  void Popup(int32_t tag) {
    if (tag == 0) return Undo([&] { editor->PopupCommand(0); });
    TSnapshot before = Snap();
    const bool enabled = editor->PopupItems()[static_cast<size_t>(tag)].Enabled;
    editor->PopupCommand(tag);
    if (enabled && ((tag >= 2 && tag <= 5) || tag == 7 || tag == 13))
      ref.Push(std::move(before), Text(), false);
  }
  template <class F> void Undo(F&& undo) {
    const std::vector<int32_t> marks = Marks();
    const TSnapshot now = Snap();
    TSnapshot want;
    const bool any = ref.Pop(want);
    if (!any) want = now;
    undo();
    ASSERT_EQ(Text(), want.Text) << where;
    ASSERT_EQ(Caret(), std::to_string(want.CaretX) + "," + std::to_string(want.CaretY)) << where;
    ASSERT_EQ(Marks(), marks) << where << ": undo leaves the bookmarks where they are";
    if (any) {
      EXPECT_EQ(Sel(), "0,-1") << where;
    }
  }
  // The whole history, step by step.
  void ExpectHistory() {
    ASSERT_EQ(editor->UndoCount(), static_cast<int32_t>(ref.Steps().size())) << where;
    for (size_t i = 0; i < ref.Steps().size(); ++i)
      ASSERT_EQ(editor->UndoText(static_cast<int32_t>(i)), ref.Steps()[i].Text)
          << where << " step " << i;
  }

  TSnapshotUndo ref;
  std::string where;
};

std::string RandomText(std::mt19937& rng, int lines) {
  static const char* const kPieces[] = {"x := 1",    "  IF a THEN", "{ note }", "b", "",
                                        "    y(2);", "end ",        "'a  b'",   "  "};
  std::string t;
  for (int i = 0; i < lines; ++i) {
    if (i) t += '\n';
    t += kPieces[rng() % std::size(kPieces)];
  }
  return t;
}

TEST_F(UndoHistory, RandomCommandsUndoAsWholeSnapshotsDid) {
  static const int32_t kCodes[] = {'a',  'b',  ' ',  '{',  '}',  '(',  13,   8,    2046,
                                   20,   25,   22,   24,   3,    1004, 1005, 3037, 3038,
                                   3039, 3040, 2035, 2036, 2033, 2034, 3035, 3036, 5049,
                                   5050, 6049, 6050, 18,   19,   127,  127,  127};
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    ref = TSnapshotUndo();
    editor->SetText(RandomText(rng, 1 + static_cast<int>(rng() % 8)));
    // Another document and the states the owner keeps while it switches.
    std::string otherText = RandomText(rng, 3);
    TEdState saved[2];
    TSnapshotUndo savedRef[2];
    int doc = 0;
    const int steps = seed % 10 == 0 ? 1400 : 250;
    for (int step = 0; step < steps; ++step) {
      where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      // The long runs begin with plain typing, past the 500 steps.
      const uint32_t r = steps > 1000 && step < 700 ? 200 : rng() % 100;
      if (r == 200) {
        Command(rng() % 8 ? 'a' + static_cast<int32_t>(rng() % 26) : 13);
      } else if (r < 70) {
        const int32_t code = kCodes[rng() % std::size(kCodes)];
        if (code == 22 || code == 18) {
          host.HasClipboard = true;
          host.Clipboard = RandomText(rng, 1 + static_cast<int>(rng() % 3));
          host.HasReplace = true;
          host.ReplaceAnswer = {std::string(1, "ab x"[rng() % 4]), rng() % 2 ? "Q" : "",
                                rng() % 2 == 0};
          host.Answers = {TReplaceAnswer::Yes, TReplaceAnswer::No, TReplaceAnswer::YesToAll};
        }
        Command(code, code >= 3000 && rng() % 2);
      } else if (r < 78) {
        // A caret anywhere, past line ends too: the next edit pads.
        editor->SetCaret(static_cast<int32_t>(rng() % 12), static_cast<int32_t>(rng() % 10));
      } else if (r < 84) {
        Popup(static_cast<int32_t>(rng() % 14));
      } else if (r < 88) {
        Insert(rng() % 3 ? "z\n  w\t" : "");
      } else if (r < 91) {
        Command(127);
      } else if (r < 93) {
        // Clearing keeps the history: undo brings the text back.
        editor->Clear();
      } else if (r < 95) {
        editor->Rehighlight();
      } else {
        // Switch documents; now and then the one coming back was changed
        // elsewhere meanwhile, and undo goes back across that change too.
        editor->SaveState(saved[doc]);
        savedRef[doc] = ref;
        std::string mine = editor->GetText();
        doc ^= 1;
        if (rng() % 2) otherText.insert(rng() % (otherText.size() + 1), "ext\n");
        editor->SetText(otherText);
        otherText = std::move(mine);
        editor->RestoreState(saved[doc]);
        ref = savedRef[doc];
      }
      ASSERT_NO_FATAL_FAILURE(ExpectInside());
      ASSERT_EQ(editor->UndoCount(), static_cast<int32_t>(ref.Steps().size())) << where;
      if (step % 100 == 99 || step + 1 == steps) {
        ASSERT_NO_FATAL_FAILURE(ExpectHistory());
      }
      if (HasFatalFailure()) return;
    }
    // Everything back, step by step, to where the history begins.
    while (!ref.Steps().empty()) {
      ASSERT_NO_FATAL_FAILURE(Command(127));
    }
    ASSERT_EQ(editor->UndoCount(), 0) << where;
  }
}

TEST_F(UndoHistory, FiveHundredStepsKeepWhatChangedNotTheText) {
  std::string text;
  for (int i = 0; i < 500; ++i)
    text += "  total := total + value[" + std::to_string(i) + "] * 2\n";
  Load(text);
  const std::string loaded = Text();
  editor->GotoLine(250);
  for (int i = 0; i < 600; ++i)
    Command(i % 40 == 39 ? 13 : 'a' + i % 26);
  ASSERT_EQ(editor->UndoCount(), 500);
  // Steps and one-character changes, where 500 copies of the text were
  // 9 MB.
  EXPECT_LT(editor->UndoMemory(), 200u * 1024u);
  EXPECT_EQ(editor->UndoText(499), ref.Steps().back().Text);
  EXPECT_EQ(editor->UndoText(0), ref.Steps().front().Text);
  for (int i = 0; i < 500; ++i)
    ASSERT_NO_FATAL_FAILURE(Command(127));
  EXPECT_EQ(Text().size(), loaded.size() + 100)
      << "the first 100 keystrokes fell out of the history";
  // A saved state parks one copy of the text, shared while it is unchanged.
  Load("abc");
  Type("d");
  TEdState a, b;
  editor->SaveState(a);
  editor->SaveState(b);
  ASSERT_TRUE(a.Tip && b.Tip);
  EXPECT_EQ(a.Tip.get(), b.Tip.get());
  editor->RestoreState(a);
  Keys({127});
  EXPECT_EQ(Text(), "abc");
}

} // namespace
