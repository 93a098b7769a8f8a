// The lexer: source text to tokens, with the line and position counting
// that compile errors and the debug line table rely on.
#include <memory>
#include <new>
#include <string>

#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "platform/exceptions.h"
#include "runtime/number_notation.h"
#include "runtime/errors.h"

namespace torvan {

namespace {

struct TTwoCharToken {
  char First, Second;
  uint16_t Code;
};

// Operators of two characters; they are tried before the single ones.
constexpr TTwoCharToken kTwoCharTokens[] = {
    {'+', '+', tkIncrement},    {'-', '-', tkDecrement},  {'+', '=', tkAddAssign},
    {'-', '=', tkSubAssign},    {'*', '=', tkMulAssign},  {'/', '=', tkDivAssign},
    {'&', '=', tkAppendAssign}, {'+', '%', tkAddPercent}, {'-', '%', tkSubPercent},
    {'<', '=', tkLessEqual},    {'<', '>', tkNotEqual},   {'>', '=', tkGreaterEqual},
    {'>', '>', tkShiftRight},   {'<', '<', tkShiftLeft},  {'&', '&', tkBitAnd},
    {'|', '|', tkBitOr},        {'!', '!', tkBitNot},     {'^', '^', tkBitXor},
    {':', '=', tkAssign},
};

struct TOneCharToken {
  char Char;
  uint16_t Code;
};

// Single-character operators and punctuation. A lone "|" is the empty
// token, which the parser rejects where it stands.
constexpr TOneCharToken kOneCharTokens[] = {
    {'+', tkPlus},   {'-', tkMinus},     {'/', tkSlash},    {'*', tkStar},     {'%', tkPercent},
    {'^', tkCaret},  {'&', tkAmpersand}, {'>', tkGreater},  {'<', tkLess},     {'=', tkEqual},
    {'(', tkLParen}, {')', tkRParen},    {'[', tkLBracket}, {']', tkRBracket}, {',', tkComma},
    {'.', tkDot},    {';', tkSemicolon}, {'@', tkAt},       {':', tkColon},    {'|', tkNone},
};

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

bool StartsName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '`' || c >= 128;
}

// Token = TToken() in place: what the old token held is released and the
// record starts over, without a zeroed temporary copied field by field
// (the scanner does this for every token it reads).
void ClearToken(TToken& token) noexcept {
  std::destroy_at(&token);
  // Default-initialised: every field has its initialiser, so no zeroing
  // of the record comes first.
  ::new (static_cast<void*>(&token)) TToken;
}

} // namespace

const TCharSet& LexerIdentifierSet() {
  static const TCharSet set = [] {
    TCharSet s;
    for (int c = '0'; c <= '9'; ++c)
      s.set(static_cast<size_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c)
      s.set(static_cast<size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c)
      s.set(static_cast<size_t>(c));
    s.set('_');
    for (int c = 128; c <= 255; ++c)
      s.set(static_cast<size_t>(c));
    return s;
  }();
  return set;
}

// ---- construction ------------------------------------------------------------

TCompData::TCompData()
    : GlobalTable(nullptr), CurrentTable(nullptr), ExtraTable(new TTokens), TopTable(new TTokens),
      IdentifierSet(LexerIdentifierSet()) {
  GlobalTable = CurrentTable = TopTable;
  SetResolutionSources({rsStandard, rsClassMembers, rsGlobal, rsDebugger, rsLibrary, rsConstants});
  for (TToken& t : WordTokens)
    t.Code = tkWordOperand;
  ConstToken.Code = tcConstant;
  ConstToken.SymbolClass = 3;
  TempToken.Code = tcTempRegister;
}

TCompData::TCompData(std::string_view source) : TCompData() {
  SetSource(source);
}

TCompData::~TCompData() {
  // A constant array on the operand stack (an inline literal, a default
  // copied for a call) belongs to its token until an instruction hands it
  // to the code's pool; a compile error can leave it there.
  for (TToken& t : OperandStack)
    if (t.Code == tcConstant && t.Value.IsRefCounted()) {
      LetGoOfLiteral(t.Value);
      t.Value.Clear();
    }
  for (TCalcRefType* object : HeldLiterals)
    object->Release();
  delete ExtraTable;
  delete TopTable;
}

