// Date and time opcodes. A date value is a float counting days from 30
// December 1899, its fraction the time of day; texts use the short date
// format of the format settings, which the program sets from the settings'
// date-format choice.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/datetime.h"
#include "platform/floattext.h"
#include "runtime/errors.h"
#include "runtime/ops.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

TVar* Value(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

// Result registers are overwritten, never released: a register may still
// show an object that was moved on to its holder.
void SetResultFloat(TCodeCell* ip, int n, long double x) {
  TVar* r = OperandCell(ip, n);
  if (r->Kind != vkArray && r->Kind != vkStruct) r->Text.clear();
  r->SetFloat(x);
}

void SetResultInt(TCodeCell* ip, int n, int32_t i) {
  TVar* r = OperandCell(ip, n);
  if (r->Kind != vkArray && r->Kind != vkStruct) r->Text.clear();
  r->SetInt(i);
}

double SerialOf(int year, int month, int day) noexcept {
  double serial = 0;
  TryEncodeDate(year, month, day, serial);
  return serial;
}

// The day of a date value: its whole part, the fraction (the time of day)
// cut off toward zero as the calendar routines do. A value outside the
// years 1 to 9999, or not a number at all, names no day.
int64_t DayOf(const TVar* v) {
  static const double kFirst = SerialOf(1, 1, 1);
  static const double kLast = SerialOf(9999, 12, 31);
  const long double x = v->GetFloat();
  const long double day = std::trunc(x);
  if (!std::isfinite(x) || day < kFirst || day > kLast)
    RaiseError(Format("'%s' is not a valid date and time", v->GetString().c_str()));
  return static_cast<int64_t>(day);
}

// 1 Sunday to 7 Saturday; day 0, 30 December 1899, was a Saturday.
int32_t WeekdayOf(int64_t day) noexcept {
  return static_cast<int32_t>(((day + 6) % 7 + 7) % 7) + 1;
}

// The date order the short date format gives: 1 when the month comes
// first ("mm/dd/yyyy"), else 0.
int32_t DateOrder() {
  for (char c : FormatSettings().ShortDateFormat.view()) {
    if (c == 'm' || c == 'M') return 1;
    if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') return 0;
  }
  return 0;
}

// A fresh result register becomes the owner of a new temporary structure
// without releasing what it showed before (an object moved on to its
// holder).
TStruc* NewResultStruct(TCodeCell* ip, int n) {
  TVar* r = OperandCell(ip, n);
  *r = TVar();
  return TStruc::Create(*r, true);
}

} // namespace

TCodeCell* OpToday(TCodes&, TCodeCell* ip) {
  const double today = Today();
  int year, month, day;
  DecodeDate(today, year, month, day);
  static const TVarField* const kY = FindOrAddVarField("Y");
  static const TVarField* const kM = FindOrAddVarField("M");
  static const TVarField* const kD = FindOrAddVarField("D");
  static const TVarField* const kWD = FindOrAddVarField("WD");
  static const TVarField* const kDT = FindOrAddVarField("DT");
  static const TVarField* const kDS = FindOrAddVarField("DS");
  TStruc* s = NewResultStruct(ip, 1);
  s->SetFieldFloat(kY, year);
  s->SetFieldFloat(kM, month);
  s->SetFieldFloat(kD, day);
  s->SetFieldFloat(kWD, WeekdayOf(static_cast<int64_t>(today)));
  s->SetFieldFloat(kDT, today);
  s->SetFieldString(kDS, DateToText(today).view());
  return ip + 2;
}

TCodeCell* OpNow(TCodes&, TCodeCell* ip) {
  timespec wall{}, boot{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  std::tm local{};
  localtime_r(&wall.tv_sec, &local);
  // The tick count of the original platform: milliseconds since start-up,
  // an unsigned 32-bit value that wraps after 49.7 days.
  const auto ticks = static_cast<uint32_t>(static_cast<uint64_t>(boot.tv_sec) * 1000u +
                                           static_cast<uint64_t>(boot.tv_nsec) / 1000000u);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  static const TVarField* const kH = FindOrAddVarField("H");
  static const TVarField* const kM = FindOrAddVarField("M");
  static const TVarField* const kS = FindOrAddVarField("S");
  static const TVarField* const kDS = FindOrAddVarField("DS");
  static const TVarField* const kE = FindOrAddVarField("E");
  TStruc* s = NewResultStruct(ip, 1);
  s->SetFieldFloat(kH, local.tm_hour);
  s->SetFieldFloat(kM, local.tm_min);
  s->SetFieldFloat(kS, local.tm_sec);
  s->SetFieldString(kDS, text);
  s->SetFieldFloat(kE, ticks);
  return ip + 2;
}

TCodeCell* OpEncodeDate(TCodes&, TCodeCell* ip) {
  int32_t a, b, c;
  {
    TPopped first, second, third;
    a = first.value.GetInt();
    b = second.value.GetInt();
    c = third.value.GetInt();
  }
  // Under date order 1 the source wrote month, day, year: the popped
  // second is the day.
  const bool monthFirst = DateOrder() == 1;
  const int32_t month = monthFirst ? c : b;
  const int32_t day = monthFirst ? b : c;
  double serial = 0;
  if (!TryEncodeDate(a, month, day, serial)) RaiseError("Invalid argument to date encode");
  VMStack.PushFloat(serial);
  return ip + 1;
}

TCodeCell* OpStrToDate(TCodes& code, TCodeCell* ip) {
  SetResultFloat(ip, 2, TextToDate(Value(code, ip, 1)->GetString().view()));
  return ip + 3;
}

TCodeCell* OpDateToStr(TCodes& code, TCodeCell* ip) {
  const int64_t day = DayOf(Value(code, ip, 1));
  OperandCell(ip, 2)->SetString(DateToText(static_cast<double>(day)));
  return ip + 3;
}

namespace {

// One part of the calendar date of the value in operand 1.
template <int Part> TCodeCell* DatePart(TCodes& code, TCodeCell* ip) {
  int parts[3];
  DecodeDate(static_cast<double>(DayOf(Value(code, ip, 1))), parts[0], parts[1], parts[2]);
  SetResultInt(ip, 2, parts[Part]);
  return ip + 3;
}

} // namespace

TCodeCell* OpYear(TCodes& code, TCodeCell* ip) {
  return DatePart<0>(code, ip);
}
TCodeCell* OpMonth(TCodes& code, TCodeCell* ip) {
  return DatePart<1>(code, ip);
}
TCodeCell* OpDay(TCodes& code, TCodeCell* ip) {
  return DatePart<2>(code, ip);
}

TCodeCell* OpWeekday(TCodes& code, TCodeCell* ip) {
  SetResultInt(ip, 2, WeekdayOf(DayOf(Value(code, ip, 1))));
  return ip + 3;
}

} // namespace torvan
