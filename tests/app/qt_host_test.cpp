// The program's host writes a run's output where the run was told to:
// the frame's pane or a script form's memo, and nowhere once either is gone.
#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "app/qt_host.h"
#include "forms/script_controls.h"

namespace torvan {
namespace {

TOutputPiece Line(const char* text) {
  TOutputPiece piece;
  piece.Text = AnsiString(text);
  piece.NewLine = true;
  return piece;
}

TEST(QtHostOutput, GoesToTheFramePaneOrAScriptMemoAndNowhereOnceTheyAreGone) {
  TQtHost host;
  auto pane = std::make_unique<QPlainTextEdit>();
  host.SetOutputPane(pane.get());
  auto memo = std::make_unique<TMemo2>(nullptr);
  const intptr_t paneTarget = TQtHost::PaneHandle(pane.get());
  const intptr_t memoTarget = memo->OutputTarget();

  ASSERT_TRUE(host.OutputAlive(paneTarget));
  ASSERT_TRUE(host.OutputAlive(memoTarget));
  host.AppendOutput(memoTarget, Line("into the memo"));
  host.AppendOutput(paneTarget, Line("into the pane"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("into the memo\n"));
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("into the pane\n"));

  host.ClearOutput(memoTarget);
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_FALSE(pane->toPlainText().isEmpty());

  memo.reset();
  EXPECT_FALSE(host.OutputAlive(memoTarget));
  host.AppendOutput(memoTarget, Line("lost")); // must not touch freed memory
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("into the pane\n"));
}

} // namespace
} // namespace torvan
