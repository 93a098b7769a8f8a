// The date and time opcodes on hand-built programs: the parts of a date
// value by truncation, values that name no day, texts in both short date
// formats, DATE's three values in both date orders, and the structures of
// TODAY and TIME.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/floattext.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;

namespace {

// The short date format is a global setting that the opcodes consult while they run, so the
// fixture fixes it to day first for every test and restores it afterwards.
class DateOps : public ::testing::Test {
 protected:
  void SetUp() override {
    VMStack.Reset();
    saved_ = FormatSettings().ShortDateFormat;
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  }
  void TearDown() override {
    FormatSettings().ShortDateFormat = saved_;
    // Compared before the Reset, which would hide an entry that a program left on the stack.
    EXPECT_EQ(VMStack.Top, 0);
    VMStack.Reset();
  }

  // The result text of `opcode` (one operand, one result register), or the
  // error it raised.
  static std::string Result(int opcode, TVar operand) {
    // An error comes back as text just like a result, which lets the tests compare expected
    // failures as plain strings.
    TAssembler a;
    a.Emit(opcode, {a.Const(operand), a.Reg(0)});
    a.Emit(opRESULT, {a.Reg(0)});
    a.Emit(opEND);
    return a.RunToTextOrError();
  }

  // DATE: the three values pushed in source order, the date pushed back.
  static std::string Encoded(int32_t first, int32_t second, int32_t third) {
    TAssembler a;
    for (int32_t v : {first, second, third})
      a.Emit(opPUSH, {a.Int(v)});
    a.Emit(opENCODEDATE);
    // Takes the encoded date off the stack again, so the program ends with the stack balanced as
    // TearDown demands.
    a.Emit(opRESTORE, {a.Reg(0)});
    a.Emit(opRESULT, {a.Reg(0)});
    a.Emit(opEND);
    return a.RunToTextOrError();
  }

  // The fields of the structure that `opcode` leaves in its result, by
  // name, as texts. The result is a slot of the constant pool: a run
  // empties its registers when it ends.
  static std::vector<std::pair<std::string, std::string>> Fields(int opcode, bool& temporary) {
    TAssembler a;
    TVar* r = a.Const(TVar());
    a.Emit(opcode, {r});
    a.Emit(opEND);
    // The program has no opRESULT, because a run refuses to return a structure; the structure is
    // read from the pool slot instead.
    a.Link().RunToText(nullptr, 0, 0);
    std::vector<std::pair<std::string, std::string>> fields;
    EXPECT_EQ(r->Kind, vkStruct);
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
    // this check keeps the cast below from touching another kind.
    if (r->Kind != vkStruct) return fields;
    temporary = r->IsTemporary();
    for (const TStruc::TNode* n = static_cast<TStruc*>(r->RefObject())->First(); n; n = n->Next)
      fields.emplace_back(n->Name->Name.str(), n->Value.GetString().str());
    // Releases the structure before returning, so that a caller can compare the count of live
    // structures with the one it took earlier.
    r->Clear();
    return fields;
  }

