/*
 * Checks the conversions between extended floats, integers and text, and the rounding of floats to
 * integers. Tables hold the edge cases: ties, range ends, notation changes and refused text. Two
 * tests use seeded random values instead and compare two routes to one answer: general against
 * fixed format, and the short reader against the general one. The Try readers get a variable
 * preset to a value that the text does not stand for, so that a missing write shows on success
 * and, where it is checked, a stray write shows on refusal.
 */
#include "platform/floattext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/messages.h"

namespace torvan {
using torvan::test::MessageOf;

namespace {

// A NaN is unequal even to itself, so it serves here only as an input; the checks look at the text
// or integer that comes out.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

struct TextCase {
  // A literal without the L suffix is rounded to double before it is widened, so the suffix
  // decides which value a case tests.
  long double Value;
  const char* Text;
};

TEST(FloatToText, GeneralFormat) {
  const std::vector<TextCase> cases = {
      {0.0L, "0"},
      {-0.0L, "0"},
      {1.0L, "1"},
      {-1.5L, "-1.5"},
      {0.1L, "0.1"},
      {0.1, "0.1"}, // a double widened to extended still shows as 0.1
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {-2.0L / 3, "-0.666666666666667"},
      {123.456L, "123.456"},
      {999999999999999.0L, "999999999999999"},
      {999999999999999.9L, "1E15"}, // rounding decides the notation
      {1e15L, "1E15"},
      {1e20L, "1E20"},
      {123456789012345678.0L, "1.23456789012346E17"},
      {-123456789012345678.0L, "-1.23456789012346E17"},
      {0.00001L, "0.00001"},
      {0.0000123L, "0.0000123"},
      {0.0000099999999999999999L, "0.00001"},
      {0.00000999999999999999L, "9.99999999999999E-6"},
      {1.5e-7L, "1.5E-7"},
      {-2.5e-300L, "-2.5E-300"},
      {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
      {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
      // Exact halves at the 16th digit round away from zero.
      {100000000000000.5L, "100000000000001"},
      {-100000000000000.5L, "-100000000000001"},
      {1000000000000005.0L, "1.00000000000001E15"},
      // Digits 16 to 18 read 500 but the expansion goes on: one rounding
      // from the exact value, not a second one from 18 rounded digits.
      {-4.113478122392485000297E-22L, "-4.11347812239249E-22"},
      {7.244823126400094999897E-6L, "7.24482312640009E-6"},
      {kNaN, "NAN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToText(c.Value).str(), c.Text) << c.Text;
}

TEST(FloatToText, DigitsChooseThePrecisionAndTheFixedRange) {
  EXPECT_EQ(FloatToText(1.0L / 3, 18).str(), "0.333333333333333333");
  // A tie goes away from zero in text, so 2.5 gives 3; RoundToInt32 takes the same value to the
  // even 2.
  EXPECT_EQ(FloatToText(2.5L, 1).str(), "3");
  // The digit count is also the limit of plain notation: 123456 has decimal exponent 5, not below
  // 3, and gets an exponent, while 123 has exponent 2 and stays plain.
  EXPECT_EQ(FloatToText(123456.0L, 3).str(), "1.23E5");
  EXPECT_EQ(FloatToText(123.0L, 3).str(), "123");
  // The value needs fewer than 64 bits, so the extended float holds it exactly and all 18 digits
  // are its own.
  EXPECT_EQ(FloatToText(123456789012345678.0L, 18).str(), "123456789012345678");
}

// The general format and the fixed format round the same digits: the
// general one through guard digits, the fixed one from the exact expansion.
// Halves and their neighbours are where the two could part.
TEST(FloatToText, AgreesWithTheExactExpansion) {
  // Rewrites the fixed format in the shape of the general one. The arguments are 15 significant
  // digits and 18 decimals: a value near 0.001 has its first digit at the third decimal and its
  // fifteenth at the seventeenth, so no kept digit is cut off.
  auto fixedAsGeneral = [](long double v) {
    std::string s = FloatToFixed(v, 15, 18, false).str();
    // The 18 decimals guarantee a point in the text of a finite value in the tested range, and the
    // loop stops there at the latest. Without a point it would eat the zeros of a whole number
    // such as 100.
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  };
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 random(20240229);
  std::vector<long double> values;
  for (int i = 0; i < 20000; ++i) {
    long double mantissa = static_cast<long double>(random() | (uint64_t{1} << 63));
    // The mantissa has its top bit set, so it lies between 2^63 and 2^64, and the exponent runs
    // from -72 to -17. The values thus run from 2^-9, about 0.00195, to just under 2^47, about
    // 1.4E14, inside the bounds asserted below.
    values.push_back(std::ldexp(mantissa, static_cast<int>(random() % 56) - 72));
  }
  for (int i = 0; i < 2000; ++i) {
    // n + 0.5 with a 15-digit n is an exact half at the 16th digit.
    long double half =
        static_cast<long double>(100000000000000 + random() % 899999999999999) + 0.5L;
    // The whole part takes at most 50 bits, so adding 0.5 is exact. The largest half is
    // 999999999999998.5, which rounds to 999999999999999 and does not reach the exponent notation.
    values.push_back(half);
    // The closest extended value below the half must round down and the one above it must round
    // up; an early rounding to fewer digits would turn either into a tie. The second argument of
    // nextafter only gives the direction.
    values.push_back(std::nextafter(half, 0.0L));
    values.push_back(std::nextafter(half, 1e300L));
    values.push_back(-half);
  }
  for (long double v : values) {
    // The comparison holds only in this range: smaller values could need more than 18 decimals for
    // 15 digits, and larger ones have more whole digits than the precision of 15. Change these
    // bounds together with the generators above.
    ASSERT_GE(std::fabs(v), 1e-3L);
    ASSERT_LT(std::fabs(v), 1e15L);
    ASSERT_EQ(FloatToText(v).str(), fixedAsGeneral(v)) << FloatToText(v, 18).str();
  }
}

// Precision limits the significant digits and Decimals sets the places written after the point.
// Where the precision runs out first, zeros fill the rest: 1/3 with 5 and 10 gives 0.3333300000.
struct FixedCase {
  long double Value;
  int Precision;
  int Decimals;
  bool Thousands;
  const char* Text;
};

// Whether the whole part fits the precision is settled after rounding: 999999999999999999.9 has 18
// whole digits but rounds to 10^18, which has 19, and so comes out as 1E18. Grouping also follows
// rounding, as 999.9996 gains its comma only by becoming 1,000.000.
TEST(FloatToFixed, RoundsOnceAndGroupsThousands) {
  const std::vector<FixedCase> cases = {
      {1234567.891L, 18, 2, true, "1,234,567.89"},
      {1234567.891L, 18, 2, false, "1234567.89"},
      {-1234.5L, 18, 0, true, "-1,235"},
      {999.9996L, 18, 3, true, "1,000.000"},
      {123.0L, 18, 0, true, "123"},
      {123456.0L, 18, 1, true, "123,456.0"},
      {0.125L, 18, 2, false, "0.13"},
      {0.5L, 18, 0, false, "1"},
      {2.5L, 18, 0, false, "3"},
      {0.0049L, 18, 2, false, "0.00"},
      {0.006L, 18, 2, false, "0.01"},
      {-0.001L, 18, 2, false, "0.00"}, // rounds to zero: no sign
      {0.0L, 18, 3, false, "0.000"},
      {1.0L / 3, 5, 10, false, "0.3333300000"},
      {123456789012345678.0L, 18, 2, false, "123456789012345678.00"},
      // More digits before the point than the precision: general format.
      {1e20L, 18, 2, true, "1E20"},
      {999999999999999999.9L, 18, 2, true, "1E18"},
      {123456.0L, 3, 2, false, "1.23E5"},
      {kNaN, 18, 2, false, "NAN"},
      {-kInf, 18, 2, false, "-INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToFixed(c.Value, c.Precision, c.Decimals, c.Thousands).str(), c.Text) << c.Text;
}

TEST(TextToFloat, AcceptsDecimalNotation) {
  const std::vector<std::pair<const char*, long double>> cases = {
      {"0", 0.0L},      {"1.5", 1.5L},     {"  2.5  ", 2.5L},   {"-3", -3.0L}, {"+4", 4.0L},
      {"1e3", 1000.0L}, {"1E+3", 1000.0L}, {"2.5e-3", 2.5e-3L}, {".5", 0.5L},  {"5.", 5.0L},
      {"-0", 0.0L},     {"007", 7.0L},     {"1e-5000", 0.0L}, // underflow gives zero, not an error
  };
  for (const auto& [text, expected] : cases) {
    long double value = -99;
    EXPECT_TRUE(TryTextToFloat(text, value)) << text;
    // Zeros of either sign compare equal, so this does not check the sign of "-0"; the bitwise
    // comparison with the general reader does.
    EXPECT_EQ(value, expected) << text;
  }
  // Read in extended precision, correctly rounded: not a widened double.
  EXPECT_EQ(TextToFloat("0.1"), 0.1L);
  // The double nearest to 0.1 has 53 significant bits and the extended one 64, so a reader that
  // went through double would return the wrong one of the two.
  EXPECT_NE(TextToFloat("0.1"), static_cast<long double>(0.1));
  EXPECT_EQ(TextToFloat("1.18973149535723176502e4932"), std::numeric_limits<long double>::max());
}

// Spaces around a number are accepted but a tab is not, and the hex, inf and nan forms known to
// the C reader are refused. Overflow is refused as well, though underflow reads as zero.
TEST(TextToFloat, RejectsEverythingElse) {
  for (const char* text :
       {"",        " ",    "-",   "+",   ".",     "-.",   "1e",  "1e+",   "1E-",
        "e5",      "0x10", "inf", "nan", "INF",   "NAN",  "1,5", "1.2.3", "1e5000",
        "-1e5000", "\t1",  "1 2", "--1", "1e3.5", "1e 3", "1f",  "$10"}) {
    long double value = 42;
    EXPECT_FALSE(TryTextToFloat(text, value)) << text;
    EXPECT_EQ(value, 42) << "value untouched for " << text;
  }
}

TEST(TextToFloat, RaisesConvertErrorWithTheText) {
  EXPECT_EQ(MessageOf<EConvertError>([&] { TextToFloat("1e+"); }),
            "'1e+' is not a valid floating point value");
  EXPECT_EQ(MessageOf<EConvertError>([&] { TextToFloat("-"); }),
            "'-' is not a valid floating point value");
}

// The short cut for short decimals against the C reader it stands in for,
// to the bit: random digit strings of every length around the cut's limit
// (18 significant digits), leading and trailing zeros, fractions, powers of
// ten inside and far outside the exact ones, overflow, denormals and the
// texts the reader refuses.
TEST(TextToFloat, ShortDecimalsAgreeWithTheCReaderToTheBit) {
  std::mt19937_64 random(20260413);
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  auto pick = [&](uint64_t n) { return random() % n; };
  auto digits = [&](size_t n) {
    std::string d;
    for (size_t i = 0; i < n; ++i)
      d += static_cast<char>('0' + pick(10));
    return d;
  };
  // An ASSERT returns only from this lambda, not from the test, so a caller that wants to stop
  // must ask for the failure itself.
  auto compare = [](const std::string& text) {
    // Both start from the same value, so a text that both readers refuse without writing still
    // passes the byte comparison, and a write by just one of them is caught.
    long double fast = -7, general = -7;
    const bool fastRead = TryTextToFloat(text, fast);
    const bool generalRead = TryTextToFloatGeneral(text, general);
    ASSERT_EQ(fastRead, generalRead) << text;
    // The ten bytes of the extended value, sign of a zero included.
    ASSERT_EQ(std::memcmp(&fast, &general, 10), 0)
        << text << ": " << FloatToText(fast, 20).str() << " vs " << FloatToText(general, 20).str();
  };
  // The entries sit on both sides of limits: 18 and 19 nines, 2^63 and 2^64 with the integers just
  // below them, and 1e27 and 1e28, the first being the last power of ten that a 64-bit mantissa
  // holds exactly.
  const std::vector<std::string> fixed = {
      "0",
      "-0",
      "+0",
      "0.000",
      "-0.0e99999",
      "1",
      "-1",
      "0.1",
      "0.3",
      "1.5",
      "5.",
      ".5",
      "-.25",
      "999999999999999999",
      "9999999999999999999",
      "99999999999999999999",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678",
      "1234567890123456789",
      "0.123456789012345678",
      "1e27",
      "1e28",
      "1e45",
      "1e46",
      "1e-27",
      "1e-28",
      "123456789e37",
      "1234567890e36",
      "1e4932",
      "1.18973149535723176502e4932",
      "1.18973149535723176503e4932",
      "1e4933",
      "3.6e-4951",
      "3.64519953188247460253e-4951",
      "1e-4950",
      "1e-5000",
      "-1e-5000",
      "1e99999999999999999999",
      "1e-99999999999999999999",
      "0e99999999999999999999",
      "00000000000000000000000001",
      "1.00000000000000000000000",
      "  2.5  ",
      "1e",
      "1e+",
      "-",
      ".",
      "1.2.3",
      "inf",
      "0x10",
      "1,5",
      "e5",
      "",
  };
  // This loop does not stop at a failure, so each differing text is reported; the random loop
  // below ends at its first.
  for (const std::string& text : fixed)
    compare(text);
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    if (pick(4) == 0) text += pick(2) ? "-" : "+";
    if (pick(5) == 0) text += std::string(pick(4), '0');
    // Up to 21 digits, so that lengths fall on both sides of the 18-digit limit.
    const size_t whole = pick(22);
    text += digits(whole);
    if (pick(2)) {
      text += '.';
      text += digits(pick(22));
      // Keeps a lone point from being the whole number: such a text would only be refused and
      // would compare no value.
      if (whole == 0 && text.back() == '.') text += digits(1 + pick(3));
    } else if (whole == 0) {
      text += digits(1 + pick(20));
    }
    // After a whole number these zeros multiply the value by up to 10^5; after a fraction they
    // only lengthen the digit string.
    if (pick(3) == 0) text += std::string(pick(6), '0');
    switch (pick(6)) {
    case 0: break;
    case 1: text += "e" + std::to_string(static_cast<int>(pick(60)) - 30); break;
    case 2: text += (pick(2) ? "E+" : "e-") + std::to_string(pick(50)); break;
    case 3: text += "e" + std::to_string(static_cast<int>(pick(10000)) - 5000); break;
    // Exponents 4900 to 4979 straddle the largest extended value, about 1.19E4932, so both finite
    // results and overflow occur.
    case 4: text += "e" + std::to_string(static_cast<int>(pick(80)) + 4900); break;
    // The same span below zero reaches the denormals, under about 3.36E-4932, and the underflow to
    // zero beyond them.
    default: text += "e-" + std::to_string(pick(80) + 4900); break;
    }
    compare(text);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(FloatText, GeneralTextReadsBack) {
  for (long double v : {0.1L, 1.0L / 3, 1e15L, 1.5e-7L, -2.5e-300L, 123456789012345678.0L,
                        std::numeric_limits<long double>::max() / 2}) {
    long double back = TextToFloat(FloatToText(v));
    // Compares texts, not floats: 15 digits do not identify an extended value, so 1/3 reads back
    // as 0.333333333333333, a different number with the same text.
    EXPECT_EQ(FloatToText(back), FloatToText(v));
  }
}

// Decimal text is held to the signed range, but dollar text may fill all 32 bits: 2147483648 is
// refused while $80000000, the same number, gives INT32_MIN. Leading zeros do not count towards
// the width.
TEST(TextToInt, ReadsDecimalAndDollarHex) {
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"0", 0},
      {"  42 ", 42},
      {"+7", 7},
      {"-15", -15},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"0000000000012", 12},
      {"$FF", 255},
      {"$ff", 255},
      {"-$10", -16},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN}, // the full 32-bit pattern
      {"$FFFFFFFF", -1},
      {"$000000000001", 1},
  };
  for (const auto& [text, expected] : cases) {
    int32_t value = -99;
    EXPECT_TRUE(TryTextToInt(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  for (const char* text :
       {"", " ", "-", "+", "$", "-$", "2147483648", "-2147483649", "99999999999999999999",
        "$100000000", "1.0", "1e3", "0x10", "12a", "$G", "1 2", "--1", "\t1"}) {
    int32_t value = 42;
    EXPECT_FALSE(TryTextToInt(text, value)) << text;
    EXPECT_EQ(value, 42) << text;
  }
}

// Width decides the sign of a hex text: $FFFFFFFF is 4294967295 here but -1 as a 32-bit value.
TEST(TextToInt, SixtyFourBitRange) {
  const std::vector<std::pair<const char*, int64_t>> cases = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"4294967296", 4294967296LL},       {"$FFFFFFFF", 4294967295LL},
      {"$FFFFFFFFFFFFFFFF", -1},          {"$8000000000000000", INT64_MIN},
  };
  for (const auto& [text, expected] : cases) {
    int64_t value = -99;
    EXPECT_TRUE(TryTextToInt64(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "$10000000000000000",
                           "18446744073709551616", ""}) {
    int64_t value = 42;
    EXPECT_FALSE(TryTextToInt64(text, value)) << text;
  }
}

TEST(TextToInt, RaisesConvertErrorWithTheText) {
  EXPECT_EQ(MessageOf<EConvertError>([&] { TextToInt("12a"); }),
            "'12a' is not a valid integer value");
  EXPECT_THROW(TextToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(TextToInt(" -5 "), -5);
  EXPECT_EQ(TextToInt64("-5"), -5);
}

TEST(IntToText, WholeRange) {
  EXPECT_EQ(IntToText(0).str(), "0");
  EXPECT_EQ(IntToText(-17).str(), "-17");
  // The positive counterpart of this value does not fit in int64_t, so negating it as a signed
  // number before writing the digits would overflow.
  EXPECT_EQ(IntToText(INT64_MIN).str(), "-9223372036854775808");
  EXPECT_EQ(IntToText(INT64_MAX).str(), "9223372036854775807");
}

// The range is judged on the rounded result, not on the input. NaN, infinities and results out of
// range give the indefinite value rather than an exception.
TEST(FloatToInteger, RoundsHalvesToEven) {
  const std::vector<std::pair<long double, int32_t>> cases = {
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {-0.5L, 0},
      {-1.5L, -2},
      {-2.5L, -2},
      {2.4999999L, 2},
      {2.5000001L, 3},
      {-7.0L, -7},
      {2147483647.4L, INT32_MAX},
      {2147483647.5L, kIntIndefinite}, // rounds to 2^31
      {-2147483648.5L, INT32_MIN},     // the even neighbour is in range
      {-2147483649.0L, kIntIndefinite},
      {1e30L, kIntIndefinite},
      {kNaN, kIntIndefinite},
      {kInf, kIntIndefinite},
      {-kInf, kIntIndefinite},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(RoundToInt32(value), expected) << static_cast<double>(value);

  EXPECT_EQ(RoundToInt64(9223372036854775807.0L), INT64_MAX);
  // Extended precision holds this half exactly, as it takes all 64 mantissa bits. It lies midway
  // between an even and an odd integer, and the even one, ending in 806, wins.
  EXPECT_EQ(RoundToInt64(9223372036854775806.5L), 9223372036854775806LL);
  EXPECT_EQ(RoundToInt64(4611686018427387904.5L), 4611686018427387904LL);
  EXPECT_EQ(RoundToInt64(-9223372036854775808.0L), INT64_MIN);
  EXPECT_EQ(RoundToInt64(9223372036854775808.0L), kInt64Indefinite);
  EXPECT_EQ(RoundToInt64(-3.5L), -4);
  EXPECT_EQ(RoundToInt64(kNaN), kInt64Indefinite);
  EXPECT_EQ(RoundToInt64(1e300L), kInt64Indefinite);
}

TEST(FloatToInteger, TruncatesTowardZero) {
  EXPECT_EQ(TruncToInt64(9223372036854775807.0L), INT64_MAX);
  // The half is dropped, which leaves the integer ending in 807; rounding to even would give
  // INT64_MIN instead.
  EXPECT_EQ(TruncToInt64(-9223372036854775807.5L), -9223372036854775807LL);
  EXPECT_EQ(TruncToInt64(-9223372036854775808.0L), INT64_MIN);
  EXPECT_EQ(TruncToInt64(9223372036854775808.0L), kInt64Indefinite);
  EXPECT_EQ(TruncToInt64(-1e19L), kInt64Indefinite);
  // Rounding down would give -3, so this case tells truncation from a floor.
  EXPECT_EQ(TruncToInt64(-2.7L), -2);
  EXPECT_EQ(TruncToInt64(kInf), kInt64Indefinite);
}

} // namespace
} // namespace torvan
