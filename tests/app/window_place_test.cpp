// Where the windows open: a stored place moved onto a screen, a first
// open centred on the main window.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "app/UCalc.h"
#include "app/expression_editor.h"
#include "app/new_formula.h"
#include "app/window_place.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {
namespace {

TEST(WindowPlace, AStoredPlaceIsMovedAndShrunkOntoTheScreenShowingMostOfIt) {
  const QList<QRect> screens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 800, 600)};
  struct Case {
    QRect Wanted, Placed;
  };
  const Case cases[] = {
      {QRect(100, 50, 700, 500), QRect(100, 50, 700, 500)},     // on a screen: kept
      {QRect(1300, 900, 700, 500), QRect(900, 500, 700, 500)},  // hanging off: moved in
      {QRect(100, 50, 2800, 1800), QRect(0, 0, 1600, 1000)},    // larger: shrunk too
      {QRect(-300, -200, 700, 500), QRect(0, 0, 700, 500)},     // above and left of it
      {QRect(2000, 100, 700, 500), QRect(1700, 100, 700, 500)}, // mostly on the second
      {QRect(9000, 9000, 700, 500), QRect(450, 250, 700, 500)}, // on no screen: centred
      {QRect(-9000, 0, 2000, 500), QRect(0, 250, 1600, 500)},   // on none and too wide
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitIntoAreas(c.Wanted, screens), c.Placed)
        << c.Wanted.x() << "," << c.Wanted.y() << " " << c.Wanted.width() << "x"
        << c.Wanted.height();
  EXPECT_EQ(FitIntoAreas(QRect(5, 5, 10, 10), {}), QRect(5, 5, 10, 10));
}

class WindowPlaceTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    saved = CFG();
    folder = ::testing::TempDir() + "window_place_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    screen = QApplication::primaryScreen()->availableGeometry();
  }
  void TearDown() override {
    main.reset();
    CFG() = saved;
    std::filesystem::remove_all(folder);
    WorkspaceTest::TearDown();
  }
  void OpenMain() {
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    main = std::make_unique<TMainForm>(w, TWindowSeams{}, options);
    main->AfterLoad(false);
    main->ShowAtStart();
    QApplication::setActiveWindow(main.get());
  }
  static bool OnScreen(const QRect& r, const QRect& screen) { return screen.contains(r); }

  TCFG saved;
  std::string folder;
  QRect screen;
  std::unique_ptr<TMainForm> main;
};

// A place stored on a larger screen (or at another scale) would run off
// this one: the main window comes back whole on the screen.
TEST_F(WindowPlaceTest, TheMainWindowComesBackWholeOnTheScreen) {
  TCFG& c = CFG();
  c.Left = screen.width() / 2;
  c.Top = screen.height() / 2;
  c.Width = screen.width() + 600;
  c.Height = screen.height() + 400;
  OpenMain();
  // The frame's corner on the screen, and no larger than it.
  EXPECT_TRUE(screen.contains(main->frameGeometry().topLeft()));
  EXPECT_LE(main->height(), screen.height());
  EXPECT_LE(main->width(), screen.width());
}

// Opened for the first time (no stored size), the expression editor and
// the new-calculation dialog stand centred over the main window; a stored
// place off the screen comes back onto it.
TEST_F(WindowPlaceTest, DialogsOpenCentredOnTheMainWindowAndStoredOnesOnTheScreen) {
  TCFG& c = CFG();
  c.Left = screen.left() + 40;
  c.Top = screen.top() + 30;
  c.Width = std::min(700, screen.width() - 60);
  c.Height = std::min(560, screen.height() - 50);
  OpenMain();
  const QPoint centre = main->frameGeometry().center();
  auto near = [&](const QWidget& dialog) {
    const QPoint d = dialog.frameGeometry().center() - centre;
    return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2;
  };
  for (int i = 0; i < 4; ++i)
    c.Rects[i] = 0;
  {
    TEditExpr editor(w, 0, nullptr, nullptr, main.get());
    editor.show();
    EXPECT_TRUE(near(editor)) << editor.frameGeometry().center().x() << ","
                              << editor.frameGeometry().center().y();
    EXPECT_NE(editor.pos(), QPoint(0, 0));
    QTest::keyClick(editor.ExprNm, Qt::Key_Escape);
  }
  {
    TNewFormula dialog(w, 0, 0, main.get());
    dialog.show();
    EXPECT_TRUE(near(dialog)) << dialog.frameGeometry().center().x() << ","
                              << dialog.frameGeometry().center().y();
    dialog.reject();
  }
  // The editor stored its place on closing; moved far off, it comes back.
  EXPECT_GE(c.Rects[2], 200);
  c.Rects[0] = screen.right() + 5000;
  c.Rects[1] = screen.bottom() + 5000;
  TEditExpr lost(w, 0, nullptr, nullptr, main.get());
  lost.show();
  EXPECT_TRUE(OnScreen(lost.frameGeometry(), screen));
  lost.reject();
}

} // namespace
} // namespace torvan::test
