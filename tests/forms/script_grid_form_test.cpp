// The grid widget, the form window and the align helper.
#include <QGraphicsView>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include "forms/align_layout.h"
#include "forms/script_controls.h"
#include "forms/script_grid.h"
#include "runtime/errors.h"
#include "script_forms_fixture.h"
#include "workspace/user_messages.h"

namespace torvan::testing {
namespace {

// ---- align arithmetic -----------------------------------------------------------

TEST(AlignArithmetic, EdgesTakeTheirSizeInCreationOrderAndTheClientTheRest) {
  std::vector<TAlignItem> items = {
      {alClient, true, QRect(0, 0, 1, 1)},  {alLeft, true, QRect(0, 0, 30, 5)},
      {alTop, true, QRect(0, 0, 5, 20)},    {alTop, true, QRect(0, 0, 5, 10)},
      {alBottom, true, QRect(0, 0, 5, 15)}, {alRight, true, QRect(0, 0, 40, 5)},
      {alLeft, false, QRect(1, 2, 3, 4)},   {alNone, true, QRect(7, 8, 9, 10)},
  };
  // Top and bottom are served before left and right, although a left item comes earlier in the
  // list. The tops take 20 + 10 and the bottom 15, leaving 100 - 45 = 55 pixels of height from y
  // 30. Left 30 and right 40 then leave 200 - 70 = 130 of width for the client, which is listed
  // first but placed last.
  ArrangeAligned(QRect(0, 0, 200, 100), items);
  EXPECT_EQ(items[2].Rect, QRect(0, 0, 200, 20));
  EXPECT_EQ(items[3].Rect, QRect(0, 20, 200, 10)) << "the second top item goes below the first";
  EXPECT_EQ(items[4].Rect, QRect(0, 85, 200, 15));
  EXPECT_EQ(items[1].Rect, QRect(0, 30, 30, 55));
  EXPECT_EQ(items[5].Rect, QRect(160, 30, 40, 55));
  EXPECT_EQ(items[0].Rect, QRect(30, 30, 130, 55)) << "the client item fills what is left";
  EXPECT_EQ(items[6].Rect, QRect(1, 2, 3, 4)) << "hidden items stay";
  EXPECT_EQ(items[7].Rect, QRect(7, 8, 9, 10));
}

TEST(AlignArithmetic, ItemsLargerThanTheSpaceShrinkToIt) {
  std::vector<TAlignItem> items = {{alTop, true, QRect(0, 0, 5, 80)},
                                   {alBottom, true, QRect(0, 0, 5, 80)},
                                   {alClient, true, QRect()}};
  // The top item takes 80 of the 100 pixels, so the bottom one gets the 20 that remain, at y 10 +
  // 80 = 90, and nothing is left for the client.
  ArrangeAligned(QRect(10, 10, 50, 100), items);
  EXPECT_EQ(items[0].Rect, QRect(10, 10, 50, 80));
  EXPECT_EQ(items[1].Rect, QRect(10, 90, 50, 20));
  EXPECT_EQ(items[2].Rect.height(), 0);
}

TEST(AlignArithmetic, ASplitterResizesTheItemAlignedBeforeIt) {
  std::vector<TAlignItem> items = {{alLeft, true, {}},
                                   {alTop, true, {}},
                                   {alLeft, false, {}},
                                   {alLeft, true, {}},
                                   {alRight, true, {}}};
  // The search goes backwards from item 3 for a visible item with the same alignment: 2 is hidden,
  // 1 is a top item, 0 matches. Items 4 and 0 have no such item before them, hence -1.
  EXPECT_EQ(FindSplitTarget(items, 3), 0) << "the hidden one and the top one are passed";
  EXPECT_EQ(FindSplitTarget(items, 4), -1);
  EXPECT_EQ(FindSplitTarget(items, 0), -1);
  // Moving right or down enlarges a left or top item and shrinks a right or bottom one: 50 + 10 =
  // 60 against 50 - 10 = 40. The result stops at 0, as with 50 - 60.
  EXPECT_EQ(SplitSize(alLeft, 50, 10), 60);
  EXPECT_EQ(SplitSize(alRight, 50, 10), 40);
  EXPECT_EQ(SplitSize(alTop, 50, -60), 0);
  EXPECT_EQ(SplitSize(alBottom, 50, -5), 55);
}

TEST_F(ScriptFormTest, AlignedControlsFollowTheirContainer) {
  window_->resize(300, 200);
  TScriptControl* top = Make(203, "Top");
  TScriptControl* left =
      Make(203, "Left", nullptr, [](TProperties& p) { p.SetNumber(prWidth, 50); });
  TScriptControl* split = Make(207, "Split", nullptr, [](TProperties& p) {
    p.SetNumber(prALLIGN, alLeft);
    p.SetNumber(prWidth, 3);
  });
  TScriptControl* client = Make(199, "Client");
  // Left is given its alignment after the splitter already has one, yet it ends up on the outer
  // side, because creation order decides and not the order of these calls.
  top->SetOrdinal("Align", alTop);
  left->SetOrdinal("Align", alLeft);
  client->SetOrdinal("Align", alClient);
  EXPECT_EQ(split->GetOrdinal("Align"), alLeft) << "a splitter is aligned when it is made";
  // x is 50 for Left plus 3 for the splitter, and y is the 41 pixels of Top's own height. The rest
  // of the 300 by 200 window is 247 by 159.
  EXPECT_EQ(client->Widget()->geometry(), QRect(53, 41, 247, 159));
  // Qt holds back the resize event of a hidden widget, so the window has to be visible for the
  // next resize to lay out the controls at once.
  window_->show();
  window_->resize(400, 300);
  EXPECT_EQ(client->Widget()->geometry(), QRect(53, 41, 347, 259)) << "redone on resize";
  // Dragging by 20 makes Left 50 + 20 = 70 wide; the splitter follows at 70 and the client starts
  // at 70 + 3 = 73.
  TAlignLayout::Of(window_.get(), false)->SplitterMoved(split->Widget(), 20);
  EXPECT_EQ(left->Widget()->width(), 70);
  EXPECT_EQ(split->Widget()->x(), 70);
  EXPECT_EQ(client->Widget()->x(), 73);
  window_->hide();
}

// ---- grid ---------------------------------------------------------------------

class GridTest : public ScriptFormTest {
 protected:
  void SetUp() override {
    ScriptFormTest::SetUp();
    grid_ = Make<TGrid>(213, "Grid");
  }
  // Rows are joined with ";" and cells with "|", without the fixed row and column. A four-column
  // row with two filled cells therefore reads "1|a||".
  std::string Pack() {
    return grid_->GetMember(mbPACK, std::vector<TVar>{TVar::FromString(";")}).str();
  }
  void Fill(const char* text) {
    grid_->SetMember(mbPACK, std::vector<TVar>{TVar::FromString(";")}, text);
  }
  TGrid* grid_;
};

TEST_F(GridTest, FixedRowAndColumnAreHeaderSections) {
  // Cell addresses are column first, then row, and 0 means the fixed column or row. The model
  // counts data cells only, from 0 and row first: cell (2, 0) is horizontal header section 1, and
  // cell (1, 1) is index (0, 0).
  grid_->SetMember(mbCELL, Args({2, 0}), "Head");
  grid_->SetMember(mbCELL, Args({0, 3}), "Side");
  grid_->SetMember(mbCELL, Args({1, 1}), "x");
  EXPECT_TRUE(grid_->horizontalHeader()->isVisibleTo(grid_));
  EXPECT_TRUE(grid_->verticalHeader()->isVisibleTo(grid_));
  EXPECT_EQ(grid_->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Head"));
  EXPECT_EQ(grid_->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("Side"));
  EXPECT_EQ(grid_->model()->data(grid_->model()->index(0, 0)).toString(), QStringLiteral("x"));
  EXPECT_EQ(grid_->model()->rowCount(), 4);
  EXPECT_EQ(grid_->model()->columnCount(), 4);
  // Switching the fixed column off keeps the data columns; column 0 is gone.
  grid_->SetOrdinal("FixCol", 0);
  EXPECT_FALSE(grid_->verticalHeader()->isVisibleTo(grid_));
  EXPECT_EQ(grid_->GetOrdinal("ColCount"), 4);
  try {
    grid_->GetMember(mbCELL, Args({0, 1}));
    // Reached only if the call above did not throw; without it a missing error would go unnoticed.
    ADD_FAILURE();
  } catch (const TError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid (Grid Column) index 0 (valid range 1-4)");
  }
  EXPECT_THROW(grid_->GetMember(mbCELL, Args({1, 5})), TError);
}

TEST_F(GridTest, RowsMoveSwapAndPack) {
  // Unpacking sets the row count from the text: the grid starts with four rows and has five
  // afterwards.
  Fill("1|a;2|b;3|c;4|d;5|e");
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 5);
  EXPECT_EQ(Pack(), "1|a||;2|b||;3|c||;4|d||;5|e||");
  // The arguments are source and destination. Row 5 lands at 2, and the old rows 2 to 4 each slide
  // down by one.
  grid_->GetMember(mbMOVEROW, Args({5, 2}));
  EXPECT_EQ(Pack(), "1|a||;5|e||;2|b||;3|c||;4|d||");
  // Downwards too the row ends where it was sent.
  grid_->GetMember(mbMOVEROW, Args({1, 4}));
  EXPECT_EQ(Pack(), "5|e||;2|b||;3|c||;1|a||;4|d||");
  // Source and destination are the same, which must leave every row as it was.
  grid_->GetMember(mbMOVEROW, Args({3, 3}));
  EXPECT_EQ(Pack(), "5|e||;2|b||;3|c||;1|a||;4|d||");
  grid_->GetMember(mbSWAPROWS, Args({1, 5}));
  EXPECT_EQ(Pack(), "4|d||;2|b||;3|c||;1|a||;5|e||");
  grid_->GetMember(mbCLEARROW, Args({2}));
  EXPECT_EQ(grid_->GetMember(mbEMPTYROW, Args({2})).str(), "1");
  EXPECT_EQ(grid_->GetMember(mbEMPTYROW, Args({3})).str(), "0");
  // A row unpack with more parts widens the grid; fewer keep the rest.
  grid_->SetMember(mbROWPACK, std::vector<TVar>{TVar::FromInt(1), TVar::FromString(",")},
                   "p,q,r,s,t");
  EXPECT_EQ(grid_->GetOrdinal("ColCount"), 5);
  grid_->SetMember(mbROWPACK, std::vector<TVar>{TVar::FromInt(1), TVar::FromString("")}, "P");
  // The separator belongs to the call and is not stored with the row, so text unpacked with ","
  // can be read back with "/".
  EXPECT_EQ(
      grid_->GetMember(mbROWPACK, std::vector<TVar>{TVar::FromInt(1), TVar::FromString("/")}).str(),
      "P/q/r/s/t");
  EXPECT_EQ(grid_->model()->columnCount(), 5);
}

TEST_F(GridTest, InsertAndDeleteFireTheirEvents) {
  grid_->SetOrdinal("RowCount", 2);
  Fill("a;b");
  // Drops whatever the setup logged, so that the final comparison sees only the inserts and
  // deletes below.
  events_.Take();
  // The new row takes number 2 itself, and the old row 2 moves down to 3.
  grid_->GetMember(mbINSERTROW, Args({2}));
  EXPECT_EQ(Pack(), "a|||;|||;b|||");
  grid_->GetMember(mbDELETEROW, Args({1}));
  EXPECT_EQ(Pack(), "|||;b|||");
  grid_->GetMember(mbDELETEROW, Args({1}));
  EXPECT_EQ(Pack(), "b|||");
  grid_->GetMember(mbDELETEROW, Args({1}));
  EXPECT_EQ(Pack(), "|||");
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 1) << "the only row is emptied, not deleted";
  // The insert fires code 8 and each delete code 7. The last delete fires as well, although it
  // only empties the remaining row.
  EXPECT_EQ(events_.Take(),
            (std::vector<std::string>{"fire:Grid:8", "fire:Grid:7", "fire:Grid:7", "fire:Grid:7"}));
}

TEST_F(GridTest, AlignmentsAndTheirError) {
  grid_->SetMember(mbCOLALIGN, Args({2}), "1");
  EXPECT_EQ(grid_->GetMember(mbCOLALIGN, Args({2})).str(), "1");
  // Grid column 2 is model column 1. The alignment was set for the whole column, so it shows in a
  // cell that was never written.
  EXPECT_TRUE(grid_->model()
                  ->data(grid_->model()->index(0, 1), Qt::TextAlignmentRole)
                  .value<Qt::Alignment>() &
              Qt::AlignRight);
  try {
    grid_->SetMember(mbCOLALIGN, Args({2}), "3");
    ADD_FAILURE();
  } catch (const TError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid alignment value for the Grid Cell");
  }
  EXPECT_THROW(grid_->SetMember(mbCOLWIDTH, Args({1}), "wide"), Exception);
  grid_->SetMember(mbCOLWIDTH, Args({1}), "90");
  EXPECT_EQ(grid_->GetMember(mbCOLWIDTH, Args({1})).str(), "90");
  EXPECT_THROW(grid_->GetMember(mbSHOWFORM, {}), TError);
}

// Answers confirmations without a dialog, which would otherwise wait for a user, and keeps the
// questions for checking. It is installed by address, so the previous object must be put back
// before this one goes out of scope.
class ConfirmAnswer : public IUserMessages {
 public:
  bool Answer = true;
  std::vector<std::string> Asked;
  void ShowInformation(std::string_view) override {}
  bool ConfirmYesNo(std::string_view text) override {
    Asked.emplace_back(text);
    return Answer;
  }
};

TEST_F(GridTest, KeysAppendInsertAndDeleteRows) {
  ConfirmAnswer answers;
  IUserMessages* old = &UserMessages();
  SetUserMessages(&answers);
  grid_->SetOrdinal("ReadOnly", 0);
  grid_->SetOrdinal("RowInserts", 2);
  Fill("a;b;c;d");
  // Down appends only from the last row, so the selection is put on row 4 of 4 first.
  grid_->SetMember(mbROW, {}, "4");
  events_.Take();
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 5);
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "5");
  EXPECT_EQ(grid_->GetMember(mbCOL, {}).str(), "1");
  // Leaving the appended row while it is empty takes it away again.
  grid_->SetMember(mbROW, {}, "2");
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 4);
  // The new row goes in at the current row 2 and stays selected, while "b" moves down to 3.
  QTest::keyClick(grid_, Qt::Key_Insert);
  EXPECT_EQ(Pack(), "a|||;|||;b|||;c|||;d|||");
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "2");
  // The inserted row gets a text before the selection leaves it; still empty, it would be removed
  // just as the appended row was.
  grid_->SetMember(mbCELL, Args({1, 2}), "new");
  grid_->SetMember(mbROW, {}, "1");
  // The same key is pressed twice on row 1, first refused and then confirmed. Both presses ask,
  // but only the second deletes "a".
  answers.Answer = false;
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 5);
  answers.Answer = true;
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(Pack(), "new|||;b|||;c|||;d|||");
  EXPECT_EQ(answers.Asked, (std::vector<std::string>{"Delete Row?", "Delete Row?"}));
  std::vector<std::string> rows;
  for (const std::string& e : events_.Take())
    if (e != "fire:Grid:9") rows.push_back(e);
  // In order: Down appends, leaving the empty row removes it, Insert adds one, and the confirmed
  // Delete takes one. The refused Delete fires nothing.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"fire:Grid:8", "fire:Grid:7", "fire:Grid:8", "fire:Grid:7"}));
  // Read-only grids keep their rows.
  grid_->SetOrdinal("ReadOnly", 1);
  QTest::keyClick(grid_, Qt::Key_Delete);
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 4);
  SetUserMessages(old);
}

