// FORMDEF: a user form declared in script text, parsed entirely at compile
// time into a TFormDef record that the program keeps. A header with the
// form's position, size and caption is followed by property settings and
// controls; containers hold further controls. No code is emitted: every
// value must be a constant.
#include "compiler/form_definitions.h"

#include <string>
#include <vector>

#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

// One positional argument: the property it sets and its default. -1 means
// "not given": the control keeps its own size.
struct TPositional {
  int32_t Id;
  int32_t Default = 0;
  const char* TextDefault = "";
};

// What each control-type word makes: the script control class, whether it
// holds further controls, and its positional arguments after the ID.
struct TControlKind {
  uint16_t Code;
  const char* ClassName;
  bool Container;
  std::vector<TPositional> Arguments;
};

const TPositional kLeft{prLeft, 0}, kTop{prTop, 0}, kWidth{prWidth, -1}, kHeight{prHeight, -1},
    kText{prText}, kLabelText{prLABText}, kListItems{prLISTITEMS};

const TControlKind kControlKinds[] = {
    {tkCTRBUTTON, "TButton2", false, {kLeft, kTop, kWidth, kHeight, kText}},
    {tkCTREDIT, "TEdit2", false, {kLeft, kTop, kWidth, kText}},
    {tkCTRLABEL, "TLabel2", false, {kLeft, kTop, kText}},
    {tkCTRLEDIT, "TLEdit2", false, {kLeft, kTop, kWidth, kLabelText, kText}},
    {tkCTRMEMO, "TMemo2", false, {kLeft, kTop, kWidth, kHeight, kText}},
    {tkCTRCOMBOBOX, "TComboBox2", false, {kLeft, kTop, kWidth, kListItems}},
    {tkCTRCHECKBOX, "TCheckBox2", false, {kLeft, kTop, kText}},
    {tkCTRGROUPBOX, "TGroupBox2", true, {kLeft, kTop, kWidth, kHeight, kText}},
    {tkCTRPANEL, "TPanel2", true, {kLeft, kTop, kWidth, kHeight}},
    {tkCTRRADIOBUTTON, "TRadioButton2", false, {kLeft, kTop, kText}},
    {tkCTRPAGE, "TTabSheet2", true, {kText}},
    {tkCTRTABPAGE, "TPageControl2", true, {kLeft, kTop, kWidth, kHeight}},
    // A splitter must be aligned when it is made: its alignment is always given.
    {tkCTRSPLITTER,
     "TSplitter2",
     false,
     {kLeft, kTop, {prWidth, 3}, {prHeight, 3}, {prALLIGN, 3}, {prBEVELED, 0}}},
    {tkCTRCODEEDIT, "TCodeEdit2", false, {kLeft, kTop, kWidth, kHeight}},
    {tkCTRTRACKBAR, "TTrackBar2", false, {kLeft, kTop, kWidth, kHeight}},
    {tkCTRCHART, "TChart2", true, {kLeft, kTop, kWidth, kHeight}},
    {tkCTRRTFMEMO, "TRTFMemo", false, {kLeft, kTop, kWidth, kHeight, kText}},
    {tkCTRGRID, "TGrid", false, {kLeft, kTop, kWidth, kHeight}},
    {tkCTRLISTBOX, "TListBox2", false, {kLeft, kTop, kWidth, kHeight, kListItems}},
    {tkCTRCHECKLISTBOX, "TCheckListBox2", false, {kLeft, kTop, kWidth, kHeight, kListItems}},
    {tkCTRTAB, "TTabControl2", true, {kLeft, kTop, kWidth, kHeight}},
};

// The form's header: left and top only when written, width and height
// always.
const TPositional kFormHeader[] = {
    {prLeft, 0}, {prTop, 0}, {prWidth, 200}, {prHeight, 200}, {prText}};

const TControlKind* FindControlKind(uint16_t code) {
  for (const TControlKind& kind : kControlKinds)
    if (kind.Code == code) return &kind;
  return nullptr;
}

