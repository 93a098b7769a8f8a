/*
 * Calculates the rows of a sheet: a row first evaluates its parameter texts in list order, then
 * hands the resulting operands to its expression and keeps the outcome as result, output or error
 * text. The list a row belongs to holds the number of the row being calculated, which limits the
 * row names a parameter can read to those above it. Compiled parameter code and bound parameter
 * tables are carried over between calculations, and are matched against their source, the library
 * count, the number format and the row names before reuse. Edits to the rows advance a generation
 * number that tells these checks to look again.
 */
#include "workspace/calculations.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "platform/codepage.h"
#include "platform/upper_name.h"
#include "platform/floattext.h"
#include "runtime/number_notation.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/run_state.h"
#include "workspace/calc_sheet.h"
#include "workspace/debug_run.h"
#include "workspace/expressions.h"
#include "workspace/values_link.h"
#include "workspace/workspace.h"

namespace torvan {

namespace {

// Gives 0 when the host has installed no such entry point.
intptr_t DefaultOutput() {
  return HostHooks().EntryPoints.DefaultOutput ? HostHooks().EntryPoints.DefaultOutput() : 0;
}

// A row's runs never stop at a break left in the code outside a debug run.
void DisarmOutsideDebugging(TCodes& code) {
  // During a debug run the breaks in the code are the ones to stop at, so they have to stay.
  if (RunState().Debug) return;
  if (HostHooks().EntryPoints.DisarmBreakpoints)
    HostHooks().EntryPoints.DisarmBreakpoints(code);
  else
    code.DebugInfo->ClearAllBreaks();
}

// Ties the two busy hooks to a scope, so that leaving a recalculation by an exception still ends
// the busy state. Each hook is tested by itself because either may be unset.
class TBusy {
 public:
  TBusy() {
    if (HostHooks().EntryPoints.BeginBusy) HostHooks().EntryPoints.BeginBusy();
  }
  ~TBusy() {
    if (HostHooks().EntryPoints.EndBusy) HostHooks().EntryPoints.EndBusy();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

// What a parameter text's compile asks the row-name host, and the answers,
// so that kept code can be checked against the rows as they are later.
class TRecordingNames final : public IExternalNames {
 public:
  // Holds only a reference, so the vector must outlive the recorder; EvaluateParam declares it
  // first for that reason.
  explicit TRecordingNames(std::vector<TKeptParamCode::TNameAnswer>& into) : into_(into) {}
  bool DeclareExternal(std::string_view upperName, TTokens& parameters) override {
    const bool known = CalculationValueNames().DeclareExternal(upperName, parameters);
    // The sheet's commands are known whatever the rows are.
    if (FindCalcCommand(upperName) == 0) into_.push_back({std::string(upperName), known});
    return known;
  }

 private:
  std::vector<TKeptParamCode::TNameAnswer>& into_;
};

bool MayUseKeptCode() {
  return !RunState().Debug && !NameSources().PausedProgram;
}

bool IsPlainKind(const TVar& v) {
  return v.Kind == vkString || v.Kind == vkFloat || v.Kind == vkInt || v.Kind == vkInt64;
}

// Kept only when its state is plain values that a copy restores: code
// with definitions (forms, buffers, automation chains, callbacks) holds
// objects whose life is that of one run.
bool MayKeep(const TCodes& code) {
  if (!MayUseKeptCode()) return false;
  if (!code.FormDefs.empty() || !code.BufferDefs.empty() || !code.Chains.empty() ||
      !code.BufferPaths.empty() || !code.Running.CallbackSlots.empty() ||
      !code.Running.FormInstances.empty() || code.IsClassCode)
    return false;
  for (const TVar& v : code.Registers)
    if (!IsPlainKind(v)) return false;
  for (const TVar& v : code.Temporaries)
    if (!IsPlainKind(v)) return false;
  return true;
}

// An Exception carries its text in Message(); for the others, such as those of the standard
// library, what() has to do.
std::string MessageOf(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return e.what();
}

// The memo of a row whose output goes to its values window: the run's
// target for the time of one calculation. The text is kept here, so that
// it becomes the row's output text whether or not the window stays open;
// an open window is handed every piece as it comes. Everything else goes
// to the host that was current.
class TMemoHost final : public THost {
 public:
  TMemoHost(TCalculation& row, AnsiString text)
      : row_(row), text_(std::move(text)), outer_(CurrentHost()) {
    // Must follow the initialisation of outer_ from CurrentHost(). The other way round, outer_
    // would be this object and each forwarded call would call itself without end.
    previous_ = SetCurrentHost(this);
  }
  ~TMemoHost() override { SetCurrentHost(previous_); }

  // The object's own address serves as the output target, so it is unique while the calculation
  // lasts. When one memo host is current inside another, a target that is not the inner one's goes
  // on to the outer one, which recognises its own.
  intptr_t Target() const { return reinterpret_cast<intptr_t>(this); }
  const AnsiString& Text() const { return text_; }

  bool OutputAlive(intptr_t target) override {
    return target == Target() || outer_.OutputAlive(target);
  }
  void AppendOutput(intptr_t target, const TOutputPiece& piece) override {
    if (target != Target()) return outer_.AppendOutput(target, piece);
    // A piece "12" with NewLine set adds "12\r\n" here, while the window gets the piece itself.
    text_ += piece.Text;
    if (piece.NewLine) text_ += "\r\n";
    // The row's pointer is read for each piece, so a window that has been detached during the run
    // is no longer written to.
    if (row_.ResultWindow) row_.ResultWindow->MemoAppend(piece);
  }
  void ClearOutput(intptr_t target) override {
    if (target != Target()) return outer_.ClearOutput(target);
    text_.clear();
    if (row_.ResultWindow) row_.ResultWindow->MemoClear();
  }
  void PrintOutput(intptr_t target, std::string_view title) override {
    outer_.PrintOutput(target, title);
  }
  void ProcessEvents() override { outer_.ProcessEvents(); }
  void ProcessPaintEventsOnly() override { outer_.ProcessPaintEventsOnly(); }
  void WaitForEvent() override { outer_.WaitForEvent(); }
  bool Quitting() override { return outer_.Quitting(); }
  void BeginDefaultCursor() override { outer_.BeginDefaultCursor(); }
  void EndDefaultCursor() override { outer_.EndDefaultCursor(); }
  bool MainWindowVisible() override { return outer_.MainWindowVisible(); }
  void SetMainWindowVisible(bool visible) override { outer_.SetMainWindowVisible(visible); }
  bool FileDialog(const TFileDialogRequest& request, std::vector<AnsiString>& names) override {
    return outer_.FileDialog(request, names);
  }
  bool SelectDirectory(std::string_view initial, AnsiString& folder) override {
    return outer_.SelectDirectory(initial, folder);
  }
  void ShowMessage(std::string_view text, TMessageKind kind) override {
    outer_.ShowMessage(text, kind);
  }
  bool Confirm(std::string_view text) override { return outer_.Confirm(text); }
  void Beep() override { outer_.Beep(); }
  AnsiString ClipboardText() override { return outer_.ClipboardText(); }
  void SetClipboardText(std::string_view text) override { outer_.SetClipboardText(text); }

 private:
  TCalculation& row_;
  AnsiString text_;
  THost& outer_;
  THost* previous_ = nullptr;
};

} // namespace

// Returned by mutable reference: a change applies to rows constructed afterwards, since each row
// copies the format when it is made.
TCalcFormat& DefaultCalcFormat() {
  static TCalcFormat format = [] {
    TCalcFormat f;
    f.Columns[1].FontStyle = 1; // the result column in bold
    return f;
  }();
  return format;
}

// Each table holds the addresses of the fields, so one table serves both saving and loading. The
// records follow one another without names: the words, the flags, then one per column. Their order
// and the field numbers, which start again at 101 in each record, are therefore the file format
// and must stay the same for both directions.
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

// The row gets its own copy of the expression's parameter list, so that its texts can be edited
// without touching the expression. A null expression leaves the list and the names empty.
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
  if (IValuesWindow* window = ResultWindow) {
    // The link is cut before the window is told, so nothing the window does in answer can find
    // itself through this row again.
    ResultWindow = nullptr;
    window->CalculationGone();
  }
  ForgetParamCode();
  delete ParamTokens;
}

void TCalculation::SaveLoad(TCOMFile& file, bool isLoad) {
  // The record takes the address of a byte, so the flag travels through this one: on saving it
  // comes back unchanged, on loading it holds what was read.
  uint8_t failed = Failed;
  const TRecordField fields[] = {
      {101, 'S', &Name},       {102, 'S', &Description}, {103, 'B', &failed},
      {104, 'S', &ResultText}, {105, 'i', &DisplayMode}, {106, 'S', &ExpressionName},
      {107, 'S', &OutputText},
  };
  file.RecordIO(fields, isLoad);
  Failed = failed != 0;
  // Kept code and the bound table belong to the parameter list that the next line replaces.
  if (isLoad) ForgetParamCode();
  ParamTokens->Serialize(file, isLoad);
  SaveLoadFormatRecord(file, Format, isLoad);
  // Only the expression's name is stored. Dropping the old pointer makes GetExpression look the
  // name up again in the workspace.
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

// The copy starts without a window, kept code or bound table. Kept code in particular has a single
// owner that disposes of it, so two rows must not share it.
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

// Looks the expression up by name once and remembers it. List positions start at 1 and 0 means not
// found; a failed search is not remembered, so the next call tries again.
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
  // Parameters count from 1 and slots from 0. The slots reach only as far as the highest parameter
  // whose code was kept, hence the size test. The code made from the old text is of no more use
  // and is freed at once.
  if (static_cast<size_t>(i - 1) < kept_.size()) kept_[static_cast<size_t>(i - 1)].Release();
}

AnsiString TCalculation::ParamText(int32_t i) const {
  return ParamTokens->Item(i).Value.GetString();
}

// The cast is unchecked: a row's Owner must be either null or a TCalculations.
TCalculations* TCalculation::Rows() const {
  return static_cast<TCalculations*>(Owner);
}

void TCalculation::TakeDescription(const AnsiString& text) {
  // A run that gives no description leaves the row's text and its format flag as they are.
  if (text.empty()) return;
  Description = text;
  Format.Description = 1;
}

// Errors of the parameters and of the expression do not leave this method: they end up in Failed
// and ErrorText, so a caller can go on with the next row. The local scopes unwind in reverse
// order, and that order matters: output_ is restored, the memo's text is saved in the row, the
// memo host is taken down, the sheet scope ends, and CurrentRow returns to 0.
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
  // RecalculateFrom passes the number it already has; with 0 or less the row asks for its own
  // position.
  if (rows) rows->CurrentRow = index > 0 ? index : GetIndex();
  TSheetScope scope(rows);
  std::optional<TMemoHost> memo;
  // The memo starts from the text already there, an open window's before the stored one, so new
  // output is added to it until something clears it.
  if (Format.OutputToMemo)
    memo.emplace(*this, ResultWindow ? ResultWindow->MemoText() : OutputText);
  const intptr_t output = memo ? memo->Target() : DefaultOutput();
  // Declared after memo, so its destructor runs while memo still exists. It also covers the early
  // return below, which keeps what the parameters printed before one of them failed.
  struct TKeepMemo {
    TCalculation& Row;
    std::optional<TMemoHost>& Memo;
    ~TKeepMemo() {
      if (Memo) Row.OutputText = Memo->Text();
    }
  } keepMemo{*this, memo};
  // EvaluateParam reads output_. The former value is put back rather than 0, so that a calculation
  // of this row inside another leaves the outer one its target.
  struct TOutputScope {
    TCalculation& Row;
    intptr_t Previous;
    ~TOutputScope() { Row.output_ = Previous; }
  } outputScope{*this, output_};
  output_ = output;

