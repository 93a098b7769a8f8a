// The small dialogs as widgets, driven by keys and the mouse: the
// expression editor, the command selector, both options dialogs and the
// about box.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/command_selector.h"
#include "app/expression_editor.h"
#include "app/options_dialogs.h"
#include "editor/code_edit.h"
#include "editor/highlighter.h"
#include "platform/help.h"
#include "runtime/tokens.h"
#include "tests/app/app_fixture.h"
#include "workspace/calc_sheet.h"
#include "workspace/constants.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"

namespace torvan::test {
namespace {

// Drives small dialogs with simulated key presses and mouse clicks, then checks both what the
// widgets show and what reached the workspace and the settings. The settings, the default
// calculation format and the naming options are shared by the whole process, so the fixture copies
// them before each test and puts them back afterwards. Most tests follow one path: fill the
// workspace, build a dialog on it, act on its widgets, close it, and read the stored objects. The
// command selector tests extend the fixture with a window holding a code editor, because their
// result is text inserted at that editor's caret.
class DialogsTest : public AppTest {
 protected:
  // The base fixture is set up first, so the copies hold the state it leaves behind, and that is
  // the state every test starts from.
  void SetUp() override {
    AppTest::SetUp();
    savedCfg = CFG();
    savedFormat = DefaultCalcFormat();
    savedNaming = NamingOptions();
  }
  // Runs in the reverse order of SetUp: the shared objects get their values back before the base
  // fixture is taken down.
  void TearDown() override {
    CFG() = savedCfg;
    DefaultCalcFormat() = savedFormat;
    NamingOptions() = savedNaming;
    AppTest::TearDown();
  }
  // Returns the texts in row order, so one comparison with a vector checks the content, the order
  // and the number of rows together.
  static std::vector<std::string> Lines(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
      out.push_back(list->item(i)->text().toStdString());
    return out;
  }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
  // coordinates, so the click has to go there and not to the list itself.
  static void ClickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }
  // The point is worked out once, before the first click, so both the click and the double click
  // land on the same spot even if the first one changes the list.
  static void DoubleClickRow(QListWidget* list, int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Gives the first row whose whole text matches, or -1 when there is none. Tests use -1 as proof
  // that an entry was filtered out.
  static int Row(const QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == text) return i;
    return -1;
  }

  TCFG savedCfg;
  TCalcFormat savedFormat;
  TNamingOptions savedNaming;
};

// ---- the expression editor ----------------------------------------------------

TEST_F(DialogsTest, ExpressionEditorListsOrdersDefaultsAndStoresThroughTheWidgets) {
  // The tree must exist before a root node can be looked up in it and handed to the dialog as the
  // selection.
  ops.BuildTrees();
  TTreeNode* root = Root(tiCalc, 1);
  // Index 0 asks for a new expression. Stored expressions are numbered from 1, so 0 cannot clash
  // with one.
  TEditExpr dialog(w, 0, &ops, root);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "New Expression");
  EXPECT_FALSE(dialog.SaveButton->isEnabled());
  QTest::keyClicks(dialog.ExprNm, "Prod");
  dialog.ExprDt->setFocus();
  QTest::keyClicks(dialog.ExprDt, "EXTERN(a,b); a*b");
  EXPECT_EQ(dialog.ExprDt->Text(), "EXTERN(a,b); a*b");
  EXPECT_TRUE(dialog.SaveButton->isEnabled());
  // No parameter row is selected yet, so there is nothing a default value could belong to.
  EXPECT_FALSE(dialog.DefValue->isEnabled());

  // This button reads the parameters out of the EXTERN clause and lists them in the order they are
  // declared.
  Click(dialog.SpeedButton1);
  EXPECT_EQ(Lines(dialog.VList), (std::vector<std::string>{"a", "b"}));
  ClickRow(dialog.VList, 1);
  ASSERT_TRUE(dialog.DefValue->isEnabled());
  // Typing in the default field rewrites the selected row as name=value, so row 1 goes from "b" to
  // "b=42".
  QTest::keyClicks(dialog.DefValue, "42");
  EXPECT_EQ(Lines(dialog.VList), (std::vector<std::string>{"a", "b=42"}));
  // Dragging b above a (the drop lands on a's place).
  dialog.MoveParameter(1, 0);
  EXPECT_EQ(Lines(dialog.VList), (std::vector<std::string>{"b=42", "a"}));
  // Selecting the moved row loads its default back into the field, which shows that the value
  // travelled with the parameter and did not stay with the row number.
  ClickRow(dialog.VList, 0);
  EXPECT_EQ(dialog.DefValue->text(), "42");
  EXPECT_EQ(dialog.DefValue->maxLength(), 25);