TEST_F(GridTest, TheSelectEventMayRefuseAndALeftEmptyRowGoes) {
  Fill("a;;c;d");
  grid_->SetMember(mbROW, {}, "1");
  // The handler refuses a selection by writing 0 into the argument. The argument is checked first
  // because the hook receives it as a pointer that may be null.
  events_.OnFire = [](int32_t code, TVar* arg) {
    if (code == feSelectCell && arg) arg->SetInt(0);
  };
  grid_->setCurrentIndex(grid_->model()->index(2, 1));
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "1") << "refused";
  events_.OnFire = nullptr;
  grid_->SetOrdinal("RowInserts", 1);
  grid_->setCurrentIndex(grid_->model()->index(1, 0)); // row 2, empty
  events_.Take();
  // The select event comes first, and only once the choice stands is the empty row 2 deleted. "d"
  // thereby moves from row 4 to row 3 and the selection has to move with it.
  grid_->setCurrentIndex(grid_->model()->index(3, 1)); // leaves it for row 4, "d"
  EXPECT_EQ(Pack(), "a|||;c|||;d|||");
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "3") << "the cell chosen stays selected";
  EXPECT_EQ(grid_->GetMember(mbCELL, Args({1, 3})).str(), "d");
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"fire:Grid:9", "fire:Grid:7"}));
}

