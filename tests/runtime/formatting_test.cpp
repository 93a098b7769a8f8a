// Value formatting, formatted printing with arrays, delimited text and the
// small text services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/floattext.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/delimited_text.h"
#include "runtime/formatting.h"
#include "runtime/host.h"
#include "runtime/struc.h"
#include "tests/support/messages.h"
#include "tests/support/recording_host.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TRecordingHost;

namespace {

// Runs each formatting, printing and delimited-text call against literal expected results, mostly
// from small tables whose loop names the failing row through SCOPED_TRACE. Printing goes through a
// recording host that a fixture installs, so tests compare both the returned text and the single
// pieces sent to the output target. Structures and arrays are built in TVar holders, which the
// tests clear by hand once the call under test is done. Error cases compare the raised message as
// a whole.
constexpr intptr_t kPane = 0x5150;

// A V/C/S structure: a text with its colour and style.
TVar Coloured(const char* text, int32_t colour, const char* style) {
  TVar v;
  TStruc* s = TStruc::Create(v, false);
  s->SetFieldString("V", text);
  s->SetFieldInt("C", colour);
  s->SetFieldString("S", style);
  return v;
}

// An array of the values, which are moved in.
TVar ArrayOf(std::vector<TVar> values) {
  TVar a;
  TMemArr* array = TMemArr::Create(a, false);
  // Each source is cleared right after its value is added, so from then on the returned array is
  // the only holder that the caller has to clear.
  for (TVar& v : values) {
    array->AddValue(v);
    v.Clear();
  }
  return a;
}

// ---- format texts ----------------------------------------------------------------

TEST(FormattingSpec, ValuesAreFormattedByTheirFormatText) {
  // A spec reads as width, then decimals after a point, then alignment or kind letters, a comma
  // for thousands and a fill character. For "12.2R," the number becomes "1,234.50", eight
  // characters, so four blanks go in front. Centring "abc" in six leaves three fill characters,
  // one before and two after. The width is a minimum: the 19 characters of the date with its time
  // stay whole under "12D".
  struct Case {
    const char* text;
    const char* spec;
    const char* result;
  } cases[] = {
      {"3.14159", "8.2R", "    3.14"},
      {"abc", "6C*", "*abc**"},
      {"1234567", "10,", "1,234,567 "},
      {"abc", "5", "abc  "},  // a width alone pads without reading a number
      {"abc", "5N", "abcNN"}, // N is no kind letter: it is the fill character
      {"abc", "", "abc"},
      {"abcdef", "3R", "abcdef"}, // longer than the width: whole
      {"abc", "7R", "    abc"},
      {"abc", "7C", "  abc  "},
      {"abc", "7c", "abccccc"}, // letters count in upper case only
      {"1234.5", "12.2R,", "    1,234.50"},
      {"7", "4.1R0", "07.0"},
      {"1e3", ".1", "1000.0"},
      {"255", "6H", "$FF   "},
      {"5", "B", "#101"},
      {"5000", ".2E", "5.00K"},
      {"2500000", ".1E", "2.5MEG"},
      {"45000", "D", "15/03/2023"},
      {"45000.75", "12D", "15/03/2023 18:00:00"},
      {"0.5", "10.3L_", "0.500_____"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " by " + c.spec);
    EXPECT_EQ(FormatValueBySpec(c.text, c.spec), c.result);
  }
}

// Decimals, the thousands comma and the kinds H, D and E each need a number, so each spec alone is
// enough to raise. A bare width does not, which is why "abc" by "5" only pads.
TEST(FormattingSpec, ANumberKindOnTextThatIsNoNumberRaisesTheConversionError) {
  for (const char* spec : {".2", "H", "10,", "D", "E"}) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(MessageOf([&] { FormatValueBySpec("abc", spec); }),
              "'abc' is not a valid floating point value");
  }
}

