// The script grid's rows without a widget: script numbering and its index
// checks, row operations with their events, packing, keys and selection;
// and the delimited lists and chart data of the other controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/control_properties.h"
#include "runtime/errors.h"
#include "runtime/form_window.h"
#include "runtime/grid_rows.h"
#include "runtime/tvar.h"
#include "tests/support/recording_host.h"

namespace torvan {
namespace {

// The form side of a grid: records the events, answers the select event.
struct GridEvents : IFormEvents {
  std::vector<int32_t> Codes;
  int32_t SelectAnswer = 1;
  char Sep = '|';
  void Click(IControlWindow*) noexcept override {}
  void Change(IControlWindow*) noexcept override {}
  void MouseMove(IControlWindow*, int32_t, int32_t) noexcept override {}
  void KeyPress(IControlWindow*, uint8_t&) noexcept override {}
  void TimerTick() noexcept override {}
  void CloseQuery() noexcept override {}
  void FireEvent(IControlWindow*, int32_t code, TVar* argument) noexcept override {
    Codes.push_back(code);
    if (code == feSelectCell && argument) argument->SetInt(SelectAnswer);
  }
  IControlWindow* ControlByName(std::string_view) override { return nullptr; }
  AnsiString ControlNameOf(const IScriptWindow*) const override { return AnsiString(); }
  char Separator() const override { return Sep; }
};

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

class GridRowsTest : public ::testing::Test {
 protected:
  GridEvents events;
  TGridRows grid;
  void SetUp() override { grid.SetOwner(&events, nullptr); }

  AnsiString Get(int32_t code, std::vector<TVar> args = {}) { return grid.GetMember(code, args); }
  void Set(int32_t code, std::vector<TVar> args, const char* value) {
    grid.SetMember(code, args, AnsiString(value));
  }
  // Data rows as their first cells: "1,2,3".
  std::string FirstColumn() {
    std::string text;
    for (int32_t r = 1; r <= grid.RowCount(); ++r) {
      if (r > 1) text += ",";
      text += grid.Cell(grid.ColumnOf(1), grid.RowOf(r)).str();
    }
    return text;
  }
  void Rows(int32_t n) {
    grid.SetRowCount(n);
    for (int32_t r = 1; r <= n; ++r)
      grid.SetCell(grid.ColumnOf(1), grid.RowOf(r), AnsiString(std::to_string(r)));
  }
};

TEST(DelimitedParts, EmptyTextHasNoPartsAndDoubledSeparatorsAnEmptyOne) {
  struct Row {
    const char* Text;
    std::vector<std::string> Parts;
  };
  const Row rows[] = {
      {"", {}}, {"a", {"a"}}, {"a||b", {"a", "", "b"}}, {"|", {"", ""}}, {"x|y|", {"x", "y", ""}}};
  for (const Row& row : rows) {
    std::vector<AnsiString> parts = SplitParts(row.Text, '|');
    std::vector<std::string> texts;
    for (const AnsiString& p : parts)
      texts.push_back(p.str());
    EXPECT_EQ(texts, row.Parts) << row.Text;
    EXPECT_EQ(JoinParts(parts, '|'), row.Text);
  }
}

TEST(ChartData, PointsTakeValueAndLabelAndABadNumberFailsBeforeAnyIsKept) {
  std::vector<TChartPoint> points = ParseChartData("3,a|4.5,b,extra|,c|7");
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].Value, 3.0L);
  EXPECT_EQ(points[0].Label, "a");
  EXPECT_EQ(points[1].Value, 4.5L);
  EXPECT_EQ(points[1].Label, "b");
  EXPECT_EQ(points[2].Value, 0.0L);
  EXPECT_EQ(points[2].Label, "c");
  EXPECT_EQ(points[3].Label, "");
  EXPECT_TRUE(ParseChartData("").empty());
  EXPECT_EQ(MessageOf([] { ParseChartData("1,a|x,b"); }),
            "'x' is not a valid floating point value");
}

TEST_F(GridRowsTest, ANewGridHasFourDataRowsAndColumnsAndFixedOnes) {
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_TRUE(grid.FixedRow());
  EXPECT_TRUE(grid.FixedCol());
  EXPECT_EQ(Get(mbCOL), "1");
  EXPECT_EQ(Get(mbROW), "1");
}

TEST_F(GridRowsTest, ScriptNumberingAndIndexChecks) {
  Set(mbCELL, {TVar::FromInt(0), TVar::FromInt(0)}, "corner");
  Set(mbCELL, {TVar::FromInt(4), TVar::FromInt(2)}, "x");
  EXPECT_EQ(grid.Cell(0, 0), "corner");
  EXPECT_EQ(grid.Cell(4, 2), "x");
  EXPECT_EQ(Get(mbCELL, {TVar::FromInt(4), TVar::FromInt(2)}), "x");
  EXPECT_EQ(MessageOf([&] {
              Get(mbCELL, {TVar::FromInt(5), TVar::FromInt(1)});
            }),
            "Invalid (Grid Column) index 5 (valid range 0-4)");
  EXPECT_EQ(MessageOf([&] {
              Get(mbCELL, {TVar::FromInt(1), TVar::FromInt(-1)});
            }),
            "Invalid (Grid Row) index -1 (valid range 0-4)");
  // Without the fixed column the count stays, the data keeps its place
  // and column 0 is gone.
  grid.SetFixedCol(false);
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(Get(mbCELL, {TVar::FromInt(4), TVar::FromInt(2)}), "x");
  EXPECT_EQ(MessageOf([&] {
              Get(mbCELL, {TVar::FromInt(0), TVar::FromInt(1)});
            }),
            "Invalid (Grid Column) index 0 (valid range 1-4)");
  grid.SetFixedCol(true);
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(Get(mbCELL, {TVar::FromInt(4), TVar::FromInt(2)}), "x");
}