// The view shows the grid's rows: counts, headers and the current cell
// follow every change a script makes, and a user's edit reaches the cells.
TEST_F(GridTest, TheViewFollowsTheRows) {
  Fill("a;b;c;d;e;f");
  EXPECT_EQ(grid_->model()->rowCount(), 6);
  grid_->SetMember(mbCELL, Args({0, 1}), "first");
  // Row 1 goes to position 3, which is model row 2, so both the header text and the data cell are
  // looked up there.
  grid_->GetMember(mbMOVEROW, Args({1, 3}));
  EXPECT_EQ(grid_->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("first"))
      << "the fixed cell moves with its row";
  EXPECT_EQ(grid_->model()->data(grid_->model()->index(2, 0)).toString(), QStringLiteral("a"));
  grid_->SetMember(mbCOL, {}, "2");
  grid_->SetMember(mbROW, {}, "6");
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(5, 1));
  // The current row is the last one and disappears, so the selection falls back to row 5 and keeps
  // column 2. In the model that is index (4, 1).
  grid_->GetMember(mbDELETEROW, Args({6}));
  EXPECT_EQ(grid_->model()->rowCount(), 5);
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "5");
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(4, 1))
      << "the view's current cell is the grid's";
  // Checked apart from currentIndex, since Qt keeps the current cell and the selected cells
  // separately and they could drift apart.
  EXPECT_EQ(grid_->selectionModel()->selectedIndexes(),
            QModelIndexList{grid_->model()->index(4, 1)});
  grid_->SetOrdinal("ReadOnly", 0);
  EXPECT_TRUE(grid_->model()->flags(grid_->model()->index(0, 0)) & Qt::ItemIsEditable);
  // Writes through the model as a cell editor does when it commits. The view's text is Unicode
  // while the cell holds code page bytes, so the accented letter arrives as the single byte E9.
  grid_->model()->setData(grid_->model()->index(0, 0), QStringLiteral("typed \u00e9"));
  EXPECT_EQ(grid_->GetMember(mbCELL, Args({1, 1})).str(), "typed \xE9");
  grid_->SetOrdinal("FixRow", 0);
  EXPECT_FALSE(grid_->horizontalHeader()->isVisibleTo(grid_));
  EXPECT_EQ(grid_->model()->rowCount(), 5) << "the data rows stay";
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "5");
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(4, 1));
}