  EvaluateParams();
  // ResultText keeps its former value here; GetResultText shows "Error" as long as Failed is set.
  if (Failed) return;
  try {
    TExpression* expression = GetExpression();
    if (!expression) throw Exception("Expression " + ExpressionName.str() + " not found");
    // Compiled ahead of RunExpression because breaks can be disarmed only once there is code to
    // hold them.
    expression->Compile(cfExternalInterface);
    DisarmOutsideDebugging(*expression->Code);
    AnsiString description;
    // The run receives the address of description as a number, so the variable has to live until
    // the run has ended.
    AnsiString text = RunExpression(*expression, reinterpret_cast<intptr_t>(&description), output);
    // A numeric result is stored without the row's Digits, Engineering or DisplayMode.
    // GetResultText applies those when the text is asked for, so changing them needs no new
    // calculation.
    ResultText = expression->Numeric ? FloatToText(StrToNumber(text.view())) : text;
    TakeDescription(description);
  } catch (const std::exception& e) {
    Failed = true;
    ErrorText = AnsiString(MessageOf(e));
  }
}

TCodes* TCalculation::ExpressionCode() {
  TExpression* expression = GetExpression();
  if (!expression) return nullptr;
  try {
    expression->Compile(cfExternalInterface);
  } catch (const std::exception&) {
    return nullptr; // the calculation meets the same error and shows it
  }
  return expression->Code;
}

// Without code or a debugger the row is simply calculated, which also puts a compile error on the
// row where it can be seen.
void TCalculation::RunDebugged(int32_t index) {
  TCodes* code = ExpressionCode();
  TDebug* debug = Debugger();
  if (!code || !debug) {
    Calculate(index);
    return;
  }
  debug->RunDebugged(code, [&] { Calculate(index); });
}

// Stops at the first parameter that fails, so ErrorText names that one. Failed must be false on
// entry, as Calculate makes it, or nothing is evaluated.
void TCalculation::EvaluateParams() {
  for (int32_t i = 1; i <= ParamTokens->Count() && !Failed; ++i)
    EvaluateParam(i);
}

// Takes kept code if it still fits, else compiles the text, runs the code and leaves the value in
// the parameter's Operand, where RunExpression picks it up. The local flag kept tells who owns the
// code: if set, the row's slot does; if not, this method disposes of it on both the normal and the
// failing path.
void TCalculation::EvaluateParam(int32_t i) {
  AnsiString description = Description;
  TCodes* code = nullptr;
  bool kept = false;
  try {
    code = KeptParamCode(i);
    // Set before the run, so that an error raised by kept code does not dispose of what the slot
    // still owns.
    kept = code != nullptr;
    if (!code) {
      const AnsiString text = ParamText(i);
      // The names a compile asks about are recorded only for code that may
      // be kept: code compiled for the first time is not.
      std::vector<TKeptParamCode::TNameAnswer> names;
      TRecordingNames recording(names);
      // WasCompiledBefore only looks, while CompiledBefore further down also notes the text, so
      // the order counts. With an unchanged keepable text "A+1", the first calculation compiles,
      // notes the text and disposes of the code; the second compiles with recording and keeps it;
      // the third finds it in KeptParamCode.
      IExternalNames* asked = WasCompiledBefore(i, text) ? static_cast<IExternalNames*>(&recording)
                                                         : &CalculationValueNames();
      code = CompileCode(text.view(), "parameter:" + std::to_string(i), 0, false, false, {}, 0,
                         GetCalculationValue, asked);
      // The test of the code comes first: a text whose code cannot be kept is never noted, and so
      // its names are not recorded either.
      if (MayKeep(*code) && CompiledBefore(i, text)) {
        KeepParamCode(i, code, text, std::move(names));
        kept = true;
      }
    }
    // output_ is 0 when a parameter is evaluated outside Calculate; its output then goes to the
    // default target.
    TVar result;
    code->Run(nullptr, reinterpret_cast<intptr_t>(&description),
              output_ ? output_ : DefaultOutput(), result);
    TToken& target = ParamTokens->Item(i); // the same record: nothing was added meanwhile
    target.Operand.Clear();
    target.Operand = result;
    if (!kept) TCodes::Dispose(code);
    TakeDescription(description);
  } catch (const std::exception& e) {
    // code is still null here when the compile itself raised the error.
    if (!kept) TCodes::Dispose(code);
    Failed = true;
    ErrorText = AnsiString(MessageOf(e));
    // The window gets -1 when the error is no TError or its Number is negative.
    const auto* located = dynamic_cast<const TError*>(&e);
    if (ResultWindow)
      ResultWindow->ShowParamError(ErrorText.view(), i,
                                   located && located->Number >= 0 ? located->Number : -1);
  }
}

// Being noexcept, this lets a growing std::vector move its slots instead of copying them.
TKeptParamCode::TKeptParamCode(TKeptParamCode&& o) noexcept
    : Code(o.Code), Source(std::move(o.Source)), Library(o.Library),
      DecimalSeparator(o.DecimalSeparator), ThousandSeparator(o.ThousandSeparator),
      DateSeparator(o.DateSeparator), ShortDateFormat(std::move(o.ShortDateFormat)),
      Names(std::move(o.Names)), Rows(o.Rows), RowsGeneration(o.RowsGeneration),
      RowIndex(o.RowIndex), Registers(std::move(o.Registers)),
      Temporaries(std::move(o.Temporaries)) {
  // The snapshot's buffer moves with its vector.
  std::copy(std::begin(o.Tables), std::end(o.Tables), std::begin(Tables));
  // Leaves one owner: the emptied slot must not dispose of the code that has just moved.
  o.Code = nullptr;
}

// Empties the slot but leaves it in place. A null Code is what marks it as empty, so the library
// count and format fields may keep old values.
void TKeptParamCode::Release() noexcept {
  TCodes::Dispose(Code);
  Code = nullptr;
  Source = AnsiString();
  Names.clear();
  Registers.clear();
  Temporaries.clear();
  Rows = nullptr;
}

// Returns code that is ready to run, or null when the caller has to compile. Cheap comparisons
// come first; the recorded names are asked again only when the rows, their generation or the row
// number differ from those of the last successful check.
TCodes* TCalculation::KeptParamCode(int32_t i) {
  const size_t slot = static_cast<size_t>(i - 1);
  if (slot >= kept_.size() || !kept_[slot].Code) return nullptr;
  TKeptParamCode& k = kept_[slot];
  // A debugging session compiles against the paused program's variables
  // and a run of this very code may still be active: both get a code of
  // their own, as before there was any keeping.
  if (!MayUseKeptCode() || k.Code->Running.RunDepth > 0) return nullptr;
  const TVar& text = ParamTokens->Item(i).Value;
  // A string value is compared directly, without building a text for it; this runs for every
  // parameter at each calculation.
  const bool sameText =
      text.Kind == vkString ? k.Source == text.Text : k.Source == text.GetString();
  const TFormatSettings& fs = FormatSettings();
  if (!sameText || k.Library != LibraryGeneration() || k.DecimalSeparator != fs.DecimalSeparator ||
      k.ThousandSeparator != fs.ThousandSeparator || k.DateSeparator != fs.DateSeparator ||
      k.ShortDateFormat.view() != fs.ShortDateFormat.view()) {
    k.Release();
    return nullptr;
  }
  const TCalculations* rows = SheetRows();
  const int32_t index = rows ? rows->CurrentRow : 0;
  // Suppose the code of row 5 recorded A as known. If the generation has moved and A now stands in
  // row 7, IsEarlierRowName says no and the code is dropped. If A has moved to row 3, the answer
  // is the same and the code stays.
  if (rows != k.Rows || !rows || rows->Generation() != k.RowsGeneration || index != k.RowIndex) {
    for (const TKeptParamCode::TNameAnswer& name : k.Names) {
      if (IsEarlierRowName(name.UpperName) != name.Known) {
        k.Release();
        return nullptr;
      }
    }
    // The new position is noted, so the next call can skip the names if nothing has moved since.
    k.Rows = rows;
    k.RowsGeneration = rows ? rows->Generation() : 0;
    k.RowIndex = index;
  }
  // The run starts from the state the compile left.
  TCodes& code = *k.Code;
  // A run may leave other values behind, so each one is set back from the copy KeepParamCode took.
  // The entries are assigned in place, which keeps the buffers at the addresses noted in Tables.
  for (size_t r = 0; r < code.Registers.size(); ++r) {
    code.Registers[r].Clear();
    code.Registers[r] = k.Registers[r];
  }
  for (size_t t = 0; t < code.Temporaries.size(); ++t) {
    code.Temporaries[t].Clear();
    code.Temporaries[t] = k.Temporaries[t];
  }
  return k.Code;
}

bool TCalculation::WasCompiledBefore(int32_t i, const AnsiString& text) const {
  const size_t slot = static_cast<size_t>(i - 1);
  return slot < compiledOnce_.size() && compiledOnce_[slot] == text;
}

// Answers whether the last text noted for this parameter is the same one, and notes the new text
// if not. Changing "A+1" to "A+2" therefore starts the count afresh: "A+2" is kept from its second
// compile on.
bool TCalculation::CompiledBefore(int32_t i, const AnsiString& text) {
  const size_t slot = static_cast<size_t>(i - 1);
  if (compiledOnce_.size() <= slot) {
    // Room for all parameters is made at once, so filling slots 1, 2, 3 in turn does not move the
    // texts each time.
    compiledOnce_.reserve(static_cast<size_t>(std::max(ParamTokens->Count(), i)));
    compiledOnce_.resize(slot + 1);
  }
  AnsiString& once = compiledOnce_[slot];
  if (once == text) return true;
  once = text;
  return false;
}

// Takes over ownership of the code. It must be called between the compile and the first run,
// because the registers and temporaries copied here are the state that later runs start from.
void TCalculation::KeepParamCode(int32_t i, TCodes* code, const AnsiString& text,
                                 std::vector<TKeptParamCode::TNameAnswer>&& names) {
  const size_t slot = static_cast<size_t>(i - 1);
  if (kept_.size() <= slot) {
    kept_.reserve(static_cast<size_t>(std::max(ParamTokens->Count(), i)));
    kept_.resize(slot + 1);
  }
  TKeptParamCode& k = kept_[slot];
  k.Release();
  const TFormatSettings& fs = FormatSettings();
  k.Code = code;
  k.Source = text;
  k.Library = LibraryGeneration();
  k.DecimalSeparator = fs.DecimalSeparator;
  k.ThousandSeparator = fs.ThousandSeparator;
  k.DateSeparator = fs.DateSeparator;
  k.ShortDateFormat = fs.ShortDateFormat;
  k.Names = std::move(names);
  const TCalculations* rows = SheetRows();
  k.Rows = rows;
  k.RowsGeneration = rows ? rows->Generation() : 0;
  k.RowIndex = rows ? rows->CurrentRow : 0;
  k.Registers = code->Registers;
  k.Temporaries = code->Temporaries;
  // These addresses are used only as hints by PrefetchCode and are not read through. A prefetch of
  // an outdated address does not fault; it merely brings no gain.
  k.Tables[0] = code->CodeStart();
  k.Tables[1] = code->Constants.data();
  k.Tables[2] = code->Temporaries.data();
  k.Tables[3] = k.Temporaries.data();
  k.Tables[4] = code->Registers.data();
  k.Tables[5] = k.Registers.data();
  // A sheet keeps a code for every parameter: the tables' room for further
  // entries would be most of its size. Their records are reached by number,
  // never by address, so they may move.
  code->DebugInfo->ShrinkToFit();
  code->DebugInfo->Functions.ShrinkToFit();
  code->Tokens->ShrinkToFit();
  for (int32_t t = 1; t <= code->Tokens->Count(); ++t)
    if (TLFunction* f = code->Tokens->Item(t).Function) f->Table->ShrinkToFit();
  // A run reads the symbol table for the parameters (after the shrink,
  // where it now stays).
  k.Tables[6] = code->Tokens->Count() > 0 ? &code->Tokens->Item(1) : nullptr;
}

// Needed whenever the parameter list is replaced, since the bound table was made from the old one.
// With boundExpression_ null, the next RunExpression binds afresh, and each parameter has to be
// compiled twice again before its code is kept.
void TCalculation::ForgetParamCode() {
  kept_.clear();
  compiledOnce_.clear();
  bound_.reset();
  boundExpression_ = nullptr;
}

namespace {

// Touches one address in every 64 bytes: a block of 130 bytes is asked for at offsets 0, 64 and
// 128.
void PrefetchBlock(const void* p, size_t bytes) {
  if (!p) return;
  for (size_t offset = 0; offset < bytes; offset += 64)
    __builtin_prefetch(static_cast<const char*>(p) + offset);
}

} // namespace

void TCalculation::PrefetchTables() const {
  PrefetchBlock(kept_.data(), kept_.size() * sizeof(TKeptParamCode));
  PrefetchBlock(ParamTokens, sizeof(TTokens));
  PrefetchBlock(bound_.get(), sizeof(TTokens));
}

// Second stage after PrefetchTables: it follows pointers stored in the blocks asked for there, so
// it should run a row later, when they have had time to arrive. Only the first 128 bytes of each
// code table are requested.
void TCalculation::PrefetchCode() const {
  for (const TKeptParamCode& k : kept_) {
    PrefetchBlock(k.Code, sizeof(TCodes));
    for (const void* table : k.Tables)
      PrefetchBlock(table, 128);
  }
  if (ParamTokens->Count() > 0)
    PrefetchBlock(&ParamTokens->Item(1), ParamTokens->Count() * sizeof(TToken));
  if (bound_ && bound_->Count() > 0)
    PrefetchBlock(&bound_->Item(1), bound_->Count() * sizeof(TToken));
}

// Runs the expression with the row's operands and returns its text. The first calculation binds a
// table and drops it, the second binds again and keeps it, and from the third on only the operands
// are copied over.
AnsiString TCalculation::RunExpression(TExpression& expression, intptr_t runWord1,
                                       intptr_t runWord2) {
  expression.Compile(cfExternalInterface);
  TCodes& code = *expression.Code;
  // A run of this code that is still active reads its table when it ends.
  if (code.Running.RunDepth > 0) return expression.Run(*ParamTokens, runWord1, runWord2);
  const int32_t n = ParamTokens->Count();
  // The expression's address is not enough: after a recompile the same object has other code, and
  // CodeGeneration tells the two apart.
  const bool boundBefore =
      boundExpression_ == &expression && boundGeneration_ == expression.CodeGeneration;
  std::shared_ptr<TTokens> table;
  if (bound_ && boundBefore && bound_->Count() == n) {
    // What a fresh copy of the list would give the run: the values as
    // records.
    for (int32_t i = 1; i <= n; ++i)
      bound_->Item(i).Operand = ParamTokens->Item(i).Operand;
    // The local shared pointer keeps the table alive to the end of the run, even if
    // ForgetParamCode resets bound_ meanwhile.
    table = bound_;
  } else {
    table = std::make_shared<TTokens>();
    table->Reserve(n);
    expression.BindParameters(*ParamTokens, *table);
    // Kept from the second calculation with this code on, as a parameter's
    // code is: a sheet calculated once holds no table for each of its rows.
    if (boundBefore)
      bound_ = table;
    else
      bound_.reset();
    boundExpression_ = &expression;
    boundGeneration_ = expression.CodeGeneration;
  }
  return code.RunToText(table.get(), runWord1, runWord2);
}

const TCodes* TCalculation::KeptParamCodeOf(int32_t i) const {
  // A parameter number of 0 wraps round to the largest size_t, fails the comparison below and
  // gives null.
  const size_t slot = static_cast<size_t>(i - 1);
  return slot < kept_.size() ? kept_[slot].Code : nullptr;
}

// Formats a numeric result at the time of asking; other results, and rows whose expression cannot
// be found, show the stored text. An empty numeric result is formatted as the value 0. The cast is
// needed because GetExpression remembers what it finds.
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
  // Runs while both rows still exist. A changed name is first carried into the parameter texts and
  // windows of the whole list, then the window changes hands.
  OnReplace = [](TCalcList& list, TCalcObj* old, TCalcObj* item) {
    if (old->Name != item->Name)
      static_cast<TCalculations&>(list).RenameInRows(old->Name.view(), item->Name.view());
    // The window stays open on the row that takes the old one's place.
    auto* from = static_cast<TCalculation*>(old);
    auto* to = static_cast<TCalculation*>(item);
    if (IValuesWindow* window = from->ResultWindow) {
      // Without this the old row's destructor would tell a window that now belongs to the new row
      // that its calculation is gone.
      from->ResultWindow = nullptr;
      if (to->ResultWindow) to->ResultWindow->CloseWindow();
      to->ResultWindow = window;
      window->CalculationReplaced(*to);
    }
  };
}

