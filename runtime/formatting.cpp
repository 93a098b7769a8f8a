/*
 * Turns script values into text and, where asked, writes them to the script's output.
 * FormatWithArray walks a format text, takes one array element per placeholder and hands it with
 * its bracketed spec to FormatValueBySpec, which converts the number or date and pads it through
 * PadAligned. A struct with the fields V, C and S stands for a text with its own colour and style,
 * which both printing functions unpack with GetVCSParts. The XML, list and number helpers at the
 * end stand alone.
 */
#include "runtime/formatting.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/datetime.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/services.h"
#include "runtime/struc.h"

namespace torvan {

namespace {

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Follows one reference and answers null unless all three fields are there, which is why
// GetVCSParts may use its FindField results unchecked. The pointer is borrowed from the value.
const TStruc* VCSStructOf(const TVar& value) {
  const TVar& v = value.Kind == vkRef && value.Referred() ? *value.Referred() : value;
  if (v.Kind != vkStruct || !v.V1) return nullptr;
  static const TVarField* const kV = FindOrAddVarField("V");
  static const TVarField* const kC = FindOrAddVarField("C");
  static const TVarField* const kS = FindOrAddVarField("S");
  const auto* s = static_cast<const TStruc*>(v.RefObject());
  return s->HasField(kV) && s->HasField(kC) && s->HasField(kS) ? s : nullptr;
}

} // namespace

// Leaves position at the first character that is no digit; without digits the result is 0.
int32_t ParseSpecNumber(std::string_view spec, size_t& position) {
  int64_t n = 0;
  while (position < spec.size() && IsDigit(spec[position])) {
    // Stops adding once n has passed INT32_MAX, so n cannot overflow however many digits follow;
    // they are still skipped. "99999999999" gives 2147483647.
    if (n <= INT32_MAX) n = n * 10 + (spec[position] - '0');
    ++position;
  }
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

AnsiString PadAligned(std::string_view text, int32_t width, char fill, char alignment) {
  // Never cuts a text that is too long. The test for width <= 0 comes first because a negative
  // width would become huge in the cast.
  if (width <= 0 || static_cast<size_t>(width) <= text.size()) return AnsiString(text);
  AnsiString result(static_cast<size_t>(width), fill);
  size_t at = 0;
  // Centring puts an odd fill character on the right: "abc" in width 8 gets 2 before and 3 after.
  // Any other letter aligns left.
  if (alignment == 'R')
    at = static_cast<size_t>(width) - text.size();
  else if (alignment == 'C')
    at = (static_cast<size_t>(width) - text.size()) / 2;
  if (!text.empty()) std::memcpy(result.MutableData() + at, text.data(), text.size());
  return result;
}

AnsiString DateTimeText(long double value) {
  const double serial = static_cast<double>(value);
  AnsiString text = DateToText(serial);
  // Must come before the cast to int64_t below, which is undefined for NaN and infinity.
  if (!std::isfinite(serial)) return text;
  // The time of day to the millisecond, as the platform's date-time stamp
  // rounds it; the seconds are shown truncated.
  long double ms = std::round(std::fabs(value - std::trunc(value)) * 86400000.0L);
  auto t = static_cast<int64_t>(ms);
  // A fraction just below 1 can round up to a full day, which would print as 24:00:00; it is held
  // at 23:59:59.
  if (t >= 86400000) t = 86400000 - 1;
  int32_t h = static_cast<int32_t>(t / 3600000), m = static_cast<int32_t>(t / 60000 % 60),
          s = static_cast<int32_t>(t / 1000 % 60);
  // Midnight, and any time within its first second, shows the date alone.
  if (h == 0 && m == 0 && s == 0) return text;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", h, m, s);
  return text + buffer;
}

// The spec's parts are all optional but have a fixed order: width, "." and decimals, alignment,
// kind, one fill character, "," for grouping. "8R0" pads with zeros on the left to width 8, while
// "08" is just width 8 filled with spaces.
AnsiString FormatValueBySpec(std::string_view text, std::string_view spec) {
  if (spec.empty()) return AnsiString(text);
  size_t p = 0;
  const int32_t width = ParseSpecNumber(spec, p);
  int32_t decimals = -1;
  if (p < spec.size() && spec[p] == '.') {
    ++p;
    decimals = ParseSpecNumber(spec, p);
  }
  char alignment = 'L';
  if (p < spec.size() && (spec[p] == 'C' || spec[p] == 'L' || spec[p] == 'R'))
    alignment = spec[p++];
  char kind = 'N';
  if (p < spec.size() && (spec[p] == 'B' || spec[p] == 'D' || spec[p] == 'E' || spec[p] == 'H'))
    kind = spec[p++];
  char fill = ' ';
  // A comma here is always the grouping mark, so it cannot be the fill character.
  if (p < spec.size() && spec[p] != ',') fill = spec[p++];
  const bool grouping = p < spec.size() && spec[p] == ',';

  // With nothing numeric asked for, the text is padded as it stands and never converted, so words
  // can be aligned too.
  if (decimals < 0 && !grouping && kind == 'N') return PadAligned(text, width, fill, alignment);
  if (decimals < 0) decimals = 0;
  long double x = TextToFloat(text);
  AnsiString formatted;
  switch (kind) {
  case 'B': FormatNumberText(x, decimals, false, formatted, 2, false); break;
  case 'H': FormatNumberText(x, decimals, false, formatted, 1, false); break;
  // The decimals asked for are kept: a format with ".2" means two places.
  case 'E': FormatNumberText(x, decimals, true, formatted, 0, true); break;
  case 'D': formatted = DateTimeText(x); break;
  default: formatted = FloatToFixed(x, 18, decimals, grouping); break;
  }
  return PadAligned(formatted.view(), width, fill, alignment);
}

bool IsVCSStruct(const TVar& value) {
  return VCSStructOf(value) != nullptr;
}

// The three outputs are written only when the result is true.
bool GetVCSParts(const TVar& value, AnsiString& text, int32_t& colour, AnsiString& style) {
  const TStruc* s = VCSStructOf(value);
  if (!s) return false;
  static const TVarField* const kV = FindOrAddVarField("V");
  static const TVarField* const kC = FindOrAddVarField("C");
  static const TVarField* const kS = FindOrAddVarField("S");
  text = s->FindField(kV)->GetString();
  colour = s->FindField(kC)->GetInt();
  style = s->FindField(kS)->GetString();
  return true;
}

void PrintValue(TCodes& code, const TVar& value, bool newLine) {
  if (code.Running.RunWord2 == kNoOutput) return;
  AnsiString text, style;
  int32_t colour;
  if (GetVCSParts(value, text, colour, style))
    WriteOutputText(code, text.view(), newLine, colour, style.view());
  else
    WriteOutputText(code, value.GetString().view(), newLine, kPaneFontColour, {});
}

// Returns the whole formatted text; with print set it also writes it piece by piece, so each value
// can have its own colour. The colour and style of a V, C, S format apply to the literal text and
// to values without their own.
AnsiString FormatWithArray(TCodes& code, const TVar& format, const TVar& values, bool print) {
  AnsiString formatText, defaultStyle;
  int32_t defaultColour = kPaneFontColour;
  if (!(print && GetVCSParts(format, formatText, defaultColour, defaultStyle)))
    formatText = format.GetString();
  // Values that are no array count as zero elements, so a format without placeholders still works.
  const TMemArr* array = TMemArr::Of(values);
  const int32_t count = array ? array->Count() : 0;
  int32_t next = 1;

  const std::string_view f = formatText.view();
  std::string result;
  std::string literal; // the literal text since the previous placeholder
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c != '%') {
      result += c;
      if (print) literal += c;
      ++i;
      continue;
    }
    // A doubled percent is tested first and gives one "%", so two adjacent placeholders need a
    // spec between them, as in "%[]%".
    if (i + 1 < f.size() && f[i + 1] == '%') {
      result += '%';
      if (print) literal += '%';
      i += 2;
      continue;
    }
    // The pending literal goes out before the value to keep the output in order.
    if (print && !literal.empty()) {
      WriteOutputText(code, literal, false, defaultColour, defaultStyle.view());
      literal.clear();
    }
    // Also guards the use of array below, which is null when count is 0. Surplus values are
    // ignored.
    if (next > count) RaiseRuntimeError("Not enough supplied values by array expression");
    const int32_t index = next++;
    ++i;
    std::string_view spec;
    if (i < f.size() && f[i] == '[') {
      size_t close = f.find(']', i + 1);
      if (close == std::string_view::npos)
        RaiseRuntimeError("Clossing ] is missing from formating string");
      spec = f.substr(i + 1, close - i - 1);
      i = close + 1;
    }
    AnsiString text, style;
    int32_t colour;
    AnsiString piece;
    if (GetVCSParts(array->Element(index), text, colour, style)) {
      piece = FormatValueBySpec(text.view(), spec);
      if (print) WriteOutputText(code, piece.view(), false, colour, style.view());
    } else {
      piece = FormatValueBySpec(array->GetString(index).view(), spec);
      if (print) WriteOutputText(code, piece.view(), false, defaultColour, defaultStyle.view());
    }
    result += piece.view();
  }
  // Written even when literal is empty, because this call ends the line.
  if (print) WriteOutputText(code, literal, true, defaultColour, defaultStyle.view());
  return AnsiString(result);
}

// Each character is replaced once in a single pass, so the "&" of an inserted entity is not
// escaped again.
AnsiString XMLEscape(std::string_view text, bool fieldName) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case ' ': out += "&#32;"; break;
    case '\r': out += "&#13;"; break;
    case '\n': out += "&#10;"; break;
    case '"':
      // A field name stands in a quoted attribute.
      if (fieldName) {
        out += "&#34;";
        break;
      }
      [[fallthrough]];
    default: out += c; break;
    }
  }
  return AnsiString(out);
}

AnsiString JoinListItems(int32_t low, int32_t high, char separator,
                         const std::function<AnsiString(int32_t)>& getter) {
  std::string out;
  for (int32_t i = low; i <= high; ++i) {
    if (i > low) out += separator;
    out += getter(i).view();
    // Leaves before ++i would overflow when high is INT32_MAX.
    if (i == INT32_MAX) break;
  }
  return AnsiString(out);
}

// On failure value stays as it was, since it is cleared only after the text has parsed.
bool TryStrToFloatValue(std::string_view text, TVar& value) {
  long double x;
  if (!TryTextToFloat(text, x)) return false;
  value.Clear();
  value.SetFloat(x);
  return true;
}

} // namespace torvan
