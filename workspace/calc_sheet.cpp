/*
 * Serves the names a calculation sheet's text may use: built-in commands, aggregates over rows
 * selected by a name mask, and the values of earlier rows. The IExternalNames objects answer at
 * compile time which names exist and what parameters they take; ResolveCalcSheetName and
 * GetCalculationValue then answer for names at run time, so the two halves must agree. Rows are
 * reached through SheetRows, which prefers those set by a TSheetScope and otherwise takes the
 * current workspace's.
 */
#include "workspace/calc_sheet.h"

#include <iterator>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "runtime/number_notation.h"
#include "runtime/errors.h"
#include "workspace/calculations.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

struct TCommandInfo {
  const char* Name;
  int32_t Arguments;
};
// A command's number is its place here counted from 1, so this order must match the cc constants
// and kNames in FindCalcCommand.
constexpr TCommandInfo kCommands[] = {
    {"REL", 1}, {"NAME", 0}, {"CALCNO", 0}, {"COLOR", 2}, {"BOLD", 2}, {"ITALIC", 2}, {"CALC", 2},
};

// The system's stock palette of 20 colours less its entries 8 to 11.
constexpr int32_t kPalette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// The aggregate kinds the compiler hands over under the name "**".
enum : int32_t {
  akCount = 189,
  akSum = 190,
  akMinimum = 191,
  akMaximum = 192,
  akAverage = 193,
  akNth = 194,
};

// Set only by TSheetScope; null means the current workspace decides.
TCalculations* calculating = nullptr;
uint64_t libraryGeneration = 1;

[[noreturn]] void NotFound() {
  RaiseRuntimeError("Calculation not found");
}

// A row's result as a number; a failed row cannot give one.
long double RowNumber(const TCalculation& row) {
  if (row.Failed) RaiseRuntimeError("Cannot calculate " + row.Name.str());
  return StrToNumber(row.ResultText.view());
}

TCalculation& CurrentRowOf(TCalculations* rows, int32_t command) {
  if (!rows || rows->CurrentRow < 1 || rows->CurrentRow > rows->Count())
    RaiseRuntimeError(std::string("Command not applicable here (") + kCommands[command - 1].Name +
                      ")");
  return *rows->Items(rows->CurrentRow);
}

int32_t ColumnArgument(const TVar& value) {
  const int32_t column = value.GetInt();
  if (column < 1 || column > 3) RaiseRuntimeError("Accepted values between 1 and 3");
  return column;
}

int32_t FlagArgument(const TVar& value) {
  const int32_t flag = value.GetInt();
  if (flag != 0 && flag != 1) RaiseRuntimeError("Accepted values 0 (FALSE) or 1 (TRUE)");
  return flag;
}

// One built-in command at run time; the value goes to `result`.
void RunCommand(int32_t command, TVar* arguments, TVar& result) {
  TCalculations* rows = SheetRows();
  switch (command) {
  case ccREL: {
    const int32_t current = rows ? rows->CurrentRow : 0;
    // Counts upwards from the current row: in row 5, REL(2) reads row 3 and REL(-1) reads row 6.
    // The 64-bit difference cannot overflow, and the test below refuses 0, the row itself.
    const int64_t target = static_cast<int64_t>(current) - arguments[0].GetInt();
    if (!rows || target == current || target < 1 || target > rows->Count())
      RaiseRuntimeError("Wrong relative index");
    result = TVar::FromFloat(RowNumber(*rows->Items(static_cast<int32_t>(target))));
    return;
  }
  case ccNAME: result = TVar::FromString(CurrentRowOf(rows, command).Name.view()); return;
  case ccCALCNO:
    CurrentRowOf(rows, command);
    result = TVar::FromInt(rows->CurrentRow);
    return;
  case ccCOLOR: {
    TCalculation& row = CurrentRowOf(rows, command);
    const int32_t column = ColumnArgument(arguments[0]);
    const int32_t colour = arguments[1].GetInt();
    if (colour < 1 || colour > 16) RaiseRuntimeError("accepted values between 1 and 16");
    TColumnStyle& style = row.Format.Columns[column - 1];
    // The old colour is read before it is overwritten; the command's value is its palette number,
    // or 0 for a colour outside the palette.
    result = TVar::FromInt(PaletteNumber(style.Colour));
    style.Colour = PaletteColour(colour);
    return;
  }
  case ccBOLD:
  case ccITALIC: {
    TCalculation& row = CurrentRowOf(rows, command);
    const int32_t column = ColumnArgument(arguments[0]);
    const int32_t on = FlagArgument(arguments[1]);
    const uint8_t bit = command == ccBOLD ? 1 : 2;
    TColumnStyle& style = row.Format.Columns[column - 1];
    result = TVar::FromInt((style.FontStyle & bit) ? 1 : 0);
    // Touches this command's bit alone: with FontStyle at 1 (bold), ITALIC with flag 1 stores 3
    // and returns 0.
    style.FontStyle = static_cast<uint8_t>(on ? style.FontStyle | bit : style.FontStyle & ~bit);
    return;
  }
  case ccCALC: {
    const int32_t column = arguments[0].GetInt();
    const int32_t index = arguments[1].GetInt();
    // The row index is checked before the column, and here it is absolute, unlike REL's.
    if (!rows || index < 1 || index > rows->Count()) NotFound();
    const TCalculation& row = *rows->Items(index);
    switch (column) {
    case 1: result = TVar::FromString(row.Name.view()); return;
    // Only this column needs a usable result; name and description can be read from a failed row.
    case 2: result = TVar::FromFloat(RowNumber(row)); return;
    case 3: result = TVar::FromString(row.Description.view()); return;
    default: RaiseRuntimeError("Accepted values between 1 and 3");
    }
  }
  default: RaiseRuntimeError("Unknown extern call");
  }
}