bool IsControlWord(uint16_t code) {
  return code >= tkCTRBUTTON && code <= tkCTRTAB;
}

// What a definition may set: NAME and PAGEINDEX live in the control
// records themselves, and codes from 66 up are no stored properties.
bool PropertySettable(int32_t id) {
  return id >= 0 && id < 66 && id != prNAME && id != prPAGEINDEX;
}

// The items of one definition: header, controls and their properties.
struct TFormParser {
  TCompData& c;
  TFormDef& def;

  // A conversion that fails is the compiler's error at the value.
  void Store(TProperties& properties, int32_t id, const TVar& value, int32_t position) {
    try {
      SetControlProperty(properties, id, value);
    } catch (const Exception& e) {
      throw TError(e.Message(), position);
    }
  }

  // An optional argument: unless it is the first, a "," comes before it
  // (without one nothing is read); a "," or ")" right after means it was
  // left empty. True when a value was read.
  bool Optional(bool first, TToken& value, int32_t& position) {
    if (!first) {
      if (c.Scan.Token.Code != tkComma) return false;
      c.NextToken();
    }
    if (c.Scan.Token.Code == tkComma || c.Scan.Token.Code == tkRParen) return false;
    position = c.Scan.TokenPos;
    value = c.ParseConstantValue();
    return true;
  }

  // A positional argument counts as given when written, or when its
  // default is one the control must have.
  void Positional(TProperties& properties, const TPositional& argument, bool first) {
    TToken value;
    int32_t position = 0;
    if (Optional(first, value, position)) {
      Store(properties, argument.Id, value.Value, position);
      return;
    }
    if (IsStringProperty(argument.Id)) {
      properties.SetText(argument.Id, argument.TextDefault);
      properties.SetGiven(argument.Id, *argument.TextDefault != 0);
    } else {
      properties.SetNumber(argument.Id, argument.Default);
      properties.SetGiven(argument.Id, argument.Default >= 1);
    }
  }

  // {"," item}: property settings, and in a container's list controls. A
  // list that is no container's ends at anything but a property; its
  // caller then wants the ")".
  void Items(TProperties& properties, const AnsiString& parentId, uint16_t parentCode,
             bool container) {
    while (c.Scan.Token.Code == tkComma) {
      c.NextToken();
      if (c.Scan.Token.Code == tkPropertyId) {
        const int32_t propertyPosition = c.Scan.TokenPos;
        const int32_t id = c.Scan.Token.Value.GetInt();
        c.NextToken();
        c.Expect(tkEqual);
        const int32_t position = c.Scan.TokenPos;
        const TToken value = c.ParseConstantValue();
        if (!PropertySettable(id)) throw TError("SetProperty Error", propertyPosition);
        Store(properties, id, value.Value, position);
        continue;
      }
      if (!container) return;
      Control(parentId, parentCode);
    }
  }

  void Control(const AnsiString& parentId, uint16_t parentCode) {
    TCompData::TNestingGuard nesting(c);
    const TControlKind* kind = FindControlKind(c.Scan.Token.Code);
    if (!kind) c.Error("Syntax error");
    if (kind->Code == tkCTRPAGE && parentCode != tkCTRTABPAGE)
      c.Error("PAGE controls permitted only inside TABPAGE");
    // The record takes its place before the controls it holds.
    const size_t slot = def.Controls.size();
    def.Controls.emplace_back();
    TFormControl control;
    control.ParentId = parentId;
    control.ControlClass = kind->ClassName;
    control.TypeCode = kind->Code;
    c.NextToken();
    c.Expect(tkLParen);
    TToken id;
    int32_t position = 0;
    if (Optional(true, id, position)) control.Id = id.Value.GetString();
    for (const TPositional& argument : kind->Arguments)
      Positional(control.Properties, argument, false);
    Items(control.Properties, control.Id, kind->Code, kind->Container);
    c.Expect(tkRParen);
    if (control.Id.empty()) c.Error("Empty string is not permited as Control ID");
    for (size_t i = 0; i < def.Controls.size(); ++i)
      if (i != slot && AnsiSameText(def.Controls[i].Id, control.Id))
        c.Error("Control ID '" + control.Id.str() + "' already is used");
    def.Controls[slot] = std::move(control);
  }

