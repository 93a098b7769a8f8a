// The designer window driven as a user drives it: real mouse presses and
// key strokes on the offscreen platform.
#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "editor/code_edit.h"
#include "editor/script_code_editor.h"
#include "forms/designer_property_grid.h"
#include "forms/designer_window.h"
#include "forms/position_size_dialog.h"
#include "ui/qt_text.h"
#include "forms/script_grid.h"
#include "runtime/control_properties.h"
#include "tests/editor/qt_fixture.h"
#include "tests/forms/script_forms_fixture.h"
#include "tests/support/recording_host.h"
#include "workspace/user_messages.h"

namespace torvan {
namespace {

class Messages : public IUserMessages {
 public:
  std::vector<std::string> Shown;
  bool Answer = true;
  void ShowInformation(std::string_view text) override { Shown.emplace_back(text); }
  bool ConfirmYesNo(std::string_view text) override {
    Shown.emplace_back(text);
    return Answer;
  }
};

class DesignerWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStandardSymbols();
    SetPropertyNameTable(StandardSymbols().PropertyNames);
    InstallScriptCodeEditor();
  }

  void SetUp() override {
    previous_ = SetUserMessages(&messages_);
    d_ = std::make_unique<TFDesign>(1);
    d_->Open({});
    ASSERT_TRUE(QTest::qWaitForWindowActive(d_.get()));
  }
  void TearDown() override {
    d_.reset();
    SetUserMessages(previous_);
  }