  // A text edit empties the list until it is listed again; Accept lists
  // again and keeps the default and the order.
  dialog.ExprDt->setFocus();
  QTest::keyClick(dialog.ExprDt, Qt::Key_End);
  QTest::keyClicks(dialog.ExprDt, "+1");
  EXPECT_EQ(dialog.VList->count(), 0);
  EXPECT_FALSE(dialog.DefValue->isEnabled());
  Click(dialog.SaveButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The count is asserted first because the next line dereferences the item it fetches.
  ASSERT_EQ(w.Expressions.Count(), 1);
  TExpression* e = w.Expressions.Items(1);
  EXPECT_EQ(e->Text, "EXTERN(a,b); a*b+1");
  ASSERT_EQ(e->ParamTokens->Count(), 2);
  // The stored order is b, a although the text still declares a, b: the order chosen in the list
  // wins over the order in the text. Token items count from 1 as well.
  EXPECT_EQ(e->ParamTokens->Item(1).Name, "b");
  EXPECT_EQ(e->ParamTokens->Item(1).Value.GetString(), "42");
  EXPECT_EQ(e->ParamTokens->Item(2).Name, "a");
  // Its node stands first in the selected root, and is the one to select.
  ASSERT_NE(dialog.StoredNode(), nullptr);
  EXPECT_EQ(dialog.StoredNode()->Parent, root);
  EXPECT_EQ(root->Children.front().get(), dialog.StoredNode());
  EXPECT_EQ(dialog.StoredNode()->Data.Name, "Prod");
  EXPECT_EQ(dialog.StoredNode()->ImageIndex, pcExpression);

  // Opened again it shows what was stored.
  TEditExpr again(w, 1, &ops, nullptr);
  EXPECT_EQ(again.windowTitle(), "Edit Expression");
  EXPECT_EQ(again.ExprNm->text(), "Prod");
  EXPECT_EQ(Lines(again.VList), (std::vector<std::string>{"b=42", "a"}));
}

TEST_F(DialogsTest, ExpressionEditorRefusesAnArrayDefaultAndShowsCompileErrorsInPanelThree) {
  // The text declares only a. The array parameter b is added by hand to the stored tokens, and the
  // dialog lists it because it starts from those tokens and not from the text.
  TExpression* stored = AddExpression("E", "EXTERN(a); a");
  TToken array;
  array.Name = AnsiString("b");
  array.Code = tcArray;
  array.SymbolClass = kParameterClass;
  stored->ParamTokens->Add(array);
  TEditExpr dialog(w, 1, nullptr, nullptr);
  dialog.show();
  ASSERT_EQ(Lines(dialog.VList), (std::vector<std::string>{"a", "b"}));
  ClickRow(dialog.VList, 1);
  QTest::keyClicks(dialog.DefValue, "1");
  EXPECT_EQ(messages.Shown,
            std::vector<std::string>{"Only normal parameters can have default values"});
  // The refused key leaves no trace: the row gets no "=1" and the field is emptied again.
  EXPECT_EQ(Lines(dialog.VList), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dialog.DefValue->text(), "");

  // A text that does not compile: the message goes to panel 3, the caret
  // to the error, and nothing is stored.
  dialog.ExprDt->setFocus();
  // End moves the caret behind the existing text, so the typed part makes it "EXTERN(a); a := ;",
  // which has no value after the assignment.
  QTest::keyClick(dialog.ExprDt, Qt::Key_End);
  QTest::keyClicks(dialog.ExprDt, " := ;");
  Click(dialog.SaveButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Panels[2]->text().isEmpty());
  // The caret stands on the error (its 1-based text position).
  EXPECT_EQ(dialog.ExprDt->GetCaretTextPos(), dialog.Model().ErrorPosition + 1);
  // Comparing the pointer as well as the text shows that the failed save neither replaced the
  // stored object nor changed it.
  EXPECT_EQ(w.Expressions.Items(1), stored);
  EXPECT_EQ(stored->Text, "EXTERN(a); a");
  // Any key clears the message.
  QTest::keyClick(dialog.ExprDt, Qt::Key_Left);
  EXPECT_TRUE(dialog.Panels[2]->text().isEmpty());
}

TEST_F(DialogsTest, AnEditedExpressionRenamesItsOwnNodeWhateverIsSelected) {
  AddExpression("E1", "EXTERN(a); a");
  AddExpression("E2", "EXTERN(b); b");
  AddProblem("P", "Problem");
  // Built after the expressions and the problem are added, so that each of them has a node to find
  // below.
  ops.BuildTrees();
  TTreeNode* root = Root(tiCalc, 1);
  TTreeNode* other = Child(root, "E2");
  ASSERT_NE(other, nullptr);
  // Edits expression 1 while the node of E2 is selected. The dialog must find the node to rename
  // from the expression and ignore the selection.
  TEditExpr dialog(w, 1, &ops, other);
  dialog.show();
  dialog.ExprNm->selectAll();
  QTest::keyClicks(dialog.ExprNm, "Renamed");
  Click(dialog.SaveButton);
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(w.Expressions.Items(1)->Name, "Renamed");
  EXPECT_EQ(Texts(root), "Renamed|E2");
  // The selected node must keep its name; renaming by selection would show up here.
  EXPECT_EQ(other->Data.Name, "E2");
  EXPECT_EQ(dialog.StoredNode(), Child(root, "Renamed"));

  // A new one with an expression selected goes before it; with a problem
  // selected it goes into the expressions, at the end.
  TEditExpr before(w, 0, &ops, other);
  QTest::keyClicks(before.ExprNm, "E3");
  before.ExprDt->SetText("EXTERN(c); c");
  Click(before.SaveButton);
  EXPECT_EQ(Texts(root), "Renamed|E3|E2");
  // The selected node belongs to the problems root, where an expression has no place, so the
  // position falls back to the end of the expressions root.
  TEditExpr elsewhere(w, 0, &ops, Child(Root(tiCalc, 2), "Problem"));
  QTest::keyClicks(elsewhere.ExprNm, "E4");
  elsewhere.ExprDt->SetText("EXTERN(d); d");
  Click(elsewhere.SaveButton);
  EXPECT_EQ(Texts(Root(tiCalc, 1)), "Renamed|E3|E2|E4");
  EXPECT_EQ(Texts(Root(tiCalc, 2)), "Problem");

  // A folder selected takes it as its first child.
  TTreeNode* folder = ops.NewFolder(Child(root, "E4"));
  ASSERT_NE(folder, nullptr);
  // Gives the folder a child beforehand. In an empty folder, first and last would be the same
  // place and the check below would prove nothing.
  TTreeNode* inside = ops.AddItemNode(folder, -1, "E2x", "E2x", tkExpressionItem, pcExpression);
  TEditExpr intoFolder(w, 0, &ops, folder);
  QTest::keyClicks(intoFolder.ExprNm, "E5");
  intoFolder.ExprDt->SetText("EXTERN(q); q");
  Click(intoFolder.SaveButton);
  EXPECT_EQ(Texts(folder), "E5|E2x");
  ASSERT_NE(intoFolder.StoredNode(), nullptr);
  EXPECT_EQ(intoFolder.StoredNode()->Parent, folder);
  (void)inside;
}

TEST_F(DialogsTest, ExpressionEditorKeepsItsGeometryInTheSettings) {
  // Entries 2 and 3 are the width and height, as the size check below shows. Values set here must
  // be in place before the dialog is shown.
  CFG().Rects[0] = 40;
  CFG().Rects[1] = 50;
  CFG().Rects[2] = 600;
  CFG().Rects[3] = 480;
  TEditExpr dialog(w, 0, nullptr, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.size(), QSize(600, 480));
  dialog.resize(640, 500);
  // Escape rejects the dialog, yet the new size is still written to the settings: geometry is kept
  // whether or not the edit is.
  QTest::keyClick(dialog.ExprNm, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(CFG().Rects[2], 640);
  EXPECT_EQ(CFG().Rects[3], 500);
}

// ---- the command selector --------------------------------------------------------

class CommandSelectorTest : public DialogsTest {
 protected:
  // Leaves the editor holding "x:=" with the caret at its end, then moves the focus to the plain
  // line edit. An insertion can therefore only work if the selector goes by the editor that last
  // had the focus, not by the widget that has it now.
  void SetUp() override {
    DialogsTest::SetUp();
    AddFunction("AbsDiff", "extern(a, b); ABS(a - b)");
    w.Constants.Compile("`my const` = 3;\nmyrate = 2;");
    host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    editor = new TCodeEdit(host);
    editor->OnHighlight = [] { return std::make_unique<THText>(); };
    editor->Loaded();
    other = new QLineEdit(host);
    layout->addWidget(editor);
    layout->addWidget(other);
    host->show();
    host->activateWindow();
    editor->SetText("x:=");
    editor->setFocus();
    // Lets pending activation and focus events arrive before the caret is placed.
    QApplication::processEvents();
    // Here 3 means after three characters, while GetCaretTextPos counts from 1. That is why the
    // tests expect 9 after the eight characters of "x:=ABS()".
    editor->SetCaretTextPos(3);
    other->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Deletes the editor and the line edit too, as they are its children. Deleting a null host is
    // harmless, which the test without an editor relies on.
    delete host;
    DialogsTest::TearDown();
  }
  QWidget* host = nullptr;
  TCodeEdit* editor = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(CommandSelectorTest, TypingFiltersAndADoubleClickInsertsAtTheLastEditorsCaret) {
  // Checks the precondition of the test: the editor is still remembered although the focus has
  // gone to the other field.
  ASSERT_EQ(TCodeEdit::LastFocused(), editor);
  TFCmd selector(w);
  selector.show();
  selector.Refill();
  EXPECT_EQ(selector.windowTitle(), "Command Selector");
  EXPECT_EQ(selector.parent(), nullptr);
  EXPECT_TRUE(selector.windowFlags() & Qt::Window);
  // The filter ignores case: "ab" has to keep both ABS() and AbsDiff in the list.
  QTest::keyClicks(selector.Cmd, "ab");
  const int abs = Row(selector.FuncList, "ABS()");
  ASSERT_GE(abs, 0);
  EXPECT_EQ(Row(selector.FuncList, "myrate"), -1) << "typing filters";
  // Entries take their kind's colour: a function maroon.
  int fn = -1;
  // Matches by the start of the text, because a function's entry carries more than its bare name.
  for (int i = 0; i < selector.FuncList->count(); ++i)
    if (selector.FuncList->item(i)->text().startsWith("AbsDiff")) fn = i;
  ASSERT_GE(fn, 0);
  EXPECT_EQ(selector.FuncList->item(fn)->foreground().color(), QColor(0x80, 0, 0));

  DoubleClickRow(selector.FuncList, abs);
  EXPECT_EQ(editor->Text(), "x:=ABS()");
  EXPECT_EQ(editor->GetCaretTextPos(), 9) << "after the inserted text";
  EXPECT_FALSE(selector.isVisible());
  EXPECT_EQ(selector.result(), QDialog::Accepted);
}

TEST_F(CommandSelectorTest, ConstantsAreBackquotedAndTheFirstOperatorPutsTheCaretInside) {
  TFCmd selector(w);
  selector.show();
  QTest::keyClicks(selector.Cmd, "my");
  // The list shows the bare name; the back quotes are added on insertion, in the form the constant
  // was declared with, so that the space stays part of the name.
  const int constant = Row(selector.FuncList, "my const");
  ASSERT_GE(constant, 0);
  EXPECT_EQ(selector.FuncList->item(constant)->foreground().color(), QColor(0, 0x80, 0));
  DoubleClickRow(selector.FuncList, constant);
  EXPECT_EQ(editor->Text(), "x:=`my const`");

  // The window is kept: shown again, an operator goes in.
  other->setFocus();
  QApplication::processEvents();
  selector.show();
  DoubleClickRow(selector.OperList, 0);
  EXPECT_EQ(editor->Text(), "x:=`my const`( )");
  // Thirteen characters precede the operator and "(" is the fourteenth, so the caret behind it
  // reads 15 when counted from 1.
  EXPECT_EQ(editor->GetCaretTextPos(), 15) << "between the parentheses";
}

TEST_F(CommandSelectorTest, F1OnAnEntryLooksUpItsNameElseTheWindowsTopic) {
  TFCmd selector(w);
  selector.HelpContext = 7;
  selector.show();
  selector.Refill();
  QTest::keyClicks(selector.Cmd, "arradd");
  const int entry = Row(selector.FuncList, "ArrAdd(,);");
  ASSERT_GE(entry, 0);
  // The filter has the focus: F1 is the window's topic.
  QTest::keyClick(selector.Cmd, Qt::Key_F1);
  EXPECT_EQ(Help().LastRequest().Command, THelp::hcHelpContext);
  EXPECT_EQ(Help().LastRequest().Data, "7");
  ClickRow(selector.FuncList, entry);
  // With the list focused on an entry, F1 becomes a keyword lookup. The entry "ArrAdd(,);" is
  // reduced to its name for it.
  QTest::keyClick(selector.FuncList, Qt::Key_F1);
  EXPECT_EQ(Help().LastRequest().Command, THelp::hcKeywordLookup);
  EXPECT_EQ(Help().LastRequest().Data, "ArrAdd") << "cut before the first (";
  EXPECT_TRUE(selector.isVisible());
}

TEST_F(CommandSelectorTest, WithoutAnEditorNothingIsInserted) {
  // Destroying the host takes the editor with it, and the remembered editor must become null with
  // it, or the insertion would write to a deleted widget.
  delete host;
  // Keeps TearDown from deleting the same window again.
  host = nullptr;
  ASSERT_EQ(TCodeEdit::LastFocused(), nullptr);
  TFCmd selector(w);
  selector.show();
  selector.Refill();
  const int abs = Row(selector.FuncList, "ABS()");
  ASSERT_GE(abs, 0);
  DoubleClickRow(selector.FuncList, abs);
  // With no insertion made, the double click does not close the window either.
  EXPECT_TRUE(selector.isVisible());
}

// ---- the options dialogs ---------------------------------------------------------

TEST_F(DialogsTest, GeneralOptionsRefuseASizeOfZeroAndChangeNothing) {
  CFG().FontName = "Mono B";
  CFG().FontCharset = 0;
  CFG().FontSize = 10;
  NamingOptions().Prefix = "c";
  DefaultCalcFormat().Digits = 2;
  // The font list is passed in, so the rows do not depend on the fonts installed on the machine.
  TGOptions dialog(w,
                   {{"Mono A", 0, "Latin"}, {"Mono B", 0, "Latin"}, {"Mono B", 204, "Cyrillic"}});
  dialog.LoadFields();
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "General Options");
  EXPECT_EQ(dialog.FontName->itemText(2), "Mono B (Cyrillic)");
  // The row is chosen by name and charset together: "Mono B" with charset 0 is row 1, while row 2
  // has the same name with charset 204.
  EXPECT_EQ(dialog.FontName->currentIndex(), 1);
  EXPECT_EQ(dialog.FontSz->text(), "10");
  EXPECT_EQ(dialog.GDigits->text(), "2");

  dialog.EPrefix->clear();
  QTest::keyClicks(dialog.EPrefix, "zz");
  dialog.GDigits->clear();
  QTest::keyClicks(dialog.GDigits, "5");
  dialog.FontSz->clear();
  QTest::keyClicks(dialog.FontSz, "x0-");
  EXPECT_EQ(dialog.FontSz->text(), "0") << "only digits reach the size";
  Click(dialog.SaveGOptions);
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"Font size must be from 6 to 72"});
  EXPECT_TRUE(dialog.isVisible());
  // The prefix and digits typed above were valid, but they are held back as well: one bad field
  // means that nothing is stored.
  EXPECT_EQ(CFG().FontSize, 10);
  EXPECT_EQ(NamingOptions().Prefix, "c");
  EXPECT_EQ(DefaultCalcFormat().Digits, 2);

