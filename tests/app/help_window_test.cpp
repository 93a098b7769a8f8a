// The help window over the shipped pages, driven by keys and the mouse:
// F1 in a code editor and in a dialog, the Help button's contents, the
// index, the search and the way back and forward.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/help_window.h"
#include "app/main_window.h"
#include "app/options_dialogs.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "ui/help_contexts.h"
#include "platform/help.h"
#include "tests/app/app_fixture.h"

#include <filesystem>
#include <unistd.h>

namespace torvan::test {
namespace {

// Drives the application's help window with synthetic keys and clicks and compares the topic it
// shows with the one the loaded help book looks up. SetUp points the shared Help() object at
// TORVAN_HELP_DIR, installs the window and insists on a loaded book; TearDown takes all of that
// back, because Help() outlives each test. A request enters by F1, by the Help button or by a
// direct Help() call, and the tests then work on the single instance behind Window(). That pointer
// may be null until a request has been served, so tests assert it before they touch the window's
// parts.
class HelpWindowTest : public AppTest {
 protected:
  // The folder is set before the window is installed and the book is asserted last. A fatal
  // failure here makes GoogleTest skip the test body, so the tests can use Book() without a check
  // of their own.
  void SetUp() override {
    AppTest::SetUp();
    Help().SetHelpFolder(TORVAN_HELP_DIR);
    InstallHelpWindow();
    ASSERT_NE(Help().Book(), nullptr);
  }
  // Undoes SetUp from the window downwards: first the window, then the ShowTopic hook, then the
  // book's folder, with the base fixture last. A hook left in place would carry over into the next
  // test.
  void TearDown() override {
    THelpWindow::DestroyInstance();
    Help().ShowTopic = nullptr;
    Help().SetHelpFolder(std::string());
    AppTest::TearDown();
  }
  static THelpWindow* Window() { return THelpWindow::Instance(); }
  // Gives an empty string when there is no window, so a comparison with a real topic fails instead
  // of crashing. PageText() has no such check and needs an existing window.
  static std::string Shown() { return Window() ? Window()->CurrentTopic() : std::string(); }
  static std::string PageText() { return Window()->Page->toPlainText().toStdString(); }
  static std::string Topic(const std::string& keyword) {
    return Help().Book()->TopicForKeyword(keyword);
  }
};

TEST_F(HelpWindowTest, F1OnAKeywordInACodeEditorOpensItsEntry) {
  QWidget owner;
  auto* layout = new QVBoxLayout(&owner);
  auto* editor = new TCodeEdit(&owner);
  layout->addWidget(editor);
  editor->OnHighlight = [] { return std::make_unique<THText>(); };
  editor->Loaded();
  editor->SetText("x := UPCASE('abc')");
  // Counted from 0, UPCASE fills positions 5 to 10, so 7 puts the caret inside the word and not at
  // its edge.
  editor->SetCaretTextPos(7);
  owner.show();
  owner.activateWindow();
  // setFocus takes effect only in an active window, so activation is waited for before the editor
  // is given the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_FALSE(Window()->isModal());
  // Shown() is also empty when nothing is open, so an empty lookup could match it by accident.
  // This assertion keeps the next comparison meaningful.
  ASSERT_FALSE(Topic("UPCASE").empty());
  EXPECT_EQ(Shown(), Topic("UPCASE"));
  EXPECT_NE(PageText().find("UPCASE"), std::string::npos);
  // A second F1 reuses the one window.
  THelpWindow* first = Window();
  editor->SetCaretTextPos(0);
  QTest::keyClick(editor, Qt::Key_F1);
  EXPECT_EQ(Window(), first);
  EXPECT_EQ(Window()->Tabs->currentIndex(), 1) << "x has no entry: the index, filtered";
  EXPECT_EQ(Window()->IndexFilter->text(), "x");
  EXPECT_EQ(Shown(), Topic("UPCASE")) << "the page stays";
}

TEST_F(HelpWindowTest, F1InTheOptionsDialogOpensItsTopic) {
  TGOptions dialog(w, {{"Mono A", 0, "Latin"}});
  dialog.LoadFields();
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // A dialog in which nothing has taken the focus returns null from focusWidget(); the key then
  // goes to the dialog itself.
  QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_F1);
  const std::string topic = Help().Book()->TopicForContext(kGeneralOptionsHelpContext);
  ASSERT_FALSE(topic.empty());
  EXPECT_EQ(Shown(), topic);
  EXPECT_NE(PageText().find("General Options"), std::string::npos);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(HelpWindowTest, TheHelpButtonOpensTheContentsAndF1TheMainWindowsTopic) {
  // The process number keeps test programs that run at the same time out of each other's folders.
  const std::string folder = ::testing::TempDir() + "help_window_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  {
    // The inner block ends the main window's life before the folder holding its data file is
    // removed.
    TMainForm::TOptions options;
    options.DataFile = folder + "torvan.cdt";
    options.WatcherPeriod = std::chrono::milliseconds(20);
    TMainForm window(w, {}, options);
    window.AfterLoad(true);
    window.ShowAtStart();
    QApplication::setActiveWindow(&window);
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_NE(bar, nullptr);
    QWidget* help = nullptr;
    // A toolbar holds actions, not buttons. The action is found by its visible text, and
    // widgetForAction gives the button that a mouse click can be sent to.
    for (QAction* a : bar->actions())
      if (a->text() == QLatin1String("Help")) help = bar->widgetForAction(a);
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Shown(), THelpBook::kContents);
    EXPECT_EQ(Window()->windowTitle().toStdString(), "Torvan Help - Contents");
    EXPECT_GT(Window()->ContentsTree->topLevelItemCount(), 3);
    // F1 in the main window: its own topic.
    window.activateWindow();
    // The Help button has just opened another window, so the main window is made active again
    // before it gets F1.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(Shown(), Help().Book()->TopicForContext(kMainWindowHelpContext));
    THelpWindow::DestroyInstance();
  }
  std::filesystem::remove_all(folder);
}

