// Problems and their calculation rows. A row binds one expression to
// parameter texts, evaluates them, runs the expression and keeps its result
// text and display format; a problem is a named sheet of rows, and the
// problems list knows the current problem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/tokens.h"
#include "workspace/calc_list.h"

namespace torvan {

class TExpression;
class TCalculations;
class TCodes;
class IValuesWindow;

// How one grid column of a row looks.
struct TColumnStyle {
  int32_t Colour = 0;
  uint8_t FontStyle = 0; // bit 0 bold, bit 1 italic
};

// The display format of a row's result.
struct TCalcFormat {
  int16_t Digits = 2;
  uint8_t Engineering = 0;
  uint8_t Preserve = 0;
  uint8_t Description = 0; // a run of the row left a description text
  int16_t Words[5] = {};   // kept and stored unchanged
  TColumnStyle Columns[3];
  uint8_t OutputToMemo = 0;
};

// The format new rows start with (the settings record's defaults).
TCalcFormat& DefaultCalcFormat();
// The five records of a display format.
void SaveLoadFormatRecord(TCOMFile& file, TCalcFormat& format, bool isLoad);

// A parameter text's compiled code, kept from one calculation of its row to
// the next. It stands for a fresh compile only while everything that
// compile read is as it was: the text, the library (functions, Classes,
// constants), the number and date settings, and the host's answers about
// row names. A run starts from the registers and temporaries the compile
// left, so nothing a run stored reaches the next one.
struct TKeptParamCode {
  // A row name the compile asked about and whether it was an earlier row.
  struct TNameAnswer {
    std::string UpperName;
    bool Known;
  };
  TCodes* Code = nullptr;
  AnsiString Source;
  uint64_t Library = 0;
  char DecimalSeparator = 0, ThousandSeparator = 0, DateSeparator = 0;
  AnsiString ShortDateFormat;
  std::vector<TNameAnswer> Names;
  // Where the answers were last confirmed: while the rows and the row's
  // position are unchanged they cannot have changed.
  const TCalculations* Rows = nullptr;
  uint64_t RowsGeneration = 0;
  int32_t RowIndex = 0;
  std::vector<TVar> Registers, Temporaries; // as compiled
  // Where a run of the code starts reading (its tables never move once
  // linked), for a recalculation to fetch ahead.
  const void* Tables[7] = {};

  TKeptParamCode() = default;
  TKeptParamCode(TKeptParamCode&& other) noexcept;
  TKeptParamCode& operator=(TKeptParamCode&&) = delete;
  ~TKeptParamCode() { Release(); }
  void Release() noexcept;
};

class TCalculation : public TCalcObj {
 public:
  TCalculation();
  // Binds the row to `expression` with a copy of its parameter list.
  TCalculation(std::string_view name, TExpression* expression);
  ~TCalculation() override;

  void SaveLoad(TCOMFile& file, bool isLoad) override;
  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;

  // The bound expression, looked up by name on first use; none when the
  // workspace has no expression of that name.
  TExpression* GetExpression();
  void SetParamText(int32_t i, std::string_view text);
  AnsiString ParamText(int32_t i) const;
  // Evaluates the parameters and runs the expression; a failure leaves the
  // row Failed and goes no further. `index`: the row's position when the
  // caller knows it (0: looked up).
  void Calculate(int32_t index = 0);
  // The bound expression's code, compiled now when it was not; none when
  // the row has no expression or its text does not compile.
  TCodes* ExpressionCode();
  // Calculate as a debug run of the expression's code: its breakpoints and
  // those of the library's functions stop it in the debugger. Without a
  // code to debug (or a debugger) the row is calculated as usual.
  void RunDebugged(int32_t index = 0);
  void EvaluateParams();
  void EvaluateParam(int32_t i);
  // "Error" for a failed row; a Numeric row's number in its display form.
  AnsiString GetResultText() const;
  TCalculations* Rows() const;

  TTokens* ParamTokens;
  TExpression* Expression = nullptr; // not owned
  AnsiString ExpressionName;
  int16_t DisplayMode = 0; // 0 decimal, 1 hexadecimal, 2 binary
  TCalcFormat Format;
  AnsiString Description;
  bool Failed = false;
  AnsiString ResultText;
  AnsiString OutputText;
  // The message of the last failure (what a values window shows).
  AnsiString ErrorText;
  // The open values window; never copied: a clone starts without one.
  IValuesWindow* ResultWindow = nullptr;

  // Frees the kept compiled code of every parameter.
  void ForgetParamCode();
  // A recalculation asks for the memory a row's next calculation reads
  // before it gets there, in two steps: the row's own tables, then (once
  // those have arrived) what they point to.
  void PrefetchTables() const;
  void PrefetchCode() const;
  // The kept code of parameter i, nullptr when there is none.
  const TCodes* KeptParamCodeOf(int32_t i) const;