  // Corrected, everything is stored at once.
  QTest::keyClick(dialog.FontSz, Qt::Key_Backspace);
  QTest::keyClicks(dialog.FontSz, "14");
  // Rows 1 and 2 differ only in charset, so the stored name stays the same while the charset
  // changes from 0 to 204.
  dialog.FontName->setCurrentIndex(2);
  Click(dialog.SaveGOptions);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(CFG().FontSize, 14);
  EXPECT_EQ(CFG().FontName, "Mono B");
  EXPECT_EQ(CFG().FontCharset, 204);
  EXPECT_EQ(NamingOptions().Prefix, "zz");
  EXPECT_EQ(DefaultCalcFormat().Digits, 5);
}

TEST_F(DialogsTest, FixedPitchFontsCarryTheirScriptsCharset) {
  EXPECT_EQ(CharsetOfWritingSystem(QFontDatabase::Latin), 0);
  EXPECT_EQ(CharsetOfWritingSystem(QFontDatabase::Cyrillic), 204);
  EXPECT_EQ(CharsetOfWritingSystem(QFontDatabase::TraditionalChinese), 136);
  // A writing system without a matching charset gives -1.
  EXPECT_EQ(CharsetOfWritingSystem(QFontDatabase::Symbol), -1);
  for (const TFontEntry& f : FixedPitchFonts()) {
    EXPECT_TRUE(QFontDatabase::isFixedPitch(QString::fromStdString(f.Name))) << f.Name;
    // Entries with the -1 result must not reach the list. On a machine without fixed-pitch fonts
    // the loop has nothing to check and passes.
    EXPECT_GE(f.Charset, 0);
  }
}