TEST_F(HelpWindowTest, ASearchForHexFindsTheNumberNotationPage) {
  Help().HtmlHelpCall(THelp::hcDisplayTopic, "");
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Shown(), THelpBook::kContents);
  // The tabs are addressed by position: 0 is the contents, 1 the index and 2 the search.
  Window()->Tabs->setCurrentIndex(2);
  QTest::keyClicks(Window()->SearchText, "hex");
  QTest::keyClick(Window()->SearchText, Qt::Key_Return);
  ASSERT_GT(Window()->SearchList->count(), 0);
  const std::string numbers = "language/numbers.md";
  ASSERT_FALSE(numbers.empty());
  // Each result carries its topic in Qt::UserRole, apart from the text the list displays.
  EXPECT_EQ(Window()->SearchList->item(0)->data(Qt::UserRole).toString().toStdString(), numbers);
  QListWidget* list = Window()->SearchList;
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
  // the list widget.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(Shown(), numbers);
  // Back to the contents, forward to the page again.
  QTest::mouseClick(Window()->BackButton, Qt::LeftButton);
  EXPECT_EQ(Shown(), THelpBook::kContents);
  // The history holds two pages, the contents and the numbers page. Back reaches the first and has
  // nowhere further to go; after Forward the same holds at the other end.
  EXPECT_FALSE(Window()->BackButton->isEnabled());
  QTest::mouseClick(Window()->ForwardButton, Qt::LeftButton);
  EXPECT_EQ(Shown(), numbers);
  EXPECT_FALSE(Window()->ForwardButton->isEnabled());
}

TEST_F(HelpWindowTest, TheIndexFiltersAsYouTypeAndLinksLeadOn) {
  Help().HtmlHelpKeyword("NOSUCHWORD");
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->Tabs->currentIndex(), 1);
  EXPECT_EQ(Window()->IndexList->count(), 0);
  // The failed lookup left its word in the filter, as x was left there in the F1 test. Without
  // clearing it, the typed letters would join NOSUCHWORD and match nothing.
  Window()->IndexFilter->clear();
  QTest::keyClicks(Window()->IndexFilter, "locas");
  ASSERT_GT(Window()->IndexList->count(), 0);
  // Five letters are enough to bring LOCASE to the top row. Upper-casing the text keeps the check
  // independent of how the index spells it.
  EXPECT_EQ(Window()->IndexList->item(0)->text().toUpper(), "LOCASE");
  QTest::keyClick(Window()->IndexFilter, Qt::Key_Return);
  EXPECT_EQ(Shown(), Topic("LOCASE"));
  // A link of the page leads to its page, and back returns.
  const auto links = Help().Book()->Links(Shown());
  ASSERT_FALSE(links.empty());
  // A link has two names: Target is the address as the page gives it, Topic the page it resolves
  // to. Emitting the signal follows the link without having to find its place on the page.
  emit Window()->Page->anchorClicked(QUrl(QString::fromStdString(links.front().Target)));
  EXPECT_EQ(Shown(), links.front().Topic);
  QTest::mouseClick(Window()->BackButton, Qt::LeftButton);
  EXPECT_EQ(Shown(), Topic("LOCASE"));
  // The contents tree opens its pages with a click.
  QTreeWidget* tree = Window()->ContentsTree;
  ASSERT_GT(tree->topLevelItemCount(), 0);
  QTreeWidgetItem* entry = tree->topLevelItem(0)->child(0);
  ASSERT_NE(entry, nullptr);
  // The tree's tab is brought to the front before the entry's rectangle is asked for, since the
  // click needs a visible, laid-out row.
  Window()->Tabs->setCurrentIndex(0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(entry).center());
  EXPECT_EQ(Shown(), entry->data(0, Qt::UserRole).toString().toStdString());
}

} // namespace
} // namespace torvan::test

namespace torvan::test {
namespace {

// Pictures of the window for a look by eye: only when TORVAN_HELP_SHOTS
// names a folder.
TEST_F(HelpWindowTest, PicturesOfTheContentsAKeywordAndTheMessages) {
  const QString folder = qEnvironmentVariable("TORVAN_HELP_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "TORVAN_HELP_SHOTS is not set";
  const struct {
    const char* topic;
    const char* file;
  } shots[] = {{"contents.md", "help_contents.png"},
               {"keywords/upcase.md", "help_keyword.png"},
               {"messages.md", "help_messages.png"}};
  for (const auto& s : shots) {
    Help().HtmlHelpCall(THelp::hcDisplayTopic, s.topic);
    ASSERT_NE(Window(), nullptr);
    Window()->resize(1100, 760);
    // The topic is a C string, so one side is made a std::string; comparing two char pointers
    // would compare addresses.
    if (std::string(s.topic) == "keywords/upcase.md") {
      Window()->Tabs->setCurrentIndex(1);
      Window()->IndexFilter->setText(QStringLiteral("UP"));
    }
    // The picture is taken only after the window is exposed and the waiting layout and paint
    // events have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    QApplication::processEvents();
    // The named folder is not created here. If it does not exist, save() returns false and the
    // check fails.
    EXPECT_TRUE(Window()->grab().save(folder + QLatin1Char('/') + QLatin1String(s.file)));
  }
}

} // namespace
} // namespace torvan::test
