// FORMDEF texts against the records the program keeps: the header, each
// control type with its positional defaults and given flags, property
// settings, nesting, and every refusal with its message and position; and
// the designer's reader, which must make the same record of the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/compile.h"
#include "compiler/form_definitions.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "tests/support/compiled_code.h"

using namespace torvan;

namespace {

using test::CodePtr;

CodePtr Compile(const std::string& source) {
  return test::CompileProgram(source, "Forms");
}

// Property values as text: each id that holds a value or is given, in id
// order, as "id:value", with "+" when given; texts in quotes.
std::string Describe(const TProperties& p) {
  std::string out;
  for (int32_t id = 0; id < kPropTypeCodes; ++id) {
    const bool text = IsStringProperty(id);
    const bool hasValue = text ? !p.Text(id).empty() : p.Number(id) != 0;
    if (!hasValue && !p.Given(id)) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(id) + ':';
    out += text ? "'" + p.Text(id).str() + "'" : std::to_string(p.Number(id));
    if (p.Given(id)) out += '+';
  }
  return out;
}

// A control as "id<parent>class/type props".
std::string Describe(const TFormControl& c) {
  std::string out = c.Id.str() + '<' + c.ParentId.str() + '>' + c.ControlClass.str() + '/' +
                    std::to_string(c.TypeCode);
  const std::string props = Describe(c.Properties);
  return props.empty() ? out : out + ' ' + props;
}

// The whole definition: the form's properties, then one line per control.
std::string Describe(const TFormDef& def) {
  std::string out = "form " + Describe(def.Properties);
  for (const TFormControl& c : def.Controls)
    out += "\n" + Describe(c);
  return out;
}

std::string DescribeCompiled(const std::string& source) {
  CodePtr code = Compile("x := " + source);
  if (code->FormDefs.size() != 1) return "definitions: " + std::to_string(code->FormDefs.size());
  return Describe(code->FormDefs[0]);
}

struct RecordCase {
  const char* Source;
  const char* Record;
};

TEST(FormDefinitions, HeaderDefaultsAndGivenFlags) {
  const RecordCase cases[] = {
      // Width and height are always given; left and top only when written.
      {"FORMDEF(10, 20)", "form 1:20+ 2:10+ 3:200+ 4:200+"},
      {"FORMDEF()", "form 3:200+ 4:200+"},
      {"FORMDEF(, 5)", "form 1:5+ 3:200+ 4:200+"},
      {"FORMDEF(1, 2, 300, 150, 'Title')", "form 1:2+ 2:1+ 3:300+ 4:150+ 9:'Title'+"},
      // Constant expressions fold; an empty argument takes the default.
      {"FORMDEF(10 + 20, 2 * 3, , 100 - 1, 'a' & 'b')", "form 1:6+ 2:30+ 3:200+ 4:99+ 9:'ab'+"},
      // Properties of the form after its caption; a number for a text id is
      // its text, a text for an integer id its number.
      {"FORMDEF(0, 0, 200, 200, '', PRColor = 255, PRHint = 12, PRFontSize = '9', PRText = 2.5)",
       "form 1:0+ 2:0+ 3:200+ 4:200+ 7:9+ 9:'2.5'+ 10:255+ 37:'12'+"},
      {"FORMDEF(0, 0, 200, 200, '', PRBorder = alCLIENT, PRVisible = TRUE, PREnabled = atINT)",
       "form 1:0+ 2:0+ 3:200+ 4:200+ 5:1+ 9:''+ 11:-3+ 23:5+"},
  };
  for (const RecordCase& c : cases)
    EXPECT_EQ(DescribeCompiled(c.Source), c.Record) << c.Source;
}

TEST(FormDefinitions, EachControlTypeWithItsPositionalDefaults) {
  // Only the ID written: left and top 0 and not given, the size -1 (the
  // control keeps its own) and not given; the splitter's size and alignment
  // always given.
  const RecordCase onlyId[] = {
      {"ctrBUTTON", "c<>TButton2/195 3:-1 4:-1"},
      {"ctrEDIT", "c<>TEdit2/196 3:-1"},
      {"ctrLABEL", "c<>TLabel2/197"},
      {"ctrLEDIT", "c<>TLEdit2/198 3:-1"},
      {"ctrMEMO", "c<>TMemo2/199 3:-1 4:-1"},
      {"ctrCOMBOBOX", "c<>TComboBox2/200 3:-1"},
      {"ctrCHECKBOX", "c<>TCheckBox2/201"},
      {"ctrGROUPBOX", "c<>TGroupBox2/202 3:-1 4:-1"},
      {"ctrPANEL", "c<>TPanel2/203 3:-1 4:-1"},
      {"ctrRADIOBUTTON", "c<>TRadioButton2/204"},
      {"ctrTABPAGE", "c<>TPageControl2/206 3:-1 4:-1"},
      {"ctrSPLITTER", "c<>TSplitter2/207 3:3+ 4:3+ 18:3+"},
      {"ctrCODEEDIT", "c<>TCodeEdit2/209 3:-1 4:-1"},
      {"ctrTRACKBAR", "c<>TTrackBar2/210 3:-1 4:-1"},
      {"ctrCHART", "c<>TChart2/211 3:-1 4:-1"},
      {"ctrRTFMEMO", "c<>TRTFMemo/212 3:-1 4:-1"},
      {"ctrGRID", "c<>TGrid/213 3:-1 4:-1"},
      {"ctrLISTBOX", "c<>TListBox2/214 3:-1 4:-1"},
      {"ctrCHECKLISTBOX", "c<>TCheckListBox2/215 3:-1 4:-1"},
      {"ctrTAB", "c<>TTabControl2/216 3:-1 4:-1"},
  };
  const std::string header = "form 1:0+ 2:0+ 3:200+ 4:200+ 9:''+\n";
  for (const RecordCase& c : onlyId) {
    const std::string source = std::string("FORMDEF(0, 0, 200, 200, '', ") + c.Source + "('c'))";
    EXPECT_EQ(DescribeCompiled(source), header + c.Record) << source;
  }
  EXPECT_EQ(
      DescribeCompiled("FORMDEF(0, 0, 200, 200, '', ctrTABPAGE('t', 1, 2, 3, 4, ctrPAGE('p')))"),
      header + "t<>TPageControl2/206 1:2+ 2:1+ 3:3+ 4:4+\np<t>TTabSheet2/205");

  // Every positional argument written, in the order of each type's list.
  const RecordCase written[] = {
      {"ctrBUTTON('c', 1, 2, 3, 4, 'T')", "c<>TButton2/195 1:2+ 2:1+ 3:3+ 4:4+ 9:'T'+"},
      {"ctrEDIT('c', 1, 2, 3, 'T')", "c<>TEdit2/196 1:2+ 2:1+ 3:3+ 9:'T'+"},
      {"ctrLABEL('c', 1, 2, 'T')", "c<>TLabel2/197 1:2+ 2:1+ 9:'T'+"},
      {"ctrLEDIT('c', 1, 2, 3, 'L', 'T')", "c<>TLEdit2/198 1:2+ 2:1+ 3:3+ 9:'T'+ 12:'L'+"},
      {"ctrCOMBOBOX('c', 1, 2, 3, 'a|b')", "c<>TComboBox2/200 1:2+ 2:1+ 3:3+ 13:'a|b'+"},
      {"ctrPANEL('c', 1, 2, 3, 4)", "c<>TPanel2/203 1:2+ 2:1+ 3:3+ 4:4+"},
      {"ctrSPLITTER('c', 1, 2, 3, 4, alCLIENT, TRUE)",
       "c<>TSplitter2/207 1:2+ 2:1+ 3:3+ 4:4+ 18:5+ 28:1+"},
      {"ctrCHECKLISTBOX('c', 1, 2, 3, 4, 'x')",
       "c<>TCheckListBox2/215 1:2+ 2:1+ 3:3+ 4:4+ 13:'x'+"},
      // Empty positional arguments take the default; a written 0 is given.
      {"ctrBUTTON('c', , 5, , 30, 'T')", "c<>TButton2/195 1:5+ 3:-1 4:30+ 9:'T'+"},
      {"ctrBUTTON('c', 0)", "c<>TButton2/195 2:0+ 3:-1 4:-1"},
      // Integer and text IDs alike become text.
      {"ctrLABEL(7)", "7<>TLabel2/197"},
      {"ctrLABEL(1.5)", "1.5<>TLabel2/197"},
      // Property settings after the positional arguments.
      {"ctrLABEL('c', 1, 2, 'T', PRFontSize = 12, PRFontName = 'Sans', PRTabs = 3)",
       "c<>TLabel2/197 1:2+ 2:1+ 6:'Sans'+ 7:12+ 9:'T'+ 64:'3'+"},
  };
  for (const RecordCase& c : written) {
    const std::string source = std::string("FORMDEF(0, 0, 200, 200, '', ") + c.Source + ")";
    EXPECT_EQ(DescribeCompiled(source), header + c.Record) << source;
  }
}

TEST(FormDefinitions, ContainersHoldControlsAndNameTheirParents) {
  EXPECT_EQ(DescribeCompiled("FORMDEF(0, 0, 200, 200, '',"
                             " ctrPANEL('p', 0, 0, 100, 100,"
                             "   ctrGROUPBOX('g', 1, 1, 50, 50, 'G', ctrBUTTON('b')),"
                             "   PRBorder = 1),"
                             " ctrTABPAGE('t', 0, 0, 9, 9, ctrPAGE('p1', 'One', ctrCHART('ch',"
                             "   0, 0, 5, 5, ctrLABEL('l'))), ctrPAGE('p2')),"
                             " ctrTAB('tab', 0, 0, 1, 1, ctrMEMO('m')),"
                             " ctrBUTTON('c'))"),
            "form 1:0+ 2:0+ 3:200+ 4:200+ 9:''+\n"
            "p<>TPanel2/203 1:0+ 2:0+ 3:100+ 4:100+ 23:1+\n"
            "g<p>TGroupBox2/202 1:1+ 2:1+ 3:50+ 4:50+ 9:'G'+\n"
            "b<g>TButton2/195 3:-1 4:-1\n"
            "t<>TPageControl2/206 1:0+ 2:0+ 3:9+ 4:9+\n"
            "p1<t>TTabSheet2/205 9:'One'+\n"
            "ch<p1>TChart2/211 1:0+ 2:0+ 3:5+ 4:5+\n"
            "l<ch>TLabel2/197\n"
            "p2<t>TTabSheet2/205\n"
            "tab<>TTabControl2/216 1:0+ 2:0+ 3:1+ 4:1+\n"
            "m<tab>TMemo2/199 3:-1 4:-1\n"
            "c<>TButton2/195 3:-1 4:-1");
}

TEST(FormDefinitions, TheValueNamesTheProgramsDefinition) {
  CodePtr code = Compile("a := FORMDEF(1, 2); b := FORMDEF(3, 4); a & ' ' & b");
  ASSERT_EQ(code->FormDefs.size(), 2u);
  EXPECT_EQ(code->FormDefs[1].Properties.Number(prLeft), 3);
  TVar result;
  code->Run(nullptr, 0, 0, result);
  const std::string id = std::to_string(code->Identity);
  EXPECT_EQ(result.GetString(), "FORM:" + id + ":0 FORM:" + id + ":1");
  EXPECT_EQ(TCodes::FindByIdentity(code->Identity), code.get());
  EXPECT_EQ(&code->GetFormDef(1), &code->FormDefs[1]);
  EXPECT_THROW(code->GetFormDef(2), TError);
}

struct ErrorCase {
  const char* Source;
  const char* Message;
  const char* At; // where the error is: the first place this text occurs
};

void ExpectErrors(const ErrorCase* begin, const ErrorCase* end) {
  for (const ErrorCase* c = begin; c != end; ++c) {
    const std::string source = c->Source;
    TCodes* code = nullptr;
    TRunOutcome outcome = CompileAndRun(source, "Forms", nullptr, 0, nullptr, false, code);
    EXPECT_EQ(code, nullptr) << source;
    EXPECT_EQ(outcome.Text, c->Message) << source;
    EXPECT_EQ(outcome.ErrorPosition, static_cast<int32_t>(source.find(c->At))) << source;
  }
}

TEST(FormDefinitions, RefusalsWithTheirPositions) {
  const ErrorCase cases[] = {
      // An item that is neither a property nor a control type (code 208, the
      // form's own class code, has no word; a number has none either).
      {"FORMDEF(0, 0, 1, 1, '', 5)", "Syntax error", "5)"},
      {"FORMDEF(0, 0, 1, 1, '', ctrPANEL('p', 0, 0, 1, 1, 'x'))", "Syntax error", "'x'"},
      {"FORMDEF(0, 0, 1, 1, '', PRName = 'f')", "SetProperty Error", "PRName"},
      {"FORMDEF(0, 0, 1, 1, '', ctrPAGE('p'))", "PAGE controls permitted only inside TABPAGE",
       "ctrPAGE"},
      {"FORMDEF(0, 0, 1, 1, '', ctrPANEL('x', 0, 0, 1, 1, ctrPAGE('p')))",
       "PAGE controls permitted only inside TABPAGE", "ctrPAGE"},
      {"FORMDEF(0, 0, 1, 1, '', ctrTABPAGE('t', 0, 0, 1, 1, ctrPAGE('p', 'P', PRPageIndex = 1)))",
       "SetProperty Error", "PRPageIndex"},
      // The ID is checked when its control ends.
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON(''), ctrLABEL('l'))",
       "Empty string is not permited as Control ID", ", ctrLABEL"},
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON(), PRColor = 1)",
       "Empty string is not permited as Control ID", ", PRColor"},
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON('B'), ctrLABEL('b'), PRColor = 1)",
       "Control ID 'b' already is used", ", PRColor"},
      {"FORMDEF(0, 0, 1, 1, '', ctrPANEL('p', 0, 0, 1, 1, ctrBUTTON('P')), PRColor = 1)",
       "Control ID 'p' already is used", ", PRColor"},
      // Only constants: whatever would emit code, and items in a positional
      // place.
      {"FORMDEF(LEN('a'))", "Constant value expected", "LEN"},
      {"FORMDEF(0, 1 < 2)", "Constant value expected", "1 <"},
      {"a := 1; FORMDEF(a)", "Constant value expected", "a)"},
      {"FORMDEF(0, 0, PRWidth = 5)", "Constant value expected", "PRWidth"},
      {"FORMDEF(0, 0, 1, 1, ctrBUTTON('b'))", "Constant value expected", "ctrBUTTON"},
      {"FORMDEF(0, 0, 1, 1, '', ctrLABEL('l', 0, 0, PRHint = 'h'))", "Constant value expected",
       "PRHint"},
      {"FORMDEF(0, 0, 1, 1, '', PRColor = [1, 2])", "Constant value expected", "[1"},
      // A value that does not convert to its field's type fails at the value.
      {"FORMDEF(0, 0, 1, 1, '', PRWidth = 'abc')", "Invalid numeric format (abc)", "'abc'"},
      {"FORMDEF('x')", "Invalid numeric format (x)", "'x'"},
      // A control in a list that belongs to no container ends the list.
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON('b', 0, 0, 1, 1, 'B', ctrLABEL('l')))", "expected ( ) )",
       "ctrLABEL"},
      {"FORMDEF(0, 0, 1, 1, '', PRWidth 5)", "expected ( = )", "5)"},
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON 'b')", "expected ( ( )", "'b'"},
      {"FORMDEF(0 0)", "expected ( ) )", "0)"},
  };
  ExpectErrors(std::begin(cases), std::end(cases));
}

