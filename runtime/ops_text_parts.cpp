// Cold handlers that read and write parts of a text in place: one
// character ("s[i]"), one delimited part ("s#(p)") and one character of a
// delimited part ("s#(p)[i]"). Positions are 1-based; negative ones count
// from the end of the text or of the part.
#include <string>

#include "runtime/delimited_text.h"
#include "runtime/errors.h"
#include "runtime/ops.h"

namespace torvan {

namespace {

constexpr const char* kBadIndex = "invalid character index";

// The 0-based offset of character `i` within `length` characters.
int32_t CharOffset(int32_t i, int32_t length) {
  if (i < 0) i = length + i + 1;
  if (i < 1 || i > length) RaiseRuntimeError(kBadIndex);
  return i - 1;
}

// The first character of a value's text.
char FirstChar(TVar* v) {
  const AnsiString c = v->GetString();
  if (c.empty()) RaiseRuntimeError(kBadIndex);
  return c[0];
}

// Writes `text` back into the destination as a string.
void StoreText(TCodes& code, TVar* d, const std::string& text) {
  code.StoreString(d, AnsiString(text));
}

} // namespace

TCodeCell* OpCharAt(TCodes& code, TCodeCell* ip) {
  const AnsiString s = code.Resolved(OperandCell(ip, 1))->GetString();
  const int32_t i =
      CharOffset(code.Resolved(OperandCell(ip, 2))->GetInt(), static_cast<int32_t>(s.size()));
  OperandCell(ip, 3)->SetString(std::string_view(s.data() + i, 1));
  return ip + 4;
}

TCodeCell* OpGetPart(TCodes& code, TCodeCell* ip) {
  const AnsiString s = code.Resolved(OperandCell(ip, 1))->GetString();
  const int32_t part = code.Resolved(OperandCell(ip, 2))->GetInt();
  const char delimiter = DelimiterOf(code, code.Resolved(OperandCell(ip, 3))->GetString().view());
  OperandCell(ip, 4)->SetString(GetDelimitedPart(s.view(), part, delimiter));
  return ip + 5;
}

TCodeCell* OpSetChar(TCodes& code, TCodeCell* ip) {
  TVar* d = code.Resolved(OperandCell(ip, 1));
  const char c = FirstChar(code.Resolved(OperandCell(ip, 2)));
  std::string text = d->GetString().str();
  const int32_t i =
      CharOffset(code.Resolved(OperandCell(ip, 3))->GetInt(), static_cast<int32_t>(text.size()));
  text[static_cast<size_t>(i)] = c;
  StoreText(code, d, text);
  return ip + 4;
}

TCodeCell* OpSetPartChar(TCodes& code, TCodeCell* ip) {
  TVar* d = code.Resolved(OperandCell(ip, 1));
  const char c = FirstChar(code.Resolved(OperandCell(ip, 2)));
  const int32_t part = code.Resolved(OperandCell(ip, 3))->GetInt();
  const char delimiter = DelimiterOf(code, code.Resolved(OperandCell(ip, 4))->GetString().view());
  std::string text = d->GetString().str();
  int32_t start = 0, length = 0;
  FindDelimitedPart(text, part, delimiter, start, length);
  const int32_t i = CharOffset(code.Resolved(OperandCell(ip, 5))->GetInt(), length);
  text[static_cast<size_t>(start - 1 + i)] = c;
  StoreText(code, d, text);
  return ip + 6;
}

TCodeCell* OpSetPart(TCodes& code, TCodeCell* ip) {
  TVar* d = code.Resolved(OperandCell(ip, 1));
  const AnsiString part = code.Resolved(OperandCell(ip, 2))->GetString();
  const int32_t n = code.Resolved(OperandCell(ip, 3))->GetInt();
  const char delimiter = DelimiterOf(code, code.Resolved(OperandCell(ip, 4))->GetString().view());
  AnsiString text = d->GetString();
  SetDelimitedPart(text, part.view(), delimiter, n);
  code.StoreString(d, text);
  return ip + 5;
}

} // namespace torvan
