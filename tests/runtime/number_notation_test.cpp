/*
 * Tables of literals run through Scan or ScanFailure, which wrap ScanNumber and collect its value,
 * canonical text, position or error for comparison. Positions are 1-based: a scan starts at the
 * literal's first character and leaves the position on its last one. A randomized test holds
 * ScanNumber, ScanNumberValue and StrToNumber against ScanNumberGeneral bit by bit. The formatter
 * is tested by the text it writes and by the rounded value it leaves in its argument, and some of
 * its texts go back through StrToNumber. The date tests change the shared FormatSettings, so they
 * run in a fixture that restores it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "tests/support/messages.h"

namespace torvan {
using torvan::test::MessageOf;

namespace {

// A NaN compares unequal even to itself, so rows that expect it are checked with std::isnan.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// Scanner results compare within a few units in the last place: a suffix
// or an exponent multiplies two rounded reads.
bool Near(long double a, long double b) {
  // Equal infinities must be accepted here, because their difference is NaN and would fail the
  // test below. An expected value of 0 also depends on this line, since its tolerance below is 0.
  if (a == b) return true;
  // The tolerance is relative to the expected value: for b = 2000 it is 2e-15. The step between
  // 80-bit floats near 1 is about 1.1e-19, so 1e-18 leaves room for a few of them.
  return std::fabs(a - b) <= std::fabs(b) * 1e-18L;
}

// Position goes in as the start of the scan and comes out where the scanner left it.
struct ScanResult {
  long double Value = 0;
  std::string Canonical;
  int Position = 0;
};

ScanResult Scan(std::string_view text, bool strict, int position = 1) {
  ScanResult r;
  // A marker instead of an empty text, so that a scanner which forgets to write its canonical text
  // shows up, above all where "" is expected.
  AnsiString canonical = "untouched";
  r.Position = position;
  // An exception from here passes through to the caller and the partly filled result is lost, so
  // error cases go through ScanFailure instead.
  ScanNumber(text, r.Position, strict, canonical, r.Value);
  r.Canonical = canonical.str();
  return r;
}

// What a failing scan raised: the kind tells conversion errors from plain ones.
struct Failure {
  std::string Kind;
  std::string Message;
};

Failure ScanFailure(std::string_view text, bool strict) {
  try {
    // The result is dropped on purpose; only what the scan raises counts here.
    Scan(text, strict);
  } catch (const EConvertError& e) {
    // Handlers are tried in order, so the narrower conversion error has to come before the general
    // one, or every failure would be reported as "plain".
    return {"convert", e.Message()};
  } catch (const Exception& e) {
    return {"plain", e.Message()};
  }
  // A text that scans without an error gets a kind that no row expects, so a missing error fails
  // the comparison instead of passing unnoticed.
  return {"none", ""};
}

// The "!" dates read with the short date format; tests pin it.
class NumberDateTest : public ::testing::Test {
 protected:
  // The settings are shared by the whole process. The copy taken here goes back in TearDown, which
  // gtest also runs after a failed assertion, so later tests see the old formats.
  void SetUp() override { saved_ = FormatSettings(); }
  void TearDown() override { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

// A literal that strict mode must consume to its last character, with its value and the canonical
// decimal text.
struct StrictCase {
  const char* Text;
  long double Value;
  const char* Canonical;
};

TEST(NumberScan, StrictLiterals) {
  // Kept out of the table because the rows hold plain C strings; the case built from it follows
  // the loop.
  const std::string ones32(32, '1');
  const std::vector<StrictCase> cases = {
      {"0", 0, "0"},
      {"12", 12, "12"},
      {"-12", -12, "-12"},
      {"007", 7, "007"},
      {"1.5", 1.5L, "1.5"},
      {"-0.25", -0.25L, "-0.25"},
      {"1e3", 1000, "1000"},
      {"1E3", 1000, "1000"},
      {"2e+2", 200, "200"},
      {"1.5e-3", 0.0015L, "0.0015"},
      {"-4.5E1", -45, "-45"},
      // Engineering suffixes: the canonical text is the scaled value.
      {"1f", 1e-15L, "1E-15"},
      {"2p", 2e-12L, "2E-12"},
      {"3n", 3e-9L, "3E-9"},
      {"4u", 4e-6L, "4E-6"},
      {"15u", 15e-6L, "0.000015"},
      {"1m", 0.001L, "0.001"},
      {"2K", 2000, "2000"},
      {"1MEG", 1e6L, "1000000"},
      {"2.5G", 2.5e9L, "2500000000"},
      {"3T", 3e12L, "3000000000000"},
      {"5%", 0.05L, "0.05"},
      {"-1.5K", -1500, "-1500"},
      // A "-" followed by a fraction still reads: the "." row needs only a digit after it.
      {"-.5", -0.5L, "-.5"},
      // "$" and "#": unsigned 32-bit values, leading zeros not counted.
      {"$FF", 255, "255"},
      {"$ff", 255, "255"},
      {"$aBc", 2748, "2748"},
      {"$FFFFFFFF", 4294967295.0L, "4294967295"},
      {"$000000001", 1, "1"},
      {"$00000000000", 0, "0"},
      {"$", 0, "0"},
      {"#101", 5, "5"},
      {"#", 0, "0"},
      {"#0000000000000000000000000000000000000001", 1, "1"},
      {"#10000000000000000000000000000000", 2147483648.0L, "2147483648"},
  };
  for (const auto& c : cases) {
    ScanResult r = Scan(c.Text, true);
    // Values are compared with Near because a scaled literal is a product: "15u" is 15 times 1e-6,
    // and neither that factor nor the result is exact in binary.
    EXPECT_TRUE(Near(r.Value, c.Value)) << c.Text << " gave " << FloatToText(r.Value, 18).str();
    EXPECT_EQ(r.Canonical, c.Canonical) << c.Text;
    // In strict mode the last character of the literal is the last of the text, so the end
    // position equals the length: "2.5G" ends at 4.
    EXPECT_EQ(r.Position, static_cast<int>(std::string_view(c.Text).size())) << c.Text;
  }
  // 32 ones are 2^32 - 1, the largest value that "#" accepts; one more digit is the error case in
  // StrictErrors.
  ScanResult all = Scan("#" + ones32, true);
  EXPECT_EQ(all.Value, 4294967295.0L);
  EXPECT_EQ(all.Canonical, "4294967295");
}

TEST(NumberScan, LongExponentsAndRangeLimits) {
  // Exponent digits are never cut short.
  std::string longExponent = "1e" + std::string(300, '0') + "3";
  // The exponent is 300 zeros and a 3, so the value is 1 times 10^3. A reader with a limited digit
  // buffer would see only zeros and return 1.
  EXPECT_EQ(Scan(longExponent, true).Value, 1000);
  // Far below the smallest long double, about 3.6e-4951: the value becomes 0 without an error,
  // unlike a number that is too large.
  EXPECT_EQ(Scan("1e-5000", true).Value, 0);
  // The largest finite long double has to come back exactly, neither refused nor turned into
  // infinity.
  EXPECT_EQ(Scan("1.18973149535723176502e4932", true).Value,
            std::numeric_limits<long double>::max());
  // The limit is about 1.19e4932, so already the conversion of this text is refused, with the
  // platform's message and not the scanner's own.
  EXPECT_EQ(ScanFailure("1e4933", true).Message, "'1e4933' is not a valid floating point value");
  // Two reads that fit can still multiply out of range.
  Failure overflow = ScanFailure("10e4932", true);
  // Here 10 and 1e4932 both convert, and only their product 1e4933 is too large. The plain kind
  // shows that the multiplication failed and not the reading of the text.
  EXPECT_EQ(overflow.Kind, "plain");
  EXPECT_EQ(overflow.Message, "Floating point overflow");
}

// Kind holds one of the words that ScanFailure returns, "convert" or "plain".
struct FailureCase {
  const char* Text;
  const char* Kind;
  const char* Message;
};

// Three sources of errors are told apart: the scanner's own format error with the whole text in
// brackets, the platform's conversion messages naming just the piece it was given, and the plain
// errors for too many "$" or "#" digits.
TEST(NumberScan, StrictErrors) {
  const std::vector<FailureCase> cases = {
      {"1M", "convert", "Invalid numeric format (1M)"},
      {"1Meg", "convert", "Invalid numeric format (1Meg)"},
      {"1ME", "convert", "Invalid numeric format (1ME)"},
      {"2k", "convert", "Invalid numeric format (2k)"},
      {"1.e3", "convert", "Invalid numeric format (1.e3)"},
      {"1.", "convert", "Invalid numeric format (1.)"},
      {".5", "convert", "Invalid numeric format (.5)"},
      {"+5", "convert", "Invalid numeric format (+5)"},
      {"1e3K", "convert", "Invalid numeric format (1e3K)"},
      {"12ab", "convert", "Invalid numeric format (12ab)"},
      {"1e", "convert", "Invalid numeric format (1e)"},
      {"1ex", "convert", "Invalid numeric format (1ex)"},
      {"1.5.3", "convert", "Invalid numeric format (1.5.3)"},
      {" 5", "convert", "Invalid numeric format ( 5)"},
      {"5 ", "convert", "Invalid numeric format (5 )"},
      {"1MEGx", "convert", "Invalid numeric format (1MEGx)"},
      {"2KK", "convert", "Invalid numeric format (2KK)"},
      {"$FFG", "convert", "Invalid numeric format ($FFG)"},
      {"#102", "convert", "Invalid numeric format (#102)"},
      {"-$FF", "convert", "Invalid numeric format (-$FF)"},
      {"abc", "convert", "Invalid numeric format (abc)"},
      // A Ctrl-Z byte is a character like any other, not the end of the text.
      {"1\x1a", "convert", "Invalid numeric format (1\x1a)"},
      {"\x1a", "convert", "Invalid numeric format (\x1a)"},
      // Reads that the platform refuses keep its own messages.
      {"-", "convert", "'-' is not a valid floating point value"},
      {"1e+", "convert", "'1e+' is not a valid floating point value"},
      // The exponent is read on its own, so the message names "1e" + sign.
      {"2E-", "convert", "'1e-' is not a valid floating point value"},
      {"-e5", "convert", "'-' is not a valid floating point value"},
      {"!", "convert", "'' is not a valid date"},
      {"!32/01/2020", "convert", "'32/01/2020' is not a valid date"},
      // Radix limits are plain errors.
      {"$123456789", "plain", "Hexadecimal number too big"},
      {"#111111111111111111111111111111111", "plain", "Binary number too big"},
  };
  for (const auto& c : cases) {
    Failure f = ScanFailure(c.Text, true);
    // Kind and message are checked separately, since code that catches only conversion errors
    // would let a plain one with the same words through.
    EXPECT_EQ(f.Kind, c.Kind) << c.Text;
    EXPECT_EQ(f.Message, c.Message) << c.Text;
  }
}

// Start and End are both 1-based positions in the whole text. In "x=3.25;" the literal occupies
// characters 3 to 6, so a scan from 3 must leave 6.
struct LenientCase {
  const char* Text;
  int Start;
  long double Value;
  int End; // position of the literal's last character
};

TEST(NumberScan, LenientStopsWhereTheNumberStops) {
  // The Ctrl-Z row is written as two adjacent strings because a hex escape takes every hex digit
  // that follows it; in one string the 2 would become part of the escape.
  const std::vector<LenientCase> cases = {
      {"12ab", 1, 12, 2},
      {"1e3K", 1, 1000, 3}, // no suffix after an exponent
      {"2k", 1, 2, 1},      // lower-case k is no suffix
      {"1MEG+2", 1, 1e6L, 4},
      {"x=3.25;", 3, 3.25L, 6},
      {"a+1m*2", 3, 0.001L, 4},
      {"5%)", 1, 0.05L, 2},
      {"$1Fz", 1, 31, 3},
      {"#1012", 1, 5, 4},
      {"1.5.3", 1, 1.5L, 3},
      {"7 ", 1, 7, 1},
      {"1\x1a"
       "2",
       1, 1, 1},
      {"-3,4", 1, -3, 2},
  };
  for (const auto& c : cases) {
    ScanResult r = Scan(c.Text, false, c.Start);
    EXPECT_TRUE(Near(r.Value, c.Value)) << c.Text;
    // The position stays on the last character used, so the caller goes on at End + 1: after
    // "1MEG" in "1MEG+2" the position is 4 and the plus sign is at 5.
    EXPECT_EQ(r.Position, c.End) << c.Text;
  }
}

TEST(NumberScan, EmptyRestGivesZeroAndKeepsThePosition) {
  for (bool strict : {false, true}) {
    ScanResult r = Scan("", strict);
    EXPECT_EQ(r.Value, 0);
    // Scan passed in "untouched", so an empty text here proves that the scanner clears it even
    // when there is nothing to read.
    EXPECT_EQ(r.Canonical, "");
    EXPECT_EQ(r.Position, 1);
    // Position 3 is one past the end of "12". Nothing is left to read, and the position must not
    // move in either mode.
    r = Scan("12", strict, 3);
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(r.Canonical, "");
    EXPECT_EQ(r.Position, 3);
  }
}

// ScanNumber's short cut for plain decimals, and the value-only scan,
// against the general scanner: the same value to the bit, the same
// canonical text, the same position, or the same error (kind, message and
// where the position was left), in both modes, on random literals of every
// notation followed by what may come after a number in a program.
TEST(NumberScan, PlainDecimalsAgreeWithTheGeneralScannerToTheBit) {
  // The start values are unlikely results, so a scan that returns without writing its outputs
  // differs from one that wrote them.
  struct Outcome {
    std::string Error;
    long double Value = -7;
    std::string Canonical = "untouched";
    int Position = 0;
  };
  // The scan writes straight into o.Position, so after an exception the outcome still shows where
  // the position was left.
  auto run = [](auto&& scan, int start) {
    Outcome o;
    o.Position = start;
    try {
      scan(o);
    } catch (const EConvertError& e) {
      o.Error = "convert: " + e.Message();
    } catch (const Exception& e) {
      o.Error = "plain: " + e.Message();
    }
    return o;
  };
  using TScan = void (*)(std::string_view, int&, bool, AnsiString&, long double&);
  auto scanned = [&](TScan scan, const std::string& text, int start, bool strict) {
    return run(
        [&](Outcome& o) {
          AnsiString canonical = "untouched";
          scan(text, o.Position, strict, canonical, o.Value);
          // Reached only if the scan did not raise. After an error both sides keep the initial
          // "untouched", so canonical texts are in effect compared for successful scans only.
          o.Canonical = canonical.str();
        },
        start);
  };
  auto compare = [&](const std::string& text, int start, bool strict) {
    // The general scanner is the reference; the other two runs start from the same text, position
    // and mode.
    const Outcome general = scanned(ScanNumberGeneral, text, start, strict);
    const Outcome fast = scanned(ScanNumber, text, start, strict);
    const Outcome valueOnly =
        run([&](Outcome& o) { o.Value = ScanNumberValue(text, o.Position, strict); }, start);
    const std::string where =
        "'" + text + "' from " + std::to_string(start) + (strict ? " strict" : " lenient");
    // A failed ASSERT leaves only this lambda and not the test, which is why the random loop asks
    // for fatal failures after each call.
    ASSERT_EQ(fast.Error, general.Error) << where;
    ASSERT_EQ(fast.Position, general.Position) << where;
    ASSERT_EQ(fast.Canonical, general.Canonical) << where;
    ASSERT_EQ(valueOnly.Error, general.Error) << where;
    ASSERT_EQ(valueOnly.Position, general.Position) << where;
    if (general.Error.empty()) {
      // An 80-bit float fills 10 bytes and the rest of a long double is padding with undefined
      // content, so only 10 bytes are compared. Unlike ==, this also tells -0 from 0.
      ASSERT_EQ(std::memcmp(&fast.Value, &general.Value, 10), 0) << where;
      ASSERT_EQ(std::memcmp(&valueOnly.Value, &general.Value, 10), 0) << where;
    }
    // StrToNumber takes neither a mode nor a position. It works like a strict scan from the first
    // character, so only those runs can be compared with it.
    if (strict && start == 1) {
      const Outcome converted = run([&](Outcome& o) { o.Value = StrToNumber(text); }, 1);
      ASSERT_EQ(converted.Error, text.empty() ? "" : general.Error) << where;
      if (converted.Error.empty() && !text.empty()) {
        ASSERT_EQ(std::memcmp(&converted.Value, &general.Value, 10), 0) << where;
      }
    }
  };
  // A fixed seed, so a failure comes back with the same literals on the next run.
  std::mt19937_64 random(4342);
  // Gives 0 to n - 1; n must not be 0.
  auto pick = [&](uint64_t n) { return random() % n; };
  auto digits = [&](size_t n) {
    std::string d;
    for (size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + pick(10));
    return d;
  };
  // The list mixes real suffixes, near misses such as "ME" and "g", exponents that are incomplete
  // or out of range, and characters that end a number. The empty entry lets the literal end the
  // text.
  static const char* const kAfter[] = {
      "",  " ", "+1", ")",  ";",  ",",    ".",    ".5", "..", "e",      "E5",     "e+3", "e-",
      "K", "k", "m",  "u",  "M",  "MEG",  "ME",   "G",  "T",  "%",      "f",      "p",   "n",
      "x", "A", "_",  "\r", "\n", "\x1a", "\xe9", "/2", "*",  "e99999", "E-4951", "g",   "Z",
  };
  // Hand-picked limits that random digits would rarely hit, such as 18446744073709551616, which is
  // 2^64 and one more than an unsigned 64-bit integer holds, or a 1 with 5000 zeros, beyond the
  // long double range.
  const std::vector<std::string> kFixed = {
      "0",
      "-0",
      "-",
      "--1",
      "-.5",
      ".5",
      "5.",
      "5.x",
      "1.2.3",
      "$FF",
      "$",
      "#101",
      "#",
      "#0102",
      "$FFFFFFFFF",
      "999999999999999999",
      "9999999999999999999",
      "1e27",
      "1e-4951",
      "18446744073709551616",
      "0.000000000000000000000000000001",
      "1" + std::string(5000, '0'),
      "-12.5K",
      "3MEG",
      "2e3K",
      "1.18973149535723176502e4932",
      "1.2e4932K",
      "",
  };
  for (const std::string& text : kFixed)
    for (bool strict : {false, true})
      compare(text, 1, strict);
  for (int round = 0; round < 100000; ++round) {
    std::string literal;
    switch (pick(8)) {
    // One digit repeated one to nine times. Nine digits other than 0 pass the limit of 32 bits, so
    // the error path is drawn too; the binary case does the same with up to 34 digits.
    case 0: literal = "$" + std::string(1 + pick(9), "0123456789ABCDEFabcdef"[pick(22)]); break;
    case 1: literal = "#" + std::string(1 + pick(34), "01"[pick(2)]); break;
    default:
      if (pick(3) == 0) literal = "-";
      if (pick(6) == 0) literal += std::string(pick(5), '0');
      // One literal in eight has no digits before the point, giving forms like "-" and ".5". The
      // others have up to 20 digits, or up to 40 in a quarter of the cases, more than a 64-bit
      // integer can hold.
      literal += digits(pick(8) == 0 ? 0 : 1 + pick(pick(4) == 0 ? 40 : 20));
      // Half of the literals get a point, and one in six of those has nothing after it, as in
      // "5.".
      if (pick(2)) literal += "." + digits(pick(6) == 0 ? 0 : 1 + pick(22));
      break;
    }
    // A prefix of five characters moves the start to 6, which catches code that mixes up positions
    // in the text with lengths of the literal.
    const std::string before = pick(4) == 0 ? "x := " : "";
    const std::string text = before + literal + kAfter[pick(std::size(kAfter))];
    const int start = static_cast<int>(before.size()) + 1;
    compare(text, start, pick(2) == 0);
    // Stops at the first difference; otherwise one fault could be reported for many of the 100000
    // rounds.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(NumberScan, LenientErrorsHaveNoText) {
  // Lenient mode still raises for these: it may stop after a complete number, but "1.x" or "1ex"
  // breaks off inside one, and "+5" does not start one.
  for (const char* text : {"1M", "1Meg", "1.x", "1.e3", "+5", ".5", "1ex"}) {
    Failure f = ScanFailure(text, false);
    EXPECT_EQ(f.Kind, "convert") << text;
    EXPECT_EQ(f.Message, "Invalid numeric format") << text;
  }
  EXPECT_EQ(ScanFailure("-", false).Message, "'-' is not a valid floating point value");
  // The platform's message names the piece it was asked to convert, so the semicolon after it does
  // not appear.
  EXPECT_EQ(ScanFailure("1e+;", false).Message, "'1e+' is not a valid floating point value");
}

TEST_F(NumberDateTest, DatesReadInTheShortDateFormat) {
  FormatSettings().DateSeparator = '/';
  FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  ScanResult r = Scan("!31/12/2020", true);
  EXPECT_EQ(r.Value, 44196);
  EXPECT_EQ(r.Canonical, "44196");
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
  EXPECT_EQ(Scan("!1/1/1900", true).Value, 2);
  r = Scan("!1/2/2020+1", false);
  // With the day first this is 1 February 2020. Read with the month first it would be 2 January,
  // which is 43832.
  EXPECT_EQ(r.Value, 43862);
  EXPECT_EQ(r.Position, 9);
  // The same digits are a date or an error depending on the format alone: read with the day first,
  // this text has the month 31.
  EXPECT_EQ(ScanFailure("!12/31/2020", true).Message, "'12/31/2020' is not a valid date");

  FormatSettings().ShortDateFormat = "mm/dd/yyyy";
  EXPECT_EQ(Scan("!12/31/2020", true).Value, 44196);
  EXPECT_EQ(ScanFailure("!31/12/2020", true).Message, "'31/12/2020' is not a valid date");
}

TEST(NumberStrToNumber, EmptyIsZeroElseStrict) {
  // An empty text gives 0 without an error, so callers that need to tell it from "0" have to check
  // first.
  EXPECT_EQ(StrToNumber(""), 0);
  EXPECT_EQ(StrToNumber("2K"), 2000);
  EXPECT_EQ(StrToNumber("$10"), 16);
  EXPECT_EQ(StrToNumber("-1.5e2"), -150);
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToNumber("12ab"); }),
            "Invalid numeric format (12ab)");
}

TEST(NumberRadixToDecimalText, DigitsLimitsAndErrors) {
  EXPECT_EQ(RadixToDecimalText("FF", 16).str(), "255");
  EXPECT_EQ(RadixToDecimalText("ffffffff", 16).str(), "4294967295");
  EXPECT_EQ(RadixToDecimalText("000000000001", 16).str(), "1");
  EXPECT_EQ(RadixToDecimalText("0", 16).str(), "0");
  EXPECT_EQ(RadixToDecimalText("", 2).str(), "0");
  EXPECT_EQ(RadixToDecimalText("0000", 2).str(), "0");
  EXPECT_EQ(RadixToDecimalText("101", 2).str(), "5");
  EXPECT_EQ(RadixToDecimalText(std::string(32, '1'), 2).str(), "4294967295");
  // 33 characters, yet accepted: the limit applies to the digits left after the leading zeros.
  EXPECT_EQ(RadixToDecimalText("0" + std::string(32, '1'), 2).str(), "4294967295");

  struct Bad {
    std::string Digits;
    int Radix;
    const char* Message;
  };
  // The radix decides which digits are allowed: "1A" would be 26 in base 16 but is refused in base
  // 2. A sign counts as a wrong digit too.
  for (const auto& b : std::vector<Bad>{{"123456789", 16, "Hexadecimal number too big"},
                                        {std::string(33, '1'), 2, "Binary number too big"},
                                        {"FG", 16, "Wrong Hex Digit"},
                                        {"12", 2, "Wrong Hex Digit"},
                                        {"1A", 2, "Wrong Hex Digit"},
                                        {"-1", 16, "Wrong Hex Digit"}}) {
    try {
      RadixToDecimalText(b.Digits, b.Radix);
      // Reached only if the call returned; without this line a missing error would pass.
      ADD_FAILURE() << b.Digits << " raised nothing";
    } catch (const EConvertError&) {
      ADD_FAILURE() << b.Digits << " is a plain error, not a conversion error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), b.Message) << b.Digits;
    }
  }
}

// Input and expected output of one call. In the tests that follow, Mode 0 writes decimals, 1
// hexadecimal and 2 binary; Engineering asks for a suffix, and KeepZeros keeps the zeros that fill
// up the decimals.
struct FormatCase {
  long double Value;
  int Decimals;
  bool Engineering;
  int Mode;
  bool KeepZeros;
  const char* Text;
  long double Rounded; // the value afterwards
};

TEST(FormatNumberText, DecimalMode) {
  // The number in the argument is rounded along with the text: -1234.5678 with three decimals
  // shows "-1,234.568" and leaves -1234.568. A half rounds up, as in 2.5 to 3, and a small
  // negative that rounds away shows "0" without a sign.
  const std::vector<FormatCase> cases = {
      {1234567.891L, 2, false, 0, false, "1,234,567.89", 1234567.89L},
      {1.5L, 2, false, 0, false, "1.5", 1.5L},
      {1.5L, 2, false, 0, true, "1.50", 1.5L},
      {2, 2, false, 0, false, "2", 2},
      {100, 2, false, 0, false, "100", 100}, // zeros stop at the point
      {1000, 0, false, 0, false, "1,000", 1000},
      {2.5L, 0, false, 0, false, "3", 3},
      {1234.5L, 0, false, 0, false, "1,235", 1235},
      {0.125L, 2, false, 0, false, "0.13", 0.13L},
      {-0.001L, 2, false, 0, false, "0", 0},
      {-1234.5678L, 3, false, 0, false, "-1,234.568", -1234.568L},
      {1.0L / 3, 4, false, 0, false, "0.3333", 0.3333L},
      {1e20L, 2, false, 0, false, "1E20", 1e20L},
      {1.5e25L, 2, false, 0, true, "1.5E25", 1.5e25L},
      {7, -3, false, 0, false, "7", 7}, // no negative decimals
      {0.1L, 40, false, 0, true, "0.100000000000000000", 0.1L},
      {kNaN, 2, false, 0, false, "Error", kNaN},
      {kInf, 2, false, 0, false, "Error", kInf},
      {-kInf, 2, true, 0, false, "Error", -kInf},
  };
  for (const auto& c : cases) {
    long double value = c.Value;
    AnsiString text = "before";
    // The value is passed by reference and may come back changed, so each row works on its own
    // copy.
    FormatNumberText(value, c.Decimals, c.Engineering, text, c.Mode, c.KeepZeros);
    EXPECT_EQ(text.str(), c.Text) << FloatToText(c.Value).str();
    if (std::isnan(c.Rounded))
      EXPECT_TRUE(std::isnan(value));
    else
      EXPECT_TRUE(Near(value, c.Rounded)) << c.Text << " left " << FloatToText(value, 18).str();
  }
}

TEST(FormatNumberText, EngineeringMode) {
  // The suffix is chosen from the size of the value and the decimals apply after scaling: 0.001234
  // is 1.234m, shown as "1.23m", which leaves 0.00123. Tera is the largest scale, so 5e15 becomes
  // "5,000T".
  const std::vector<FormatCase> cases = {
      {5000, 2, true, 0, false, "5K", 5000},
      {0, 2, true, 0, false, "0", 0},
      {2.5e6L, 2, true, 0, false, "2.5MEG", 2.5e6L},
      {1, 2, true, 0, false, "1", 1},
      {0.5L, 2, true, 0, false, "500m", 0.5L},
      {0.001234L, 2, true, 0, false, "1.23m", 0.00123L},
      {1.5e-9L, 2, true, 0, false, "1.5n", 1.5e-9L},
      {4.7e-12L, 2, true, 0, false, "4.7p", 4.7e-12L},
      {2.2e-6L, 2, true, 0, false, "2.2u", 2.2e-6L},
      {1e-15L, 2, true, 0, false, "1f", 1e-15L},
      {3.3e9L, 2, true, 0, false, "3.3G", 3.3e9L},
      {3e12L, 2, true, 0, false, "3T", 3e12L},
      {5e15L, 2, true, 0, false, "5,000T", 5e15L},
      {-5000, 2, true, 0, false, "-5K", -5000},
      {5000, 2, true, 0, true, "5.00K", 5000},
      {47000, 0, true, 0, false, "47K", 47000},
      // Below the femto range the tera scale applies and the value rounds to 0.
      {1e-16L, 2, true, 0, false, "0", 0},
      // Rounding can reach the next thousand without changing the suffix.
      {999.999L, 2, true, 0, false, "1,000", 1000},
  };
  for (const auto& c : cases) {
    long double value = c.Value;
    AnsiString text;
    FormatNumberText(value, c.Decimals, c.Engineering, text, c.Mode, c.KeepZeros);
    EXPECT_EQ(text.str(), c.Text) << FloatToText(c.Value).str();
    EXPECT_TRUE(Near(value, c.Rounded)) << c.Text << " left " << FloatToText(value, 18).str();
  }
}

TEST(FormatNumberText, HexadecimalAndBinaryModes) {
  // Values are truncated and written as 32-bit two's complement: -3.9 becomes -3, which is
  // FFFFFFFD. 4294967301 is 2^32 + 5, so only the 5 remains.
  const std::vector<FormatCase> cases = {
      {255, 2, false, 1, false, "$FF", 255},
      {0, 2, false, 1, false, "$0", 0},
      {-1, 2, false, 1, false, "$FFFFFFFF", -1},
      {3.9L, 2, false, 1, false, "$3", 3.9L},
      {-3.9L, 2, false, 1, false, "$FFFFFFFD", -3.9L},
      {4294967301.0L, 2, false, 1, false, "$5", 4294967301.0L}, // low 32 bits
      {4294967295.0L, 2, true, 1, false, "$FFFFFFFF", 4294967295.0L},
      {1e30L, 2, false, 1, false, "Error", 1e30L},
      {kNaN, 2, false, 1, false, "Error", kNaN},
      {5, 2, false, 2, false, "#101", 5},
      {0, 2, false, 2, false, "#0", 0},
      {-1, 2, false, 2, false, "#11111111111111111111111111111111", -1},
      {kInf, 2, false, 2, false, "Error", kInf},
  };
  for (const auto& c : cases) {
    long double value = c.Value;
    AnsiString text;
    FormatNumberText(value, c.Decimals, c.Engineering, text, c.Mode, c.KeepZeros);
    EXPECT_EQ(text.str(), c.Text) << FloatToText(c.Value).str();
    // Unlike the decimal mode, these modes leave the number alone even when the text drops its
    // fraction, so the comparison is exact.
    if (std::isnan(c.Rounded))
      EXPECT_TRUE(std::isnan(value));
    else
      EXPECT_EQ(value, c.Rounded) << c.Text;
  }
}

// What the formatter writes without thousands separators, the scanner reads
// back: every suffix name, "$" and "#" up to their 32-bit limits.
TEST(FormatNumberText, DisplayTextsScanBack) {
  struct Case {
    long double Value;
    bool Engineering;
    int Mode;
    const char* Text;
  };
  // Every mantissa here stays below 1000, since a thousands separator in the text would not scan.
  const std::vector<Case> cases = {
      {1e-15L, true, 0, "1f"},   {2.5e-12L, true, 0, "2.5p"},
      {3e-9L, true, 0, "3n"},    {4.7e-6L, true, 0, "4.7u"},
      {0.5L, true, 0, "500m"},   {12, true, 0, "12"},
      {5000, true, 0, "5K"},     {2.5e6L, true, 0, "2.5MEG"},
      {3.3e9L, true, 0, "3.3G"}, {7e12L, true, 0, "7T"},
      {-47000, true, 0, "-47K"}, {0.25L, false, 0, "0.25"},
      {255, false, 1, "$FF"},    {4294967295.0L, false, 1, "$FFFFFFFF"},
      {5, false, 2, "#101"},     {4294967295.0L, false, 2, "#11111111111111111111111111111111"},
  };
  for (const auto& c : cases) {
    long double value = c.Value;
    AnsiString text;
    FormatNumberText(value, 2, c.Engineering, text, c.Mode, false);
    // Asserted first, because reading back a wrong text would say nothing about the scanner.
    ASSERT_EQ(text.str(), c.Text);
    EXPECT_TRUE(Near(StrToNumber(text.view()), c.Value)) << c.Text;
  }
}

TEST(FormatNumberText, UnknownModeLeavesTheText) {
  long double value = 12.345L;
  AnsiString text = "previous";
  FormatNumberText(value, 2, false, text, 3, false);
  EXPECT_EQ(text.str(), "previous");
  // Rounding to two decimals would have changed this value, so it shows that an unknown mode does
  // nothing at all.
  EXPECT_EQ(value, 12.345L);
  FormatNumberText(value, 2, false, text, 7, false);
  EXPECT_EQ(text.str(), "previous");
}

TEST(NumberRadixText, HexAndBinaryDigits) {
  EXPECT_EQ(IntToHexText(0).str(), "0");
  EXPECT_EQ(IntToHexText(0xDEADBEEF).str(), "DEADBEEF");
  EXPECT_EQ(IntToHexText(0x0F).str(), "F");
  EXPECT_EQ(IntToBinText(0).str(), "0");
  EXPECT_EQ(IntToBinText(6).str(), "110");
  // With only the top bit set, the argument must be taken as unsigned; all 31 zeros after it are
  // written.
  EXPECT_EQ(IntToBinText(0x80000000u).str(), "1" + std::string(31, '0'));
  EXPECT_EQ(FormatRadixLiteral(255, 16).str(), "$FF");
  EXPECT_EQ(FormatRadixLiteral(5, 2).str(), "#101");
  EXPECT_EQ(FormatRadixLiteral(0, 16).str(), "$0");
}

TEST(NumberSuffixes, NamesAndExponentTexts) {
  // Names, letters and exponents run in parallel and are numbered from 1. The sixth entry is the
  // plain number: no name, a blank as its letter and the exponent 0. MEG is looked up by its first
  // letter.
  const std::vector<std::string> names = {"f", "p", "n", "u", "m", "", "K", "MEG", "G", "T", "%"};
  const std::string letters = "fpnum KMGT%";
  const std::vector<std::string> exponents = {"-15", "-12", "-9", "-6", "-3", "0",
                                              "3",   "6",   "9",  "12", "-2"};
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(SuffixName(i).str(), names[i - 1]) << i;
    EXPECT_EQ(SuffixMultiplierText(letters[i - 1]).str(), exponents[i - 1]) << i;
    // The factor table and the exponent texts describe the same scale.
    EXPECT_EQ(kSuffixFactors[i - 1], TextToFloat("1e" + exponents[i - 1])) << i;
  }
  EXPECT_EQ(SuffixName(0).str(), "");
  EXPECT_EQ(SuffixName(12).str(), "");
  EXPECT_EQ(SuffixMultiplierText('k').str(), "");
  EXPECT_EQ(SuffixMultiplierText('\0').str(), "");
}

TEST(NumberIntPower, RepeatedMultiplication) {
  EXPECT_EQ(IntPower(2, 10), 1024);
  EXPECT_EQ(IntPower(-2, 3), -8);
  EXPECT_EQ(IntPower(1.5L, 2), 2.25L);
  EXPECT_EQ(IntPower(2, 0), 1);
  // A negative exponent multiplies nothing and gives 1, not the reciprocal.
  EXPECT_EQ(IntPower(2, -3), 1);
  EXPECT_EQ(IntPower(0, 5), 0);
  // Saturated products finish at once and keep the sign of the whole power.
  EXPECT_EQ(IntPower(-1, INT32_MAX), -1);
  // INT32_MAX is odd, so one less is even and the sign turns positive. Multiplying two billion
  // times to find that out would take seconds.
  EXPECT_EQ(IntPower(-1, INT32_MAX - 1), 1);
  // An overflow gives an infinity here and no exception, so a caller that wants an error has to
  // test for it.
  EXPECT_EQ(IntPower(10, 5000), kInf);
  EXPECT_EQ(IntPower(-10, 4999), -kInf);
  EXPECT_EQ(IntPower(-10, 5000), kInf);
  EXPECT_EQ(IntPower(0.5L, INT32_MAX), 0);
  EXPECT_TRUE(std::isnan(IntPower(kNaN, INT32_MAX)));
}

TEST(NumberQuoteNameIfNeeded, PlainNamesStayBare) {
  // A bare name starts with a letter or an underscore and goes on with letters, digits,
  // underscores or points. Everything else is put in backquotes, the empty name included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.b_2", "a.b_2"}, {"_x", "_x"},
      {"X9", "X9"},       {"\xE9t\xE9", "\xE9t\xE9"}, // characters 128 to 255 count as letters
      {"2x", "`2x`"},     {"a b", "`a b`"},
      {"x-y", "`x-y`"},   {".a", "`.a`"},
      {"a`b", "`a`b`"}, // nothing inside is escaped
      {"", "``"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(QuoteNameIfNeeded(name).str(), expected);
  EXPECT_TRUE(IsIdentifierStart('_'));
  EXPECT_FALSE(IsIdentifierStart('1'));
  EXPECT_FALSE(IsIdentifierStart('.'));
  EXPECT_TRUE(IsIdentifierChar('.'));
  // Plain char is signed on x86, so this character arrives as a negative number and still has to
  // count as a letter.
  EXPECT_TRUE(IsIdentifierChar('\x80'));
  EXPECT_FALSE(IsIdentifierChar('$'));
}

TEST(NumberSpacesText, CachedAndBuiltBlanks) {
  // The lengths lie on both sides of 16, so a fault at the change from a cached to a built text
  // would show.
  for (int n : {1, 7, 15, 16, 20})
    EXPECT_EQ(SpacesText(n).str(), std::string(n, ' ')) << n;
  EXPECT_EQ(SpacesText(0).str(), "");
  // A negative count gives an empty text and not an error.
  EXPECT_EQ(SpacesText(-3).str(), "");
}

} // namespace
} // namespace torvan