// A mouse click chooses a cell through the grid: a refusal keeps the old
// cell selected, and when the empty row left behind goes, the clicked cell
// (not the one that slid under the pointer) is the one selected.
TEST_F(GridTest, AClickSelectsTheCellTheGridChose) {
  // The clicks are aimed at screen positions, so the view needs a real layout before visualRect is
  // of use.
  window_->show();
  Fill("a|1;;c|3;d|4");
  grid_->SetOrdinal("RowInserts", 1);
  // Takes model positions, counted from 0. The rectangle is looked up at the time of each click,
  // because rows may have moved since the last one.
  auto click = [&](int row, int col) {
    const QModelIndex at = grid_->model()->index(row, col);
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid_->visualRect(at).center());
  };
  auto selected = [&] { return grid_->selectionModel()->selectedIndexes(); };
  click(1, 0); // the empty row 2
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "2");
  events_.OnFire = [](int32_t code, TVar* arg) {
    if (code == feSelectCell && arg) arg->SetInt(0);
  };
  click(0, 1);
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "2") << "refused";
  // The view must not keep the clicked cell highlighted after a refusal; its selection is still
  // cell (1, 0). Nor may the empty row go, as it was never left.
  EXPECT_EQ(selected(), QModelIndexList{grid_->model()->index(1, 0)});
  EXPECT_EQ(grid_->GetOrdinal("RowCount"), 4);
  events_.OnFire = nullptr;
  events_.Take();
  click(3, 1); // "4", which moves up into row 3
  // The cell is chosen and the empty row deleted before the click event fires, so a script's click
  // handler already sees the final rows.
  EXPECT_EQ(events_.Take(), (std::vector<std::string>{"fire:Grid:9", "fire:Grid:7", "click:Grid"}));
  EXPECT_EQ(Pack(), "a|1||;c|3||;d|4||");
  EXPECT_EQ(grid_->GetMember(mbROW, {}).str(), "3");
  EXPECT_EQ(grid_->GetMember(mbCOL, {}).str(), "2");
  // The click hit model row 3. With the empty row gone, "4" sits in model row 2, and that cell has
  // to be the selected one.
  EXPECT_EQ(selected(), QModelIndexList{grid_->model()->index(2, 1)});
  EXPECT_EQ(grid_->model()->data(selected().value(0)).toString(), QStringLiteral("4"));
  window_->hide();
}