  // From the header's first argument to the end of the form's item list.
  void Body() {
    bool first = true;
    for (const TPositional& argument : kFormHeader) {
      Positional(def.Properties, argument, first);
      first = false;
    }
    Items(def.Properties, AnsiString(), 0, true);
  }
};

} // namespace

void SetControlProperty(TProperties& properties, int32_t id, const TVar& value) {
  if (!PropertySettable(id)) throw Exception("SetProperty Error");
  if (IsStringProperty(id))
    properties.SetText(id, value.GetString());
  else
    properties.SetNumber(id, value.GetInt());
  properties.SetGiven(id);
}

TToken TCompData::ParseConstantValue(bool accessType) {
  const int32_t start = Scan.TokenPos;
  if (accessType) {
    if (Scan.Token.Code != tkAccessType) Error("Access Type expected");
    TToken type = Scan.Token;
    NextToken();
    return type;
  }
  // Words that begin no expression: a property or a control where a value
  // belongs, or a field name of the buffer definition being parsed.
  if (Scan.Token.Code == tkPropertyId || IsControlWord(Scan.Token.Code) ||
      Scan.Token.Code == tkMemberName)
    throw TError("Constant value expected", start);

  // The expression compiles into a code object of its own: whatever it
  // emits is thrown away with the refusal. Definitions it holds still
  // belong to the program.
  struct TAside {
    TCompData& c;
    TCodes* program;
    TCodes* definitions;
    bool newLine;
    ~TAside() {
      c.Codes = program;
      c.DefinitionCode = definitions;
      c.Scan.NewLine = newLine;
    }
  } aside{*this, Codes, DefinitionCode, Scan.NewLine};
  DefinitionCode = &Definitions();
  if (!ScratchCode) ScratchCode = std::make_unique<TCodes>();
  Codes = ScratchCode.get();
  const int32_t emitted = Codes->CodeSize();
  const size_t operands = OperandStack.size();
  CompileExpression(false);
  TToken value = PopToken(true);
  const bool folded = Codes->CodeSize() == emitted && OperandStack.size() == operands &&
                      (value.Code == tcConstant || value.Code == tkAccessType);
  const uint32_t kind = value.Value.Kind;
  if (!folded || (kind != vkString && kind != vkInt && kind != vkFloat && kind != vkInt64)) {
    // A constant array belongs to its token until a pool takes it over.
    if (value.Code == tcConstant) {
      LetGoOfLiteral(value.Value);
      value.Value.Clear();
    }
    throw TError("Constant value expected", start);
  }
  return value;
}

void TCompData::CompileFormDefinition() {
  TCodes& program = Definitions();
  // A definition inside one of the values (a FORMDEF within a FORMDEF)
  // takes the next number; this one keeps the number it began with.
  const size_t index = program.FormDefs.size();
  program.FormDefs.emplace_back();
  TFormDef def;
  TFormParser{*this, def}.Body();
  program.FormDefs[index] = std::move(def);
  PushStringConstant(Format("FORM:%d:%d", program.Identity, static_cast<int>(index)));
}

void ParseFormDefinition(std::string_view source, TFormDef& into) {
  TCompData c(source);
  c.SetResolutionSources({rsStandard});
  // Receives only what the text itself defines inside its values.
  TCodes holder;
  c.Codes = &holder;
  c.NextToken();
  c.Expect(tkFORMDEF);
  c.Expect(tkLParen);
  TFormDef def;
  TFormParser{c, def}.Body();
  c.Expect(tkRParen);
  c.Expect(tkSemicolon);
  into = std::move(def);
}

} // namespace torvan
