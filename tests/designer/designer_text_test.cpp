// The definition text the designer writes, and reading it back.
#include "designer_fixture.h"
#include "runtime/errors.h"

namespace torvan::test {
namespace {

using DefinitionText = DesignerTest;

// Without controls the header closes on its own line. The first control adds a comma and a line
// break after the caption, as the next test shows.
TEST_F(DefinitionText, ANewFormIsTheHeaderAlone) {
  EXPECT_EQ(Text(), "FORMDef(10,10,300,300,'');\r\n");
}

TEST_F(DefinitionText, OnlyValuesThatDifferFromTheDefaultsAreWritten) {
  // The call carries name, place, width and text. The default height has no argument and is not
  // written.
  TDesignNode& edit = Add(dkEdit, "ID1", 8, 16);
  EXPECT_EQ(Text(), "FORMDef(10,10,300,300,'',\r\n  ctrEDIT('ID1',8,16,121,''));\r\n");
  edit.SetOrdinal(prNUMERIC, 1);
  // 255 has a colour name and is written as clRed. The extras come out as colour, hint, numeric
  // although the numeric flag was set first, so their order does not depend on the order of the
  // calls.
  edit.SetOrdinal(prColor, 255);
  edit.SetText(prHINT, "Amount");
  EXPECT_EQ(Text(),
            "FORMDef(10,10,300,300,'',\r\n  "
            "ctrEDIT('ID1',8,16,121,'',prCOLOR=clRed,prHINT='Amount',prNUMERIC=TRUE));\r\n");
  // Back to the default, out of the text.
  edit.SetOrdinal(prNUMERIC, 0);
  // An edit's default colour. Setting it explicitly is the same as never having set it: the writer
  // compares values and does not remember which were touched.
  edit.SetOrdinal(prColor, -16777211);
  edit.SetText(prHINT, "");
  EXPECT_EQ(Text(), "FORMDef(10,10,300,300,'',\r\n  ctrEDIT('ID1',8,16,121,''));\r\n");
}

TEST_F(DefinitionText, AValueWithoutANameIsWrittenInDecimal) {
  // Neither 4 as a border nor this colour has a name to write. The plain number, with its minus
  // sign, keeps the value and must parse back to it.
  form_->SetOrdinal(prBORDER, 4);
  form_->SetOrdinal(prColor, -16777100);
  const std::string text = Text();
  EXPECT_EQ(text, "FORMDef(10,10,300,300,'',prBORDER=4,prCOLOR=-16777100);\r\n");
  const TFormDef def = Parse(text);
  EXPECT_EQ(def.Properties.Number(prBORDER), 4);
  EXPECT_EQ(def.Properties.Number(prColor), -16777100);
}

TEST_F(DefinitionText, EachKindsCallAndWhatItLeavesToExtras) {
  struct TCase {
    int32_t Kind;
    const char* Call;
  };
  // Fresh controls at 1,2 named X: only the calls' own arguments.
  const TCase cases[] = {
      {dkEdit, "ctrEDIT('X',1,2,121,'')"},
      {dkLabel, "ctrLABEL('X',1,2,'Label')"},
      {dkLEdit, "ctrLEDIT('X',1,2,121,'Label','')"},
      {dkButton, "ctrBUTTON('X',1,2,75,25,'')"},
      {dkCheckBox, "ctrCHECKBOX('X',1,2,'checkbox')"},
      {dkComboBox, "ctrCOMBOBOX('X',1,2,145,'')"},
      {dkGroupBox, "ctrGROUPBOX('X',1,2,185,105,'')"},
      {dkRadioButton, "ctrRADIOBUTTON('X',1,2,'radio button')"},
      {dkMemo, "ctrMEMO('X',1,2,185,89,'')"},
      {dkPanel, "ctrPANEL('X',1,2,185,41)"},
      {dkTabPage, "ctrTABPAGE('X',1,2,289,193)"},
      {dkSplitter, "ctrSPLITTER('X',1,2,10,100,alNONE,FALSE)"},
      {dkCodeEdit, "ctrCODEEDIT('X',1,2,200,150)"},
      {dkTrackBar, "ctrTRACKBAR('X',1,2,150,45)"},
      {dkChart, "ctrCHART('X',1,2,400,250)"},
      {dkRTFMemo, "ctrRTFMEMO('X',1,2,185,89,'')"},
      {dkGrid, "ctrGRID('X',1,2,320,120)"},
      {dkListBox, "ctrLISTBOX('X',1,2,121,97,'')"},
      {dkCheckListBox, "ctrCHECKLISTBOX('X',1,2,121,97,'')"},
      {dkTab, "ctrTAB('X',1,2,289,193)"},
  };
  for (const TCase& c : cases) {
    // The node gets the form as its parent but is never added to it, so every row can use the name
    // X without a clash.
    std::unique_ptr<TDesignNode> node = MakeDesignNode(c.Kind, form_.get(), 1, 2, font_);
    node->SetName("X");
    EXPECT_EQ(ControlDefText(*node, 1, font_), c.Call) << c.Kind;
  }
  // What the call carries is never repeated; a page control's size is
  // both in its call and, changed, an extra; a panel's caption only an extra.
  TDesignNode& pages = Add(dkTabPage, "P", 0, 0);
  // The default size is 289 by 193. Both values differ from it, so they appear as arguments and
  // again as extras.
  pages.SetBounds({0, 0, 100, 50});
  TDesignNode& panel = Add(dkPanel, "Q", 0, 0);
  panel.SetText(prText, "Caption");
  TDesignNode& combo = Add(dkComboBox, "C", 0, 0);
  combo.SetText(prLISTITEMS, "a|b");
  // The width is still the default 145 and has its place in the call. The height has no argument
  // there, so a changed one can only be an extra.
  combo.SetBounds({0, 0, 145, 30});
  EXPECT_EQ(ControlDefText(pages, 1, font_), "ctrTABPAGE('P',0,0,100,50,prHEIGHT=50,prWIDTH=100)");
  EXPECT_EQ(ControlDefText(panel, 1, font_), "ctrPANEL('Q',0,0,185,41,prTEXT='Caption')");
  EXPECT_EQ(ControlDefText(combo, 1, font_), "ctrCOMBOBOX('C',0,0,145,'a|b',prHEIGHT=30)");
  // A number that is no control kind throws instead of answering that the property is not allowed.
  EXPECT_THROW(PropertyAllowed(22, prText), Exception);
}

TEST_F(DefinitionText, TextsWithQuotesAndLineBreaksReadBackEqual) {
  struct TCase {
    const char* Text;
    const char* Written;
  };
  // A text with neither apostrophes nor line breaks goes into single quotes. An apostrophe or a
  // break without double quotes switches to double quotes. With both kinds of quote the pieces
  // stay in single quotes and each apostrophe becomes QUOT: it's "x" splits into 'it', QUOT and 's
  // "x"'. Only the pair \r\n becomes CRLF; a lone \n or \r is written as chr(10) or chr(13).
  const TCase cases[] = {
      {"plain", "'plain'"},
      {"", "''"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "'it' & QUOT & 's \"x\"'"},
      {"'", "\"'\""},
      {"a\r\nb", "\"a\" & CRLF & \"b\""},
      {"\r\n", "CRLF"},
      {"x\r\n\r\n", "\"x\" & CRLF & CRLF"},
      {"'\"\r\n'", "QUOT & '\"' & CRLF & QUOT"},
      {"lf\nonly\r", "\"lf\" & chr(10) & \"only\" & chr(13)"},
  };
  for (const TCase& c : cases) {
    // The result is a whole expression with its own quotes and joins, so it goes into a call as it
    // stands, with no quotes added around it.
    const AnsiString written = QuoteDefinitionText(c.Text);
    EXPECT_EQ(written, c.Written);
    // As a caption, a memo text and a name, the parser reads the same back.
    const std::string text = "FORMDef(0,0,10,10," + written.str() + ",ctrMEMO(" +
                             QuoteDefinitionText(std::string("M") + c.Text).str() + ",0,0,5,5," +
                             written.str() + "));";
    const TFormDef def = Parse(text);
    EXPECT_EQ(def.Properties.Text(prText), c.Text) << written.str();
    ASSERT_EQ(def.Controls.size(), 1u);
    EXPECT_EQ(def.Controls[0].Properties.Text(prText), c.Text);
    // The leading M gives the memo a name even in the row with the empty text.
    EXPECT_EQ(def.Controls[0].Id, std::string("M") + c.Text);
  }
}

TEST_F(DefinitionText, PagesAreWrittenInPageOrderAndWritingLeavesThemAlone) {
  TDesignNode& pages = Add(dkTabPage, "Pages", 4, 4);
  TDesignNode& a = Add(pages, dkPage, "A");
  Add(pages, dkPage, "B");
  TDesignNode& c = Add(pages, dkPage, "C");
  a.SetText(prText, "First");
  // The order goes from A, B, C to C, A, B, so page 2, chosen next, is B. It is written as
  // prTABINDEX=2, a position in the new order.
  pages.MovePage(&c, 0);
  pages.SetShownPage(2);
  const std::string text = Text();
  EXPECT_LT(text.find("ctrPAGE('C'"), text.find("ctrPAGE('A'"));
  EXPECT_LT(text.find("ctrPAGE('A'"), text.find("ctrPAGE('B'"));
  // Writing makes no page and shows no other page.
  EXPECT_EQ(pages.ChildCount(), 3);
  EXPECT_EQ(pages.ShownPage(), 2);
  // Writing twice must give the same text; a writer that switched pages to reach their controls
  // would change the tab index.
  EXPECT_EQ(FormDefText(*form_, font_).str(), text);
  EXPECT_EQ(text, "FORMDef(10,10,300,300,'',\r\n"
                  "  ctrTABPAGE('Pages',4,4,289,193,prTABINDEX=2,\r\n"
                  "    ctrPAGE('C',''),\r\n"
                  "    ctrPAGE('A','First'),\r\n"
                  "    ctrPAGE('B','')));\r\n");
  // Read back, the same page shows and the text is the same.
  std::unique_ptr<TDesignNode> loaded = LoadDesignForm(text, font_);
  EXPECT_EQ(loaded->ChildNode(0)->ShownPage(), 2);
  EXPECT_EQ(FormDefText(*loaded, font_).str(), text);
}

TEST_F(DefinitionText, ControlsTreeFollowsTheText) {
  TDesignNode& box = Add(dkGroupBox, "Box");
  Add(box, dkButton, "Ok");
  Add(dkEdit, "Entry");
  std::vector<TControlTreeItem> tree;
  // The optional list is filled while the text is written, so its entries stand in the order of
  // the calls: a parent, its children, then the next sibling.
  FormDefText(*form_, font_, &tree);
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0].Caption, "FORM");
  EXPECT_EQ(tree[0].Depth, 0);
  // The caption is the control's name followed by its call name without the "ctr".
  EXPECT_EQ(tree[1].Caption, "Box (GROUPBOX)");
  EXPECT_EQ(tree[2].Caption, "Ok (BUTTON)");
  EXPECT_EQ(tree[2].Depth, 2);
  EXPECT_EQ(tree[3].Name, "Entry");
}