TEST_F(GridRowsTest, InsertAndDeleteRowsWithTheirEvents) {
  Rows(3);
  Get(mbINSERTROW, {TVar::FromInt(2)});
  EXPECT_EQ(FirstColumn(), "1,,2,3");
  Get(mbDELETEROW, {TVar::FromInt(1)});
  EXPECT_EQ(FirstColumn(), ",2,3");
  EXPECT_EQ(events.Codes, (std::vector<int32_t>{feRowInserted, feRowDeleted}));
  // The only row is emptied, kept, and still reported.
  Rows(1);
  events.Codes.clear();
  Get(mbDELETEROW, {TVar::FromInt(1)});
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(FirstColumn(), "");
  EXPECT_EQ(events.Codes, (std::vector<int32_t>{feRowDeleted}));
}

TEST_F(GridRowsTest, MovedRowsEndWhereTheyWereSentBothWays) {
  struct Move {
    int32_t From, To;
    const char* Rows;
  };
  const Move moves[] = {
      {5, 2, "1,5,2,3,4"}, {2, 5, "1,3,4,5,2"}, {3, 3, "1,2,3,4,5"}, {1, 5, "2,3,4,5,1"}};
  for (const Move& m : moves) {
    Rows(5);
    Get(mbMOVEROW, {TVar::FromInt(m.From), TVar::FromInt(m.To)});
    EXPECT_EQ(FirstColumn(), m.Rows) << m.From << " to " << m.To;
  }
  Rows(3);
  Set(mbROWHEIGHT, {TVar::FromInt(1)}, "40");
  Get(mbSWAPROWS, {TVar::FromInt(1), TVar::FromInt(3)});
  EXPECT_EQ(FirstColumn(), "3,2,1");
  // A row's height goes with it.
  EXPECT_EQ(Get(mbROWHEIGHT, {TVar::FromInt(3)}), "40");
  EXPECT_TRUE(events.Codes.empty());
}

TEST_F(GridRowsTest, PackingAndUnpacking) {
  grid.SetRowCount(2);
  grid.SetColCount(3);
  Set(mbROWPACK, {TVar::FromInt(1), TVar::FromString("")}, "a|b|c");
  Set(mbROWPACK, {TVar::FromInt(2), TVar::FromString(",")}, "d,e,f");
  EXPECT_EQ(Get(mbPACK, {TVar::FromString(";"), TVar::FromString("")}), "a|b|c;d|e|f");
  EXPECT_EQ(Get(mbROWPACK, {TVar::FromInt(2), TVar::FromString("-")}), "d-e-f");
  // An empty separator text is the program's separator.
  events.Sep = '#';
  EXPECT_EQ(Get(mbROWPACK, {TVar::FromInt(1), TVar::FromString("")}), "a#b#c");
  events.Sep = '|';
  // More parts widen the grid; fewer leave the other cells.
  Set(mbROWPACK, {TVar::FromInt(1), TVar::FromString("")}, "1|2|3|4|5");
  EXPECT_EQ(grid.ColCount(), 5);
  Set(mbROWPACK, {TVar::FromInt(1), TVar::FromString("")}, "x");
  EXPECT_EQ(Get(mbROWPACK, {TVar::FromInt(1), TVar::FromString("")}), "x|2|3|4|5");
  Set(mbPACK, {TVar::FromString(";"), TVar::FromString("")}, "p|q;r;s");
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(Get(mbPACK, {TVar::FromString(";"), TVar::FromString("")}), "p|q|3|4|5;r|e|f||;s||||");
  EXPECT_EQ(Get(mbEMPTYROW, {TVar::FromInt(3)}), "0");
  Get(mbCLEARROW, {TVar::FromInt(3)});
  EXPECT_EQ(Get(mbEMPTYROW, {TVar::FromInt(3)}), "1");
}

