/*
 * Checks the conversions between calendar dates, serial day numbers and date text. A serial is a
 * double counting days from 30 December 1899, with negative values before that day. The first
 * tests cover encoding and decoding by themselves, and the later ones use them to judge the text
 * functions. Text depends on the process-wide format settings, so those tests run in a fixture
 * that saves and restores them.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/floattext.h"
#include "tests/support/messages.h"

namespace torvan {
using torvan::test::MessageOf;

namespace {

// Starts from a value far below the earliest valid serial. EXPECT does not end the function, so
// after a failed encode the caller gets a number that matches no date.
double Serial(int year, int month, int day) {
  double serial = -1e9;
  EXPECT_TRUE(TryEncodeDate(year, month, day, serial)) << year << "-" << month << "-" << day;
  return serial;
}

int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // The C library counts tm_year from 1900.
  return parts.tm_year + 1900;
}

// Tests change the process-wide format settings; each puts them back.
class DateTextTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = FormatSettings(); }
  void TearDown() override { FormatSettings() = saved_; }
  // Sets both the format and the separator, so a call without a separator also returns to the
  // slash after a test has used another one.
  void UseFormat(const char* format, char separator = '/') {
    FormatSettings().ShortDateFormat = format;
    FormatSettings().DateSeparator = separator;
  }

 private:
  TFormatSettings saved_;
};

TEST(EncodeDate, SerialsCountFromTheEpoch) {
  struct Case {
    int Year, Month, Day;
    double Serial;
  };
  // Zero is 30 December 1899 and the day before it is -1. The last two rows are the ends of the
  // supported range, years 1 and 9999.
  const std::vector<Case> cases = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},   {1900, 1, 1, 2},
      {1899, 12, 29, -1},   {2000, 1, 1, 36526}, {2020, 12, 31, 44196},
      {2024, 2, 29, 45351}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Serial(c.Year, c.Month, c.Day), c.Serial) << c.Year;
}

TEST(EncodeDate, RejectsDaysThatDoNotExist) {
  struct Case {
    int Year, Month, Day;
  };
  // The years 1900 and 2100 divide by 100 but not by 400, so they have no 29 February, while 2000
  // has one. Years 0, 10000 and -5 fall outside the range of 1 to 9999. A refused date must leave
  // the output at its old value.
  for (const auto& c : std::vector<Case>{{2023, 2, 29},
                                         {1900, 2, 29},
                                         {2100, 2, 29},
                                         {2020, 4, 31},
                                         {2020, 13, 1},
                                         {2020, 0, 1},
                                         {2020, 1, 0},
                                         {2020, 1, 32},
                                         {0, 1, 1},
                                         {10000, 1, 1},
                                         {-5, 1, 1}}) {
    double serial = 123;
    EXPECT_FALSE(TryEncodeDate(c.Year, c.Month, c.Day, serial)) << c.Year << "-" << c.Month;
    EXPECT_EQ(serial, 123);
  }
  double serial;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, serial));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(DecodeDate, InvertsEncodeOverTheWholeRange) {
  int year = 0, month = 0, day = 0;
  // Covers each of the 3652059 days in the range, both ends included. ASSERT stops at the first
  // day that does not come back.
  for (int serial = -693593; serial <= 2958465; ++serial) {
    DecodeDate(serial, year, month, day);
    double back = 0;
    ASSERT_TRUE(TryEncodeDate(year, month, day, back)) << serial;
    ASSERT_EQ(back, serial);
  }
}

TEST(DecodeDate, IgnoresTheFractionAndRefusesOutOfRange) {
  int year, month, day;
  DecodeDate(36526.75, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20000101);
  // Dropping the fraction gives -1, which is 29 December; rounding down would give -2, the 28th.
  DecodeDate(-1.5, year, month, day); // toward zero: 29 December 1899
  EXPECT_EQ(year * 10000 + month * 100 + day, 18991229);
  // Takes the first day beyond either end and values that do not fit an int or are no number.
  // Year, month and day are then set to 0, which no real date has.
  for (double bad : {2958466.0, -693594.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    DecodeDate(bad, year, month, day);
    EXPECT_EQ(year + month + day, 0) << bad;
  }
}

TEST(Today, IsTheLocalCalendarDay) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  int year, month, day;
  double today = Today();
  // Today carries no time of day, so it must equal its own floor.
  EXPECT_EQ(today, std::floor(today));
  DecodeDate(today, year, month, day);
  EXPECT_EQ(year, parts.tm_year + 1900);
  EXPECT_EQ(month, parts.tm_mon + 1);
}

TEST_F(DateTextTest, ReadsDayFirstAndMonthFirst) {
  // The order of day and month in the format decides how text is read: "1/2/2020" is 1 February
  // here. Spaces around the parts are ignored, and a missing year means the current one.
  UseFormat("dd/mm/yyyy");
  EXPECT_EQ(TextToDate("31/12/2020"), Serial(2020, 12, 31));
  EXPECT_EQ(TextToDate("1/2/2020"), Serial(2020, 2, 1));
  EXPECT_EQ(TextToDate(" 01 / 02 / 2020 "), Serial(2020, 2, 1));
  EXPECT_EQ(TextToDate("1/2/0050"), Serial(50, 2, 1)); // four digits: as written
  EXPECT_EQ(TextToDate("1/2"), Serial(ThisYear(), 2, 1));
  UseFormat("mm/dd/yyyy");
  EXPECT_EQ(TextToDate("12/31/2020"), Serial(2020, 12, 31));
  EXPECT_EQ(TextToDate("2/1"), Serial(ThisYear(), 2, 1));
  double serial;
  EXPECT_FALSE(TryTextToDate("31/12/2020", serial));
}

TEST_F(DateTextTest, RejectsMalformedDates) {
  UseFormat("dd/mm/yyyy");
  // Covers missing parts, a separator other than the one set, trailing characters, years of five
  // digits, days that do not exist, year 0 and a leading sign.
  for (const char* text : {"", " ", "1", "1/", "1/2/", "/1/2", "1//2020", "a/b/c", "1-2-2020",
                           "1/2/2020x", "1/2/2020/", "12345/1/2020", "1/2/20201", "31/2/2020",
                           "0/1/2020", "1/13/2020", "1/2/0000", "+1/2/2020"}) {
    double serial = 7;
    EXPECT_FALSE(TryTextToDate(text, serial)) << text;
  }
  EXPECT_EQ(MessageOf<EConvertError>([&] { TextToDate("1/2/"); }), "'1/2/' is not a valid date");
}

TEST_F(DateTextTest, TwoDigitYearsLieWithinFiftyYearsOfNow) {
  UseFormat("dd/mm/yyyy");
  int now = ThisYear();
  // The last two entries sit on the edge of the window. If the current year were 2024, 73 would
  // mean 2073 and 74 would mean 1974. The window spans exactly 100 years, so each two-digit year
  // has one meaning.
  for (int yy : {0, 1, 49, 50, 51, 99, now % 100, (now + 49) % 100, (now + 50) % 100}) {
    std::string text = "1/1/" + std::to_string(yy);
    int year, month, day;
    DecodeDate(TextToDate(text), year, month, day);
    EXPECT_EQ(year % 100, yy) << text;
    EXPECT_GE(year, now - 50) << text;
    EXPECT_LT(year, now + 50) << text;
  }
}

TEST_F(DateTextTest, WritesTheShortDateFormat) {
  double serial = Serial(2020, 2, 1);
  UseFormat("dd/mm/yyyy");
  EXPECT_EQ(DateToText(serial).str(), "01/02/2020");
  UseFormat("mm/dd/yyyy");
  EXPECT_EQ(DateToText(serial).str(), "02/01/2020");
  UseFormat("d/m/yy");
  EXPECT_EQ(DateToText(serial).str(), "1/2/20");
  // The slash in the format stands for the separator setting, so the text comes out with dashes,
  // and reading expects dashes too.
  UseFormat("dd/mm/yyyy", '-');
  EXPECT_EQ(DateToText(serial).str(), "01-02-2020");
  EXPECT_EQ(TextToDate("01-02-2020"), serial);
  UseFormat("dd/mm/yyyy");
  // Year 5 is padded to four digits; a shorter form would be taken for a two-digit year when read
  // back.
  EXPECT_EQ(DateToText(Serial(5, 3, 9)).str(), "09/03/0005");
}

TEST_F(DateTextTest, WrittenDatesReadBack) {
  for (const char* format : {"dd/mm/yyyy", "mm/dd/yyyy"}) {
    UseFormat(format);
    // The values are the epoch, both ends of the range, and the leap days of 2000 (36585) and 2024
    // (45351).
    for (double serial : {0.0, -693593.0, 2958465.0, 36585.0, 45351.0}) {
      EXPECT_EQ(TextToDate(DateToText(serial)), serial) << format << " " << serial;
    }
  }
}

} // namespace
} // namespace torvan