  QWidget* Client() { return d_->Form().Client(); }
  QAbstractButton* KindButton(int32_t kind) {
    for (QToolBar* bar : d_->findChildren<QToolBar*>())
      if (QWidget* w = bar->widgetForAction(d_->KindAction(kind)))
        return qobject_cast<QAbstractButton*>(w);
    return nullptr;
  }
  // Places a control of `kind` with the tool bar at `at` inside `where`.
  TDesignControl* Place(int32_t kind, QWidget* where, QPoint at) {
    QTest::mouseClick(KindButton(kind), Qt::LeftButton);
    EXPECT_EQ(d_->SelectedKind(), kind);
    QTest::mouseClick(where, Qt::LeftButton, {}, at);
    return d_->Current();
  }
  // The control of that name; null when none has it.
  TDesignControl* Find(const std::string& name) {
    IDesignNode* n = FindControlByName(d_->Form().Control(), name);
    return n == &d_->Form().Control() ? nullptr : dynamic_cast<TDesignControl*>(n);
  }
  int VisibleHandles(const std::vector<TGrabHandle*>& hs) {
    int n = 0;
    for (TGrabHandle* h : hs)
      n += h->isVisible() ? 1 : 0;
    return n;
  }
  // Drags with the left button from `from` by `by`, in steps. The events
  // go through the application as the platform's would.
  static void Send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                   Qt::MouseButtons held) {
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  void Drag(QWidget* w, QPoint from, QPoint by, int steps = 3) {
    const QPoint global = w->mapToGlobal(from);
    Send(w, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= steps; ++step)
      Send(w, QEvent::MouseMove, global + by * step / steps, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, global + by, Qt::LeftButton, Qt::NoButton);
  }
  // The open editor of a value cell (moving there opens it).
  QWidget* EditCell(int row) {
    TDesignPropertyGrid* in = d_->PropertyGrid();
    in->setCurrentCell(row, 1);
    const QModelIndex index = in->model()->index(row, 1);
    if (!in->indexWidget(index)) in->editItem(in->item(row, 1));
    return in->indexWidget(index);
  }
  // The grid's rows as "NAME=value" lines, and the rows the design tree
  // gives for `node` now.
  std::string GridText() {
    TDesignPropertyGrid* in = d_->PropertyGrid();
    std::string out;
    for (int r = 0; r < in->rowCount(); ++r)
      out += FromQString(in->item(r, 0)->text()) + "=" + in->ValueText(r).str() + "\n";
    return out;
  }
  static std::string TreeText(const IDesignNode& node) {
    std::string out;
    for (const TPropertyGridRow& r : PropertyGridRows(node))
      out += r.Name.str() + "=" + r.Value.str() + "\n";
    return out;
  }
  void GroupMode(bool on) {
    if (d_->Action("group")->isChecked() != on)
      QTest::keyClick(d_.get(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(d_->Action("group")->isChecked(), on);
  }

  Messages messages_;
  IUserMessages* previous_ = nullptr;
  std::unique_ptr<TFDesign> d_;
};

TEST_F(DesignerWindow, OpensWithANewFormAndSelectDown) {
  EXPECT_EQ(d_->windowTitle(), QStringLiteral("Form Layout Designer"));
  EXPECT_EQ(d_->SelectedKind(), 0);
  EXPECT_TRUE(d_->KindAction(0)->isChecked());
  EXPECT_TRUE(d_->KindButtons()->isExclusive());
  EXPECT_EQ(Client()->size(), QSize(300, 300));
  EXPECT_EQ(d_->Current(), &d_->Form().Control());
  EXPECT_EQ(d_->KindCaption()->text(), QStringLiteral("FORM"));
  EXPECT_EQ(d_->Pages()->tabText(0), QStringLiteral("Form Design"));
  EXPECT_EQ(d_->Pages()->tabText(1), QStringLiteral("View in Text"));
  EXPECT_EQ(d_->Pages()->tabText(2), QStringLiteral("Controls"));
  EXPECT_EQ(d_->PropertyGrid()->horizontalHeaderItem(0)->text(), QStringLiteral("Property"));
  EXPECT_EQ(d_->PropertyGrid()->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
  // The design form starts with the defaults the writer compares with.
  EXPECT_EQ(d_->FormDefinition().str(), "FORMDef(10,10,300,300,'');\r\n");
}

TEST_F(DesignerWindow, PlacesControlsFromTheToolBarWithUniqueNames) {
  TDesignControl* a = Place(dkEdit, Client(), {30, 40});
  ASSERT_NE(a, &d_->Form().Control());
  EXPECT_EQ(a->Kind(), dkEdit);
  EXPECT_EQ(a->Name().str(), "ID1");
  EXPECT_EQ(a->Widget()->pos(), QPoint(30, 40));
  EXPECT_EQ(d_->SelectedKind(), 0) << "Select is pressed again";
  EXPECT_EQ(VisibleHandles(d_->CurrentHandles()), 8);
  EXPECT_EQ(d_->KindCaption()->text(), QStringLiteral("EDIT"));

  TDesignControl* b = Place(dkButton, Client(), {30, 100});
  EXPECT_EQ(b->Name().str(), "ID2");
  // A kind pressed over a control that holds none makes nothing.
  QTest::mouseClick(KindButton(dkLabel), Qt::LeftButton);
  QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 2u);

  // A combo box has only its left and right handles.
  TDesignControl* combo = Place(dkComboBox, Client(), {30, 160});
  ASSERT_EQ(combo->Kind(), dkComboBox);
  EXPECT_EQ(VisibleHandles(d_->CurrentHandles()), 2);
  EXPECT_TRUE(d_->CurrentHandles()[0]->isVisible());
  EXPECT_TRUE(d_->CurrentHandles()[4]->isVisible());
}

TEST_F(DesignerWindow, FreshControlsOfEveryKindWriteNoExtraProperties) {
  // The writer compares with the core's defaults: a widget that starts
  // elsewhere would write every such property into every design.
  TDesignControl* pages = MakeDesignControl(dkTabPage, d_->Form().Control(), 0, 0, 1);
  for (int32_t kind = 1; kind < kDesignKinds; ++kind) {
    TDesignControl* parent = kind == dkPage ? pages : &d_->Form().Control();
    TDesignControl* c = MakeDesignControl(kind, *parent, 5, 5, 1);
    ASSERT_NE(c, nullptr) << kind;
    c->SetName("X");
    EXPECT_EQ(ExtraPropsText(*c, d_->FontDefaults()).str(), "") << DesignKindName(kind).str();
    const TDesignRect r = c->Bounds(), want = DefaultBounds(kind);
    // A label sizes itself to its caption.
    if (kind != dkPage && kind != dkLabel) {
      EXPECT_EQ(r, (TDesignRect{5, 5, want.Width, want.Height})) << DesignKindName(kind).str();
    }
  }
  EXPECT_EQ(MakeDesignControl(dkPage, d_->Form().Control(), 0, 0, 1), nullptr)
      << "a page outside a page control";
}

TEST_F(DesignerWindow, DesignerControlsKeepEnabledAndVisibleAsValues) {
  TDesignControl* b = Place(dkButton, Client(), {10, 10});
  b->SetOrdinal(prEnabled, 0);
  b->SetOrdinal(prVisible, 0);
  EXPECT_TRUE(b->Widget()->isEnabled());
  EXPECT_TRUE(b->Widget()->isVisible());
  EXPECT_EQ(b->Ordinal(prEnabled), 0);
  EXPECT_NE(d_->FormDefinition().str().find("prENABLED=FALSE"), std::string::npos);
  EXPECT_EQ(b->Widget()->focusPolicy(), Qt::NoFocus);

  // The wheel never reaches the hook: it must not work a control either.
  TDesignControl* combo = Place(dkComboBox, Client(), {10, 60});
  combo->SetText(prLISTITEMS, "a|b|c");
  combo->SetOrdinal(prITEMINDEX, 1);
  const QPoint at(5, 5);
  QWheelEvent wheel(at, combo->Widget()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo->Widget(), &wheel);
  EXPECT_EQ(combo->Ordinal(prITEMINDEX), 1);
}

TEST_F(DesignerWindow, KindsDroppedOnAPageControlGoToItsShownPage) {
  TDesignControl* pages = Place(dkTabPage, Client(), {10, 10});
  // No page yet: an edit has nowhere to go.
  QTest::mouseClick(KindButton(dkEdit), Qt::LeftButton);
  QTest::mouseClick(pages->Widget(), Qt::LeftButton, {}, {50, 50});
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 1u);
  TDesignControl* page = Place(dkPage, pages->Widget(), {50, 50});
  ASSERT_EQ(page->Kind(), dkPage);
  EXPECT_EQ(page->Parent(), pages);
  // A page is refused outside a page control.
  QTest::mouseClick(KindButton(dkPage), Qt::LeftButton);
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {250, 250});
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 2u);
  QTest::mouseClick(KindButton(0), Qt::LeftButton);

  TDesignControl* edit = Place(dkEdit, page->Widget(), {20, 20});
  ASSERT_EQ(edit->Kind(), dkEdit);
  EXPECT_EQ(edit->Parent(), page);

  // In Select mode a tab still switches pages, and selects the page control.
  TDesignControl* second = Place(dkPage, pages->Widget(), {50, 50});
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  ASSERT_EQ(tabs->currentWidget(), second->Widget());
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(d_->Current(), pages);
  // The text compiles back to the same tree.
  const AnsiString text = d_->FormDefinition();
  d_->LoadFormDef(text.view());
  EXPECT_EQ(d_->FormDefinition().str(), text.str());
  // So does a text whose page control shows its second page.
  auto* reloaded = static_cast<QTabWidget*>(Find("ID1")->Widget());
  QTest::mouseClick(reloaded->tabBar(), Qt::LeftButton, {},
                    reloaded->tabBar()->tabRect(1).center());
  ASSERT_EQ(reloaded->currentIndex(), 1);
  const AnsiString onSecond = d_->FormDefinition();
  ASSERT_NE(onSecond.str(), text.str());
  d_->LoadFormDef(onSecond.view());
  EXPECT_EQ(d_->FormDefinition().str(), onSecond.str());
}

