// Day serials and the short date format. Serial 0 is 30 December 1899, the
// epoch that scripts and the data file count dates from.
#include "platform/datetime.h"

#include <cmath>
#include <ctime>
#include <string>

#include "platform/exceptions.h"
#include "platform/floattext.h"

namespace torvan {

namespace {

// Days from 1 January 0001 (day 1) to 30 December 1899.
constexpr int kDateDelta = 693594;
// Serial of 31 December 9999, the last day a date may have.
constexpr int kMaxSerial = 2958465;
constexpr int kMinSerial = 1 - kDateDelta; // 1 January 0001

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

struct LocalDate {
  int Year, Month, Day;
};

LocalDate CurrentDate() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// Order of day, month and year in the short date format, read from the
// first letter of each field ("dd/mm/yyyy" gives D M Y).
enum class DateOrder { DMY, MDY, YMD };

DateOrder OrderOf(std::string_view format) {
  for (char c : format) {
    switch (c) {
    case 'd':
    case 'D': return DateOrder::DMY;
    case 'm':
    case 'M': return DateOrder::MDY;
    case 'y':
    case 'Y': return DateOrder::YMD;
    default: break;
    }
  }
  return DateOrder::DMY;
}

class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ')
      ++pos_;
  }
  // One field of 1 to 4 digits; `length` tells how many were written.
  bool Number(int& value, int& length) {
    SkipBlanks();
    value = 0;
    length = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (length == 4) return false;
      value = value * 10 + (text_[pos_] - '0');
      ++length;
      ++pos_;
    }
    return length > 0;
  }
  bool Separator(char separator) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == separator) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

} // namespace

bool IsLeapYear(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(int year, int month, int day, double& serial) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int* days = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (day > days[month - 1]) return false;
  int dayOfYear = day;
  for (int i = 0; i < month - 1; ++i)
    dayOfYear += days[i];
  int y = year - 1;
  serial = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDateDelta);
  return true;
}

void DecodeDate(double serial, int& year, int& month, int& day) noexcept {
  year = month = day = 0;
  if (!std::isfinite(serial)) return;
  double whole = std::trunc(serial);
  if (whole < kMinSerial || whole > kMaxSerial) return;
  // Days since 1 January 0001, that day being 0.
  int t = static_cast<int>(whole) + kDateDelta - 1;
  int y = 1;
  y += (t / 146097) * 400;
  t %= 146097;
  int centuries = t / 36524;
  t %= 36524;
  if (centuries == 4) { // the last day of a 400-year cycle
    centuries = 3;
    t += 36524;
  }
  y += centuries * 100;
  y += (t / 1461) * 4;
  t %= 1461;
  int years = t / 365;
  t %= 365;
  if (years == 4) { // the last day of a leap cycle
    years = 3;
    t += 365;
  }
  y += years;
  const int* days = kMonthDays[IsLeapYear(y) ? 1 : 0];
  int m = 0;
  while (t >= days[m]) {
    t -= days[m];
    ++m;
  }
  year = y;
  month = m + 1;
  day = t + 1;
}

double Today() {
  LocalDate now = CurrentDate();
  double serial = 0;
  TryEncodeDate(now.Year, now.Month, now.Day, serial);
  return serial;
}

bool TryTextToDate(std::string_view text, double& serial) {
  const TFormatSettings& fs = FormatSettings();
  DateOrder order = OrderOf(fs.ShortDateFormat.view());
  DateScanner scan(text);
  int n1 = 0, n2 = 0, n3 = 0, len1 = 0, len2 = 0, len3 = 0;
  if (!scan.Number(n1, len1) || !scan.Separator(fs.DateSeparator) || !scan.Number(n2, len2))
    return false;
  bool hasYear = false;
  if (scan.Separator(fs.DateSeparator)) {
    if (!scan.Number(n3, len3)) return false;
    hasYear = true;
  }
  if (!scan.AtEnd()) return false;

  LocalDate now = CurrentDate();
  int year, month, day, yearLength;
  if (!hasYear) {
    // Two fields are day and month in the format's order, in this year.
    year = now.Year;
    yearLength = 4;
    if (order == DateOrder::DMY) {
      day = n1;
      month = n2;
    } else {
      month = n1;
      day = n2;
    }
  } else {
    switch (order) {
    case DateOrder::DMY: day = n1, month = n2, year = n3, yearLength = len3; break;
    case DateOrder::MDY: month = n1, day = n2, year = n3, yearLength = len3; break;
    default: year = n1, month = n2, day = n3, yearLength = len1; break;
    }
  }
  // A year of one or two digits lies within 50 years of now; a year
  // written with more digits is taken as written.
  if (yearLength <= 2) {
    int centuryBase = now.Year - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase) year += 100;
  }
  return TryEncodeDate(year, month, day, serial);
}

double TextToDate(std::string_view text) {
  double serial = 0;
  if (!TryTextToDate(text, serial)) {
    std::string message = "'";
    message += text;
    message += "' is not a valid date";
    RaiseConvertError(std::move(message));
  }
  return serial;
}

AnsiString DateToText(double serial) {
  int year, month, day;
  DecodeDate(serial, year, month, day);
  const TFormatSettings& fs = FormatSettings();
  std::string_view format = fs.ShortDateFormat.view();
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == 'd' || lower == 'm' || lower == 'y') {
      size_t run = 1;
      while (i + run < format.size() && (format[i + run] == c || format[i + run] == lower ||
                                         format[i + run] == static_cast<char>(lower - 32)))
        ++run;
      if (lower == 'd')
        AppendPadded(out, day, run >= 2 ? 2 : 1);
      else if (lower == 'm')
        AppendPadded(out, month, run >= 2 ? 2 : 1);
      else if (run <= 2)
        AppendPadded(out, year % 100, 2);
      else
        AppendPadded(out, year, 4);
      i += run;
    } else {
      out += c == '/' ? fs.DateSeparator : c;
      ++i;
    }
  }
  return AnsiString(out);
}

} // namespace torvan