TEST(FormDefinitions, OnlyStoredPropertiesCanBeSet) {
  TProperties p;
  SetControlProperty(p, prTABINDEX, TVar::FromInt(2));
  EXPECT_EQ(p.Number(prTABINDEX), 2);
  EXPECT_TRUE(p.Given(prTABINDEX));
  for (int32_t id : {int32_t{prNAME}, int32_t{prPAGEINDEX}, int32_t{prITEMS}, int32_t{prEND},
                     int32_t{mbLINE}, int32_t{mbSELECTED}}) {
    try {
      SetControlProperty(p, id, TVar::FromInt(1));
      ADD_FAILURE() << id << " was set";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "SetProperty Error") << id;
    }
    EXPECT_FALSE(p.Given(id)) << id;
  }
}

TEST(FormDefinitions, ContainersNestWithinTheCompilersBound) {
  std::string deep = "FORMDEF(0, 0, 1, 1, ''";
  for (int i = 0; i < 300; ++i)
    deep += ", ctrPANEL('p" + std::to_string(i) + "', 0, 0, 1, 1";
  deep += std::string(301, ')');
  TCodes* code = nullptr;
  TRunOutcome outcome = CompileAndRun(deep, "Forms", nullptr, 0, nullptr, false, code);
  EXPECT_EQ(outcome.Text, "Nesting too deep");
  EXPECT_GT(outcome.ErrorPosition, 0);
  EXPECT_EQ(code, nullptr);
}

