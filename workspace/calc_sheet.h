// The calculation sheet as the compiler and the virtual machine see it: the
// two name hosts handed to the compiler (the sheet's built-in commands for
// expressions; the built-ins and the earlier rows' values for parameter
// texts and library functions), the aggregates over rows whose names match
// a mask, and the colour palette of the sheet's commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/resolution.h"
#include "runtime/codes.h"

namespace torvan {

class TCalculations;

// The sheet commands, in the order FindCalcCommand numbers them.
enum TCalcSheetCommand : int32_t {
  ccREL = 1,
  ccNAME = 2,
  ccCALCNO = 3,
  ccCOLOR = 4,
  ccBOLD = 5,
  ccITALIC = 6,
  ccCALC = 7,
};

// 1..7 for an upper-cased command name, 0 for any other.
int32_t FindCalcCommand(std::string_view upperName);

// "*" skips text up to the first character equal to the mask's next one
// (a "*" at the end takes the rest), "?" takes any one character, every
// other character must be equal; both must end together. Compared as given
// (callers upper-case both).
bool MatchNameMask(std::string_view mask, std::string_view name);

// Palette number (1..16) of a colour value, 0 when it is not in the palette;
// and the colour value of palette number n.
int32_t PaletteNumber(int32_t colour);
int32_t PaletteColour(int32_t n);

// The run-time halves of the two hosts (THostProcedure).
bool ResolveCalcSheetName(const AnsiString& name, TVar* arguments, int32_t count, intptr_t word,
                          intptr_t runWord1, intptr_t runWord2, int32_t flag);
bool GetCalculationValue(const AnsiString& name, TVar* arguments, int32_t count, intptr_t word,
                         intptr_t runWord1, intptr_t runWord2, int32_t flag);
// Their compile-time halves: which names they know, with which parameters.
IExternalNames& CalcSheetNames();
IExternalNames& CalculationValueNames();
// The command names for the highlighter and the compiler's name sources.
ICalcSheetNames& CalcSheetCommands();

// Whether the row-name host knows the upper-cased name beyond the sheet's
// commands: a row before the one being calculated.
bool IsEarlierRowName(std::string_view upperName);

// Counts the changes of what a compile reads outside its own source and
// the row names: the library functions and Classes, the constants, the
// workspace itself. Code kept from an older count is compiled again.
uint64_t LibraryGeneration() noexcept;
void LibraryChanged() noexcept;

// The rows the sheet's names refer to: the rows being calculated, else
// the current problem's rows; none without a workspace.
TCalculations* SheetRows();
// Makes `rows` the rows being calculated for the life of the scope.
class TSheetScope {
 public:
  explicit TSheetScope(TCalculations* rows);
  ~TSheetScope();
  TSheetScope(const TSheetScope&) = delete;
  TSheetScope& operator=(const TSheetScope&) = delete;

 private:
  TCalculations* previous_;
};

} // namespace torvan