TEST_F(DesignerWindow, GroupSelectionAcrossParentsBeepsAndChangesNothing) {
  TDesignControl* a = Place(dkButton, Client(), {10, 10});
  TDesignControl* panel = Place(dkPanel, Client(), {10, 120});
  TDesignControl* inner = Place(dkEdit, panel->Widget(), {10, 10});
  TDesignControl* b = Place(dkButton, Client(), {120, 10});
  QTest::mouseClick(a->Widget(), Qt::LeftButton, {}, {3, 3});
  GroupMode(true);
  QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, {3, 3});
  ASSERT_EQ(d_->Selection().Members().size(), 2u);
  EXPECT_EQ(d_->Selection().Members()[0], a);
  EXPECT_EQ(d_->Selection().Members()[1], b);
  // The first member's handles are black, the others' grey; the current
  // control's own handles go.
  EXPECT_EQ(VisibleHandles(d_->GroupHandles(0)), 8);
  EXPECT_EQ(VisibleHandles(d_->GroupHandles(1)), 8);
  EXPECT_EQ(d_->GroupHandles(0)[0]->Colour(), QColor(Qt::black));
  EXPECT_EQ(d_->GroupHandles(1)[0]->Colour(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(VisibleHandles(d_->CurrentHandles()), 0);

  test::TRecordingHost host;
  TScopedHost scoped(host);
  QTest::mouseClick(inner->Widget(), Qt::LeftButton, {}, {3, 3});
  EXPECT_EQ(d_->Selection().Members().size(), 2u) << "another parent: refused";
  EXPECT_EQ(host.Beeps, 1);
  // Clicking a member again takes it out.
  QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, {3, 3});
  EXPECT_EQ(d_->Selection().Members().size(), 1u);
}

TEST_F(DesignerWindow, DraggingMovesTheWholeGroup) {
  TDesignControl* a = Place(dkButton, Client(), {10, 10});
  TDesignControl* b = Place(dkLabel, Client(), {120, 60});
  QTest::mouseClick(a->Widget(), Qt::LeftButton, {}, {2, 2});
  GroupMode(true);
  QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, {2, 2}); // a is current: joins first
  ASSERT_EQ(d_->Selection().Members().size(), 2u);
  GroupMode(false);
  Drag(a->Widget(), {5, 5}, {15, 7});
  EXPECT_EQ(a->Widget()->pos(), QPoint(25, 17));
  EXPECT_EQ(b->Widget()->pos(), QPoint(135, 67));
  // The group's handles follow the controls.
  const QPoint corner = a->Widget()->mapTo(d_->DeskContent(), QPoint(0, 0));
  EXPECT_EQ(d_->GroupHandles(0)[1]->pos(), corner - QPoint(2, 2));

  // A lone control drags by itself once the group is gone.
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {250, 250});
  EXPECT_TRUE(d_->Selection().Empty());
  Drag(b->Widget(), {2, 2}, {-20, 10});
  EXPECT_EQ(b->Widget()->pos(), QPoint(115, 77));
  EXPECT_EQ(a->Widget()->pos(), QPoint(25, 17));
  EXPECT_EQ(d_->Current(), b);
  EXPECT_EQ(d_->PropertyGrid()->ValueText(d_->PropertyGrid()->RowOf(prLeft)).str(), "115");
}