// The aggregates over the rows whose names match the mask. The row being
// calculated is not among them: its stored result is the one it is about
// to replace.
void RunAggregate(int32_t kind, std::string_view mask, TVar& result) {
  TCalculations* rows = SheetRows();
  const AnsiString upperMask = AnsiUpperCase(mask);
  // For akNth the caller passes the wanted number in `result`, so it is read before anything is
  // stored there.
  const int32_t nth = kind == akNth ? result.GetInt() : 0;
  int32_t count = 0;
  long double sum = 0, minimum = 0, maximum = 0;
  // Without rows the loop does not run: count and sum then give 0, the other kinds raise.
  for (int32_t i = 1; rows && i <= rows->Count(); ++i) {
    if (i == rows->CurrentRow) continue;
    const TCalculation& row = *rows->Items(i);
    if (!MatchNameMask(upperMask.view(), AnsiUpperCase(row.Name).view())) continue;
    // Converted for every kind, so a failed matching row makes even a count raise.
    const long double x = RowNumber(row);
    ++count;
    // Counts matching rows only; a number below 1 or past the last match ends in NotFound.
    if (kind == akNth && count == nth) {
      result = TVar::FromFloat(x);
      return;
    }
    sum += x;
    // The first match seeds both bounds; starting from 0 would give a false minimum when all
    // values are positive.
    if (count == 1 || x < minimum) minimum = x;
    if (count == 1 || x > maximum) maximum = x;
  }
  switch (kind) {
  case akCount: result = TVar::FromInt(count); return;
  case akSum: result = TVar::FromFloat(sum); return;
  case akMinimum:
  case akMaximum:
  case akAverage:
    if (count == 0) NotFound();
    result = TVar::FromFloat(kind == akMinimum   ? minimum
                             : kind == akMaximum ? maximum
                                                 : sum / count);
    return;
  default: NotFound();
  }
}

// The run-time half shared by both hosts: the built-ins and the aggregates.
bool RunBuiltins(const AnsiString& name, TVar* arguments, intptr_t word, intptr_t runWord1) {
  // `word` holds the address of the result TVar; for an aggregate `runWord1` holds that of the
  // mask's TVar.
  TVar& result = *reinterpret_cast<TVar*>(word);
  if (name.view() == std::string_view("**")) {
    RunAggregate(arguments->GetInt(), reinterpret_cast<TVar*>(runWord1)->GetString().view(),
                 result);
    return true;
  }
  const int32_t command = FindCalcCommand(name.view());
  // Not an error: GetCalculationValue goes on to look for a row of that name.
  if (command == 0) return false;
  RunCommand(command, arguments, result);
  return true;
}

bool DeclareCommand(std::string_view upperName, TTokens& parameters) {
  const int32_t command = FindCalcCommand(upperName);
  if (command == 0) return false;
  // Declares P1, P2 and so on: COLOR gets two, NAME none.
  for (int32_t i = 1; i <= kCommands[command - 1].Arguments; ++i) {
    TToken p;
    const char text[2] = {'P', static_cast<char>('0' + i)}; // a command takes at most two
    p.Name = AnsiString(std::string_view(text, 2));
    p.Code = tcSimpleVar;
    p.SymbolClass = kParameterClass;
    parameters.Add(p);
  }
  return true;
}

class TCalcSheetNames final : public IExternalNames {
 public:
  bool DeclareExternal(std::string_view upperName, TTokens& parameters) override {
    return DeclareCommand(upperName, parameters);
  }
};