TEST_F(DialogsTest, CalculationOptionsKeepAColourOutsideThePaletteAndReplaceTheRow) {
  TExpression* e = AddExpression("Area", "extern(w, h); w * h", true);
  TProblem* p = AddProblem("P", "Problem");
  TCalculation* row = AddRowTo(*p, "r1", e);
  row->Format.Columns[0].Colour = 0x123456;
  row->Format.Columns[0].FontStyle = 0;
  row->Format.Columns[1].Colour = PaletteColour(16);
  TCOptions dialog(w, p->Rows, *row);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Calculation Options");
  EXPECT_EQ(dialog.Tabs->count(), 3) << "a numeric expression shows the Numeric tab";
  EXPECT_EQ(dialog.OName->text(), "r1");
  // Palette entries count from 1 here, and 0 means that none is selected.
  EXPECT_EQ(dialog.Display->GColor->Selected(), 0) << "no palette entry matches";
  // Aims 8 pixels from the left edge and halfway down, to hit the box's indicator; the centre of a
  // wide check box may lie outside the part that reacts.
  QTest::mouseClick(dialog.Display->S3, Qt::LeftButton, {},
                    QPoint(8, dialog.Display->S3->height() / 2));
  ASSERT_TRUE(dialog.Display->S3->isChecked());
  // The result column shows the palette's last entry selected.
  ClickRow(dialog.Display->SelCol, 1);
  EXPECT_EQ(dialog.Display->GColor->Selected(), 16);
  // The description column: a colour picked in the grid.
  ClickRow(dialog.Display->SelCol, 2);
  QTest::mouseClick(dialog.Display->GColor, Qt::LeftButton, {},
                    dialog.Display->GColor->CellRect(5).center());
  dialog.OName->selectAll();
  QTest::keyClicks(dialog.OName, "r2");
  Click(dialog.SpeedButton1);
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // From here on the row is read through what the dialog returns, which is also what the list
  // holds, and no longer through the pointer passed in.
  TCalculation* now = dialog.Calculation();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(p->Rows.Items(1), now);
  EXPECT_EQ(now->Name, "r2");
  // A colour outside the palette shows as no selection, but saving must not turn that into a
  // colour: the old value survives.
  EXPECT_EQ(now->Format.Columns[0].Colour, 0x123456);
  // The font style went from 0 to 1 through the S3 box, while the colour of the same column stayed
  // as it was.
  EXPECT_EQ(now->Format.Columns[0].FontStyle, 1);
  EXPECT_EQ(now->Format.Columns[1].Colour, PaletteColour(16));
  EXPECT_EQ(now->Format.Columns[2].Colour, PaletteColour(5));

  // A text expression has no Numeric tab; a bad precision keeps it open.
  TExpression* text = AddExpression("Say", "extern(s); s");
  TCalculation* row2 = AddRowTo(*p, "t1", text);
  TCOptions second(w, p->Rows, *row2);
  EXPECT_EQ(second.Tabs->count(), 2);
  second.Dgts->clear();
  Click(second.SpeedButton1);
  // The message list was not cleared in between, so this also shows that the first dialog closed
  // without any message.
  EXPECT_EQ(messages.Shown, std::vector<std::string>{"'' is not a valid integer value"});
  // After the refusal the dialog still refers to the original row, and no replacement was made.
  EXPECT_EQ(second.Calculation(), row2);
}

TEST_F(DialogsTest, TheAboutBoxNamesTheProductAndItsVersion) {
  TAboutBox box;
  box.show();
  EXPECT_EQ(box.windowTitle(), "About");
  EXPECT_EQ(box.ProductName->text(), "Torvan");
  EXPECT_EQ(box.Version->text(), "10.4");
  EXPECT_TRUE(box.WebAddress->isReadOnly());
  Click(box.OKButton);
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

} // namespace
} // namespace torvan::test