TEST_F(DesignerWindow, SizingWithAHandle) {
  TDesignControl* b = Place(dkButton, Client(), {20, 20});
  const QRect before = b->Widget()->geometry();
  TGrabHandle* right = d_->CurrentHandles()[4];
  ASSERT_EQ(right->Position(), 5);
  EXPECT_EQ(right->cursor().shape(), Qt::SizeHorCursor);
  Drag(right, {2, 2}, {30, 0});
  EXPECT_EQ(b->Widget()->geometry(), before.adjusted(0, 0, 30, 0));
  EXPECT_EQ(d_->PropertyGrid()->ValueText(d_->PropertyGrid()->RowOf(prWidth)).str(),
            std::to_string(before.width() + 30));

  // Top-left corner: the opposite edges stay.
  const QRect mid = b->Widget()->geometry();
  Drag(d_->CurrentHandles()[1], {2, 2}, {-10, -5});
  EXPECT_EQ(b->Widget()->geometry(), mid.adjusted(-10, -5, 0, 0));

  // A step that would leave less than 5 pixels keeps the old left and
  // width; the steps before it count.
  const QRect big = b->Widget()->geometry();
  Drag(d_->CurrentHandles()[0], {2, 2}, {big.width() + 50, 0}, 1);
  EXPECT_EQ(b->Widget()->geometry(), big);
  Drag(d_->CurrentHandles()[0], {2, 2}, {big.width() - 3, 0}, 1);
  EXPECT_EQ(b->Widget()->geometry(), big);
  Drag(d_->CurrentHandles()[0], {2, 2}, {big.width() - 5, 0}, 1);
  EXPECT_EQ(b->Widget()->geometry(), big.adjusted(big.width() - 5, 0, 0, 0));
}

TEST_F(DesignerWindow, PropertyGridAppliesPickListRowsAtOnceAndOthersOnLeave) {
  TDesignControl* b = Place(dkButton, Client(), {20, 20});
  TDesignPropertyGrid* in = d_->PropertyGrid();
  const int enabled = in->RowOf(prEnabled);
  ASSERT_GE(enabled, 0);
  auto* combo = qobject_cast<QComboBox*>(EditCell(enabled));
  ASSERT_NE(combo, nullptr);
  EXPECT_GE(combo->findText(QStringLiteral("FALSE")), 0);
  combo->setCurrentIndex(combo->findText(QStringLiteral("FALSE")));
  EXPECT_EQ(b->Ordinal(prEnabled), 0) << "applied as it happens";
  // Typed as well: 1 is TRUE before the cell closes.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "1");
  EXPECT_EQ(b->Ordinal(prEnabled), 1);
  in->CommitPending();

  // Typing into TOP waits for the cell to close; an expression works.
  const int top = in->RowOf(prTop);
  auto* edit = qobject_cast<QLineEdit*>(EditCell(top));
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "2*8");
  EXPECT_EQ(b->Widget()->y(), 20);
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(b->Widget()->y(), 16);
  EXPECT_EQ(in->ValueText(top).str(), "16");
  EXPECT_EQ(d_->Pages()->currentIndex(), 0);

  // A value that does not evaluate: its message, the property unchanged.
  edit = qobject_cast<QLineEdit*>(EditCell(top));
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("alNOSUCH"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(b->Widget()->y(), 16);
  ASSERT_FALSE(messages_.Shown.empty());
  messages_.Shown.clear();

  // A name another control has is refused with its message.
  Place(dkEdit, Client(), {20, 120}); // ID2, now current
  const int name = in->RowOf(prNAME);
  edit = qobject_cast<QLineEdit*>(EditCell(name));
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("id1"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0], "id1 already exists in another control");
  EXPECT_EQ(d_->Current()->Name().str(), "ID2");
}

TEST_F(DesignerWindow, CopyPasteTwiceAndIntoAPanel) {
  TDesignControl* panel = Place(dkPanel, Client(), {10, 10});
  Place(dkEdit, panel->Widget(), {5, 5}); // ID2 in ID1
  QTest::mouseClick(panel->Widget(), Qt::LeftButton, {}, {100, 2});
  ASSERT_EQ(d_->Current(), panel);
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(QStringLiteral("application/x-torvan-component")));
  const std::string copied =
      data->data(QStringLiteral("application/x-torvan-component")).toStdString();
  EXPECT_EQ(copied.rfind("FORMDef(0,0,0,0,'',\r\nctrPANEL('ID1',", 0), 0u) << copied;
  EXPECT_NE(copied.find("\r\n    ctrEDIT('ID2',"), std::string::npos) << copied;

  // Onto the form, twice: new names, the children under their new parents.
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {280, 280});
  ASSERT_EQ(d_->Current(), &d_->Form().Control());
  d_->Desk()->setFocus();
  ASSERT_TRUE(d_->Action("paste")->isEnabled());
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {280, 280});
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(messages_.Shown.empty());
  ASSERT_NE(Find("ID3"), nullptr);
  ASSERT_NE(Find("ID5"), nullptr);
  EXPECT_EQ(Find("ID3")->Kind(), dkPanel);
  EXPECT_EQ(Find("ID4")->Parent(), Find("ID3"));
  EXPECT_EQ(Find("ID6")->Parent(), Find("ID5"));
  EXPECT_EQ(Find("ID5")->Parent(), &d_->Form().Control());

  // Into a panel: the pasted control becomes the panel's child.
  Place(dkButton, Client(), {150, 200}); // ID7
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_C, Qt::ControlModifier);
  QTest::mouseClick(panel->Widget(), Qt::LeftButton, {}, {100, 2});
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(Find("ID8"), nullptr);
  EXPECT_EQ(Find("ID8")->Parent(), panel);
  EXPECT_EQ(d_->Current(), Find("ID8"));

  // Pasting into the control just copied (a panel into itself) renames too.
  QTest::mouseClick(panel->Widget(), Qt::LeftButton, {}, {100, 2});
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(panel->Name().str(), "ID1");
  ASSERT_NE(Find("ID9"), nullptr);
  EXPECT_EQ(Find("ID9")->Parent(), panel);
}