TEST(FormattingSpec, SpecNumbersAndPadding) {
  // The position is both input and output: it ends on the first character that is no digit, here
  // the point at index 2, and stays put when there are no digits.
  size_t p = 0;
  EXPECT_EQ(ParseSpecNumber("12.5", p), 12);
  EXPECT_EQ(p, 2u);
  p = 0;
  EXPECT_EQ(ParseSpecNumber("x", p), 0);
  EXPECT_EQ(p, 0u);
  p = 0;
  // A number too large for 32 bits stops at INT32_MAX, yet all 20 digits are still passed, so
  // reading goes on at the R.
  EXPECT_EQ(ParseSpecNumber("99999999999999999999R", p), INT32_MAX);
  EXPECT_EQ(p, 20u);

  // An unknown alignment letter pads like L, and a width that is negative or no larger than the
  // text changes nothing.
  struct Case {
    const char* text;
    int32_t width;
    char alignment;
    const char* result;
  } cases[] = {
      {"ab", 5, 'L', "ab..."}, {"ab", 5, 'R', "...ab"}, {"ab", 5, 'C', ".ab.."},
      {"ab", 5, 'X', "ab..."}, {"ab", 2, 'R', "ab"},    {"ab", -1, 'R', "ab"},
      {"", 3, 'C', "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + c.alignment + std::to_string(c.width));
    EXPECT_EQ(PadAligned(c.text, c.width, '.', c.alignment), c.result);
  }
}

TEST(FormattingSpec, DateValuesShowTheTimeOnlyWhenThereIsOne) {
  EXPECT_EQ(DateTimeText(0), "30/12/1899");
  EXPECT_EQ(DateTimeText(45000.5L), "15/03/2023 12:00:00");
  // The whole part picks the day and the size of the fraction gives the time forward within it: -1
  // is 29/12/1899 and .25 is six hours. Plain addition to day zero would end on 28/12/1899 at
  // 18:00.
  EXPECT_EQ(DateTimeText(-1.25L), "29/12/1899 06:00:00");
  EXPECT_EQ(DateTimeText(45000 + 0.4 / 86400), "15/03/2023"); // under a second
}

// ---- formatted text with arrays --------------------------------------------------------

struct FormattingArrays : ::testing::Test {
  // The host must be declared before the scoped object that refers to it, because members are
  // destroyed in reverse order.
  TRecordingHost host;
  TScopedHost scoped{host};
  TCodes code;
  FormattingArrays() {
    // The pane is listed as alive and set as the running code's RunWord2; the printing tests then
    // read their output back under this same handle.
    host.AliveTargets.insert(kPane);
    code.Running.RunWord2 = kPane;
  }
  AnsiString Format(const char* format, std::vector<TVar> values, bool print = false) {
    // The destructor clears the array also when FormatWithArray throws, which the error tests
    // below provoke.
    struct Holder {
      TVar array;
      ~Holder() { array.Clear(); }
    } values_{ArrayOf(std::move(values))};
    return FormatWithArray(code, TVar::FromString(format), values_.array, print);
  }
};

TEST_F(FormattingArrays, PlaceholdersAreFilledInOrderWithTheirFormatTexts) {
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("x=%[5R] y=%[.2]!", {TVar::FromInt(3), TVar::FromFloat(2.5L)}),
            "x=    3 y=2.50!");
  // The first two percent signs make one literal sign and the third takes the value, so pairs are
  // read from the left.
  EXPECT_EQ(Format("%%%", {TVar::FromString("1")}), "%1");
  EXPECT_EQ(Format("%", {TVar::FromString("a%b")}), "a%b"); // inserted text is not read again
  EXPECT_EQ(Format("<%[4R]>", {Coloured("ab", 255, "b")}), "<  ab>");
  EXPECT_EQ(Format("%[]|", {TVar::FromString("v")}), "v|");
}

TEST_F(FormattingArrays, TooFewValuesOrAnUnclosedFormatTextRaise) {
  EXPECT_EQ(MessageOf([&] { Format("a% and b%", {TVar::FromInt(1)}); }),
            "Not enough supplied values by array expression");
  EXPECT_EQ(MessageOf([&] { Format("%[5", {TVar::FromInt(1)}); }),
            "Clossing ] is missing from formating string");
  // A variable that holds no array at all counts as having no values, with the same error as an
  // array that is too short.
  EXPECT_EQ(MessageOf([&] { FormatWithArray(code, TVar::FromString("%"), TVar(), false); }),
            "Not enough supplied values by array expression");
}

TEST_F(FormattingArrays, PrintingWritesEachPieceInItsOwnColour) {
  AnsiString result =
      Format("a %[3R] b % c", {Coloured("x", 255, "b"), TVar::FromString("y")}, true);
  EXPECT_EQ(result, "a   x b y c");
  // Three stretches of format text and two values make five writes. Padding is done before
  // writing, so the coloured piece is "  x" with its blanks. Only the last piece ends the line,
  // and the returned text has no line break.
  ASSERT_EQ(host.Writes.size(), 5u);
  struct Piece {
    const char* text;
    TOutputColourKind colour;
    bool fontStyle;
    bool newLine;
  } expected[] = {
      {"a ", ocFontColour, true, false},  {"  x", ocRGB, false, false},
      {" b ", ocFontColour, true, false}, {"y", ocFontColour, true, false},
      {" c", ocFontColour, true, true},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TOutputPiece& p = host.Writes[i].Piece;
    EXPECT_EQ(p.Text, expected[i].text);
    EXPECT_EQ(p.ColourKind, expected[i].colour);
    EXPECT_EQ(p.FontStyle, expected[i].fontStyle);
    EXPECT_EQ(p.NewLine, expected[i].newLine);
  }
  EXPECT_EQ(host.Writes[1].Piece.RGB, 255u);
  EXPECT_EQ(host.Writes[1].Piece.Style, osBold);
}