// A first below 1 starts at the top. Rows go downwards because a parameter can read only earlier
// rows, whose values are then already new. A row that fails does not stop the ones after it.
void TCalculations::RecalculateFrom(int32_t first) {
  TBusy busy;
  // A program that is closing stops between rows.
  for (int32_t i = first < 1 ? 1 : first; i <= Count() && !CurrentHost().Quitting(); ++i) {
    // A large sheet does not stay in the caches from one recalculation to
    // the next: each row's memory is asked for a few rows ahead.
    if (i + 3 <= Count()) PrefetchBlock(items_[static_cast<size_t>(i + 2)], sizeof(TCalculation));
    if (i + 2 <= Count()) Items(i + 2)->PrefetchTables();
    if (i + 1 <= Count()) Items(i + 1)->PrefetchCode();
    Items(i)->Calculate(i);
  }
}

void TCalculations::RenameInRows(std::string_view oldName, std::string_view newName) {
  for (int32_t r = 1; r <= Count(); ++r) {
    TCalculation* row = Items(r);
    // Every text goes through SetParamText, changed or not, so the kept code of all these
    // parameters is freed and compiled again when next needed.
    for (int32_t i = 1; i <= row->ParamTokens->Count(); ++i)
      row->SetParamText(i, RenameIdentifier(row->ParamText(i).view(), oldName, newName).view());
    if (row->ResultWindow) row->ResultWindow->RenameInValues(oldName, newName);
  }
}

