// Dates are day serials counted from 30 December 1899 (serial 0), a float
// whose fraction is the time of day; formatted and read by our own routines
// with the short date format of the format settings.
#pragma once

#include <string_view>

#include "platform/ansistring.h"

namespace torvan {

// Serial of a calendar date; false when the date does not exist
// (years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, double& serial) noexcept;
// Calendar date of a serial (its fraction ignored).
void DecodeDate(double serial, int& year, int& month, int& day) noexcept;
bool IsLeapYear(int year) noexcept;
// Today's serial (whole days, local time).
double Today();

// Reads a date written in the short date format: day, month and year in the
// format's order, separated by the date separator; a missing year is this
// year; a year below 100 is taken within 50 years of now.
bool TryTextToDate(std::string_view text, double& serial);
// As TryTextToDate; raises EConvertError "'%s' is not a valid date".
double TextToDate(std::string_view text);
// The date in the short date format ("dd", "mm", "yyyy", "d", "m", "yy").
AnsiString DateToText(double serial);

} // namespace torvan