 private:
  void TakeDescription(const AnsiString& text);
  // The kept code of parameter i when it still stands for a fresh compile
  // of the parameter's text; else nullptr.
  TCodes* KeptParamCode(int32_t i);
  void KeepParamCode(int32_t i, TCodes* code, const AnsiString& text,
                     std::vector<TKeptParamCode::TNameAnswer>&& names);
  // Whether parameter i's text was compiled before (and recorded it now).
  bool CompiledBefore(int32_t i, const AnsiString& text);
  // The same question, recording nothing.
  bool WasCompiledBefore(int32_t i, const AnsiString& text) const;

  // Runs the compiled expression with this row's parameter values.
  AnsiString RunExpression(TExpression& expression, intptr_t runWord1, intptr_t runWord2);

  std::vector<TKeptParamCode> kept_; // by parameter, 0-based
  // By parameter, the text last compiled without keeping its code: a row
  // is kept from its second calculation with the same text on, so that a
  // sheet run once pays neither the memory nor the time of keeping (nor
  // the kept records' room).
  std::vector<AnsiString> compiledOnce_;
  // The output target of the calculation in progress (0: the default).
  intptr_t output_ = 0;
  // The parameters bound to the expression's code, made once per compile
  // of that code; only the values are brought up to date for a run. Shared
  // with the run that uses it, which outlives a rebinding while it is
  // paused in the debugger.
  std::shared_ptr<TTokens> bound_;
  const TExpression* boundExpression_ = nullptr;
  uint32_t boundGeneration_ = 0;
};

class TProblem;

class TCalculations : public TCalcList {
 public:
  explicit TCalculations(TProblem* problem = nullptr);
  TCalculation* Items(int32_t index) const {
    return static_cast<TCalculation*>(TCalcList::Items(index));
  }
  // Calculates rows first..count in order.
  void RecalculateFrom(int32_t first);
  // Every parameter text's whole identifier `oldName` becomes `newName`.
  void RenameInRows(std::string_view oldName, std::string_view newName);
  // Rows bound to `oldName` are bound to `expression` instead; parameters
  // the new list shares by name keep their values and texts. Every row's
  // values window closes first.
  void UpdateForExpression(TExpression* expression, std::string_view oldName);
  // Closes the values window of every row.
  void CloseResultWindows();
  // The index of the row of that name when it lies before the row being
  // calculated; 0 otherwise.
  int32_t IndexIfBefore(std::string_view name) const;
  void SaveLoad(TCOMFile& file, bool isLoad) override;
  // Also tells the listeners of the problems list that holds the problem.
  void Changed() override;
  // Counts the changes of membership, order and names.
  uint64_t Generation() const noexcept { return generation_; }

  TProblem* Problem;
  int32_t CurrentRow = 0; // the row being calculated; 0 outside a calculation
  int32_t HeaderWidths[3] = {80, 120, 200};

 private:
  // Row names to positions, so that a recalculation that looks up earlier
  // rows by name stays linear in the number of rows; rebuilt after every
  // change of membership or names. An open table of the upper-cased
  // name's hash and the row's position (0: a free slot), its size a power
  // of two at least twice the rows: a look-up reads one slot or a few
  // neighbours, and the row it names for the name itself.
  struct TNameSlot {
    uint32_t Hash = 0;
    int32_t Row = 0;
  };
  mutable std::vector<TNameSlot> names_;
  int32_t FindName(std::string_view upperName, uint32_t hash) const;
  uint64_t generation_ = 0;
};

class TProblem : public TCalcObj {
 public:
  TProblem();
  TProblem(std::string_view name, std::string_view description);
  void SaveLoad(TCOMFile& file, bool isLoad) override;
  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;

  TCalculations Rows;
  AnsiString Description;
};

class TProblems : public TCalcList {
 public:
  TProblems();
  TProblem* Items(int32_t index) const { return static_cast<TProblem*>(TCalcList::Items(index)); }
  // Makes the problem of that name current; an empty list gets the
  // problem "VAR" first, a name no problem has falls back to the first.
  void SetCurrent(std::string_view name);
  TProblem* GetCurrent() const;
  // Compared exactly, letter case included.
  int32_t IndexOfCurrent() const;
  TCalculations* CurrentCalculations() const;
  // Count and problems, then one empty record.
  void SaveLoad(TCOMFile& file, bool isLoad) override;
  void Changed() override { Notices.Notify(*this); }

  // Told after every change of this list and of the rows of each problem
  // it holds (the list handed over says which).
  TChangeNotice Notices;

  AnsiString CurrentName;
};

// A problem's current-row marker set for the life of the scope (which rows
// count as earlier, so that a text may name them) and put back afterwards,
// but only while the rows still belong to a problem: an evaluation that
// pumps events may see the problem deleted and its rows freed.
class TCurrentRowScope {
 public:
  TCurrentRowScope(const TProblems& problems, TCalculations* rows);
  ~TCurrentRowScope();
  TCurrentRowScope(const TCurrentRowScope&) = delete;
  TCurrentRowScope& operator=(const TCurrentRowScope&) = delete;
  void Set(int32_t row);

 private:
  const TProblems& problems_;
  TCalculations* rows_;
  int32_t saved_ = 0;
};

} // namespace torvan
