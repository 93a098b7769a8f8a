// The designer's tables against the script controls themselves: a fresh
// control reads what the defaults table says, and a form the designer
// wrote, run by a script, shows the values the designer gave it.
#include <QApplication>
#include <QFont>
#include <map>

#include "../forms/script_forms_fixture.h"
#include "compiler/compile.h"
#include "compiler/form_definitions.h"
#include "forms/designer_core.h"
#include "ui/qt_text.h"
#include "forms/script_controls.h"
#include "runtime/form_window.h"
#include "runtime/vmstack.h"

namespace torvan::testing {
namespace {

TDesignFontDefaults WidgetFont() {
  const QFont font = QApplication::font();
  TDesignFontDefaults d;
  d.Name = AnsiString(FromQString(font.family()));
  // pointSize() is -1 for a font set in pixels. Such a size is stored negated, so 13 pixels become
  // -13 and the sign tells the two units apart.
  d.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  d.CharSet = kDefaultCharSet;
  return d;
}

// Adds the list of properties in which designer and run time differ on purpose. A code that
// returns true is skipped by the comparison, so each entry added here takes a check away.
class DesignerWidgets : public ScriptFormTest {
 protected:
  // What the designer's own constructors set apart from a run-time control.
  static bool DesignerOnly(int32_t kind, int32_t code) {
    switch (kind) {
    case dkLabel:
    case dkCheckBox:
    case dkRadioButton: return code == prText;
    case dkTabPage: return code == prACTIVEPAGE;                 // a plain text in the designer
    case dkPage: return code == prWidth || code == prHeight;     // it fills its page control
    case dkSplitter: return code == prWidth || code == prHeight; // a 10-pixel stand-in
    default: return false;
    }
  }
};

TEST_F(DesignerWidgets, AFreshControlOfEachKindReadsTheDefaultsTable) {
  TDesignFontDefaults font = WidgetFont();
  // The code edit keeps the editor's font, whose size the host reads off one.
  font.CodeEditSize = Make(209, "Probe")->GetOrdinal("FontSize");
  // Starts at 1 because the form is compared with its own window in a separate test.
  for (int32_t kind = 1; kind < kDesignKinds; ++kind) {
    IScriptWindow* parent = nullptr;
    if (kind == dkPage) parent = Make(206, "Holder");
    const std::string name = "K" + std::to_string(kind);
    TScriptControl* control = Make(DesignKindTypeCode(kind), name.c_str(), parent);
    ASSERT_NE(control, nullptr) << kind;
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(DesignPropertyCodes(kind).size(), 8u) << kind;
    for (uint8_t code : DesignPropertyCodes(kind)) {
      // The name is the one this test gave, not a default.
      if (code == prNAME || DesignerOnly(kind, code)) continue;
      const std::string property = PropertyName(code).str();
      // Caught for each property, so one that cannot be read is reported with its kind and the
      // rest are still compared.
      try {
        if (IsDesignTextProperty(code))
          EXPECT_EQ(control->GetText(property), DefaultText(kind, code, font))
              << kind << " " << property;
        else
          EXPECT_EQ(control->GetOrdinal(property), DefaultOrdinal(kind, code, font))
              << kind << " " << property;
      } catch (const std::exception& e) {
        ADD_FAILURE() << kind << " " << property << ": " << e.what();
      }
    }
    // The run-time's list of the kind is the designer's.
    if (const std::vector<uint8_t>* list = ControlPropertyList(control->ControlKind())) {
      // Order counts as well as content. Kinds for which the run time has no list are passed over.
      EXPECT_EQ(*list, DesignPropertyCodes(kind)) << kind;
    }
  }
}

TFormDef ParseText(const std::string& text) {
  TFormDef def;
  ParseFormDefinition(text, def);
  return def;
}

TEST_F(DesignerWidgets, TheScriptFormReadsTheFormsDefaults) {
  const TDesignFontDefaults font = WidgetFont();
  for (uint8_t code : DesignPropertyCodes(dkForm)) {
    // Place, size and visibility are the designer's own; ACTIVECTRL is a
    // plain text there.
    if (code == prTop || code == prLeft || code == prWidth || code == prHeight ||
        code == prVisible || code == prACTIVECONTROL)
      continue;
    const std::string property = PropertyName(code).str();
    if (IsDesignTextProperty(code))
      EXPECT_EQ(window_->GetText(property), DefaultText(dkForm, code, font)) << property;
    else
      EXPECT_EQ(window_->GetOrdinal(property), DefaultOrdinal(dkForm, code, font)) << property;
  }
}

class DesignerTextInAScript : public ScriptFormTest {
 protected:
  // As a member it lasts through the whole test body, including the script run at its end.
  ScopedQtForms forms_;
};

// Builds a design tree, writes it as text, and uses that text twice: parsed, it gives the expected
// values; run in a script, it makes real controls whose properties are read back in one
// expression.
TEST_F(DesignerTextInAScript, TheScriptsControlsHoldTheDesignersValues) {
  const TDesignFontDefaults font = WidgetFont();
  std::unique_ptr<TDesignNode> form = NewDesignForm(font);
  // The parent takes ownership of the node, so the returned reference stays good only while the
  // tree keeps it.
  auto add = [&](TDesignNode& parent, int32_t kind, const char* name, int32_t left,
                 int32_t top) -> TDesignNode& {
    std::unique_ptr<TDesignNode> node = MakeDesignNode(kind, &parent, left, top, font);
    node->SetName(name);
    return parent.AddChild(std::move(node));
  };
  form->SetText(prText, "Designed");
  TDesignNode& memo = add(*form, dkMemo, "Memo", 5, 6);
  // Both kinds of quote and a line break have to survive writing, parsing and running.
  memo.SetText(prText, "He said \"it's\"\r\nline two");
  memo.SetOrdinal(prSCROLLBARS, 2);
  memo.SetOrdinal(prColor, 0x336699);
  TDesignNode& edit = add(*form, dkEdit, "Edit", 200, 6);
  edit.SetText(prText, "it's");
  edit.SetOrdinal(prNUMERIC, 1);
  edit.SetText(prHINT, "a\r\nb");
  TDesignNode& panel = add(*form, dkPanel, "Panel", 5, 120);
  panel.SetText(prText, "Caption");
  panel.SetOrdinal(prBEVELOUTER, 1);
  add(panel, dkCheckBox, "Check", 3, 3).SetOrdinal(prCHECKED, 1);
  TDesignNode& combo = add(panel, dkComboBox, "Combo", 3, 20);
  combo.SetText(prLISTITEMS, "one|two");
  combo.SetOrdinal(prITEMINDEX, 2);
  TDesignNode& pages = add(*form, dkTabPage, "Pages", 200, 120);
  TDesignNode& first = add(pages, dkPage, "First", 0, 0);
  TDesignNode& second = add(pages, dkPage, "Second", 0, 0);
  first.SetText(prText, "One");
  second.SetText(prText, "Two");
  // The written page order now differs from the order of creation.
  pages.MovePage(&second, 0);
  add(second, dkTrackBar, "Track", 1, 1).SetOrdinal(prMAX, 40);
  TDesignNode& grid = add(*form, dkGrid, "Grid", 5, 200);
  grid.SetOrdinal(prCOLCOUNT, 7);
  grid.SetOrdinal(prASKFORDEL, 0);
  // The alignment makes the loop below skip this control's place and size.
  add(*form, dkSplitter, "Split", 0, 0).SetOrdinal(prALLIGN, 3);

  std::string text = FormDefText(*form, font).str();
  // The closing semicolon and line break are cut off so that the definition can stand as an
  // argument inside the FORM call; the parser gets its semicolon back.
  ASSERT_EQ(text.substr(text.size() - 3), ";\r\n");
  text.resize(text.size() - 3);

  // Every value the designer wrote, read back from the script's controls.
  const TFormDef def = ParseText(text + ";");
  std::string reads, expected;
  for (const TFormControl& record : def.Controls) {
    for (int32_t code = prTop; code < prEND; ++code) {
      // Only values present in the text are compared; defaults the writer left out are not.
      if (!record.Properties.Given(code) || code == prTABINDEX) continue;
      // An aligned control's place is the layout's.
      const bool place = code == prTop || code == prLeft || code == prWidth || code == prHeight;
      if (place && record.Properties.Number(prALLIGN) != 0) continue;
      // Reads and expected values are joined with the same mark in the same order: F.Memo.TOP &
      // '~' & F.Memo.LEFT has to give 6~5. Nested controls are also read straight from F by their
      // name.
      if (!reads.empty()) reads += " & '~' & ";
      if (!expected.empty()) expected += "~";
      reads += "F." + record.Id.str() + "." + PropertyName(code).str();
      expected += record.Properties.ValueText(code).str();
    }
  }
  // Creates the form as F; the joined reads come last and become the result.
  const TRunOutcome outcome =
      EvaluateExpressionText("SET F = FORM(" + text + ", 'f'); " + reads, nullptr, 0);
  ASSERT_FALSE(outcome.Failed()) << outcome.Text.str();
  EXPECT_EQ(outcome.Text.str(), expected);
  // The comparison above would also hold if the writer had dropped the memo's text, since it would
  // then be missing on both sides.
  EXPECT_NE(expected.find("He said \"it's\"\r\nline two"), std::string::npos);
}

} // namespace
} // namespace torvan::testing