void TCompData::SetSource(std::string_view source) {
  Scan.Source = AnsiString(source);
  Scan.Position = Scan.TokenStart = Scan.LineFeeds = Scan.TokenPos = 0;
  Scan.Line = Scan.TokenLine = Scan.EntryLine = 1;
  Scan.EntryPos = 0;
  Scan.NewLine = true;
  Scan.BreakBeforeToken = false;
  Scan.LookaheadDepth = 0;
  Scan.Token = TToken();
}

// ---- characters ----------------------------------------------------------------

char TCompData::CharAt(int32_t i) const noexcept {
  if (i < 1 || i > Scan.Source.Length()) return 26;
  return Scan.Source[static_cast<size_t>(i - 1)];
}

int TCompData::Peek(int32_t i) const noexcept {
  if (i < 1 || i > Scan.Source.Length()) return -1;
  return static_cast<unsigned char>(Scan.Source[static_cast<size_t>(i - 1)]);
}

// A CR, or an LF that does not complete a CR LF pair, ends a line; the LF
// of a pair is counted so that positions count the pair as one character.
void TCompData::LineBreakAt(int32_t i) {
  if (Peek(i) == '\n' && Peek(i - 1) == '\r') {
    ++Scan.LineFeeds;
    return;
  }
  ++Scan.Line;
  Scan.BreakBeforeToken = true;
}

void TCompData::TokenConsumed() {
  Scan.BreakBeforeToken = false;
  if (Scan.NewLine) {
    // No entry was written since the line began. When that was before the
    // statement now compiled, the statement has none either: its entry is
    // its start (a break inside a statement keeps the statement's line).
    if (Scan.EntryPos < Scan.StatementPos) {
      Scan.EntryLine = Scan.StatementLine;
      Scan.EntryPos = Scan.StatementPos;
    }
    return;
  }
  Scan.NewLine = true;
  Scan.EntryLine = Scan.TokenLine;
  Scan.EntryPos = Scan.TokenPos;
}

// ---- errors ------------------------------------------------------------------------

void TCompData::Error(std::string_view message) const {
  throw TError(std::string(message), Scan.TokenPos);
}

void TCompData::ErrorFmt(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Error(text);
}

// ---- the tokenizer ---------------------------------------------------------------

void TCompData::SetTokenText(int32_t first) {
  Scan.Token.Name = AnsiString(Scan.Source.view().substr(
      static_cast<size_t>(first - 1), static_cast<size_t>(Scan.Position - first + 1)));
}

void TCompData::ScanToken(bool memberMode) {
  // A token given back (SaveLookahead) is not the one the break lies before.
  if (Scan.BreakBeforeToken && Scan.LookaheadDepth == 0) TokenConsumed();
  if (Scan.LookaheadDepth > 0) {
    --Scan.LookaheadDepth;
    Scan.Token = lookahead_[Scan.LookaheadDepth].Token;
    Scan.TokenPos = lookahead_[Scan.LookaheadDepth].Pos;
    return;
  }
  const int32_t length = Scan.Source.Length();
  // Blanks, line breaks and comments leave the token as it is: it is
  // cleared once, not once per character passed over.
  ClearToken(Scan.Token);
  for (;;) {
    if (Scan.Position >= length) {
      // The end is found by position: whatever bytes the text holds, a
      // byte 26 among them never ends it early.
      Scan.Position = Scan.TokenStart = length;
      Scan.TokenPos = Scan.TokenStart - Scan.LineFeeds;
      Scan.TokenLine = Scan.Line;
      Scan.Token.Code = tkEndOfText;
      return;
    }
    Scan.TokenStart = Scan.Position;
    Scan.TokenPos = Scan.TokenStart - Scan.LineFeeds;
    Scan.TokenLine = Scan.Line;
    ++Scan.Position;
    const char c = Scan.Source[static_cast<size_t>(Scan.Position - 1)];
    const int c2 = Peek(Scan.Position + 1);
    switch (c) {
    case ' ': continue;
    case '\r':
    case '\n': LineBreakAt(Scan.Position); continue;
    case '{': ScanComment(); continue;
    case '/':
      if (c2 == '/') {
        while (Peek(Scan.Position + 1) != -1 && Peek(Scan.Position + 1) != '\r' &&
               Peek(Scan.Position + 1) != '\n')
          ++Scan.Position;
        continue;
      }
      break;
    case '\'':
    case '"': ScanString(c); return;
    case '$': ScanNumberToken(); return;
    case '!':
      if (c2 != '!') {
        ScanNumberToken();
        return;
      }
      break;
    case '#':
      if (c2 == '0' || c2 == '1') {
        ScanNumberToken();
        return;
      }
      Scan.Token.Code = tkHash;
      SetTokenText(Scan.Position);
      return;
    default: break;
    }
    if (IsDigit(static_cast<unsigned char>(c))) {
      ScanNumberToken();
      return;
    }
    if (StartsName(static_cast<unsigned char>(c))) {
      ScanIdentifierToken(memberMode);
      return;
    }
    if (ScanOperator(c, c2)) return;
    Error("Syntax error");
  }
}