TEST_F(DefinitionText, CopyTextOfOneControl) {
  TDesignNode& panel = Add(dkPanel, "Holder", 5, 6);
  Add(panel, dkButton, "Go", 1, 2);
  TDesignNode& inner = Add(panel, dkPanel, "Inner", 3, 4);
  Add(inner, dkLabel, "Caption", 0, 0);
  IDesignNode* set[] = {&panel};
  // The zero header only makes the text a complete definition that can be parsed. The copied
  // control starts without indent, its children at four spaces and theirs at six, and each place
  // stays relative to the old parent.
  EXPECT_EQ(CopyControlsText(set, font_).str(), "FORMDef(0,0,0,0,'',\r\n"
                                                "ctrPANEL('Holder',5,6,185,41,\r\n"
                                                "    ctrBUTTON('Go',1,2,75,25,''),\r\n"
                                                "    ctrPANEL('Inner',3,4,185,41,\r\n"
                                                "      ctrLABEL('Caption',0,0,'Label'))));");
  TDesignNode& other = Add(dkEdit, "Second", 7, 7);
  // The calls follow the order of the set and not that of the tree: "Second" was added last but
  // comes first. "Inner" is written without the panel that holds it.
  IDesignNode* two[] = {&other, &inner};
  EXPECT_EQ(CopyControlsText(two, font_).str(), "FORMDef(0,0,0,0,'',\r\n"
                                                "ctrEDIT('Second',7,7,121,''),\r\n"
                                                "ctrPANEL('Inner',3,4,185,41,\r\n"
                                                "    ctrLABEL('Caption',0,0,'Label')));");
}