TEST_F(DesignerWindow, PasteWithAMissingParentStopsWithItsMessage) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/x-torvan-component"),
                "FORMDef(0,0,0,0,'',\r\nctrEDIT('A',1,2,50,'')\r\n);");
  QApplication::clipboard()->setMimeData(data);
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {280, 280});
  d_->PasteControls();
  ASSERT_NE(Find("A"), nullptr);

  // A text that does not parse makes nothing.
  auto* bad = new QMimeData;
  bad->setData(QStringLiteral("application/x-torvan-component"), "FORMDef(0,0,");
  QApplication::clipboard()->setMimeData(bad);
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {280, 280});
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 1u);
}

TEST_F(DesignerWindow, DeleteTakesTheWorkingSetAndClearsNamesThatPointedThere) {
  TDesignControl* pages = Place(dkTabPage, Client(), {10, 10});
  TDesignControl* page = Place(dkPage, pages->Widget(), {50, 50});
  pages->SetText(prACTIVEPAGE, page->Name());
  d_->Form().Control().SetText(prACTIVECONTROL, page->Name());
  const std::string pageName = page->Name().str();
  d_->SelectControl(true, page);
  d_->Desk()->setFocus();
  ASSERT_TRUE(d_->Action("delete")->isEnabled());
  QTest::keyClick(d_->Desk(), Qt::Key_Delete);
  EXPECT_EQ(d_->Current(), &d_->Form().Control());
  EXPECT_EQ(Find(pageName), nullptr);
  EXPECT_EQ(pages->Text(prACTIVEPAGE).str(), "");
  EXPECT_EQ(d_->Form().Control().Text(prACTIVECONTROL).str(), "");
  // With the form current there is nothing to delete.
  EXPECT_FALSE(d_->Action("delete")->isEnabled());
}

TEST_F(DesignerWindow, ClearAndImportAskFirst) {
  Place(dkButton, Client(), {20, 20});
  messages_.Answer = false;
  d_->Action("clear")->trigger();
  ASSERT_EQ(messages_.Shown, std::vector<std::string>{"Clear the current Form?"});
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 1u);
  messages_.Answer = true;
  d_->Action("clear")->trigger();
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 0u);
  EXPECT_EQ(d_->TextPage()->Text(), d_->FormDefinition().str());

  messages_.Shown.clear();
  QApplication::clipboard()->setText(
      QStringLiteral("FORMDef(10,10,200,150,'Hi',\nctrBUTTON('OK',5,6,70,25,'Go'));"));
  messages_.Answer = false;
  d_->Action("import")->trigger();
  ASSERT_EQ(messages_.Shown,
            std::vector<std::string>{"Replace the current form with the one in the Clipboard?"});
  EXPECT_EQ(AllControls(d_->Form().Control()).size(), 0u);
  messages_.Answer = true;
  d_->Action("import")->trigger();
  ASSERT_NE(Find("OK"), nullptr);
  EXPECT_EQ(Client()->size(), QSize(200, 150));
  EXPECT_EQ(d_->Form().Caption.str(), "Hi");
  EXPECT_EQ(Find("OK")->Widget()->geometry(), QRect(5, 6, 70, 25));
}

TEST_F(DesignerWindow, ExportedTextImportsBackToTheSameText) {
  TDesignControl* group = Place(dkGroupBox, Client(), {10, 10});
  Place(dkMemo, group->Widget(), {10, 20});
  TDesignControl* memo = d_->Current();
  memo->SetText(prText, "say \"it's\"\r\nnext line");
  Place(dkCheckListBox, Client(), {200, 10});
  d_->Current()->SetOrdinal(prColor, 0x0000FF);
  int exported = 0;
  d_->OnExport = [&] { ++exported; };
  d_->Action("export")->trigger();
  EXPECT_EQ(exported, 1);
  const std::string text = FromQString(QApplication::clipboard()->text());
  EXPECT_EQ(text, d_->FormDefinition().str());
  EXPECT_NE(text.find("prCOLOR=clRed"), std::string::npos) << text;

  d_->Action("clear")->trigger();
  QApplication::clipboard()->setText(ToQString(text));
  d_->Action("import")->trigger();
  EXPECT_EQ(d_->FormDefinition().str(), text);
  EXPECT_EQ(Find("ID2")->Text(prText).str(), "say \"it's\"\r\nnext line");
}

// A chart holds controls like any container: none is lost on import, and a
// record whose parent was not made is not moved onto the form.
TEST_F(DesignerWindow, ImportKeepsAChartsControls) {
  const std::string text = "FORMDef(10,10,300,300,'',\r\n"
                           "  ctrCHART('C1',10,10,200,150,\r\n"
                           "    ctrBUTTON('B1',5,5,75,25,'Go')));\r\n";
  d_->LoadFormDef(text);
  ASSERT_NE(Find("B1"), nullptr);
  EXPECT_EQ(Find("B1")->Parent(), Find("C1"));
  const AnsiString written = d_->FormDefinition();
  EXPECT_NE(written.str().find("ctrBUTTON('B1'"), std::string::npos) << written.str();
  d_->LoadFormDef(written.view());
  EXPECT_EQ(d_->FormDefinition().str(), written.str());
}