// A grid nobody listens to (the designer's, or one whose form is going)
// takes the user's choice as it is: no row goes.
TEST(GridWithoutForm, ChoosingACellDeletesNoRow) {
  TGrid grid(nullptr);
  grid.SetOrdinal("RowInserts", 1);
  grid.SetMember(mbPACK, std::vector<TVar>{TVar::FromString(";")}, "a;;c;d");
  // These are the steps that delete the empty row in a grid on a form. Here RowInserts is set as
  // well, but the count stays 4 and the choice of row 4 stands.
  grid.setCurrentIndex(grid.model()->index(1, 0));
  grid.setCurrentIndex(grid.model()->index(3, 0));
  EXPECT_EQ(grid.GetOrdinal("RowCount"), 4);
  EXPECT_EQ(grid.GetMember(mbROW, {}).str(), "4");
}

TEST_F(ScriptFormTest, ADoubleClickOnAChartAsksToPrintIt) {
  ConfirmAnswer answers;
  IUserMessages* old = &UserMessages();
  SetUserMessages(&answers);
  // Answering No ends the matter at the question, so nothing goes on to print.
  answers.Answer = false;
  auto* chart = Make<TChart2>(211, "Chart");
  window_->show();
  auto* graphics = chart->findChild<QGraphicsView*>();
  ASSERT_NE(graphics, nullptr);
  // A QGraphicsView gets its mouse events through its viewport, so the double click has to be sent
  // there and not to the chart or the view itself.
  QWidget* view = graphics->viewport();
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(answers.Asked, std::vector<std::string>{"Print Chart?"});
  window_->hide();
  SetUserMessages(old);
}

