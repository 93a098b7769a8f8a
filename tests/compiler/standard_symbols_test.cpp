/*
 * Checks the language's built-in symbol tables against lists written out by hand, so a changed,
 * lost or misplaced registration shows up as a named difference. The lists are texts of name and
 * number pairs; they are split into pairs, and each name is then looked up in the shared tables
 * that StandardSymbols() returns. Positions in the tables count from 1 and 0 means not found,
 * which the loops and lookups rely on. Most tests only read the shared tables. The out-of-order
 * test fills a table of its own, and the last test runs the start-up again and restores the
 * program-wide result it changed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;

namespace {

// The registrations as the language defines them: key and token code of
// every keyword, key and value of every numeric constant, system variable
// and access type, and property id and key.
const char* const kKeywords =
    "ARR 19 OBJ 31 BUF 39 EQ 43 NE 44 GE 45 LE 46 GR 47 "
    "LS 48 IN 49 NOT 63 OR 64 AND 65 WHILE 75 REPEAT 76 SET 77 "
    "MSG 78 FUNCTION 79 PROPERTY 80 IF 81 DELETE 82 INSERT 83 FOR 84 PRINT 85 "
    "SORT 86 SORTN 87 ARRDEL 88 WRITE 89 APPEND 90 SELECT 91 CLEAR 92 ARRINS 93 "
    "ARRADD 94 DELFILE 95 DELDIR 96 RENFILE 97 REPLACE 98 CLIPWRITE 99 MAKEDIR 100 COPYFILE 101 "
    "MOVEFILE 102 PRINTARR 103 PRINTF 104 REREPLACE 105 FILERECDEF 106 FILEADD 107 FILEDEL 108 "
    "FILEINS 109 "
    "ERROR 110 EXTERN 111 INTERN 112 FILETOFILE 113 ARRTOFILE 114 SHOWFORM 115 CLOSEFORM 116 SHOW "
    "117 "
    "HIDE 118 SETOUTPUT 119 CONST 120 EXECAPP 122 BUFFERFILL 124 MEMFILL 125 PUBLIC 126 NORET 127 "
    "SETFILESIZE 128 MOVMEM 129 RANDOMIZE 130 SETARRFIELD 131 XWRITE 132 SETTIMER 133 WAIT 134 "
    "WAITQUIT 135 "
    "TOPRINTER 136 SHOWMESSAGE 137 PRINTBUF 138 FIELDDEL 139 END 141 ELSE 142 ELSEIF 143 BREAK 144 "
    "BREAKALL 145 RESULT 146 BEEP 147 EXIT 149 CONTINUE 150 UNTIL 151 CASE 152 FILE 153 "
    "SORTED 154 NSORTED 155 TRY 156 FINALLY 158 FORM 159 FORWARD 160 BUFFER 161 FORMID 162 "
    "CLASS 163 GETVALUE 164 SETVALUE 165 DEFAULT 166 ADDR 168 API 169 FOLDER 170 UNION 171 "
    "OBJP 172 OBJV 173 OBJC 174 CALLAT 175 USE 176 INHERITS 177 FILESEARCH 179 FILECOMPARE 180 "
    "READFILE 181 REFIND 182 CLIPREAD 183 UNPACK 184 READ 185 XREAD 186 READDIR 187 FIELDS 188 "
    "ARRCOL 189 UNIQUE 190 REVERSE 191 MERGE 192 CTRBUTTON 195 CTREDIT 196 CTRLABEL 197 CTRLEDIT "
    "198 "
    "CTRMEMO 199 CTRCOMBOBOX 200 CTRCHECKBOX 201 CTRGROUPBOX 202 CTRPANEL 203 CTRRADIOBUTTON 204 "
    "CTRPAGE 205 CTRTABPAGE 206 "
    "CTRSPLITTER 207 CTRCODEEDIT 209 CTRTRACKBAR 210 CTRCHART 211 CTRRTFMEMO 212 CTRGRID 213 "
    "CTRLISTBOX 214 CTRCHECKLISTBOX 215 "
    "CTRTAB 216 LADJ 220 RADJ 221 CADJ 222 TRIM 223 LTRIM 224 RTRIM 225 TIME 226 "
    "SQRT 227 COS 228 COSH 229 SIN 230 SINH 231 TAN 232 TANH 233 ARCTAN 234 "
    "LOG 235 LN 236 LEN 238 FIND 239 MIN 240 MAX 241 ABS 242 INT 243 "
    "FRAC 244 SUM 245 AVRG 246 COUNT 247 ARCSIN 248 ARCCOS 249 REF 250 QIF 251 "
    "UPCASE 252 LOCASE 253 MID 254 STR 255 CHR 256 ASC 257 SIZE 258 FILERECS 259 "
    "ROUND 260 SEARCH 261 DATE 263 DATESTR 264 STRDATE 265 MONTH 266 DAY 267 YEAR 268 "
    "WEEKDAY 269 GETFILE 270 GETPATH 271 EXEPATH 272 FILEEXISTS 273 PACK 274 LEFT 275 RIGHT 276 "
    "PARTSCOUNT 277 BINSEARCH 279 ARRBINADD 280 FORMDEF 281 RGB 282 EXECCODE 283 GETANSI 284 "
    "GETUTF8 285 "
    "ISNUMERIC 286 SELECTFILE 287 BUFDEF 288 CALLBACK 289 APICALL 290 GETWINHANDLE 291 DIREXISTS "
    "292 STRF 293 "
    "RANDG 294 RANDOM 295 GETSAVEFILE 296 SELECTDIR 297 VCS 299 TODAY 300 FIELDEXISTS 301 "
    "VALIDDATE 302 "
    "CONFIRM 303 FLDV 304 FILECOPYSTR 305 ";
// The order here is free, since the test looks each name up by itself; FALSE, for instance,
// follows TARIGHTJUSTIFY. A new constant also needs the count of 105 in the valued-symbols test
// and the table's total of 425 raised.
const char* const kNumericConstants =
    "ALBOTTOM 2 ALCLIENT 5 ALLEFT 3 ALNONE 0 ALRIGHT 4 ALTOP 1 "
    "AUDEG 2 AUGRAD 3 AURAD 1 BSBOTH 4 BSDIALOG 3 BSHIGH 3 "
    "BSLOW 2 BSNONE 0 BSSINGLE 1 BSSIZEABLE 2 BVLOWERED 1 BVNONE 0 "
    "BVRAISED 2 BVSPACE 3 CRBAR 0 CRLINE 1 CRPIE 2 LPABOVE 0 "
    "LPBELOW 1 LPLEFT 2 LPRIGHT 3 MRBOTH 2 MRLEFTTOP 1 MRRIGHTBOTTOM 0 "
    "ONCLICK 1 ONCHANGE 2 ONMOUSEMOVE 3 ONKEYPRESS 4 ONTIMER 5 ONCLOSE 6 "
    "ONAFTERDEL 7 ONAFTERINS 8 ONVALIDVALUE 9 ORHORIZONTAL 0 ORVERTICAL 1 ROALLPOS 2 "
    "ROATENDONLY 1 RONOINSERTS 0 SSBOTH 3 SSHORIZONTAL 1 SSNONE 0 SSVERTICAL 2 "
    "TACENTER 2 TALEFTJUSTIFY 0 TARIGHTJUSTIFY 1 FALSE 0 TRUE 1 CL3DDKSHADOW -16777195 "
    "CL3DLIGHT -16777194 CLACTIVEBORDER -16777206 CLACTIVECAPTION -16777214 CLAPPWORKSPACE "
    "-16777204 CLAQUA 16776960 CLBACKGROUND -16777215 "
    "CLBLACK 0 CLBLUE 16711680 CLBTNFACE -16777201 CLBTNHIGHLIGHT -16777196 CLBTNSHADOW -16777200 "
    "CLBTNTEXT -16777198 "
    "CLCAPTIONTEXT -16777207 CLCREAM 15793151 CLDEFAULT 536870912 CLFUCHSIA 16711935 "
    "CLGRADIENTACTIVECAPTION -16777189 CLGRADIENTINACTIVECAPTION -16777188 "
    "CLGRAY 8421504 CLGRAYTEXT -16777199 CLGREEN 32768 CLHIGHLIGHT -16777203 CLHIGHLIGHTTEXT "
    "-16777202 CLHOTLIGHT -16777190 "
    "CLINACTIVEBORDER -16777205 CLINACTIVECAPTION -16777213 CLINACTIVECAPTIONTEXT -16777197 "
    "CLINFOBK -16777192 CLINFOTEXT -16777193 CLLIME 65280 "
    "CLMAROON 128 CLMEDGRAY 10789024 CLMENU -16777212 CLMENUBAR -16777186 CLMENUHIGHLIGHT "
    "-16777187 CLMENUTEXT -16777209 "
    "CLMONEYGREEN 12639424 CLNAVY 8388608 CLNONE 536870911 CLOLIVE 32896 CLPURPLE 8388736 CLRED "
    "255 "
    "CLSCROLLBAR -16777216 CLSILVER 12632256 CLSKYBLUE 15780518 CLTEAL 8421376 CLWHITE 16777215 "
    "CLWINDOW -16777211 "
    "CLWINDOWFRAME -16777210 CLWINDOWTEXT -16777208 CLYELLOW 65535 ";
// The ids have a gap: 4 is not used, so they can't be taken for positions in the list.
const char* const kSystemVariables = "DELIMITER 1 CURDIR 2 DESCR 3 ANGLESUNIT 5 RANDSEED 6 ";
// The -3 and -4 given here for ATPOINTER and ATCALLBACK are not what the test expects: it replaces
// both with atPointer. The other names are compared with the number as listed.
const char* const kAccessTypes =
    "ATBYTE -1 ATWORD -2 ATINT -3 ATINTEGER -3 ATPOINTER -3 ATDWORD -4 ATCALLBACK -4 ATFLOAT -5 "
    "ATCHAR -6 ATBUF -7 ATBUFFER -7 ATSHORT -8 ATINT64 -9 ";
// The ids run from 1 to 65 without a gap and are also the indexes of PropertyNames, where the name
// stands without its PR: PRFONTBOLD 25 here is "FONTBOLD" at index 25 there.
const char* const kProperties =
    "PRTOP 1 PRLEFT 2 PRWIDTH 3 PRHEIGHT 4 PRVISIBLE 5 PRFONTNAME 6 PRFONTSIZE 7 PRFONTCOLOR 8 "
    "PRTEXT 9 PRCOLOR 10 PRENABLED 11 PRLABELTEXT 12 PRLISTITEMS 13 PRCHECKED 14 PRREADONLY 15 "
    "PRWORDWRAP 16 "
    "PRSCROLLBARS 17 PRALIGN 18 PRALIGNMENT 19 PRBEVELINNER 20 PRBEVELOUTER 21 PRBEVELWIDTH 22 "
    "PRBORDER 23 PRBORDERWIDTH 24 "
    "PRFONTBOLD 25 PRNUMERIC 26 PRACTIVEPAGE 27 PRBEVELED 28 PRFONTCHARSET 29 PRLABELPOSITION 30 "
    "PRLENGTH 31 PRNAME 32 "
    "PRPAGEINDEX 33 PRITEMINDEX 34 PRDROPCOUNT 35 PRACTIVECTRL 36 PRHINT 37 PRMAX 38 PRMIN 39 "
    "PRORIENTATION 40 "
    "PRFREQUENCY 41 PRPOSITION 42 PRMARKS 43 PRSLIDERSIZE 44 PRCHARTTYPE 45 PRCHARTDATA 46 "
    "PRCHART3D 47 PRLEGEND 48 "
    "PRFIXROW 49 PRFIXCOL 50 PRFIXCOLOR 51 PRROWSIZING 52 PRCOLSIZING 53 PRROWCOUNT 54 PRCOLCOUNT "
    "55 PRVERTLINE 56 "
    "PRHORZLINE 57 PRLINEWIDTH 58 PRDEFAULTROWH 59 PRDEFAULTCOLW 60 PRROWSELECT 61 PRROWINSERTS 62 "
    "PRASKFORDEL 63 PRTABS 64 "
    "PRTABINDEX 65 ";

// Splits a list at white space into name and number, both still text: "ARR 19 OBJ 31 " gives {ARR,
// 19} and {OBJ, 31}. The compiler joins the adjacent literals of a list with nothing between them,
// so each literal but the last has to end in a blank, or a number would fuse with the name that
// follows it.
std::vector<std::pair<std::string, std::string>> Pairs(const char* text) {
  std::istringstream in(text);
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string a, b;
  // A pair counts only when both reads succeed, so a name left without a number at the end is
  // dropped silently. The callers compare the number of pairs for that reason.
  while (in >> a >> b)
    pairs.emplace_back(a, b);
  // The pairs keep the order of the list and any duplicates, so a name listed twice would show in
  // the count.
  return pairs;
}

// Returns a reference to the shared table, not a copy, so positions and tokens taken from it in
// one test agree with each other.
const TTokens& Symbols() {
  return StandardSymbols().Symbols;
}

// Looks a name up for the tests that read a token's fields. A missing name is reported without
// ending the test, because gtest's ASSERT macros need a function that returns void.
const TToken& Symbol(const std::string& key) {
  int32_t i = Symbols().Find(key);
  EXPECT_GT(i, 0) << key;
  // Falls back to the first token when the name is missing, so the caller still gets a valid
  // reference. The field checks that follow may then fail as well; the message naming the key is
  // the one to read.
  return Symbols().Item(i > 0 ? i : 1);
}

TEST(StandardSymbols, TablesHoldEveryRegistrationInStrictlyAscendingOrder) {
  // The total is the sum of the groups checked in this suite: 227 keywords, 105 numeric constants,
  // 5 system variables, 13 access types, 65 properties, 4 text constants, 4 constants read at run
  // time, and GLOBAL and PARAMS. A new symbol has to raise both its group's count and this one.
  ASSERT_EQ(Symbols().Count(), 425);
  ASSERT_EQ(StandardSymbols().FormMembers.Count(), 23);
  for (int32_t i = 1; i <= Symbols().Count(); ++i) {
    const AnsiString& key = Symbols().Item(i).Name;
    // The first entry has no predecessor. From the second on the comparison is strict, so it rules
    // out duplicates as well as disorder, and a bisection has exactly one place to end at.
    if (i > 1) {
      EXPECT_LT(Symbols().Item(i - 1).Name.view(), key.view()) << "at " << i;
    }
    EXPECT_EQ(Symbols().Find(key), i) << key.view();
    EXPECT_EQ(Symbols().Find(AnsiLowerCase(key)), i) << "lower-case " << key.view();
  }
  const TFormMemberTable& members = StandardSymbols().FormMembers;
  for (int32_t i = 1; i <= members.Count(); ++i) {
    if (i > 1) {
      EXPECT_LT(members.Item(i - 1).Key.view(), members.Item(i).Key.view());
    }
    EXPECT_EQ(members.Find(AnsiLowerCase(members.Item(i).Key)), i);
  }
  EXPECT_EQ(Symbols().Find("NOSUCHWORD"), 0);
  // TOP is a property, registered among the symbols as PRTOP, so the form members must not know
  // it.
  EXPECT_EQ(members.Find("TOP"), 0);
  // Byte order, not dictionary order.
  EXPECT_LT(Symbols().Find("CL3DDKSHADOW"), Symbols().Find("CL3DLIGHT"));
  // A name that is the beginning of another sorts before it, so OBJ precedes OBJC; the last letter
  // then orders OBJC, OBJP and OBJV.
  EXPECT_LT(Symbols().Find("OBJ"), Symbols().Find("OBJC"));
  EXPECT_LT(Symbols().Find("OBJC"), Symbols().Find("OBJP"));
  EXPECT_LT(Symbols().Find("OBJP"), Symbols().Find("OBJV"));
}

// The compiler and the editor look names up through a hash of the table:
// it must find what the bisection finds, letters in either case, and
// nothing where the bisection finds nothing.
TEST(StandardSymbols, TheHashedLookupFindsWhatTheBisectionFinds) {
  const TStandardSymbolTables& tables = StandardSymbols();
  std::vector<std::string> names;
  for (int32_t i = 1; i <= Symbols().Count(); ++i) {
    // A copy as std::string, since the variants below are made by editing and joining it.
    const std::string key = Symbols().Item(i).Name.str();
    EXPECT_EQ(tables.FindSymbol(key), i) << key;
    std::string mixed = key;
    // Lowers every second letter from the first on, so WHILE becomes wHiLe. A lookup that handled
    // only all-capital or all-small names would fail here.
    for (size_t k = 0; k < mixed.size(); k += 2)
      mixed[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[k])));
    EXPECT_EQ(tables.FindSymbol(mixed), i) << mixed;
    // Near misses: a letter more or less, and a non-ASCII letter.
    names.push_back(key + "X");
    // A shortened name can be a symbol in its own right: SORTN without its last letter is SORT.
    // The near misses are therefore compared with what the bisection returns and not with 0.
    names.push_back(key.substr(0, key.size() - 1));
    // 0xE9 here and 0xC9 below differ only in the bit that separates small from capital ASCII
    // letters, and both are negative where char is signed. They show whether the two lookups treat
    // bytes outside ASCII alike.
    names.push_back(key + "\xE9");
    names.push_back("\xC9" + key);
  }
  // The edges: an empty name, one of 70 letters, longer than any name listed above, and a real
  // name with a blank before or after it.
  names.insert(names.end(), {"", "X", "_", std::string(70, 'A'), "ARR ", " ARR", "\xE9"});
  for (const std::string& name : names)
    EXPECT_EQ(tables.FindSymbol(name), Symbols().Find(name)) << name;
}

TEST(StandardSymbols, KeywordsCarryTheirTokenCodes) {
  // The count is checked before the loop because a name lost from the list would otherwise simply
  // go untested.
  auto keywords = Pairs(kKeywords);
  ASSERT_EQ(keywords.size(), 227u);
  for (const auto& [key, code] : keywords) {
    const TToken& t = Symbol(key);
    EXPECT_EQ(t.Code, std::stoi(code)) << key;
    EXPECT_EQ(t.SymbolClass, 3) << key;
    // A keyword has no value of its own: its value is an empty text, not the number 0, so both the
    // kind and the text are checked.
    EXPECT_EQ(t.Value.Kind, vkString) << key;
    EXPECT_TRUE(t.Value.Text.empty()) << key;
  }
  EXPECT_EQ(Symbol("ABS").Code, 242);
  EXPECT_EQ(Symbols().Item(Symbols().Find("abs")).Code, 242);
}

// Three lists share one check because their symbols differ only in token code and number. The code
// tells the groups apart: 21 for the numeric constants, 23 for the system variables, 35 for the
// access types. The properties follow with code 33, then the text constants.
TEST(StandardSymbols, ValuedSymbolsCarryTheirCodesAndValues) {
  struct Group {
    const char* list;
    uint16_t code;
    size_t count;
  };
  for (Group g : {Group{kNumericConstants, 21, 105}, Group{kSystemVariables, 23, 5},
                  Group{kAccessTypes, 35, 13}}) {
    auto pairs = Pairs(g.list);
    EXPECT_EQ(pairs.size(), g.count);
    for (const auto& [key, text] : pairs) {
      const TToken& t = Symbol(key);
      long double expected = std::stold(text);
      // Pointers are 8 bytes on this host: pointer-sized access has its own code.
      if (key == "ATPOINTER" || key == "ATCALLBACK") expected = atPointer;
      EXPECT_EQ(t.Code, g.code) << key;
      EXPECT_EQ(t.SymbolClass, 3) << key;
      // Ends the test on a wrong kind, since the number read on the next line means something only
      // when the value is a float.
      ASSERT_EQ(t.Value.Kind, vkFloat) << key;
      EXPECT_EQ(t.Value.FloatValue(), expected) << key;
    }
  }
  EXPECT_EQ(Symbol("ATINT").Value.FloatValue(), Symbol("ATINTEGER").Value.FloatValue());
  // ATDWORD keeps -4 although the list gives ATCALLBACK the same number; only the pointer-sized
  // names move to atPointer.
  EXPECT_EQ(Symbol("ATDWORD").Value.FloatValue(), -4);
  EXPECT_EQ(Symbol("ATBUF").Value.FloatValue(), Symbol("ATBUFFER").Value.FloatValue());
  EXPECT_EQ(Symbol("ATPOINTER").Value.FloatValue(), Symbol("ATCALLBACK").Value.FloatValue());

  auto properties = Pairs(kProperties);
  ASSERT_EQ(properties.size(), 65u);
  for (const auto& [key, id] : properties) {
    const TToken& t = Symbol(key);
    EXPECT_EQ(t.Code, 33) << key;
    EXPECT_EQ(t.Value.FloatValue(), std::stoi(id)) << key;
  }

  // Text constants carry the same code, 21, as the numeric ones. Only the kind of the value
  // separates them, which is why it is asserted before the text is read.
  struct Text {
    const char* key;
    const char* value;
  };
  for (Text s : {Text{"CRLF", "\r\n"}, Text{"TAB", "\t"}, Text{"QUOT", "'"},
                 Text{"MATCH", "\x01\x02\x01"}}) {
    const TToken& t = Symbol(s.key);
    EXPECT_EQ(t.Code, 21) << s.key;
    ASSERT_EQ(t.Value.Kind, vkString) << s.key;
    EXPECT_EQ(t.Value.Text, s.value) << s.key;
  }
}

TEST(StandardSymbols, ConstantsReadWhenTheProgramRuns) {
  // E is the five-decimal number the language always had, PI the full
  // extended-precision value.
  EXPECT_EQ(Symbol("E").Value.FloatValue(), 2.71828L);
  EXPECT_EQ(Symbol("PI").Value.FloatValue(), 3.14159265358979323846264338327950288L);
  // M_PI is a double, so equality would mean that PI had lost its extra digits on the way into the
  // table. The check needs a long double wider than a double.
  EXPECT_NE(Symbol("PI").Value.FloatValue(), static_cast<long double>(M_PI));
  // Handles are addresses here: 64 bits, never cut to 32.
  EXPECT_EQ(Symbol("PARENTWINDOW").Value.FloatValue(), 0x1234);
  // The address is not known beforehand, so only its form is checked: above zero and without a
  // fraction.
  const long double instance = Symbol("APPINSTANCE").Value.FloatValue();
  EXPECT_GT(instance, 0);
  EXPECT_EQ(instance, std::trunc(instance));
}

// Compares addresses, not contents: a token holding a copy of the value would look right at first
// but miss what a program stores later.
TEST(StandardSymbols, GlobalAndParamsAreBoundToTheProgramWideValues) {
  const TToken& global = Symbol("GLOBAL");
  EXPECT_EQ(global.Code, tcSimpleVar);
  EXPECT_EQ(global.SymbolClass, 2);
  EXPECT_EQ(global.Register, -1);
  ASSERT_EQ(global.Value.Kind, vkRef);
  EXPECT_EQ(global.Value.Referred(), &ProgramGlobals().Result);
  const TToken& params = Symbol("PARAMS");
  EXPECT_EQ(params.Code, tcArray);
  EXPECT_EQ(params.SymbolClass, 2);
  EXPECT_EQ(params.Register, -1);
  EXPECT_EQ(params.Value.Referred(), &ProgramGlobals().Arguments);
}

// The letters in types stand one to a parameter, so the length of the text is the expected
// ParamCount: "MM" gives 2 and an empty text 0.
TEST(StandardSymbols, FormMembersCarryIdKindParametersAndDefaults) {
  struct Row {
    const char* key;
    int id, kind;
    const char* types;
  };
  const Row rows[] = {
      {"CELL", 70, 1, "MM"},     {"CHECKED", 89, 1, "M"},   {"CLEARROW", 78, 3, "M"},
      {"CLOSEFORM", 87, 3, ""},  {"COL", 74, 1, ""},        {"COLALIGN", 73, 1, "M"},
      {"COLWIDTH", 71, 1, "M"},  {"COUNT", 90, 2, ""},      {"DELETEROW", 77, 3, "M"},
      {"EMPTYROW", 81, 2, "M"},  {"INSERTROW", 76, 3, "M"}, {"LINE", 68, 1, "M"},
      {"LINESCOUNT", 69, 2, ""}, {"MOVEROW", 79, 3, "MM"},  {"PACK", 83, 1, "OO"},
      {"ROW", 75, 1, ""},        {"ROWHEIGHT", 72, 1, "M"}, {"ROWPACK", 82, 1, "MO"},
      {"SELECTED", 91, 1, "M"},  {"SETOUTPUT", 86, 3, ""},  {"SHOWFORM", 84, 3, ""},
      {"SWAPROWS", 80, 3, "MM"}, {"WINHANDLE", 85, 2, ""},
  };
  const TFormMemberTable& members = StandardSymbols().FormMembers;
  for (const Row& r : rows) {
    int32_t i = members.Find(r.key);
    ASSERT_GT(i, 0) << r.key;
    const TFormMember& m = members.Item(i);
    EXPECT_EQ(m.Id, r.id) << r.key;
    EXPECT_EQ(m.Kind, r.kind) << r.key;
    EXPECT_EQ(m.ParamTypes, r.types) << r.key;
    EXPECT_EQ(m.ParamCount(), static_cast<int32_t>(std::string(r.types).size())) << r.key;
  }
  const TFormMember& pack = members.Item(members.Find("PACK"));
  // Defaults are kept for the whole parameter list or not at all: PACK and ROWPACK have two
  // parameters and two entries each, while CELL, also with two parameters, has none. The size is
  // asserted first because the entries are then read by index.
  ASSERT_EQ(pack.Defaults.size(), 2u);
  EXPECT_EQ(pack.Defaults[0].GetString(), "@");
  EXPECT_EQ(pack.Defaults[1].GetString(), "");
  const TFormMember& rowPack = members.Item(members.Find("ROWPACK"));
  ASSERT_EQ(rowPack.Defaults.size(), 2u);
  EXPECT_EQ(rowPack.Defaults[0].GetString(), "0");
  EXPECT_EQ(rowPack.Defaults[1].GetString(), "");
  EXPECT_TRUE(members.Item(members.Find("CELL")).Defaults.empty());
}

// Properties and form members share one range of ids in this array: 1 to 65 are the properties
// without their PR, 68 to 91 the form members. The ids 0, 66, 67 and 88 belong to neither and must
// stay empty.
TEST(StandardSymbols, PropertyNamesFollowTheRegistrations) {
  const auto& names = StandardSymbols().PropertyNames;
  EXPECT_EQ(names[1], "TOP");
  EXPECT_EQ(names[25], "FONTBOLD");
  EXPECT_EQ(names[36], "ACTIVECTRL");
  EXPECT_EQ(names[65], "TABINDEX");
  EXPECT_EQ(names[68], "LINE");
  EXPECT_EQ(names[70], "CELL");
  EXPECT_EQ(names[91], "SELECTED");
  for (int code : {0, 66, 67, 88})
    EXPECT_TRUE(names[code].empty()) << code;
  for (int code = 1; code <= 65; ++code)
    EXPECT_FALSE(names[code].empty()) << code;
  for (int code = 68; code <= 91; ++code)
    if (code != 88) {
      EXPECT_FALSE(names[code].empty()) << code;
    }
}

// Every completion word inserts text that the compiler reads as the symbol
// it was registered for: a keyword's word starts with the keyword, a
// property's names the property after "('').", a form member's the member.
TEST(StandardSymbols, CompletionWordsInsertWhatCompiles) {
  const auto& words = StandardSymbols().CompletionWords;
  // 425 symbols less 14 keywords without a word, 23 form members, 7
  // calculation commands.
  EXPECT_EQ(words.size(), 441u);
  // These words name no symbol, so they are matched whole and set aside first; otherwise the
  // symbol lookup at the end of the loop would end the test on them.
  const char* const calcWords[] = {"Bold(,)",   "Calc(,)", "CalcNo", "Color(,)",
                                   "ITALIC(,)", "NAME",    "REL()"};
  for (const AnsiString& word : words) {
    std::string w = word.str();
    // The first character of a word marks its group and is not part of the inserted text: "+CRLF"
    // is the mark '+' and the text "CRLF".
    char prefix = w[0];
    std::string text = w.substr(1);
    bool calc = false;
    for (const char* c : calcWords)
      calc = calc || text == c;
    if (calc) {
      EXPECT_EQ(prefix, '-') << w;
      continue;
    }
    if (text.rfind("('').", 0) == 0) {
      EXPECT_EQ(prefix, '1') << w;
      // Skips the five characters of "('')." and then cuts at the first bracket or semicolon:
      // "('').Cell(,)" leaves "Cell". No symbol is called PRCell, so the form members are asked
      // and CELL is found, while "Top" is settled by PRTOP.
      std::string member = text.substr(5);
      member = member.substr(0, member.find_first_of("(;"));
      // The property is tried first, so a name that is both, such as CHECKED with PRCHECKED, is
      // accepted as a property without asking the form members.
      int32_t p = Symbols().Find("PR" + member);
      if (p > 0) {
        EXPECT_EQ(Symbols().Item(p).Code, 33) << w;
      } else {
        EXPECT_GT(StandardSymbols().FormMembers.Find(member), 0) << w;
      }
      continue;
    }
    // Takes the leading run of letters, digits and underscores as the name, which drops brackets,
    // blanks and colons: "GETVALUE:" gives GETVALUE and "property " gives property.
    size_t end = 0;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    std::string name = text.substr(0, end);
    int32_t i = Symbols().Find(name);
    ASSERT_GT(i, 0) << "completion word " << w << " names no symbol";
    uint16_t code = Symbols().Item(i).Code;
    // The mark follows from the token code: alBOTTOM has 21 and gets '+', atBYTE has 35 and gets
    // '3', ctrBUTTON has 195 and gets '2', ABS has 242 and gets '-'. A new control keyword with a
    // code outside 194 to 217 would be expected under '-'.
    char expected = code == 21 ? '+' : code == 35 ? '3' : (code >= 194 && code <= 217) ? '2' : '-';
    EXPECT_EQ(prefix, expected) << w;
  }
  // The loop above shows that the words present are well formed, not that a given word is present;
  // this looks for exact entries, mark included.
  auto has = [&](const char* w) {
    for (const AnsiString& word : words)
      if (word == w) return true;
    return false;
  };
  for (const char* w :
       {"-ABS()", "+alBOTTOM", "3atBYTE", "2ctrBUTTON()", "1('').Top", "1('').Cell(,)", "-Global",
        "-Params", "+CRLF", "-Delimiter", "-property ", "-ClASS", "-GETVALUE:"})
    EXPECT_TRUE(has(w)) << w;
  // The words that once inserted something else.
  for (const char* w : {"-OBJP();", "-OBJV();", "-OBJC();", "-VCS(,,)", "1('').FontBold"})
    EXPECT_TRUE(has(w)) << w;
}

// Order is enforced at registration, so a misplaced entry fails at start-up rather than as a name
// that a search can't find. A refused entry must leave the tables as they were, so that later ones
// are still judged against the last accepted name.
TEST(StandardSymbols, RegistrationsOutOfOrderFailAtOnce) {
  TStandardSymbolTables t;
  t.AddStandardKeyword("B", "b", 75);
  EXPECT_EQ(MessageOf([&] { t.AddStandardKeyword("A", "a", 76); }),
            "Wrong sort in Standard Symbols (A)");
  EXPECT_EQ(MessageOf([&] { t.AddStandardConstant("B", "", 21, 1); }),
            "Wrong sort in Standard Symbols (B)")
      << "an equal key is out of order too";
  // H is accepted after B and comes after GLOBAL, so the global's fixed name is now too late. Q
  // does the same for PARAMS below.
  t.AddStandardKeyword("H", "", 75);
  EXPECT_EQ(MessageOf([&] { t.AddStandardGlobal(); }), "Wrong sort in Standard Symbols (GLOBAL)");
  t.AddStandardKeyword("Q", "", 75);
  EXPECT_EQ(MessageOf([&] { t.AddStandardParams(); }), "Wrong sort in Standard Symbols (PARAMS)");
  // The form members are ordered among themselves.
  t.BeginFormMembers();
  // CELL is accepted although Q was the last symbol. CCC is then refused because its second
  // letter, C, comes before E.
  t.AddFormMethod("CELL", "Cell(,)", 70, 1, 2);
  EXPECT_EQ(MessageOf([&] { t.AddFormMethod("CCC", "", 71, 1, 0); }),
            "Wrong sort in Form member symbols (CCC)");
  // The accepted symbols are B, H and Q. Of these only B was given a word, so with CELL's there
  // are two completion words.
  EXPECT_EQ(t.Symbols.Count(), 3);
  EXPECT_EQ(t.FormMembers.Count(), 1);
  // What was refused left no completion word behind.
  EXPECT_EQ(t.CompletionWords.size(), 2u);
}

TEST(StandardSymbols, ARepeatedStartUpOnlyResetsTheSeparators) {
  using torvan::test::StartupCounts;
  // The start-up cleared the callback slots, made the arguments array and
  // emptied the result once.
  EXPECT_EQ(StartupCounts::CallbackSlotInits, 1);
  // Keeps the address of the arguments array, so that the check after the second start-up can tell
  // the same array from a new empty one.
  const TMemArr* arguments = TMemArr::Of(ProgramGlobals().Arguments);
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(arguments->Count(), 0);
  EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "the arguments array is not a run's leftover";
  const TStandardSymbolTables* before = &StandardSymbols();
  // Puts in a recognisable text and three wrong separators, so that the second start-up shows what
  // it resets and what it leaves alone.
  ProgramGlobals().Result.SetString("still in use");
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  FormatSettings().DateSeparator = '-';
  InitStandardSymbols();
  EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
  EXPECT_EQ(FormatSettings().DateSeparator, '/');
  EXPECT_EQ(StartupCounts::CallbackSlotInits, 1) << "callback slots in use must not be cleared";
  EXPECT_EQ(TMemArr::Of(ProgramGlobals().Arguments), arguments);
  EXPECT_EQ(ProgramGlobals().Result.GetString(), "still in use");
  EXPECT_EQ(&StandardSymbols(), before);
  EXPECT_EQ(StandardSymbols().Symbols.Count(), 425);
  // The result is program-wide and outlives this test, so it is emptied again for whatever runs
  // next in the same process.
  ProgramGlobals().Result.SetString("");
}

} // namespace