// The designer's text: the header call with its caption, extra
// properties, the controls indented on lines of their own, then ";".
const char* const kDesignerText =
    "FORMDef(10,10,320,240,'Don' & QUOT & 't' & CRLF & 'go',prCOLOR=16777215,prFONTSIZE=10,\r\n"
    "  ctrBUTTON('Button1',8,8,75,25,'OK',prHINT='Press' & CRLF & 'me'),\r\n"
    "  ctrPANEL('Panel1',8,40,200,100,prBORDER=1,\r\n"
    "    ctrLEDIT('Edit1',4,4,120,'Name','',prNUMERIC=1),\r\n"
    "    ctrSPLITTER('Split1',0,0,3,100,alLEFT,FALSE)),\r\n"
    "  ctrTABPAGE('Pages',8,150,300,80,\r\n"
    "    ctrPAGE('Page1','First',\r\n"
    "      ctrLISTBOX('List1',0,0,100,50,'a|b|c')),\r\n"
    "    ctrPAGE('Page2','Second')));\r\n";

TEST(FormDefinitions, TheDesignersTextReadsIntoTheCompilersRecord) {
  TFormDef read;
  read.Name = "stale";
  read.Controls.emplace_back();
  ParseFormDefinition(kDesignerText, read);

  std::string source = kDesignerText;
  source = "x := " + source.substr(0, source.rfind(';'));
  CodePtr code = Compile(source);
  ASSERT_EQ(code->FormDefs.size(), 1u);
  EXPECT_TRUE(read == code->FormDefs[0]);
  EXPECT_EQ(Describe(read), Describe(code->FormDefs[0]));

  EXPECT_EQ(read.Name, "");
  EXPECT_EQ(read.Properties.Text(prText), "Don't\r\ngo");
  ASSERT_EQ(read.Controls.size(), 8u);
  EXPECT_EQ(read.Controls[0].Properties.Text(prHINT), "Press\r\nme");
  EXPECT_EQ(Describe(read.Controls[3]),
            "Split1<Panel1>TSplitter2/207 1:0+ 2:0+ 3:3+ 4:100+ 18:3+ 28:0+");
  EXPECT_EQ(Describe(read.Controls[6]),
            "List1<Page1>TListBox2/214 1:0+ 2:0+ 3:100+ 4:50+ 13:'a|b|c'+");
}