 private:
  AnsiString saved_;
};

// Day 0 is 30 December 1899 and weekdays run from 1 for Sunday to 7 for Saturday. Truncation shows
// below zero: -1.5 becomes -1, the 29th, where rounding down would give the 28th. Days 60 and 61
// are 28 February and 1 March, as 1900 was no leap year.
TEST_F(DateOps, PartsOfADateValueTakeTheDayByTruncation) {
  struct Case {
    long double value;
    const char *year, *month, *day, *weekday;
  };
  const Case cases[] = {
      {45356, "2024", "3", "5", "3"},    // Tuesday, 5 March 2024
      {45356.75, "2024", "3", "5", "3"}, // the afternoon is the same day
      {45356.999, "2024", "3", "5", "3"}, {0, "1899", "12", "30", "7"}, // a Saturday
      {1, "1899", "12", "31", "1"},                                     // a Sunday
      {-1.5, "1899", "12", "29", "6"}, // the fraction cut toward zero
      {-7, "1899", "12", "23", "7"},      {2958465, "9999", "12", "31", "6"},
      {-693593, "1", "1", "1", "2"},      {60, "1900", "2", "28", "4"},
      {61, "1900", "3", "1", "5"},
  };
  for (const Case& c : cases) {
    const TVar v = TVar::FromFloat(c.value);
    EXPECT_EQ(Result(opYEAR, v), c.year) << FloatToText(c.value).str();
    EXPECT_EQ(Result(opMONTH, v), c.month) << FloatToText(c.value).str();
    EXPECT_EQ(Result(opDAY, v), c.day) << FloatToText(c.value).str();
    EXPECT_EQ(Result(opWEEKDAY, v), c.weekday) << FloatToText(c.value).str();
  }
  // A text operand is accepted when it reads as a number.
  EXPECT_EQ(Result(opYEAR, TVar::FromString("45356")), "2024");
}

TEST_F(DateOps, AValueOutsideTheCalendarIsNoDate) {
  struct Case {
    TVar value;
    const char* text;
  };
  // The first two values lie one day beyond either end of the calendar, whose last day is 2958465
  // and first day -693593. The others cannot be reached by counting days at all, and must be
  // refused before they are turned into a day number.
  const Case cases[] = {
      {TVar::FromFloat(2958466), "2958466"},
      {TVar::FromFloat(-693594), "-693594"},
      {TVar::FromFloat(1e20L), "1E20"},
      {TVar::FromFloat(std::numeric_limits<long double>::infinity()), "INF"},
      {TVar::FromFloat(std::numeric_limits<long double>::quiet_NaN()), "NAN"},
      {TVar::FromInt(-2147483647 - 1), "-2147483648"},
  };
  for (const Case& c : cases) {
    const std::string expected = "(RT) '" + std::string(c.text) + "' is not a valid date and time";
    for (int opcode : {opYEAR, opMONTH, opDAY, opWEEKDAY, opDATETOSTR})
      EXPECT_EQ(Result(opcode, c.value), expected) << OpcodeInfo(opcode).Name << " " << c.text;
  }
}

TEST_F(DateOps, TextsInTheShortDateFormat) {
  // The fraction .7 does not round up to 6 March.
  EXPECT_EQ(Result(opDATETOSTR, TVar::FromFloat(45356.7L)), "05/03/2024");
  EXPECT_EQ(Result(opDATETOSTR, TVar::FromFloat(-693593)), "01/01/0001");
  EXPECT_EQ(Result(opSTRTODATE, TVar::FromString("05/03/2024")), "45356");
  EXPECT_EQ(Result(opSTRTODATE, TVar::FromString("31/02/2024")),
            "(RT) '31/02/2024' is not a valid date");
  EXPECT_EQ(Result(opSTRTODATE, TVar::FromString("")), "(RT) '' is not a valid date");
  FormatSettings().ShortDateFormat = "mm/dd/yyyy";
  EXPECT_EQ(Result(opDATETOSTR, TVar::FromFloat(45356)), "03/05/2024");
  EXPECT_EQ(Result(opSTRTODATE, TVar::FromString("03/05/2024")), "45356");
  // Refused for a different reason than above: with the month first, 31 is no month, while with
  // the day first February has no 31st.
  EXPECT_EQ(Result(opSTRTODATE, TVar::FromString("31/02/2024")),
            "(RT) '31/02/2024' is not a valid date");
}

TEST_F(DateOps, DateTakesItsValuesInTheOrderOfTheShortDateFormat) {
  // Day, month, year.
  EXPECT_EQ(Encoded(5, 3, 2024), "45356");
  // 2024 is a leap year, so 29 February exists and lies five days before 5 March, 45356 - 5 =
  // 45351.
  EXPECT_EQ(Encoded(29, 2, 2024), "45351");
  EXPECT_EQ(Encoded(31, 12, 9999), "2958465");
  EXPECT_EQ(Encoded(1, 1, 1), "-693593");
  // Each triple breaks one limit: a day beyond its month, a day or month of 0, a month of 13, a
  // year outside 1 to 9999, a negative day.
  for (auto [d, m, y] : {std::tuple{31, 2, 2024},
                         {29, 2, 2023},
                         {0, 3, 2024},
                         {5, 13, 2024},
                         {5, 0, 2024},
                         {5, 3, 0},
                         {5, 3, 10000},
                         {-5, 3, 2024}})
    EXPECT_EQ(Encoded(d, m, y), "(RT) Invalid argument to date encode")
        << d << "/" << m << "/" << y;
  // Month, day, year: the same three values are 3 May.
  FormatSettings().ShortDateFormat = "mm/dd/yyyy";
  // 3 May is 59 days after 5 March: 45356 + 59 = 45415.
  EXPECT_EQ(Encoded(5, 3, 2024), "45415");
  EXPECT_EQ(Encoded(3, 5, 2024), "45356");
  EXPECT_EQ(Encoded(2, 29, 2024), "45351");
  EXPECT_EQ(Encoded(29, 2, 2024), "(RT) Invalid argument to date encode");
}

TEST_F(DateOps, TodayIsAStructureOfTheCurrentDate) {
  // This fixture does not reset the counter, so the test compares with the count at its start
  // instead of with 0.
  const int32_t strucs = LiveCounters().Peek(lkStruc);
  bool temporary = false;
  const double before = Today();
  const auto fields = Fields(opTODAY, temporary);
  const double today = Today();
  // The date is read before and after the run; if the two differ, the opcode may have seen either
  // day and nothing can be compared.
  if (today != before) GTEST_SKIP() << "midnight passed";
  int year, month, day;
  DecodeDate(today, year, month, day);
  // Adding 6 makes Sunday come out as 1. For day 45356, 45362 % 7 is 2, plus 1 gives 3, a Tuesday.
  const int weekday = static_cast<int>(static_cast<int64_t>(today + 6) % 7) + 1;
  // A list rather than a map, so the order of the fields is checked too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Y", std::to_string(year)},      {"M", std::to_string(month)},
      {"D", std::to_string(day)},       {"WD", std::to_string(weekday)},
      {"DT", FloatToText(today).str()}, {"DS", DateToText(today).str()},
  };
  EXPECT_EQ(fields, expected);
  EXPECT_TRUE(temporary);
  EXPECT_EQ(LiveCounters().Peek(lkStruc), strucs);
}

