// Text opcodes: joining, measuring, cutting and searching texts, case,
// trimming, padding, characters and codes, code-page conversion, in-place
// edits of string variables, number tests and formatting.
//
// Positions are 1-based. Every position operand but MID's counts from the
// end when it is below 0 (-1 is the last character); what is still out of
// range afterwards is clamped the way the platform's string routines do,
// never read past the text. Position arithmetic is done in 64 bits: MID's
// default count is the largest 32-bit integer.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/datetime.h"
#include "runtime/delimited_text.h"
#include "runtime/errors.h"
#include "runtime/formatting.h"
#include "runtime/ops.h"
#include "runtime/ops_math.h"
#include "runtime/run_state.h"
#include "runtime/vmstack.h"

namespace torvan {

namespace {

TVar* Value(TCodes& code, TCodeCell* ip, int n) {
  return code.Resolved(OperandCell(ip, n));
}

// Result registers are overwritten, never released: a register may still
// show an object that was moved on to its holder.
void SetResultString(TCodeCell* ip, int n, const AnsiString& text) {
  OperandCell(ip, n)->SetString(text);
}

void SetResultInt(TCodeCell* ip, int n, int32_t i) {
  TVar* r = OperandCell(ip, n);
  if (r->Kind != vkArray && r->Kind != vkStruct) r->Text.clear();
  r->SetInt(i);
}

// A position operand with the count from the end applied.
int64_t FromEnd(int32_t i, size_t length) noexcept {
  return i < 0 ? static_cast<int64_t>(length) + i + 1 : i;
}

// The characters from 1-based `start` (below 1: 1), at most `count` of
// them, cut at the end of the text.
std::string_view CopyPart(std::string_view s, int64_t start, int64_t count) noexcept {
  if (start < 1) start = 1;
  const auto length = static_cast<int64_t>(s.size());
  if (count < 1 || start > length) return {};
  return s.substr(static_cast<size_t>(start - 1),
                  static_cast<size_t>(std::min(count, length - start + 1)));
}

// Changes the text of a string variable operand. A plain string is edited
// where it stands, so a loop of edits on one long text copies it only
// when it is shared; any other destination is read as text and stored
// back as a string through its own rules.
template <typename Edit> void EditText(TCodes& code, TVar* d, Edit&& edit) {
  if (d->Kind == vkString) {
    edit(d->Text);
    return;
  }
  AnsiString text = d->GetString();
  edit(text);
  code.StoreString(d, text);
}

} // namespace

AnsiString CharOfCode(int32_t code) {
  return AnsiString(1, static_cast<char>(code & 0xFF));
}

int32_t CodeOfFirstChar(std::string_view text) {
  if (text.empty()) RaiseError("No character to convert");
  return static_cast<unsigned char>(text[0]);
}

// ---- joining and formatting ------------------------------------------------------

TCodeCell* OpConcat(TCodes& code, TCodeCell* ip) {
  // Both texts are read before the result is written: the result register
  // may be one of the operands.
  AnsiString joined = code.Resolved(OperandCell(ip, 1))->GetString();
  joined += code.Resolved(OperandCell(ip, 2))->GetString();
  TVar* result = OperandCell(ip, 3);
  result->Clear();
  result->SetString(joined);
  return ip + 4;
}

TCodeCell* OpAppendStr(TCodes& code, TCodeCell* ip) {
  TVar* target = code.Resolved(OperandCell(ip, 1));
  AnsiString tail = code.Resolved(OperandCell(ip, 2))->GetString();
  if (target->Kind == vkString) {
    // Appending in place keeps a loop that builds a text linear when the
    // text is not shared.
    target->Text += tail;
    return ip + 3;
  }
  AnsiString joined = target->GetString();
  joined += tail;
  code.StoreString(target, joined);
  return ip + 3;
}

// `s := s & x` into a plain variable: the same texts read in the same
// order as opCONCAT reads them and the result stored as opCOPY stores it,
// but a text held by the variable alone grows in place, so that a loop
// building a text this way stays linear.
TCodeCell* OpAppendTo(TCodes& code, TCodeCell* ip) {
  TVar* target = code.Resolved(OperandCell(ip, 1));
  if (target->Kind == vkString) {
    const AnsiString tail = code.Resolved(OperandCell(ip, 2))->GetString();
    target->Text += tail;
    return ip + 4;
  }
  AnsiString joined = target->GetString();
  joined += code.Resolved(OperandCell(ip, 2))->GetString();
  target = code.Resolved(OperandCell(ip, 1));
  if (target->Kind <= vkInt) {
    target->SetString(joined);
  } else {
    TVar value = TVar::FromString(joined);
    target->Assign(value);
  }
  return ip + 4;
}

TCodeCell* OpFormatValue(TCodes& code, TCodeCell* ip) {
  AnsiString text = code.Resolved(OperandCell(ip, 1))->GetString();
  AnsiString spec = code.Resolved(OperandCell(ip, 2))->GetString();
  AnsiString formatted = FormatValueBySpec(text.view(), spec.view());
  TVar* result = OperandCell(ip, 3);
  result->Clear();
  result->SetString(formatted);
  return ip + 4;
}

TCodeCell* OpFormatArr(TCodes& code, TCodeCell* ip) {
  TVar* format = Value(code, ip, 1);
  TVar* values = Value(code, ip, 2);
  TTempRelease releaseValues{values};
  TTempRelease releaseFormat{format};
  SetResultString(ip, 3, FormatWithArray(code, *format, *values, false));
  return ip + 4;
}

// ---- measuring, cutting and searching ----------------------------------------------

TCodeCell* OpLen(TCodes& code, TCodeCell* ip) {
  const TVar* s = Value(code, ip, 1);
  const size_t length = s->Kind == vkString ? s->Text.size() : s->GetString().size();
  SetResultInt(ip, 2, static_cast<int32_t>(length));
  return ip + 3;
}

TCodeCell* OpMid(TCodes& code, TCodeCell* ip) {
  const AnsiString s = Value(code, ip, 1)->GetString();
  const int32_t start = Value(code, ip, 2)->GetInt();
  const int32_t count = Value(code, ip, 3)->GetInt();
  const std::string_view part = CopyPart(s.view(), start, count);
  // The whole text is the text itself, shared.
  SetResultString(ip, 4, part.size() == s.size() ? s : AnsiString(part));
  return ip + 5;
}

TCodeCell* OpFrom(TCodes& code, TCodeCell* ip) {
  const AnsiString s = Value(code, ip, 1)->GetString();
  const int64_t start = FromEnd(Value(code, ip, 2)->GetInt(), s.size());
  const std::string_view part = CopyPart(s.view(), start, static_cast<int64_t>(s.size()));
  SetResultString(ip, 3, part.size() == s.size() ? s : AnsiString(part));
  return ip + 4;
}

TCodeCell* OpPos(TCodes& code, TCodeCell* ip) {
  const AnsiString sub = Value(code, ip, 1)->GetString();
  const AnsiString s = Value(code, ip, 2)->GetString();
  int64_t start = FromEnd(Value(code, ip, 3)->GetInt(), s.size());
  if (start < 1) start = 1;
  int32_t found = 0;
  // The search runs in the text itself from the start: a loop that finds
  // one occurrence after the other stays linear in the text's length.
  if (!sub.empty() && start <= static_cast<int64_t>(s.size())) {
    const size_t at = s.view().find(sub.view(), static_cast<size_t>(start - 1));
    if (at != std::string_view::npos) found = static_cast<int32_t>(at + 1);
  }
  SetResultInt(ip, 4, found);
  return ip + 5;
}

// ---- case, characters and code pages ------------------------------------------------

TCodeCell* OpUpper(TCodes& code, TCodeCell* ip) {
  SetResultString(ip, 2, AnsiUpperCase(Value(code, ip, 1)->GetString().view()));
  return ip + 3;
}

TCodeCell* OpLower(TCodes& code, TCodeCell* ip) {
  SetResultString(ip, 2, AnsiLowerCase(Value(code, ip, 1)->GetString().view()));
  return ip + 3;
}

TCodeCell* OpChr(TCodes& code, TCodeCell* ip) {
  SetResultString(ip, 2, CharOfCode(Value(code, ip, 1)->GetInt()));
  return ip + 3;
}

TCodeCell* OpAsc(TCodes& code, TCodeCell* ip) {
  SetResultInt(ip, 2, CodeOfFirstChar(Value(code, ip, 1)->GetString().view()));
  return ip + 3;
}

TCodeCell* OpToUtf8(TCodes& code, TCodeCell* ip) {
  SetResultString(ip, 2, AnsiString(Cp1252ToUtf8(Value(code, ip, 1)->GetString().view())));
  return ip + 3;
}

TCodeCell* OpFromUtf8(TCodes& code, TCodeCell* ip) {
  SetResultString(ip, 2, AnsiString(Utf8ToCp1252(Value(code, ip, 1)->GetString().view())));
  return ip + 3;
}

// ---- trimming and padding ------------------------------------------------------------

namespace {

// The text without the leading and/or trailing runs of the first character
// of `c`; an empty `c` trims nothing. The runs are bounded by the text, so
// a text made only of that character (a zero byte included) trims to
// nothing.
TCodeCell* Trim(TCodes& code, TCodeCell* ip, bool leading, bool trailing) {
  const AnsiString s = Value(code, ip, 1)->GetString();
  const AnsiString c = Value(code, ip, 2)->GetString();
  if (c.empty()) {
    SetResultString(ip, 3, s);
    return ip + 4;
  }
  const char ch = c[0];
  const std::string_view text = s.view();
  size_t first = 0, end = text.size();
  if (leading)
    while (first < end && text[first] == ch)
      ++first;
  if (trailing)
    while (end > first && text[end - 1] == ch)
      --end;
  SetResultString(
      ip, 3, first == 0 && end == text.size() ? s : AnsiString(text.substr(first, end - first)));
  return ip + 4;
}

} // namespace

TCodeCell* OpTrim(TCodes& code, TCodeCell* ip) {
  return Trim(code, ip, true, true);
}
TCodeCell* OpTrimLeft(TCodes& code, TCodeCell* ip) {
  return Trim(code, ip, true, false);
}
TCodeCell* OpTrimRight(TCodes& code, TCodeCell* ip) {
  return Trim(code, ip, false, true);
}

TCodeCell* OpPad(TCodes&, TCodeCell* ip) {
  TPopped alignment, fill, width, text;
  const AnsiString alignText = alignment.value.GetString();
  const AnsiString fillText = fill.value.GetString();
  const int32_t w = width.value.GetInt();
  const AnsiString s = text.value.GetString();
  // A script may pass an empty fill or alignment text: blanks, at the left.
  VMStack.PushString(PadAligned(s.view(), w, fillText.empty() ? ' ' : fillText[0],
                                alignText.empty() ? 'L' : alignText[0]));
  return ip + 1;
}

// ---- in-place edits of string variables -----------------------------------------------

TCodeCell* OpDelStr(TCodes& code, TCodeCell* ip) {
  TVar* d = Value(code, ip, 1);
  const int32_t i = Value(code, ip, 2)->GetInt();
  const int64_t n = Value(code, ip, 3)->GetInt();
  EditText(code, d, [&](AnsiString& text) {
    const auto length = static_cast<int64_t>(text.size());
    const int64_t at = FromEnd(i, text.size());
    if (at < 1 || at > length || n < 1) return;
    const int64_t count = std::min(n, length - at + 1);
    char* data = text.MutableData();
    std::memmove(data + at - 1, data + at - 1 + count,
                 static_cast<size_t>(length - at + 1 - count));
    text.SetLength(static_cast<size_t>(length - count));
  });
  return ip + 4;
}

TCodeCell* OpInsStr(TCodes& code, TCodeCell* ip) {
  TVar* d = Value(code, ip, 1);
  // Held by reference count: inserting a text into itself reads the old
  // characters while the variable gets a new buffer.
  const AnsiString t = Value(code, ip, 2)->GetString();
  const int32_t i = Value(code, ip, 3)->GetInt();
  EditText(code, d, [&](AnsiString& text) {
    const auto length = static_cast<int64_t>(text.size());
    int64_t at = FromEnd(i, text.size());
    if (at < 1) at = 1;
    if (at > length) at = length + 1;
    if (t.empty()) return;
    text.SetLength(text.size() + t.size());
    char* data = text.MutableData();
    std::memmove(data + at - 1 + t.size(), data + at - 1, static_cast<size_t>(length - at + 1));
    std::memcpy(data + at - 1, t.data(), t.size());
  });
  return ip + 4;
}

TCodeCell* OpReplace(TCodes& code, TCodeCell* ip) {
  TVar* d = Value(code, ip, 1);
  const AnsiString old = Value(code, ip, 2)->GetString();
  const AnsiString fresh = Value(code, ip, 3)->GetString();
  EditText(code, d, [&](AnsiString& text) {
    // An empty old text occurs nowhere: replacing it would never end.
    if (old.empty()) return;
    const std::string_view from = old.view(), to = fresh.view();
    size_t at = text.view().find(from);
    if (at == std::string_view::npos) return;
    if (from.size() == to.size()) {
      char* data = text.MutableData();
      for (; at != std::string_view::npos; at = text.view().find(from, at + to.size()))
        std::memcpy(data + at, to.data(), to.size());
      return;
    }
    // The search goes on after each replacement: inserted text is never
    // searched again.
    const std::string_view s = text.view();
    std::string out;
    out.reserve(s.size());
    size_t done = 0;
    for (; at != std::string_view::npos; at = s.find(from, done)) {
      out.append(s, done, at - done);
      out += to;
      done = at + from.size();
    }
    out.append(s, done, std::string_view::npos);
    text = AnsiString(out);
  });
  return ip + 4;
}

// ---- delimited parts --------------------------------------------------------------------

TCodeCell* OpPartCount(TCodes& code, TCodeCell* ip) {
  const AnsiString s = Value(code, ip, 1)->GetString();
  const char delimiter = DelimiterOf(code, Value(code, ip, 2)->GetString().view());
  SetResultInt(ip, 3, CountDelimitedParts(s.view(), delimiter));
  return ip + 4;
}

// ---- number tests ---------------------------------------------------------------------------

TCodeCell* OpIsNumber(TCodes& code, TCodeCell* ip) {
  long double x;
  SetResultInt(ip, 2, TryReadFloat(Value(code, ip, 1), x) ? 1 : 0);
  return ip + 3;
}

// VALIDDATE's test: a number, or a date written in the short date format
// (its date value is stored). The empty text, which reads as 0 elsewhere,
// is no date.
TCodeCell* OpTryNumber(TCodes& code, TCodeCell* ip) {
  const TVar* s = Value(code, ip, 1);
  long double x = 0;
  bool ok = !(s->Kind == vkString && s->Text.empty()) && TryReadFloat(s, x);
  if (!ok && s->Kind != vkArray && s->Kind != vkStruct) {
    double serial = 0;
    ok = TryTextToDate(s->GetString().view(), serial);
    x = serial;
  }
  if (ok) code.StoreFloat(Value(code, ip, 2), x);
  SetResultInt(ip, 3, ok ? 1 : 0);
  return ip + 4;
}

} // namespace torvan