TEST_F(ScriptFormTest, TabControlsChangeOnlyByTheUserAndAlignBelowTheirTabs) {
  auto* tabs = Make<TTabControl2>(216, "Tabs", nullptr, [](TProperties& p) {
    p.SetNumber(prWidth, 200);
    p.SetNumber(prHeight, 120);
  });
  TScriptControl* inside = Make(199, "Inside", tabs);
  tabs->SetText("Tabs", "one|two|three");
  tabs->SetOrdinal("TabIndex", 1);
  EXPECT_EQ(tabs->GetText("Tabs").str(), "one|two|three");
  inside->SetOrdinal("Align", alClient);
  window_->show();
  // The tab bar takes its height off the top of the page area: a client-aligned child starts right
  // below it and gets the rest of the 120 pixels.
  EXPECT_EQ(inside->Widget()->y(), tabs->Bar()->height());
  EXPECT_EQ(inside->Widget()->height(), 120 - tabs->Bar()->height());
  events_.Take();
  tabs->Bar()->setCurrentIndex(2); // as a click on the tab does
  EXPECT_EQ(events_.Take(), std::vector<std::string>{"change:Tabs"});
  tabs->SetText("Tabs", "");
  EXPECT_EQ(tabs->Bar()->count(), 0);
  // Removing the tabs also changes the bar's current index, but this comes from the script's side
  // and must not be logged as a change.
  EXPECT_TRUE(events_.Take().empty());
  window_->hide();
}

