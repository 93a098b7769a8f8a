// The standard symbols: every keyword, operator word, built-in function,
// named constant, system variable, access type and control property of the
// script language is one entry of a table built at start-up, and the lexer
// learns what a word means by looking it up there. Around the tables: the
// members a user form's control offers after ".", the completion words of
// the code editor, the control property names, and the texts the editor
// and the messages make of symbols.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/token_codes.h"
#include "platform/ansistring.h"
#include "runtime/tokens.h"
#include "runtime/tvar.h"

namespace torvan {

// Member kinds of a form member.
enum : uint8_t {
  fmReadWrite = 1, // read and assigned
  fmReadOnly = 2,  // only read
  fmProcedure = 3, // called as a statement
};

// A member that a control of a user form offers after "." besides its
// properties (a grid's Cell with row and column, a memo's Line, ...).
struct TFormMember {
  AnsiString Key; // upper case
  AnsiString Display;
  uint8_t Id = 0;             // the TPropType method code, 68 to 91
  uint8_t Kind = 0;           // fmReadWrite, fmReadOnly or fmProcedure
  AnsiString ParamTypes;      // one letter a parameter: "M" mandatory, "O" optional
  std::vector<TVar> Defaults; // by parameter, for omitted "O" parameters
  int32_t ParamCount() const noexcept { return ParamTypes.Length(); }
};

// The form members in strictly ascending key order, numbered from 1.
class TFormMemberTable {
 public:
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  const TFormMember& Item(int32_t i) const { return items_.at(static_cast<size_t>(i - 1)); }
  // Bisection with the name's ASCII letters upper-cased; 0 when absent.
  int32_t Find(std::string_view name) const;
  void Append(TFormMember member) { items_.push_back(std::move(member)); }

 private:
  std::vector<TFormMember> items_;
};

// Codes of TPropType: 1 to 65 properties, 68 to 91 methods.
constexpr int32_t kPropTypeCount = 92;

// One set of standard tables and the registration family that fills them.
// Every registration first checks the strictly ascending key order, so an
// edit of the registration list that breaks the bisection fails at start-up
// ("Wrong sort in Standard Symbols (KEY)").
class TStandardSymbolTables {
 public:
  TStandardSymbolTables() = default;
  TStandardSymbolTables(const TStandardSymbolTables&) = delete;
  TStandardSymbolTables& operator=(const TStandardSymbolTables&) = delete;

  void AddStandardKeyword(std::string_view key, std::string_view display, uint16_t code);
  void AddStandardConstant(std::string_view key, std::string_view display, uint16_t code,
                           long double value);
  // The key starts with "PR"; the property-name entry is `tableName`, else
  // the key without its "PR".
  void AddStandardProperty(std::string_view key, std::string_view display, int32_t id,
                           std::string_view tableName = {});
  void AddStandardStringConst(std::string_view key, std::string_view display, uint16_t code,
                              std::string_view value);
  // `lastDefault`: index of the last default value given (-1 none).
  void AddFormMemberSymbol(std::string_view key, std::string_view display, uint8_t id, uint8_t kind,
                           int32_t lastDefault, std::span<const TVar> defaults,
                           std::string_view paramTypes);
  void AddFormMethod(std::string_view key, std::string_view display, uint8_t id, uint8_t kind,
                     int32_t paramCount);
  void AddStandardGlobal();
  void AddStandardParams();
  // A completion word: its kind prefix, then the text; nothing for "".
  void AddCompletionWord(std::string_view display, uint16_t code);
  // The form members are ordered among themselves.
  void BeginFormMembers() { lastKey_.clear(); }

  // Every registration of the language, in key order: the 425 standard
  // symbols, the 23 form members and the calculation commands' words.
  void RegisterAll();

  TTokens Symbols;
  // The number of the symbol `name` names, its ASCII letters in either
  // case, as Symbols.Find gives it; 0 for none. Every name the compiler
  // and the editor read is looked up here first: through a hash of the
  // names rather than a bisection of the table.
  int32_t FindSymbol(std::string_view name) const noexcept;
  // Indexes Symbols for FindSymbol, once every symbol is registered.
  void IndexSymbols();
  TFormMemberTable FormMembers;
  // Each word is a one-character kind prefix and the text the editor
  // inserts: "+" constant, "1" control property or member, "3" access
  // type, "2" control type, "-" anything else.
  std::vector<AnsiString> CompletionWords;
  // The control property (and method) names by TPropType code.
  std::array<AnsiString, kPropTypeCount> PropertyNames;

 private:
  void CheckOrder(std::string_view key, const char* tableText);

  AnsiString lastKey_;
  // Open addressing: symbol numbers by hash, 0 for an empty slot; the
  // size is a power of two at least four times the symbols'.
  std::vector<int32_t> index_;
};

// Builds the process-wide tables on the first call and sets the run-time's
// separators ("," thousands, "." decimal, "/" date) on every call. Later
// calls change nothing else: the callback slots and the program's result
// and arguments may be in use by then.
void InitStandardSymbols();
bool StandardSymbolsBuilt() noexcept;
// The process-wide tables; InitStandardSymbols must have run.
const TStandardSymbolTables& StandardSymbols();

// The values GLOBAL and PARAMS stand for in every program.
struct TProgramGlobals {
  TVar Result;    // GLOBAL: the program-wide result value
  TVar Arguments; // PARAMS: the program's arguments array
};
TProgramGlobals& ProgramGlobals();

// What later parts of the system plug into the compiler's start-up. Each
// may stay unset; nothing is done for it then.
struct TCompilerHooks {
  // Clears the native callback slot table (DLL callbacks).
  void (*InitCallbackSlots)() = nullptr;
  // The GUI application's window handle that PARENTWINDOW stands for.
  uint64_t ParentWindow = 0;
};
TCompilerHooks& CompilerHooks();

// "( " + the readable name of a token code + " )", for "expected" messages:
// the key of the first standard symbol with that code, or a fixed text.
AnsiString TokenKindName(uint16_t code);

// How the highlighter colours a word: the standard symbols first; unless
// `standardOnly`, then a library function (218; `classIndex` its index
// when it is a Class), a normal library constant (21) and a calculation
// command (74). Enclosing backquotes are ignored.
bool ClassifyIdentifier(std::string_view name, bool standardOnly, uint16_t& code,
                        int32_t& classIndex);

// The display signature of a script function: `prefix`, then its
// parameters (the class-1 symbols of `parameters`) in parentheses.
AnsiString GetSignatureText(std::string_view prefix, const TTokens& parameters, bool commasOnly);

// A name without its enclosing backquotes.
AnsiString StripBackquotes(std::string_view name);

// Whether the lexer reads `name` as one plain name, and the name as code
// must write it so that the lexer reads it back.
bool IsPlainLexerName(std::string_view name) noexcept;
AnsiString QuoteNameForLexer(std::string_view name);

// Every whole identifier `oldName` (case-sensitive) of `source` becomes
// `newName`: the names the lexer reads, and the words inside string
// literals and comments. A new name that the lexer would not read back as
// one name is written in backquotes; one that no source text can hold
// (a backquote or a line break in it, blanks at its ends, or empty) leaves
// the source unchanged.
AnsiString RenameIdentifier(std::string_view source, std::string_view oldName,
                            std::string_view newName);

} // namespace torvan