TEST(FormDefinitions, TheDesignersReaderRefusesWhatTheCompilerRefuses) {
  const ErrorCase cases[] = {
      {"FORMDEF(LEN('a'));", "Constant value expected", "LEN"},
      {"FORMDEF(0, 0 = 0);", "Constant value expected", "0 ="},
      {"FORMDEF(0, 0, 1, 1, '', ctrPAGE('p'));", "PAGE controls permitted only inside TABPAGE",
       "ctrPAGE"},
      {"FORMDEF(0, 0, 1, 1, '', PRWidth = 'abc');", "Invalid numeric format (abc)", "'abc'"},
      {"FORMDEF(0, 0, 1, 1, '', ctrBUTTON('b'), ctrBUTTON('B'));", "Control ID 'B' already is used",
       ");"},
      {"FORMDEF(0, 0, 1, 1, '', x);", "Syntax error", "x)"},
      {"SET f := FORMDEF(0, 0);", "expected ( FORMDEF )", "SET"},
      {"FORMDEF 0, 0);", "expected ( ( )", "0,"},
      {"FORMDEF(0, 0)", "expected ( ; )", ""},
  };
  for (const ErrorCase& c : cases) {
    const std::string source = c.Source;
    TFormDef record;
    record.Name = "kept";
    try {
      ParseFormDefinition(source, record);
      ADD_FAILURE() << source << " was read";
    } catch (const TError& e) {
      EXPECT_STREQ(e.what(), c.Message) << source;
      const size_t at = *c.At ? source.find(c.At) : source.size();
      EXPECT_EQ(e.Number, static_cast<int32_t>(at)) << source;
    }
    EXPECT_EQ(record.Name, "kept") << source;
  }
}

} // namespace