TEST_F(DesignerWindow, SavedTextThatNoLongerParsesStartsANewForm) {
  auto fresh = std::make_unique<TFDesign>(1);
  TDesignerState saved;
  saved.Text = "FORMDef(10,10,300,300,'x',ctrNOSUCH('A'));";
  fresh->Open(saved);
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_TRUE(AllControls(fresh->Form().Control()).empty());
  EXPECT_EQ(fresh->Form().Client()->size(), QSize(300, 300));

  // Closing keeps the text and the bounds.
  TDesignerState stored;
  fresh->OnStore = [&](const TDesignerState& s) { stored = s; };
  fresh->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fresh.get()));
  // Escape closes the designer as Exit does.
  QTest::keyClick(fresh.get(), Qt::Key_Escape);
  EXPECT_FALSE(fresh->isVisible());
  EXPECT_EQ(stored.Text.str(), fresh->FormDefinition().str());
  EXPECT_GT(stored.Width, 0);
}

TEST_F(DesignerWindow, ViewInTextAndControlsPages) {
  TDesignControl* panel = Place(dkPanel, Client(), {10, 10});
  Place(dkButton, panel->Widget(), {5, 5});
  d_->Pages()->setCurrentIndex(1);
  EXPECT_EQ(d_->TextPage()->Text(), d_->FormDefinition().str());
  d_->Pages()->setCurrentIndex(2);
  QTreeWidget* tree = d_->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* form = tree->topLevelItem(0);
  EXPECT_EQ(form->text(0), QStringLiteral("FORM"));
  ASSERT_EQ(form->childCount(), 1);
  EXPECT_EQ(form->child(0)->text(0), QStringLiteral("ID1 (PANEL)"));
  ASSERT_EQ(form->child(0)->childCount(), 1);
  EXPECT_EQ(form->child(0)->child(0)->text(0), QStringLiteral("ID2 (BUTTON)"));
  tree->setCurrentItem(form->child(0));
  EXPECT_EQ(d_->Current(), panel);
}

TEST_F(DesignerWindow, PositionAndSizeLinesUpTheGroup) {
  TDesignControl* a = Place(dkButton, Client(), {10, 10});
  TDesignControl* b = Place(dkButton, Client(), {60, 80});
  b->SetBounds({60, 80, 40, 30});
  QTest::mouseClick(a->Widget(), Qt::LeftButton, {}, {2, 2});
  GroupMode(true);
  QTest::mouseClick(b->Widget(), Qt::LeftButton, {}, {2, 2});
  GroupMode(false);
  // The dialog is answered once it is the modal window, whenever that is,
  // and never left open: a failed step must not hang the suite.
  test::ModalScript script;
  script.Then([](QWidget* w) {
    auto* dialog = qobject_cast<TFAlign*>(w);
    if (!dialog) return ADD_FAILURE() << "not the Position & Size dialog";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Position & Size"));
    EXPECT_FALSE(dialog->WidthEdit()->isEnabled());
    dialog->Horizontal()->button(1)->click(); // Left Sides
    dialog->WidthMode()->button(1)->click();  // Equal
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    if (dialog->isVisible()) dialog->reject();
  });
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(b->Widget()->x(), 10);
  EXPECT_EQ(b->Widget()->width(), a->Widget()->width());
  EXPECT_EQ(b->Widget()->y(), 80);

  // An emptied size edit at OK: the conversion's message, nothing moves.
  d_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d_.get()));
  d_->Desk()->setFocus();
  script.Then([](QWidget* w) {
    auto* dialog = qobject_cast<TFAlign*>(w);
    if (!dialog) return ADD_FAILURE() << "not the Position & Size dialog";
    dialog->Horizontal()->button(3)->click(); // Right Sides
    dialog->HeightEdit()->clear();
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    if (dialog->isVisible()) dialog->reject();
  });
  const QRect before = b->Widget()->geometry();
  QTest::keyClick(d_->Desk(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(b->Widget()->geometry(), before);
}

TEST_F(DesignerWindow, PositionAndSizeDialogEdits) {
  TFAlign dialog(-1, -1, 75, 25, nullptr);
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.HelpContext, 122);
  EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("75"));
  dialog.WidthMode()->button(2)->click();
  EXPECT_TRUE(dialog.WidthEdit()->isEnabled());
  dialog.WidthEdit()->clear();
  QTest::keyClicks(dialog.WidthEdit(), "1a2-");
  EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("12"));
  TAlignRequest r = dialog.Request();
  EXPECT_EQ(r.WidthMode, smValue);
  EXPECT_EQ(r.Width, 12);
  dialog.WidthEdit()->clear();
  EXPECT_THROW(dialog.Request(), std::exception);
}