TEST_F(GridRowsTest, AlignmentsWidthsAndHeights) {
  Set(mbCOLALIGN, {TVar::FromInt(2)}, "2");
  EXPECT_EQ(Get(mbCOLALIGN, {TVar::FromInt(2)}), "2");
  EXPECT_EQ(MessageOf([&] { Set(mbCOLALIGN, {TVar::FromInt(2)}, "3"); }),
            "Invalid alignment value for the Grid Cell");
  Set(mbCOLWIDTH, {TVar::FromInt(1)}, "90");
  Set(mbROWHEIGHT, {TVar::FromInt(0)}, "30");
  EXPECT_EQ(Get(mbCOLWIDTH, {TVar::FromInt(1)}), "90");
  EXPECT_EQ(Get(mbROWHEIGHT, {TVar::FromInt(0)}), "30");
  EXPECT_EQ(Get(mbCOLWIDTH, {TVar::FromInt(2)}), "64");
  // A text that is no number fails in the conversion (the form wraps it).
  EXPECT_EQ(MessageOf([&] { Set(mbCOLWIDTH, {TVar::FromInt(1)}, "wide"); }),
            "'wide' is not a valid integer value");
}

TEST_F(GridRowsTest, KeysAppendInsertAndDeleteRows) {
  test::TRecordingHost host;
  TScopedHost scoped(host);
  Rows(2);
  // Row inserts off: keys do nothing.
  EXPECT_FALSE(grid.KeyDown(40, false));
  grid.RowInserts = 1;
  ASSERT_TRUE(grid.SelectCell(grid.ColumnOf(3), grid.RowOf(2)));
  events.Codes.clear();
  EXPECT_TRUE(grid.KeyDown(40, false));
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(Get(mbROW), "3");
  EXPECT_EQ(Get(mbCOL), "1");
  // No select event while the grid moves by itself.
  EXPECT_EQ(events.Codes, (std::vector<int32_t>{feRowInserted}));
  // Down on the new, empty last row adds nothing.
  EXPECT_FALSE(grid.KeyDown(40, false));
  // Leaving the new empty row takes it away again.
  grid.SelectCell(grid.ColumnOf(1), grid.RowOf(1));
  EXPECT_EQ(FirstColumn(), "1,2");
  // Insert needs row inserts 2.
  EXPECT_FALSE(grid.KeyDown(45, false));
  grid.RowInserts = 2;
  EXPECT_TRUE(grid.KeyDown(45, false));
  EXPECT_EQ(FirstColumn(), ",1,2");
  // Delete asks first; refused, nothing goes.
  host.ConfirmAnswer = false;
  EXPECT_TRUE(grid.KeyDown(46, false));
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(host.Confirmations, (std::vector<std::string>{"Delete Row?"}));
  host.ConfirmAnswer = true;
  EXPECT_TRUE(grid.KeyDown(46, false));
  EXPECT_EQ(FirstColumn(), "1,2");
  // With the cell editor open, Delete belongs to the editor.
  EXPECT_FALSE(grid.KeyDown(46, true));
  // Read-only grids edit no rows.
  grid.ReadOnly = true;
  EXPECT_FALSE(grid.KeyDown(45, false));
}

TEST_F(GridRowsTest, SelectionCanBeRefusedAndEmptyRowsLeftBehindGo) {
  Rows(4);
  grid.SetCell(grid.ColumnOf(1), grid.RowOf(2), AnsiString());
  events.SelectAnswer = 0;
  EXPECT_FALSE(grid.SelectCell(grid.ColumnOf(2), grid.RowOf(3)));
  EXPECT_EQ(Get(mbROW), "1");
  events.SelectAnswer = 1;
  ASSERT_TRUE(grid.SelectCell(grid.ColumnOf(1), grid.RowOf(2)));
  // Row inserts off: the empty row stays.
  ASSERT_TRUE(grid.SelectCell(grid.ColumnOf(1), grid.RowOf(4)));
  EXPECT_EQ(FirstColumn(), "1,,3,4");
  grid.RowInserts = 1;
  ASSERT_TRUE(grid.SelectCell(grid.ColumnOf(1), grid.RowOf(2)));
  events.Codes.clear();
  // Leaving it downwards deletes it, and the chosen row stays chosen.
  ASSERT_TRUE(grid.SelectCell(grid.ColumnOf(1), grid.RowOf(3)));
  EXPECT_EQ(FirstColumn(), "1,3,4");
  EXPECT_EQ(grid.Cell(grid.CurrentCol(), grid.CurrentRow()), "3");
  EXPECT_EQ(events.Codes, (std::vector<int32_t>{feSelectCell, feRowDeleted}));
}

// Moves the grid makes itself (a view showing where it stands) ask no
// handler and take no empty row away; fixed cells cannot be current.
TEST_F(GridRowsTest, ItsOwnMovesAskNothingAndTakeNoRow) {
  Rows(3);
  grid.RowInserts = 1;
  grid.SetCell(grid.ColumnOf(1), grid.RowOf(2), AnsiString());
  grid.SetCurrent(grid.ColumnOf(2), grid.RowOf(2));
  grid.SetCurrent(grid.ColumnOf(1), grid.RowOf(3));
  EXPECT_EQ(FirstColumn(), "1,,3");
  EXPECT_EQ(Get(mbROW), "3");
  grid.SetCurrent(0, 0);
  EXPECT_EQ(Get(mbROW), "3");
  EXPECT_EQ(Get(mbCOL), "1");
  EXPECT_TRUE(events.Codes.empty());
}

} // namespace
} // namespace torvan