void TCompData::ScanComment() {
  const int32_t length = Scan.Source.Length();
  while (Scan.Position < length) {
    ++Scan.Position;
    const char c = Scan.Source[static_cast<size_t>(Scan.Position - 1)];
    if (c == '}') return;
    // Code after the comment's end starts a new line of the line table
    // when the comment spanned lines.
    if (c == '\r' || c == '\n') LineBreakAt(Scan.Position);
  }
}

void TCompData::ScanString(char quote) {
  const int32_t first = Scan.Position;
  const int32_t length = Scan.Source.Length();
  int32_t i = Scan.Position + 1;
  while (i <= length && Scan.Source[static_cast<size_t>(i - 1)] != quote) {
    const char c = Scan.Source[static_cast<size_t>(i - 1)];
    if (c == '\r' || c == '\n') Error("Literal string not closed by single quot character");
    ++i;
  }
  const bool closed = i <= length;
  Scan.Position = closed ? i : length;
  const int32_t contentEnd = closed ? i - 1 : length;
  Scan.Token.Code = tcConstant;
  Scan.Token.SymbolClass = 3;
  Scan.Token.Value.SetString(Scan.Source.view().substr(static_cast<size_t>(first),
                                                       static_cast<size_t>(contentEnd - first)));
  SetTokenText(first);
}

void TCompData::ScanNumberToken() {
  const int32_t first = Scan.Position;
  const long double value = ScanNumber();
  Scan.Token.Code = tcConstant;
  Scan.Token.SymbolClass = 3;
  Scan.Token.Value.SetFloat(value);
  SetTokenText(first);
}

bool TCompData::ScanOperator(char c, int c2) {
  for (const TTwoCharToken& t : kTwoCharTokens) {
    if (t.First == c && t.Second == c2) {
      ++Scan.Position;
      Scan.Token.Code = t.Code;
      SetTokenText(Scan.Position - 1);
      return true;
    }
  }
  for (const TOneCharToken& t : kOneCharTokens) {
    if (t.Char == c) {
      Scan.Token.Code = t.Code;
      SetTokenText(Scan.Position);
      return true;
    }
  }
  return false;
}

std::string_view TCompData::ScanIdentifier(const TCharSet& set) {
  const int32_t length = Scan.Source.Length();
  const std::string_view text = Scan.Source.view();
  if (Peek(Scan.Position) == '`') {
    int32_t i = Scan.Position + 1;
    while (i <= length) {
      const char c = text[static_cast<size_t>(i - 1)];
      if (c == '`' || c == '\r' || c == '\n') break;
      ++i;
    }
    std::string_view inner =
        text.substr(static_cast<size_t>(Scan.Position), static_cast<size_t>(i - Scan.Position - 1));
    const bool closed = i <= length && text[static_cast<size_t>(i - 1)] == '`';
    Scan.Position = closed ? i : i - 1;
    while (!inner.empty() && inner.front() == ' ')
      inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == ' ')
      inner.remove_suffix(1);
    if (inner.empty()) Error("illegal variable name");
    return inner;
  }
  const int32_t first = Scan.Position;
  while (Scan.Position < length &&
         set[static_cast<unsigned char>(text[static_cast<size_t>(Scan.Position)])])
    ++Scan.Position;
  return text.substr(static_cast<size_t>(first - 1),
                     static_cast<size_t>(Scan.Position - first + 1));
}

long double TCompData::ScanNumber() {
  int position = Scan.Position;
  long double value = 0;
  try {
    value = ScanNumberValue(Scan.Source.view(), position, false);
  } catch (const Exception& e) {
    Error(e.Message());
  }
  if (position > Scan.Position) Scan.Position = position;
  return value;
}