// ---- form ---------------------------------------------------------------------

TEST_F(ScriptFormTest, EscapeClosesTheModalFormAfterAsking) {
  Make(196, "Edit");
  window_->StartTimer(10);
  EXPECT_TRUE(window_->TimerRunning());
  // Queued before ShowModal because that call returns only when the form has closed; the key press
  // has to come from within its event loop. The 50 ms leave the 10 ms timer room to tick first.
  QTimer::singleShot(50, [this] {
    // No widget may have the focus, for example when the platform does not activate the window;
    // the form then gets the key itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(focus, Qt::Key_Escape);
  });
  window_->ShowModal();
  EXPECT_FALSE(window_->isVisible());
  const std::vector<std::string> log = events_.Take();
  // How many ticks fit in depends on the machine, so one is enough. The close question must come
  // exactly once.
  EXPECT_NE(std::find(log.begin(), log.end(), "timer"), log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 1);
  window_->StartTimer(0);
  EXPECT_FALSE(window_->TimerRunning()) << "0 ms stops the timer";
}

TEST_F(ScriptFormTest, AScriptsCloseEndsTheModalShowAndAsksToo) {
  // With a delay of 0 the call runs as soon as the modal event loop starts, so the form is already
  // showing when it is closed.
  QTimer::singleShot(0, [this] { window_->Close(); });
  window_->ShowModal();
  EXPECT_EQ(events_.Take(), std::vector<std::string>{"close"});
  window_->Close(); // hidden already: nothing to ask
  EXPECT_TRUE(events_.Take().empty());
}

TEST_F(ScriptFormTest, GeometryCaptionAndHandle) {
  // The byte E9 must survive the way into Qt's Unicode title and back, and "Text" must read the
  // same value as the caption.
  window_->SetCaption("Caption \xE9");
  EXPECT_EQ(window_->Caption().str(), "Caption \xE9");
  EXPECT_EQ(window_->GetText("Text").str(), "Caption \xE9");
  window_->SetOrdinal("Width", 320);
  window_->SetOrdinal("Height", 240);
  EXPECT_EQ(window_->Width(), 320);
  // rect() leaves out the frame and title bar, so Width and Height set the inner area and not the
  // outer window.
  EXPECT_EQ(window_->rect().size(), QSize(320, 240)) << "the client size";
  window_->Move(15, 25);
  EXPECT_EQ(window_->Left(), 15);
  EXPECT_EQ(window_->GetOrdinal("Top"), 25);
  EXPECT_NE(window_->Handle(), 0);
  int32_t w = 0, h = 0;
  factory_.ScreenSize(w, h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
}

TEST_F(ScriptFormTest, DestroyingTheWindowFiresNothing) {
  TScriptControl* pages = Make(206, "Pages");
  Make(205, "One", pages);
  Make(205, "Two", pages);
  // A filled list and a filled edit are controls whose contents could report a change while they
  // are torn down.
  Make(200, "Combo")->SetText("ListItems", "a|b");
  Make(196, "Edit")->SetText("Text", "x");
  events_.Take();
  // From here events_.Window points to a destroyed window; only the log may still be read.
  window_.reset();
  EXPECT_TRUE(events_.Log.empty());
}

} // namespace
} // namespace torvan::testing