// Whatever changes the tree under the current control (a load, an import,
// a paste, a drag there and back), the grid shows the tree, and a click
// shows the clicked control's values.
TEST_F(DesignerWindow, PropertyGridFollowsTheDesignTree) {
  QApplication::clipboard()->setText(
      QStringLiteral("FORMDef(10,10,200,150,'Imported',prCOLOR=clYellow,prBORDER=bsDIALOG,\r\n"
                     "  ctrBUTTON('OK',5,6,70,25,'Go'));\r\n"));
  d_->Action("import")->trigger();
  ASSERT_EQ(d_->Current(), &d_->Form().Control());
  TDesignPropertyGrid* in = d_->PropertyGrid();
  EXPECT_EQ(in->ValueText(in->RowOf(prText)).str(), "Imported");
  EXPECT_EQ(in->ValueText(in->RowOf(prBORDER)).str(), "bsDIALOG");
  EXPECT_EQ(in->ValueText(in->RowOf(prColor)).str(), "clYellow");
  EXPECT_EQ(GridText(), TreeText(d_->Form().Control()));

  TDesignControl* ok = Find("OK");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok->Widget(), Qt::LeftButton, {}, {3, 3});
  ASSERT_EQ(d_->Current(), ok);
  EXPECT_EQ(GridText(), TreeText(*ok));
  QTest::mouseClick(Client(), Qt::LeftButton, {}, {190, 140});
  EXPECT_EQ(GridText(), TreeText(d_->Form().Control()));

  // Loading again over a current form that stays current.
  d_->LoadFormDef("FORMDef(10,10,250,120,'Again');");
  EXPECT_EQ(in->ValueText(in->RowOf(prText)).str(), "Again");
  EXPECT_EQ(GridText(), TreeText(d_->Form().Control()));

  // A paste into the current control shows the pasted one.
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/x-torvan-component"),
                "FORMDef(0,0,0,0,'',\r\nctrCHECKBOX('C',7,8,'Pasted',prCHECKED=TRUE));");
  QApplication::clipboard()->setMimeData(data);
  d_->Desk()->setFocus();
  QTest::keyClick(d_->Desk(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(d_->Current(), Find("C"));
  EXPECT_EQ(in->ValueText(in->RowOf(prCHECKED)).str(), "TRUE");
  EXPECT_EQ(GridText(), TreeText(*Find("C")));

  // Dragged away and back: the place it has again.
  Drag(Find("C")->Widget(), {2, 2}, {30, 20});
  EXPECT_EQ(in->ValueText(in->RowOf(prLeft)).str(), "37");
  Drag(Find("C")->Widget(), {2, 2}, {-30, -20});
  EXPECT_EQ(in->ValueText(in->RowOf(prLeft)).str(), "7");
  EXPECT_EQ(GridText(), TreeText(*Find("C")));
}

// A control dropped on a page control's tab strip, or near the form's
// edge, or larger than the room left, lies inside its parent's client
// area; a new control and a caption typed later show the whole caption.
TEST_F(DesignerWindow, NewControlsFitTheirCaptionsAndStayInside) {
  TDesignControl* pages = Place(dkTabPage, Client(), {10, 10});
  TDesignControl* page = Place(dkPage, pages->Widget(), {50, 50});
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  TDesignControl* onTabs = Place(dkEdit, tabs->tabBar(), tabs->tabBar()->tabRect(0).center());
  ASSERT_EQ(onTabs->Parent(), page);
  EXPECT_EQ(onTabs->Bounds().Top, 0);
  EXPECT_GE(onTabs->Bounds().Left, 0);
  EXPECT_NE(d_->FormDefinition().str().find(",0,121,''"), std::string::npos)
      << d_->FormDefinition().str();

  // Near the edges of a new 300 x 300 form; a chart is wider than the form.
  const QSize room = Client()->size();
  for (const auto& [kind, at] : std::vector<std::pair<int32_t, QPoint>>{
           {dkChart, {250, 250}}, {dkButton, {295, 295}}, {dkMemo, {200, 5}}, {dkGrid, {5, 200}}}) {
    d_->Action("clear")->trigger();
    TDesignControl* c = Place(kind, Client(), at);
    ASSERT_EQ(c->Kind(), kind);
    const TDesignRect r = c->Bounds();
    EXPECT_GE(r.Left, 0) << DesignKindName(kind).str();
    EXPECT_GE(r.Top, 0) << DesignKindName(kind).str();
    EXPECT_LE(r.Right(), room.width()) << DesignKindName(kind).str();
    EXPECT_LE(r.Bottom(), room.height()) << DesignKindName(kind).str();
    if (kind != dkButton) {
      EXPECT_EQ(r.Width, std::min(DefaultBounds(kind).Width, room.width()))
          << DesignKindName(kind).str();
    }
  }

  d_->Action("clear")->trigger();
  TDesignControl* box = Place(dkCheckBox, Client(), {10, 200});
  EXPECT_GE(box->Widget()->width(), box->Widget()->sizeHint().width());
  TDesignPropertyGrid* in = d_->PropertyGrid();
  auto* edit = qobject_cast<QLineEdit*>(EditCell(in->RowOf(prText)));
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "Grouped check box with a long caption");
  EXPECT_EQ(box->Text(prText).str(), "Grouped check box with a long caption");
  EXPECT_GE(box->Widget()->width(), box->Widget()->sizeHint().width());
  EXPECT_LE(box->Bounds().Right(), Client()->width());
  EXPECT_EQ(in->ValueText(in->RowOf(prWidth)).str(), std::to_string(box->Widget()->width()));
  QTest::keyClick(edit, Qt::Key_Return);
  // The written text carries the width, so the run time shows the caption too.
  EXPECT_NE(d_->FormDefinition().str().find("prWIDTH=" + std::to_string(box->Widget()->width())),
            std::string::npos);
  // A short caption leaves the width as it is.
  const int wide = box->Widget()->width();
  edit = qobject_cast<QLineEdit*>(EditCell(in->RowOf(prText)));
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(box->Widget()->width(), wide);
}