TEST_F(DateOps, TimeIsAStructureOfTheCurrentTime) {
  bool temporary = false;
  timespec boot{};
  // Read before the run, so the tick count in field E cannot be earlier than this one except by
  // wrapping.
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const auto fields = Fields(opNOW, temporary);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_TRUE(temporary);
  const char* names[] = {"H", "M", "S", "DS", "E"};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(fields[i].first, names[i]);
  const int h = std::stoi(fields[0].second), m = std::stoi(fields[1].second),
            s = std::stoi(fields[2].second);
  // A seconds value of 60 is let through for a leap second.
  EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  EXPECT_EQ(fields[3].second, text);
  // Whole numbers: the fields read as integers.
  EXPECT_EQ(fields[0].second.find('.'), std::string::npos);
  // The milliseconds since start-up, modulo 2^32.
  const uint32_t ticks = static_cast<uint32_t>(static_cast<uint64_t>(boot.tv_sec) * 1000u +
                                               static_cast<uint64_t>(boot.tv_nsec) / 1000000u);
  const double e = std::stod(fields[4].second);
  EXPECT_GE(e, 0);
  EXPECT_LT(e, 4294967296.0);
  // Adding 2^32 before the remainder keeps the difference right across a wrap: with e = 100 and
  // ticks = 4294967000 it comes to 396. Up to five seconds may pass between the two readings.
  EXPECT_LT(std::fmod(e - ticks + 4294967296.0, 4294967296.0), 5000.0);
}

} // namespace
