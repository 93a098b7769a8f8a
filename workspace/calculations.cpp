#include "workspace/calculations.h"

#include <string>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "platform/floattext.h"
#include "runtime/Utils.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/run_state.h"
#include "workspace/calc_sheet.h"
#include "workspace/expressions.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

intptr_t DefaultOutput() {
  return EntryPointHooks().DefaultOutput ? EntryPointHooks().DefaultOutput() : 0;
}

// A row's runs never stop at a break left in the code outside a debug run.
void DisarmOutsideDebugging(TCodes& code) {
  if (RunState().Debug) return;
  if (EntryPointHooks().DisarmBreakpoints)
    EntryPointHooks().DisarmBreakpoints(code);
  else
    code.DebugInfo->ClearAllBreaks();
}

class TBusy {
 public:
  TBusy() {
    if (EntryPointHooks().BeginBusy) EntryPointHooks().BeginBusy();
  }
  ~TBusy() {
    if (EntryPointHooks().EndBusy) EntryPointHooks().EndBusy();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

std::string MessageOf(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return e.what();
}

} // namespace

TCalcFormat& DefaultCalcFormat() {
  static TCalcFormat format = [] {
    TCalcFormat f;
    f.Columns[1].FontStyle = 1; // the result column in bold
    return f;
  }();
  return format;
}

void SaveLoadFormatRecord(TCOMFile& file, TCalcFormat& format, bool isLoad) {
  const TRecordField words[] = {
      {101, 'i', &format.Words[0]}, {102, 'i', &format.Words[1]}, {103, 'i', &format.Words[2]},
      {104, 'i', &format.Words[3]}, {105, 'i', &format.Words[4]},
  };
  file.RecordIO(words, isLoad);
  const TRecordField flags[] = {
      {101, 'i', &format.Digits},       {102, 'B', &format.Engineering},
      {103, 'B', &format.Preserve},     {104, 'B', &format.Description},
      {105, 'B', &format.OutputToMemo},
  };
  file.RecordIO(flags, isLoad);
  for (TColumnStyle& column : format.Columns) {
    const TRecordField style[] = {{101, 'I', &column.Colour}, {102, 'B', &column.FontStyle}};
    file.RecordIO(style, isLoad);
  }
}

// ---- TCalculation ----------------------------------------------------------------

TCalculation::TCalculation() : ParamTokens(new TTokens), Format(DefaultCalcFormat()) {}

TCalculation::TCalculation(std::string_view name, TExpression* expression)
    : TCalcObj(name), ParamTokens(new TTokens), Expression(expression),
      Format(DefaultCalcFormat()) {
  if (expression) {
    ParamTokens->CopyFrom(expression->ParamTokens);
    ExpressionName = expression->Name;
    Description = expression->Name;
  }
}

TCalculation::~TCalculation() {
  delete ParamTokens;
}

void TCalculation::SaveLoad(TCOMFile& file, bool isLoad) {
  uint8_t failed = Failed;
  const TRecordField fields[] = {
      {101, 'S', &Name},       {102, 'S', &Description}, {103, 'B', &failed},
      {104, 'S', &ResultText}, {105, 'i', &DisplayMode}, {106, 'S', &ExpressionName},
      {107, 'S', &OutputText},
  };
  file.RecordIO(fields, isLoad);
  Failed = failed != 0;
  ParamTokens->Serialize(file, isLoad);
  SaveLoadFormatRecord(file, Format, isLoad);
  if (isLoad) Expression = nullptr;
}

AnsiString TCalculation::GetColumnText(int32_t column) const {
  switch (column) {
  case 1: return Name;
  case 2: return GetResultText();
  case 3: return Description;
  default: return AnsiString();
  }
}

TCalcObj* TCalculation::Clone() const {
  auto* copy = new TCalculation;
  copy->Name = Name;
  copy->ParamTokens->CopyFrom(ParamTokens);
  copy->Expression = Expression;
  copy->ExpressionName = ExpressionName;
  copy->DisplayMode = DisplayMode;
  copy->Format = Format;
  copy->Description = Description;
  copy->Failed = Failed;
  copy->ResultText = ResultText;
  copy->OutputText = OutputText;
  copy->ErrorText = ErrorText;
  return copy;
}

TExpression* TCalculation::GetExpression() {
  if (!Expression) {
    if (TWorkspace* w = TWorkspace::Current()) {
      const int32_t i = w->Expressions.IndexOfName(ExpressionName);
      if (i > 0) Expression = w->Expressions.Items(i);
    }
  }
  return Expression;
}

void TCalculation::SetParamText(int32_t i, std::string_view text) {
  ParamTokens->Item(i).Value.Clear();
  ParamTokens->Item(i).Value.SetString(text);
}

AnsiString TCalculation::ParamText(int32_t i) const {
  return ParamTokens->Item(i).Value.GetString();
}

TCalculations* TCalculation::Rows() const {
  return static_cast<TCalculations*>(Owner);
}

void TCalculation::TakeDescription(const AnsiString& text) {
  if (text.empty()) return;
  Description = text;
  Format.Description = 1;
}

void TCalculation::Calculate(int32_t index) {
  Format.Description = 0;
  Failed = false;
  ErrorText.clear();
  TCalculations* rows = Rows();
  // Names, CALCNO and the row names mean this row only while it runs.
  struct TCurrentRow {
    TCalculations* Rows;
    ~TCurrentRow() {
      if (Rows) Rows->CurrentRow = 0;
    }
  } current{rows};
  if (rows) rows->CurrentRow = index > 0 ? index : GetIndex();
  TSheetScope scope(rows);
  const intptr_t output = DefaultOutput();

  EvaluateParams();
  if (Failed) return;
  try {
    TExpression* expression = GetExpression();
    if (!expression) throw Exception("Expression " + ExpressionName.str() + " not found");
    expression->Compile(cfExternalInterface);
    DisarmOutsideDebugging(*expression->Code);
    AnsiString description;
    AnsiString text =
        expression->Run(*ParamTokens, reinterpret_cast<intptr_t>(&description), output);
    ResultText = expression->Numeric ? FloatToText(StrToNumber(text.view())) : text;
    TakeDescription(description);
  } catch (const std::exception& e) {
    Failed = true;
    ErrorText = AnsiString(MessageOf(e));
  }
}

void TCalculation::EvaluateParams() {
  for (int32_t i = 1; i <= ParamTokens->Count() && !Failed; ++i)
    EvaluateParam(i);
}

void TCalculation::EvaluateParam(int32_t i) {
  TToken& parameter = ParamTokens->Item(i);
  TCodes* code = nullptr;
  AnsiString description = Description;
  try {
    code = CompileCode(ParamText(i).view(), "parameter:" + std::to_string(i), 0, false, false, {},
                       0, GetCalculationValue, &CalculationValueNames());
    TVar result;
    code->Run(nullptr, reinterpret_cast<intptr_t>(&description), DefaultOutput(), result);
    TToken& target = ParamTokens->Item(i); // the same record: nothing was added meanwhile
    target.Operand.Clear();
    target.Operand = result;
    TCodes::Dispose(code);
    TakeDescription(description);
  } catch (const std::exception& e) {
    TCodes::Dispose(code);
    Failed = true;
    ErrorText = AnsiString(MessageOf(e));
  }
  (void)parameter;
}

AnsiString TCalculation::GetResultText() const {
  if (Failed) return "Error";
  TExpression* expression = const_cast<TCalculation*>(this)->GetExpression();
  if (!expression || !expression->Numeric) return ResultText;
  long double value = 0;
  // Painting a row never raises: a stored result that is no number shows
  // as a failure.
  if (!ResultText.empty() && !TryTextToFloat(ResultText.view(), value)) return "Error";
  AnsiString text;
  FormatNumberText(value, Format.Digits, Format.Engineering != 0, text, DisplayMode,
                   Format.Preserve != 0);
  return text;
}

// ---- TCalculations ---------------------------------------------------------------

TCalculations::TCalculations(TProblem* problem)
    : TCalcList([]() -> TCalcObj* { return new TCalculation; }, false), Problem(problem) {
  OnReplace = [](TCalcList& list, TCalcObj* old, TCalcObj* item) {
    if (old->Name != item->Name)
      static_cast<TCalculations&>(list).RenameInRows(old->Name.view(), item->Name.view());
  };
}

void TCalculations::RecalculateFrom(int32_t first) {
  TBusy busy;
  // A program that is closing stops between rows.
  for (int32_t i = first < 1 ? 1 : first; i <= Count() && !CurrentHost().Quitting(); ++i)
    Items(i)->Calculate(i);
}

void TCalculations::RenameInRows(std::string_view oldName, std::string_view newName) {
  for (int32_t r = 1; r <= Count(); ++r) {
    TCalculation* row = Items(r);
    for (int32_t i = 1; i <= row->ParamTokens->Count(); ++i)
      row->SetParamText(i, RenameIdentifier(row->ParamText(i).view(), oldName, newName).view());
  }
}

void TCalculations::UpdateForExpression(TExpression* expression, std::string_view oldName) {
  for (int32_t r = 1; r <= Count(); ++r) {
    TCalculation* row = Items(r);
    if (row->ExpressionName.view() != oldName) {
      continue;
    }
    row->ExpressionName = expression->Name;
    row->Expression = expression;
    auto* fresh = new TTokens;
    fresh->CopyFrom(expression->ParamTokens);
    for (int32_t i = 1; i <= fresh->Count(); ++i) {
      TToken& t = fresh->Item(i);
      for (int32_t j = 1; j <= row->ParamTokens->Count(); ++j) {
        TToken& old = row->ParamTokens->Item(j);
        if (old.Name.view() != t.Name.view()) continue;
        t.Value.Clear();
        t.Value = old.Value;
        old.Value = TVar(); // the new list owns what the old one held
        t.Operand.Clear();
        t.Operand = old.Operand;
        old.Operand = TVar();
        break;
      }
    }
    delete row->ParamTokens;
    row->ParamTokens = fresh;
  }
}

int32_t TCalculations::IndexIfBefore(std::string_view name) const {
  if (names_.empty() && Count() > 0) {
    // The first of equal names wins, as in a scan from the top.
    for (int32_t r = Count(); r >= 1; --r)
      names_[AnsiUpperCase(Items(r)->Name).str()] = r;
  }
  const auto found = names_.find(AnsiUpperCase(name).str());
  const int32_t i = found == names_.end() ? 0 : found->second;
  return i > 0 && i < CurrentRow ? i : 0;
}

void TCalculations::SaveLoad(TCOMFile& file, bool isLoad) {
  TCalcList::SaveLoad(file, isLoad);
  const TRecordField widths[] = {
      {101, 'I', &HeaderWidths[0]}, {102, 'I', &HeaderWidths[1]}, {103, 'I', &HeaderWidths[2]}};
  file.RecordIO(widths, isLoad);
}

// ---- TProblem, TProblems ---------------------------------------------------------

TProblem::TProblem() : Rows(this) {}

TProblem::TProblem(std::string_view name, std::string_view description)
    : TCalcObj(name), Rows(this), Description(description) {}

void TProblem::SaveLoad(TCOMFile& file, bool isLoad) {
  const TRecordField fields[] = {{101, 'S', &Name}, {102, 'S', &Description}};
  file.RecordIO(fields, isLoad);
  Rows.SaveLoad(file, isLoad);
}

AnsiString TProblem::GetColumnText(int32_t column) const {
  if (column == 1) return Name;
  if (column == 2) return Description;
  return AnsiString();
}

TCalcObj* TProblem::Clone() const {
  auto* copy = new TProblem(Name.view(), Description.view());
  copy->Rows.AddCopies(Rows);
  return copy;
}

TProblems::TProblems() : TCalcList([]() -> TCalcObj* { return new TProblem; }, false) {
  OnReplace = [](TCalcList&, TCalcObj* old, TCalcObj* item) {
    static_cast<TProblem*>(item)->Rows.AddCopies(static_cast<TProblem*>(old)->Rows);
  };
}

void TProblems::SetCurrent(std::string_view name) {
  CurrentName = AnsiString(name);
  if (Count() == 0) {
    CurrentName = "VAR";
    Add(new TProblem("VAR", "Various Calculations"));
  } else if (IndexOfName(CurrentName) == 0) {
    CurrentName = Items(1)->Name;
  }
  Changed();
  if (TProblem* p = GetCurrent()) p->Rows.Changed();
}

int32_t TProblems::IndexOfCurrent() const {
  for (int32_t i = 1; i <= Count(); ++i)
    if (Items(i)->Name == CurrentName) return i;
  return 0;
}

TProblem* TProblems::GetCurrent() const {
  int32_t i = IndexOfCurrent();
  if (i == 0) i = IndexOfName(CurrentName);
  return i > 0 ? Items(i) : nullptr;
}

TCalculations* TProblems::CurrentCalculations() const {
  TProblem* p = GetCurrent();
  return p ? &p->Rows : nullptr;
}

void TProblems::SaveLoad(TCOMFile& file, bool isLoad) {
  TCalcList::SaveLoad(file, isLoad);
  file.RecordIO({}, isLoad);
}

} // namespace torvan