TEST_F(FormattingArrays, AColouredFormatGivesTheDefaultColourAndStyle) {
  TVar format = Coloured("n=%", RGBColor(0, 255, 0), "i");
  TVar values = ArrayOf({TVar::FromInt(5)});
  EXPECT_EQ(FormatWithArray(code, format, values, true), "n=5");
  // Text and value both take the format's colour and style, since the plain 5 brings none of its
  // own. The format ends with its placeholder, yet a third write follows the value; the recorded
  // text shows that it adds only the line break.
  ASSERT_EQ(host.Writes.size(), 3u);
  for (const auto& w : host.Writes) {
    EXPECT_EQ(w.Piece.RGB, 0x00FF00u);
    EXPECT_EQ(w.Piece.Style, osItalic);
  }
  EXPECT_EQ(host.TextOf(kPane), "n=5\r\n");
  format.Clear();
  values.Clear();
}

// Pieces are written while the format is being read, so an error does not take back what came
// before it. No line break follows the "a", because the closing piece is never reached.
TEST_F(FormattingArrays, TheTextBeforeAMissingValueIsWrittenFirst) {
  EXPECT_EQ(MessageOf([&] { Format("a%", {}, true); }),
            "Not enough supplied values by array expression");
  EXPECT_EQ(host.TextOf(kPane), "a");
}

TEST_F(FormattingArrays, PrintedValuesTakeTheirColourOnlyWhenColoured) {
  TVar coloured = Coloured("hot", 255, "u");
  PrintValue(code, coloured, true);
  PrintValue(code, TVar::FromFloat(1.5L), false);
  ASSERT_EQ(host.Writes.size(), 2u);
  EXPECT_EQ(host.Writes[0].Piece.Text, "hot");
  EXPECT_EQ(host.Writes[0].Piece.Style, osUnderline);
  EXPECT_EQ(host.Writes[1].Piece.Text, "1.5");
  EXPECT_EQ(host.Writes[1].Piece.ColourKind, ocFontColour);
  EXPECT_TRUE(IsVCSStruct(coloured));
  coloured.Clear();

  // All three fields V, C and S must be present. An empty S is enough, and further fields do no
  // harm.
  TVar partial;
  TStruc* s = TStruc::Create(partial, false);
  s->SetFieldString("V", "x");
  s->SetFieldInt("C", 1);
  EXPECT_FALSE(IsVCSStruct(partial));
  s->SetFieldString("S", "");
  s->SetFieldString("EXTRA", "");
  EXPECT_TRUE(IsVCSStruct(partial));
  partial.Clear();
  EXPECT_FALSE(IsVCSStruct(TVar::FromInt(1)));
}

// ---- delimited text --------------------------------------------------------------------

TEST(FormattingDelimited, PartsAreCountedUpToTheFirstZeroByte) {
  // The count is one more than the delimiters, except that empty text has no parts. The explicit
  // length 4 keeps the zero byte and what follows it in the string; otherwise the last case would
  // test plain "a".
  struct Case {
    std::string text;
    int32_t count;
  } cases[] = {{"", 0}, {"a", 1}, {"a|b|", 3}, {"|", 2}, {std::string("a\0|b", 4), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountDelimitedParts(c.text, '|'), c.count);
  }
}

// Numbers run from 1 at the front and from -1 at the back, and 0 is never found. Empty text is
// uneven: part 1 is found as an empty part, although the count is 0, while -1 is not found.
TEST(FormattingDelimited, PartsAreFoundByNumberFromEitherEnd) {
  struct Case {
    const char* text;
    int32_t n;
    const char* part; // nullptr: not found
  } cases[] = {
      {"a|b|c", 1, "a"},     {"a|b|c", 2, "b"},      {"a|b|c", -1, "c"}, {"a|b|c", -3, "a"},
      {"a|b|", 3, ""},       {"a|b|", -1, ""},       {"", 1, ""},        {"a|b|c", 4, nullptr},
      {"a|b|c", 0, nullptr}, {"a|b|c", -4, nullptr}, {"", 2, nullptr},   {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.n));
    if (c.part) {
      EXPECT_EQ(GetDelimitedPart(c.text, c.n, '|'), c.part);
    } else {
      EXPECT_EQ(MessageOf([&] { GetDelimitedPart(c.text, c.n, '|'); }),
                "Part of Delimited text not found");
    }
  }
  int32_t start = 0, length = 0;
  FindDelimitedPart("ab|cde|f", 2, '|', start, length);
  // The start is counted from 1: "ab|" takes three characters, so "cde" begins at 4.
  EXPECT_EQ(start, 4);
  EXPECT_EQ(length, 3);
}