// Arguments that are given replace the defaults, and those left out keep the values of a fresh
// control of that kind.
TEST_F(DefinitionText, LoadingTakesGivenValuesAndDefaultSizes) {
  std::unique_ptr<TDesignNode> form =
      LoadDesignForm("FORMDef(20,30,400,250,'Main',prBORDER=bsDIALOG,"
                     "ctrBUTTON('Ok',5,6),"
                     "ctrEDIT('E',1,1,80,'x',prNUMERIC=TRUE),"
                     "ctrTABPAGE('T',0,0,100,100,ctrPAGE('P1','one'),ctrPAGE('P2','two',ctrMEMO('M'"
                     ",1,1,20,20,'m'))));",
                     font_);
  EXPECT_EQ(form->Bounds(), (TDesignRect{20, 30, 400, 250}));
  EXPECT_EQ(form->Text(prText), "Main");
  EXPECT_EQ(form->Ordinal(prBORDER), 3);
  IDesignNode* ok = FindControlByName(*form, "Ok");
  EXPECT_EQ(ok->Kind(), dkButton);
  EXPECT_EQ(ok->Bounds(), (TDesignRect{5, 6, 75, 25})); // no size given: its own
  IDesignNode* edit = FindControlByName(*form, "E");
  EXPECT_EQ(edit->Bounds().Width, 80);
  EXPECT_EQ(edit->Ordinal(prNUMERIC), 1);
  IDesignNode* pages = FindControlByName(*form, "T");
  // No page is named in the text. Loading goes back to the first page, although adding pages one
  // by one would leave P2 showing.
  EXPECT_EQ(pages->ShownPage(), 0); // every page control shows its first page
  IDesignNode* memo = FindControlByName(*form, "M");
  EXPECT_EQ(memo->Parent()->Name(), "P2");
  // Page indexes start at 0, so the second page, P2, has index 1.
  EXPECT_EQ(memo->Parent()->PageIndex(), 1);

  // A parse error passes on.
  EXPECT_THROW(LoadDesignForm("FORMDef(1,1,ctrBUTTON('a'),ctrBUTTON('A'));", font_), TError);
}

TEST_F(DefinitionText, RecordsOfNoDesignerKindAreSkipped) {
  // These codes match no kind the designer can make. The result is null and the form gains no
  // child, so a caller has to expect null for single records.
  for (uint16_t code : {uint16_t{208}, uint16_t{194}, uint16_t{217}, uint16_t{0}}) {
    TFormControl record;
    record.Id = "Odd";
    record.TypeCode = code;
    EXPECT_EQ(AddControlFromRecord(*form_, record, font_), nullptr) << code;
  }
  EXPECT_EQ(form_->ChildCount(), 0);
  // A page only goes into a page control.
  TFormControl page;
  // Here the code is one the designer knows; the record is refused because its parent would be the
  // form.
  page.Id = "P";
  page.TypeCode = 205;
  EXPECT_EQ(AddControlFromRecord(*form_, page, font_), nullptr);
}

} // namespace
} // namespace torvan::test