void TCompData::ScanIdentifierToken(bool memberMode) {
  // A view of the source: a name the tables know becomes a copy of their
  // symbol, whose own name it keeps, so only a new name makes a text.
  const std::string_view name = ScanIdentifier(IdentifierSet);
  if (memberMode) {
    Scan.Token.Code = tkMemberName;
    Scan.Token.Name = AnsiString(name);
    return;
  }
  if (CheckSymbolAllowed(name)) return;
  if (lookingAhead_) {
    // A look-ahead only needs to know what the name is: the name is
    // declared when the compiler really reads it.
    ClearToken(Scan.Token);
    Scan.Token.Name = AnsiString(name);
    Scan.Token.Code = tcSimpleVar;
    return;
  }
  // Inside a local function a new name is one of its locals.
  DeclareVariable(CurrentTable, name);
}

void TCompData::NextToken(bool memberMode) {
  ScanToken(memberMode);
  if (!ClassMemberReader) return;
  if (Scan.Token.Code == tcClass && !ClassFirstParam)
    ClassMemberReader(*this);
  else if (Scan.Token.Code == tcLocalFunction && (Flags & 4) && !memberMode)
    ResolveInheritedName();
}

void TCompData::SaveLookahead(const TToken& token) {
  if (Scan.LookaheadDepth >= kLookaheadSize) Error("Tokens stack overflow");
  lookahead_[Scan.LookaheadDepth].Token = Scan.Token;
  lookahead_[Scan.LookaheadDepth].Pos = Scan.TokenPos;
  ++Scan.LookaheadDepth;
  Scan.Token = token;
}

void TCompData::Expect(uint16_t code, bool memberMode) {
  if (Scan.Token.Code != code) Error("expected " + TokenKindName(code).str());
  NextToken(memberMode);
}

void TCompData::ExpectToken(uint16_t code, TTokens* table) {
  TTokens* const saved = GlobalTable;
  GlobalTable = table;
  try {
    Expect(code);
  } catch (...) {
    GlobalTable = saved;
    throw;
  }
  GlobalTable = saved;
}

// ---- look-ahead ----------------------------------------------------------------------

TCompData::TScanState TCompData::SaveScanState() const {
  return {Scan.Token,    Scan.Position,  Scan.TokenStart,       Scan.LineFeeds,
          Scan.TokenPos, Scan.Line,      Scan.LookaheadDepth,   Scan.NewLine,
          lookingAhead_, Scan.TokenLine, Scan.BreakBeforeToken, Scan.EntryLine,
          Scan.EntryPos};
}

void TCompData::RestoreScanState(const TScanState& state) {
  Scan.Token = state.Token;
  Scan.Position = state.Position;
  Scan.TokenStart = state.TokenStart;
  Scan.LineFeeds = state.LineFeeds;
  Scan.TokenPos = state.TokenPos;
  Scan.Line = state.Line;
  Scan.LookaheadDepth = state.LookaheadDepth;
  Scan.NewLine = state.NewLine;
  lookingAhead_ = state.LookingAhead;
  Scan.TokenLine = state.TokenLine;
  Scan.BreakBeforeToken = state.BreakBeforeToken;
  Scan.EntryLine = state.EntryLine;
  Scan.EntryPos = state.EntryPos;
}

template <typename Fn> bool TCompData::LookAhead(Fn&& scan) {
  const TScanState saved = SaveScanState();
  lookingAhead_ = true;
  bool result;
  try {
    result = scan();
  } catch (...) {
    RestoreScanState(saved);
    throw;
  }
  RestoreScanState(saved);
  return result;
}

bool TCompData::StatementHasAssignment() {
  return LookAhead([this] {
    for (;;) {
      if (IsAssignmentCode(Scan.Token.Code)) return true;
      if (Scan.Token.Code == tkSemicolon || Scan.Token.Code == tkEndOfText) return false;
      ScanToken(true);
    }
  });
}

bool TCompData::IsArrayExpression() {
  return LookAhead([this] {
    for (;;) {
      const uint16_t code = Scan.Token.Code;
      switch (code) {
      case tkARR:
      case tkLBracket:
      case tkAt:
      case tkSORT:
      case tkSORTN:
      case tkSEARCH: return true;
      case tcArray:
        // An element or a part of the array is not the array.
        ScanToken(true);
        return Scan.Token.Code != tkLParen && Scan.Token.Code != tkHash;
      case tkMID:
      case tkLEFT:
      case tkRIGHT:
        // A part of an array is an array: the first argument decides.
        ScanToken(true);
        if (Scan.Token.Code != tkLParen) return false;
        ScanToken();
        continue;
      case tkLParen: ScanToken(); continue;
      default: return IsListFunctionCode(code);
      }
    }
  });
}

} // namespace torvan