class TCalculationValueNames final : public IExternalNames {
 public:
  bool DeclareExternal(std::string_view upperName, TTokens& parameters) override {
    // Commands come first, as in GetCalculationValue, so a row named COLOR cannot be reached by
    // its bare name. A row name adds no parameters.
    if (DeclareCommand(upperName, parameters)) return true;
    return IsEarlierRowName(upperName);
  }
};

class TCalcSheetCommands final : public ICalcSheetNames {
 public:
  int32_t FindCalcCommand(std::string_view upperName) const override {
    // The qualification is needed: the bare name would find this member and recurse without end.
    return torvan::FindCalcCommand(upperName);
  }
};

} // namespace

int32_t FindCalcCommand(std::string_view upperName) {
  // Asked for every name a sheet text reads, at compile and at run time:
  // most are row names, which the length or the first letter tells apart.
  static constexpr std::string_view kNames[] = {"REL",  "NAME",   "CALCNO", "COLOR",
                                                "BOLD", "ITALIC", "CALC"};
  static_assert(std::size(kNames) == std::size(kCommands));
  for (int32_t i = 0; i < 7; ++i) {
    const std::string_view name = kNames[i];
    // Comparing the sizes first also keeps upperName[0] from being read on an empty name.
    if (upperName.size() == name.size() && upperName[0] == name[0] &&
        upperName.substr(1) == name.substr(1))
      return i + 1;
  }
  return 0;
}

// Matches the whole name and respects letter case, so RunAggregate passes both in upper case. For
// A*C and ABC, the star moves on to C, which the next round compares as an ordinary letter.
bool MatchNameMask(std::string_view mask, std::string_view name) {
  size_t i = 0, j = 0;
  while (i < mask.size()) {
    const char m = mask[i];
    if (m == '*') {
      if (i + 1 == mask.size()) return true;
      const char next = mask[i + 1];
      while (j < name.size() && name[j] != next)
        ++j;
      if (j == name.size()) return false;
      ++i;
      continue;
    }
    if (j >= name.size() || (m != '?' && m != name[j])) return false;
    ++i;
    ++j;
  }
  return j == name.size();
}

int32_t PaletteNumber(int32_t colour) {
  for (int32_t i = 0; i < 16; ++i)
    if (kPalette[i] == colour) return i + 1;
  return 0;
}

int32_t PaletteColour(int32_t n) {
  return n >= 1 && n <= 16 ? kPalette[n - 1] : 0;
}

bool ResolveCalcSheetName(const AnsiString& name, TVar* arguments, int32_t, intptr_t word,
                          intptr_t runWord1, intptr_t, int32_t) {
  return RunBuiltins(name, arguments, word, runWord1);
}

bool GetCalculationValue(const AnsiString& name, TVar* arguments, int32_t, intptr_t word,
                         intptr_t runWord1, intptr_t, int32_t) {
  if (RunBuiltins(name, arguments, word, runWord1)) return true;
  TCalculations* rows = SheetRows();
  const int32_t index = rows ? rows->IndexIfBefore(name.view()) : 0;
  if (index == 0) return false;
  const TCalculation& row = *rows->Items(index);
  if (row.Failed) RaiseRuntimeError("Cannot calculate " + row.Name.str());
  // The row's text is shared, not copied: texts copy when written.
  TVar value;
  value.SetString(row.ResultText);
  *reinterpret_cast<TVar*>(word) = value;
  return true;
}

// Compile-time counterpart of the row lookup in GetCalculationValue; both go through
// IndexIfBefore, so they judge a name by the same rule.
bool IsEarlierRowName(std::string_view upperName) {
  TCalculations* rows = SheetRows();
  return rows && rows->IndexIfBefore(upperName) > 0;
}

uint64_t LibraryGeneration() noexcept {
  return libraryGeneration;
}

// A holder of an earlier number can tell by comparing that this has been called since.
void LibraryChanged() noexcept {
  ++libraryGeneration;
}

IExternalNames& CalcSheetNames() {
  static TCalcSheetNames names;
  return names;
}

IExternalNames& CalculationValueNames() {
  static TCalculationValueNames names;
  return names;
}

ICalcSheetNames& CalcSheetCommands() {
  static TCalcSheetCommands commands;
  return commands;
}

// Gives null when no scope is active and there is no current workspace, so callers must test it.
TCalculations* SheetRows() {
  if (calculating) return calculating;
  TWorkspace* w = TWorkspace::Current();
  return w ? w->Problems.CurrentCalculations() : nullptr;
}

TSheetScope::TSheetScope(TCalculations* rows) : previous_(calculating) {
  // A null argument keeps the rows already in force.
  if (rows) calculating = rows;
}

TSheetScope::~TSheetScope() {
  // Restores the outer rows rather than null, so scopes can nest; they must end in reverse order.
  calculating = previous_;
}

} // namespace torvan