// A grid whose cells are all empty keeps a fixed column as wide as a
// column; a script's width for it wins.
TEST_F(DesignerWindow, GridsFixedColumnHasItsWidth) {
  TDesignControl* g = Place(dkGrid, Client(), {5, 5});
  auto* grid = static_cast<TGrid*>(g->Widget());
  QApplication::processEvents();
  EXPECT_GE(grid->verticalHeader()->width(), 64);
  EXPECT_EQ(grid->verticalHeader()->width(), grid->columnWidth(0));
  g->SetOrdinal(prDEFAULTCOLW, 90);
  EXPECT_GE(grid->verticalHeader()->width(), 90);
  // Texts wider than a column widen it; the corner's too.
  grid->SetMember(mbCELL, std::vector<TVar>{TVar::FromInt(0), TVar::FromInt(0)},
                  "A corner caption wider than ninety");
  EXPECT_GT(grid->verticalHeader()->width(), 90);
  grid->SetMember(mbCOLWIDTH, std::vector<TVar>{TVar::FromInt(0)}, "30");
  EXPECT_EQ(grid->verticalHeader()->width(), 30);
  EXPECT_EQ(grid->GetMember(mbCOLWIDTH, std::vector<TVar>{TVar::FromInt(0)}).str(), "30");
}

// The design surface draws the form and its controls as the run time
// draws the same definition: the form's own colour (not the desk's), a
// panel's bevel with its dark edge, black tab captions.
TEST_F(DesignerWindow, DesignSurfaceDrawsAsTheRunTime) {
  d_->LoadFormDef("FORMDef(10,10,300,300,'Surface',\r\n"
                  "  ctrPANEL('P1',10,10,120,60),\r\n"
                  "  ctrTABPAGE('T1',140,10,150,110,\r\n"
                  "    ctrPAGE('S1','First'),\r\n"
                  "    ctrPAGE('S2','Second')),\r\n"
                  "  ctrGRID('G1',10,130,280,110));\r\n");
  QApplication::processEvents();
  const QImage design = Client()->grab().toImage();
  auto* pages = static_cast<QTabWidget*>(Find("T1")->Widget());
  const QImage designTabs = pages->tabBar()->grab().toImage();
  const QImage designPanel = Find("P1")->Widget()->grab().toImage();
  const QRect active = pages->tabBar()->tabRect(pages->currentIndex());

  // The form's colour, not the desk's grey.
  const QColor face = design.pixelColor(295, 295);
  EXPECT_EQ(face, QColor(239, 239, 239));
  EXPECT_NE(face, d_->Desk()->palette().color(QPalette::Dark));
  // The panel's raised bevel: light at the top-left, dark at the bottom-right.
  const QColor panelFace = designPanel.pixelColor(60, 30), edge = designPanel.pixelColor(119, 59);
  EXPECT_LT(qGray(edge.rgb()), qGray(panelFace.rgb()) - 40);
  // The active tab's caption is black on its tab.
  int darkest = 255;
  for (int y = active.top() + 2; y < active.bottom() - 1; ++y)
    for (int x = active.left() + 2; x < active.right() - 1; ++x)
      darkest = std::min(darkest, qGray(designTabs.pixel(x, y)));
  EXPECT_LT(darkest, 64);

  // The same text as a script's form.
  const std::string text = d_->FormDefinition().str();
  QImage run, runTabs, runPanel;
  test::ModalScript answer;
  answer.Then([&](QWidget* w) {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QApplication::processEvents();
    run = w->grab().toImage();
    if (auto* t = w->findChild<QTabWidget*>(QStringLiteral("T1")))
      runTabs = t->tabBar()->grab().toImage();
    if (auto* p = w->findChild<QWidget*>(QStringLiteral("P1"))) runPanel = p->grab().toImage();
    w->close();
  });
  {
    const testing::ScopedQtForms forms;
    const std::string source =
        "SET F = FORM(" + text.substr(0, text.rfind(')') + 1) + ", 'f'); SHOWFORM(F); 1";
    const TRunOutcome outcome = EvaluateExpressionText(source, nullptr, 0);
    ASSERT_EQ(outcome.ErrorPosition, -1) << outcome.Text.str();
  }
  ASSERT_FALSE(run.isNull());
  EXPECT_EQ(run.pixelColor(295, 295), face);
  EXPECT_TRUE(runPanel == designPanel) << "the panel is drawn otherwise than at run time";
  EXPECT_TRUE(runTabs == designTabs) << "the tabs are drawn otherwise than at run time";
  if (const char* shots = std::getenv("TORVAN_SHOTS")) {
    d_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/designer_form.png"));
    run.save(QString::fromLocal8Bit(shots) + QStringLiteral("/runtime_form.png"));
  }
}

} // namespace
} // namespace torvan