TEST(FormattingDelimited, SettingAPartLeavesTheOthersAsTheyWere) {
  struct Case {
    std::string text;
    int32_t n;
    const char* part;
    std::string result;
  } cases[] = {
      {"a|b|c", 2, "long", "a|long|c"},
      {"a|bbb|c", 2, "", "a||c"},
      {"a|b|", 3, "z", "a|b|z"},
      {"a|b|c", -1, "Z", "a|b|Z"},
      {"", 1, "new", "new"},
      {std::string("a|b\0tail", 8), 2, "XY", std::string("a|XY\0tail", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.n));
    AnsiString text(c.text);
    SetDelimitedPart(text, c.part, '|', c.n);
    EXPECT_EQ(text.str(), c.result);
  }
  AnsiString text("a|b");
  EXPECT_EQ(MessageOf([&] { SetDelimitedPart(text, "x", '|', 3); }),
            "Part of Delimited text not found");
  // A failed set must leave the caller's text untouched; a missing part is not appended.
  EXPECT_EQ(text, "a|b");
}

TEST(FormattingDelimited, WithoutADelimiterTheCodesSeparatorIsUsed) {
  TCodes code;
  code.SetSeparator(';');
  // With ';' as separator, '|' is ordinary text and stays inside the part.
  EXPECT_EQ(GetDelimitedPart(code, "a;b|c", 2), "b|c");
  AnsiString text("a;b");
  SetDelimitedPart(code, text, "x", 1);
  EXPECT_EQ(text, "x;b");
  EXPECT_EQ(DelimiterOf(code, ""), ';');
  // Of a longer delimiter text only the first character counts.
  EXPECT_EQ(DelimiterOf(code, ",."), ',');
}

TEST(FormattingDelimited, EveryPartIsVisitedTheLastOneIncluded) {
  std::vector<std::string> seen;
  ForEachDelimitedPart("ab||c|", '|', [&](std::string_view part, int32_t n, int32_t start) {
    seen.push_back(std::to_string(n) + ":" + std::to_string(start) + ":" + std::string(part));
  });
  // Each entry is number, start and part. The final empty part starts at 7, one past the six
  // characters, so a visitor must not read a character at that start.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1:ab", "2:4:", "3:5:c", "4:7:"}));
  seen.clear();
  ForEachDelimitedPart("", '|', [&](std::string_view, int32_t, int32_t) { seen.push_back("x"); });
  EXPECT_TRUE(seen.empty());

  TVar holder;
  TMemArr* array = TMemArr::Create(holder, false);
  ForEachDelimitedPart("x,y,", ',', [&](std::string_view part, int32_t, int32_t) {
    AddDelimitedPartToArray(*array, part);
  });
  // The trailing comma yields a third, empty element; array elements are numbered from 1.
  ASSERT_EQ(array->Count(), 3);
  EXPECT_EQ(array->GetString(1), "x");
  EXPECT_EQ(array->GetString(3), "");
  holder.Clear();
}

// ---- small services ----------------------------------------------------------------------

TEST(FormattingText, XMLEscapingReplacesMarkupBlanksAndLineBreaks) {
  EXPECT_EQ(XMLEscape("a & b<c>\"d\"\r\n"), "a&#32;&amp;&#32;b&lt;c&gt;\"d\"&#13;&#10;");
  // Escaping does not notice text that is already escaped, so a second pass changes it again;
  // apply it once.
  EXPECT_EQ(XMLEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(XMLEscape(""), "");
}

TEST(FormattingText, JoiningColoursAndNumbers) {
  std::vector<std::string> items{"", "one", "two", "three"};
  auto getter = [&](int32_t i) { return AnsiString(items[static_cast<size_t>(i)]); };
  // Both ends of the range are included and the getter receives the index itself, so item 0 is not
  // touched here. A range that runs backwards gives empty text.
  EXPECT_EQ(JoinListItems(1, 3, '|', getter), "one|two|three");
  EXPECT_EQ(JoinListItems(2, 2, '|', getter), "two");
  EXPECT_EQ(JoinListItems(3, 1, '|', getter), "");

  // Red lies in the lowest byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
  EXPECT_EQ(RGBColor(1, 2, 3), 0x030201);
  EXPECT_EQ(RGBColor(255, 255, 255), 0xFFFFFF);

  TVar v = TVar::FromString("old");
  // Success replaces the old text value with a float, and blanks around the number are accepted.
  // On failure the variable keeps what it had; the K suffix that the E format writes is not read
  // back.
  EXPECT_TRUE(TryStrToFloatValue(" 2.5e1 ", v));
  EXPECT_EQ(v.Kind, vkFloat);
  EXPECT_EQ(v.FloatValue(), 25.0L);
  TVar w = TVar::FromString("keep");
  EXPECT_FALSE(TryStrToFloatValue("1K", w));
  EXPECT_EQ(w.Text, "keep");
}

} // namespace