void TCalculations::CloseResultWindows() {
  for (int32_t r = 1; r <= Count(); ++r)
    if (IValuesWindow* window = Items(r)->ResultWindow) window->CloseWindow();
}

// Gives the rows that use the expression called oldName its new name and parameter list. Values
// and operands are carried over by parameter name. With X=5 and Y=2 in a row and an expression
// that now has X and Z, X stays 5, Z gets the expression's own value and Y is lost. oldName must
// not point into a row's ExpressionName, which is overwritten on the way.
void TCalculations::UpdateForExpression(TExpression* expression, std::string_view oldName) {
  for (int32_t r = 1; r <= Count(); ++r) {
    TCalculation* row = Items(r);
    // Done before the name test, so the windows of rows with other expressions are closed too.
    if (IValuesWindow* window = row->ResultWindow) window->CloseWindow();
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
    // The bound table was copied from the list just deleted, and slot numbers may now mean other
    // parameters.
    row->ForgetParamCode();
  }
}

namespace {

// FNV-1a of the upper-cased name, which the caller has made.
uint32_t NameHash(std::string_view upperName) noexcept {
  uint32_t hash = 2166136261u;
  for (char c : upperName) {
    // Without the cast, a character above 127 could be negative and its sign extension would
    // change the upper bits of the hash as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Whether a row's name, upper-cased, is `upperName`.
bool NameIs(const AnsiString& name, std::string_view upperName) noexcept {
  // The equal length is what allows the loop to index both texts with one counter. Folding
  // character by character avoids an upper-cased copy for each comparison.
  if (name.size() != upperName.size()) return false;
  for (size_t k = 0; k < upperName.size(); ++k)
    if (AnsiUpperChar(name[k]) != upperName[k]) return false;
  return true;
}

} // namespace

// Open addressing with linear probing: with 8 slots the mask is 7, so hash 15 starts at slot 7 and
// goes on at slot 0. The table must not be empty, its size must be a power of two, and at least
// one slot must be free, or a search for an unknown name would never end. IndexIfBefore sees to
// all three.
int32_t TCalculations::FindName(std::string_view upperName, uint32_t hash) const {
  const size_t mask = names_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const TNameSlot& s = names_[slot];
    if (s.Row == 0) return 0;
    if (s.Hash == hash && NameIs(items_[static_cast<size_t>(s.Row - 1)]->Name, upperName))
      return s.Row;
  }
}

// Gives the row number of a name if it stands above the row being calculated, else 0. With
// CurrentRow 4, a name in row 2 gives 2 and one in row 4 or 5 gives 0; with CurrentRow 0 no name
// is found. The index is built on the first question after Changed has emptied it.
int32_t TCalculations::IndexIfBefore(std::string_view name) const {
  if (names_.empty() && Count() > 0) {
    size_t size = 4;
    // Keeps the table at most half full: 5 rows take the size from 4 over 8 to 16.
    while (size < 2 * static_cast<size_t>(Count()))
      size *= 2;
    names_.assign(size, TNameSlot());
    // The first of equal names wins, as in a scan from the top.
    for (int32_t r = 1; r <= Count(); ++r) {
      const TUpperName upper(Items(r)->Name.view());
      const uint32_t hash = NameHash(upper.view());
      if (FindName(upper.view(), hash) != 0) continue;
      size_t slot = hash & (size - 1);
      while (names_[slot].Row != 0)
        slot = (slot + 1) & (size - 1);
      names_[slot] = {hash, r};
    }
  }
  if (names_.empty()) return 0;
  // Asked for every row name a parameter reads, at compile and at run time.
  const TUpperName upper(name);
  const int32_t i = FindName(upper.view(), NameHash(upper.view()));
  return i > 0 && i < CurrentRow ? i : 0;
}

// Has to follow a change of the rows or their names. The index is emptied and the generation
// advanced before anyone is notified, so a listener that looks up a name already gets the new
// rows.
void TCalculations::Changed() {
  names_.clear();
  ++generation_;
  if (Problem && Problem->Owner) static_cast<TProblems*>(Problem->Owner)->Notices.Notify(*this);
  for (int32_t r = 1; r <= Count(); ++r)
    if (IValuesWindow* window = Items(r)->ResultWindow) window->UpdateCaption();
}

void TCalculations::SaveLoad(TCOMFile& file, bool isLoad) {
  TCalcList::SaveLoad(file, isLoad);
  if (isLoad) Changed(); // the rows' names are new
  const TRecordField widths[] = {
      {101, 'I', &HeaderWidths[0]}, {102, 'I', &HeaderWidths[1]}, {103, 'I', &HeaderWidths[2]}};
  file.RecordIO(widths, isLoad);
}

// ---- TProblem, TProblems ---------------------------------------------------------

TProblem::TProblem() : Rows(this) {}

// Rows receives this while the problem is still being built, which works because the list's
// constructor only stores the pointer. Changed later uses it to reach the notices.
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

// The rows are copied too, so the new problem shares none of them with this one.
TCalcObj* TProblem::Clone() const {
  auto* copy = new TProblem(Name.view(), Description.view());
  copy->Rows.AddCopies(Rows);
  return copy;
}

TProblems::TProblems() : TCalcList([]() -> TCalcObj* { return new TProblem; }, false) {
  // The replacement gets copies of the old problem's rows, so editing a problem's name or
  // description does not lose its calculations.
  OnReplace = [](TCalcList&, TCalcObj* old, TCalcObj* item) {
    TCalculations& from = static_cast<TProblem*>(old)->Rows;
    TCalculations& to = static_cast<TProblem*>(item)->Rows;
    to.AddCopies(from);
    // The copies take over the windows of the rows they copy.
    for (int32_t r = 1; r <= from.Count(); ++r) {
      TCalculation* row = from.Items(r);
      IValuesWindow* window = row->ResultWindow;
      // Rows are matched by name. A window stays with its old row if no copy has that name or if
      // the copy found already has a window.
      const int32_t i = window ? to.IndexOfName(row->Name) : 0;
      if (i == 0 || to.Items(i)->ResultWindow) continue;
      row->ResultWindow = nullptr;
      to.Items(i)->ResultWindow = window;
      window->CalculationReplaced(*to.Items(i));
    }
  };
}

// Makes sure there is a current problem afterwards: an empty list gets a new one called VAR, and
// an unknown name falls back to the first problem. Both the list and the chosen problem's rows are
// then reported as changed.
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

// An exact match of the name goes first and IndexOfName is the second try; null means that neither
// found a problem.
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
  // An empty record follows the list. It is read back on loading as well, so that the next reader
  // starts at the right place.
  file.RecordIO({}, isLoad);
}

TCurrentRowScope::TCurrentRowScope(const TProblems& problems, TCalculations* rows)
    : problems_(problems), rows_(rows) {
  if (rows_) saved_ = rows_->CurrentRow;
}

TCurrentRowScope::~TCurrentRowScope() {
  if (!rows_) return;
  // The problem may have been deleted during the scope, so rows_ is only compared as an address
  // until it is found in the list, and written to only then.
  for (int32_t i = 1; i <= problems_.Count(); ++i)
    if (&problems_.Items(i)->Rows == rows_) rows_->CurrentRow = saved_;
}

void TCurrentRowScope::Set(int32_t row) {
  if (rows_) rows_->CurrentRow = row;
}

} // namespace torvan
