// A form with every kind, written, parsed, loaded and written again.
#include "designer_fixture.h"

namespace torvan::test {
namespace {

using RoundTrip = DesignerTest;

// Most controls get a value away from their default, since defaults are left out of the text and
// would prove nothing. Comparing two texts shows that writing and loading agree; the parsed record
// is then checked against the values set, because a value lost on both passes would leave the
// texts equal.
TEST_F(RoundTrip, EveryKindWritesReadsAndWritesTheSameText) {
  form_->SetText(prText, "All \"kinds\"");
  form_->SetOrdinal(prColor, 0x203040);
  form_->SetOrdinal(prBORDER, 3);
  form_->SetText(prFONTName, "Serif Test");
  form_->SetOrdinal(prFONTSize, 11);

  TDesignNode& edit = Add(dkEdit, "Edit", 8, 8);
  edit.SetText(prText, "it's");
  edit.SetOrdinal(prLENGTH, 12);
  Add(dkLabel, "Label", 8, 40).SetOrdinal(prFONTColor, 255);
  TDesignNode& ledit = Add(dkLEdit, "LEdit", 8, 70);
  ledit.SetText(prLABText, "Name:");
  ledit.SetOrdinal(prLABELPOSITION, 2);
  Add(dkButton, "Button", 150, 8).SetText(prText, "&OK");
  Add(dkCheckBox, "Check", 150, 40).SetOrdinal(prCHECKED, 1);
  TDesignNode& combo = Add(dkComboBox, "Combo", 150, 70);
  // The doubled bar stands for an empty item, which must not be dropped on the way.
  combo.SetText(prLISTITEMS, "one|two||four");
  combo.SetOrdinal(prITEMINDEX, 2);

  // Nested containers: a group box holding a panel holding a radio button.
  TDesignNode& group = Add(dkGroupBox, "Group", 8, 100);
  group.SetText(prText, "Options");
  TDesignNode& panel = Add(group, dkPanel, "Panel", 4, 16);
  panel.SetOrdinal(prBEVELOUTER, 1);
  panel.SetText(prText, "Inside");
  Add(panel, dkRadioButton, "Radio", 2, 2).SetOrdinal(prALLIGNMENT, 0);

  TDesignNode& memo = Add(dkMemo, "Memo", 200, 100);
  // Both kinds of quote together with line breaks cannot go into one literal, so this text is
  // written in pieces that the parser has to join again.
  memo.SetText(prText, "He said \"it's\"\r\nsecond line\r\n'third'");
  memo.SetOrdinal(prSCROLLBARS, 3);

  // Pages reordered, controls on a page.
  TDesignNode& pages = Add(dkTabPage, "Pages", 8, 220);
  TDesignNode& p1 = Add(pages, dkPage, "Page1");
  TDesignNode& p2 = Add(pages, dkPage, "Page2");
  TDesignNode& p3 = Add(pages, dkPage, "Page3");
  p1.SetText(prText, "One");
  p2.SetText(prText, "Two");
  p3.SetText(prText, "Three");
  // Moves the last page to the front, so the order becomes Page3, Page1, Page2.
  pages.MovePage(&p3, 0);
  // The active page is held by name, so it stays the same page when the order changes.
  pages.SetText(prACTIVEPAGE, "Page2");
  // Page2 now stands last, but the control belongs to the page object and not to a position, so
  // its parent is still Page2 after parsing.
  Add(p2, dkCodeEdit, "Code", 0, 0).SetText(prText, "a := 1;\r\nb := 'x';");
  Add(p1, dkTrackBar, "Track", 4, 4).SetOrdinal(prMAX, 50);

  TDesignNode& split = Add(dkSplitter, "Split", 0, 0);
  split.SetOrdinal(prALLIGN, 3);
  split.SetOrdinal(prBEVELED, 1);
  TDesignNode& chart = Add(dkChart, "Chart", 300, 220);
  chart.SetText(prCHARTDATA, "1,a|2,b");
  chart.SetOrdinal(prCHARTTYPE, 1);
  // Charts and tab controls hold children directly, without a page in between, so their calls have
  // to nest like those of a panel.
  Add(chart, dkLabel, "OnChart", 1, 1);
  Add(dkRTFMemo, "Rich", 300, 8).SetOrdinal(prBORDERWIDTH, 2);
  TDesignNode& grid = Add(dkGrid, "Grid", 300, 500);
  grid.SetOrdinal(prFixColor, 0x00FF00);
  grid.SetOrdinal(prROWINSERTS, 2);
  grid.SetOrdinal(prCOLCOUNT, 6);
  Add(dkListBox, "List", 500, 8).SetText(prLISTITEMS, "x|y");
  Add(dkCheckListBox, "Checks", 500, 120).SetText(prHINT, "pick\r\nsome");
  TDesignNode& tab = Add(dkTab, "Tabs", 500, 240);
  tab.SetText(prTABS, "A|B");
  Add(tab, dkEdit, "OnTab", 4, 30);
  form_->SetText(prACTIVECONTROL, "Memo");

  const std::string first = Text();
  // Loading builds a second tree that shares nothing with form_, so whatever the second text holds
  // has come through the first.
  std::unique_ptr<TDesignNode> loaded = LoadDesignForm(first, font_);
  const std::string second = FormDefText(*loaded, font_).str();
  EXPECT_EQ(second, first);

  // The parser sees the values that were set.
  const TFormDef def = Parse(first);
  // Returns a reference into def, which has to outlive it. An unknown name marks the test as
  // failed and yields the first control, so the checks after it can still run; that needs a list
  // that is not empty.
  auto record = [&](const char* id) -> const TFormControl& {
    for (const TFormControl& c : def.Controls)
      if (c.Id == id) return c;
    ADD_FAILURE() << id;
    return def.Controls.front();
  };
  EXPECT_EQ(def.Properties.Text(prText), "All \"kinds\"");
  EXPECT_EQ(def.Properties.Number(prColor), 0x203040);
  EXPECT_EQ(record("Memo").Properties.Text(prText), "He said \"it's\"\r\nsecond line\r\n'third'");
  EXPECT_EQ(record("Edit").Properties.Text(prText), "it's");
  EXPECT_EQ(record("Radio").ParentId, "Panel");
  EXPECT_EQ(record("Panel").ParentId, "Group");
  EXPECT_EQ(record("Code").ParentId, "Page2");
  EXPECT_EQ(record("Checks").Properties.Text(prHINT), "pick\r\nsome");
  EXPECT_EQ(record("Grid").Properties.Number(prFixColor), 0x00FF00);
  EXPECT_EQ(record("Split").Properties.Number(prALLIGN), 3);
  EXPECT_EQ(record("Pages").Properties.Text(prACTIVEPAGE), "Page2");
  // Pages in their new order.
  std::vector<std::string> order;
  // Controls stand in the order of the text, so picking out the pages gives their order on the
  // page control.
  for (const TFormControl& c : def.Controls)
    if (c.TypeCode == 205) order.push_back(c.Id.str());
  EXPECT_EQ(order, (std::vector<std::string>{"Page3", "Page1", "Page2"}));
  // Counts the controls at every depth, with the three pages among them; the form is the header
  // and is not in the list.
  EXPECT_EQ(def.Controls.size(), 25u);
}

} // namespace
} // namespace torvan::test
