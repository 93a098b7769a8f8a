#include "workspace/expressions.h"

#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "runtime/classvar.h"
#include "runtime/errors.h"
#include "runtime/run_state.h"
#include "workspace/calc_sheet.h"

namespace torvan {

namespace {

// The source as one line for the windows' lists: CR becomes a blank, LF goes.
AnsiString OneLine(const AnsiString& text) {
  std::string line;
  for (char c : text.view()) {
    if (c == '\r')
      line += ' ';
    else if (c != '\n')
      line += c;
  }
  return AnsiString(line);
}

bool IsParameter(const TToken& t) {
  return t.SymbolClass == kParameterClass && t.Code != tcLocalFunction;
}

TFunctions* hookList = nullptr;
uint32_t compiles = 0;

} // namespace

// ---- TExpression -----------------------------------------------------------------

TExpression::TExpression() : ParamTokens(new TTokens) {}

TExpression::TExpression(std::string_view name, bool numeric, TTokens* parameters,
                         std::string_view text)
    : TCalcObj(name), Text(text), ParamTokens(parameters ? parameters : new TTokens),
      Numeric(numeric) {}

TExpression::~TExpression() {
  ResetCode();
  delete ParamTokens;
}

void TExpression::SaveLoad(TCOMFile& file, bool isLoad) {
  uint8_t numeric = Numeric, isClass = IsClass;
  if (isLoad) Editor.SelStart = 0, Editor.SelEnd = -1;
  const TRecordField fields[] = {
      {100, 'S', &Name},          {101, 'S', &Text},           {102, 'B', &numeric},
      {103, 'B', &isClass},       {104, 'I', &Editor.LeftCol}, {105, 'I', &Editor.TopLine},
      {106, 'I', &Editor.CaretX}, {107, 'I', &Editor.CaretY},  {108, 'I', &SortIndex},
  };
  file.RecordIO(fields, isLoad);
  Numeric = numeric != 0;
  // Only a library function can be Class code; the flag on any other
  // record (a damaged or hand-made file) would run an expression as a
  // constructor with no instance.
  IsClass = isClass != 0 && CanBeClass();
  ParamTokens->Serialize(file, isLoad);
}

AnsiString TExpression::GetColumnText(int32_t column) const {
  if (column == 1) return Name;
  if (column == 2) return OneLine(Text);
  return AnsiString();
}

void TExpression::CopyFieldsTo(TExpression& copy) const {
  copy.Name = Name;
  copy.Text = Text;
  copy.Numeric = Numeric;
  copy.IsClass = IsClass;
  copy.Editor = Editor;
  copy.ParamTokens->CopyFrom(ParamTokens);
}

TCalcObj* TExpression::Clone() const {
  auto* copy = new TExpression;
  CopyFieldsTo(*copy);
  return copy;
}

AnsiString TExpression::GetCaption() const {
  return AnsiString("Expression " + Name.str());
}

void TExpression::Compile(uint32_t flags) {
  if (Code) return;
  const bool function = (flags & cfLibraryFunction) != 0;
  // An expression's rows hold copies of its parameter list, so its
  // interface must not change under them; a function's callers compile
  // against the parameters its code has now.
  const int32_t expected = function ? 0 : ParamTokens->Count();
  // A Class may not name itself in its code (it cannot inherit itself).
  const std::string_view ownName = IsClass ? Name.view() : std::string_view();
  Code = function ? CompileCode(Text.view(), GetCaption().view(), flags, false, IsClass, ownName,
                                expected, GetCalculationValue, &CalculationValueNames())
                  : CompileCode(Text.view(), GetCaption().view(), flags, false, IsClass, {},
                                expected, ResolveCalcSheetName, &CalcSheetNames());
  CodeGeneration = ++compiles;
}

void TExpression::ResetCode() {
  // Kept parameter code may have been compiled against this code.
  if (Code) LibraryChanged();
  TCodes::Dispose(Code);
  Code = nullptr;
}

AnsiString TExpression::Run(const TTokens& parameters, intptr_t runWord1, intptr_t runWord2) {
  Compile(cfExternalInterface);
  TTokens table;
  BindParameters(parameters, table);
  return Code->RunToText(&table, runWord1, runWord2);
}

void TExpression::BindParameters(const TTokens& parameters, TTokens& table) const {
  // The values go to the compiled parameters of the same name; a list
  // read from the data file carries neither symbol classes nor (for a
  // changed text) the registers of this compile.
  table.CopyFrom(&parameters);
  for (int32_t i = 1; i <= table.Count(); ++i) {
    TToken& t = table.Item(i);
    const int32_t own = Code->Tokens->IndexOf(t.Name);
    if (own > 0 && IsParameter(Code->Tokens->Item(own))) {
      t.SymbolClass = kParameterClass;
      t.Register = Code->Tokens->Item(own).Register;
    } else {
      t.SymbolClass = 0;
    }
  }
}

// ---- TFunction -------------------------------------------------------------------

TFunction::TFunction(std::string_view name, bool isClass, TTokens* parameters,
                     std::string_view text)
    : TExpression(name, false, parameters, text) {
  IsClass = isClass;
}

AnsiString TFunction::GetColumnText(int32_t column) const {
  if (column == 1) return GetSignatureText(Name.view(), *ParamTokens, false);
  return TExpression::GetColumnText(column);
}

TCalcObj* TFunction::Clone() const {
  auto* copy = new TFunction;
  CopyFieldsTo(*copy);
  return copy;
}

AnsiString TFunction::GetCaption() const {
  return AnsiString((IsClass ? "Class " : "Function ") + Name.str());
}

void TFunction::SetDescriptorFromCode() {
  // Callers hold on to the descriptor while they compile against it (a
  // Class's members through its instances): it changes only with the code.
  if (Code && descriptor_->Code == Code && descriptorGeneration_ == CodeGeneration) return;
  descriptorGeneration_ = CodeGeneration;
  auto descriptor = std::make_unique<TLFunction>();
  descriptor->Code = Code;
  descriptor->Table->CopyFrom(Code->Tokens);
  for (int32_t i = 1; i <= Code->Tokens->Count(); ++i)
    if (IsParameter(Code->Tokens->Item(i))) ++descriptor->ParamCount;
  auto* tokens = new TTokens;
  tokens->CopyFrom(Code->Tokens);
  delete ParamTokens;
  ParamTokens = tokens;
  descriptor_ = std::move(descriptor);
}

void TFunction::Call(TVar& result, intptr_t runWord1, intptr_t runWord2) {
  const uint32_t flags =
      cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded | (IsClass ? cfClassCode : 0u);
  TDBGState* debug = RunState().Debug;
  if (debug && debug->Compiling) {
    // A text evaluated at a debugging stop runs the function on a fresh
    // copy, which carries none of the breaks set in the stored code.
    TCodes* stored = Code;
    Code = nullptr;
    try {
      Compile(flags);
      Code->Run(ParamTokens, runWord1, runWord2, result);
    } catch (...) {
      TCodes::Dispose(Code);
      Code = stored;
      throw;
    }
    TCodes::Dispose(Code);
    Code = stored;
    return;
  }
  Code->Run(ParamTokens, runWord1, runWord2, result);
}

// ---- TExpressions ----------------------------------------------------------------

TExpressions::TExpressions() : TCalcList([]() -> TCalcObj* { return new TExpression; }, false) {}

void TExpressions::SaveLoad(TCOMFile& file, bool isLoad) {
  TCalcList::SaveLoad(file, isLoad);
  file.RecordIO({}, isLoad);
}

// ---- TFunctions ------------------------------------------------------------------

TFunctions::TFunctions(bool notOwning)
    : TCalcList([]() -> TCalcObj* { return new TFunction; }, true) {
  NotOwning = notOwning;
}

int32_t TFunctions::GetCode(std::string_view name, TTokens** tokens) {
  const int32_t index = IndexOfName(name);
  if (index == 0) return 0;
  TFunction* f = Items(index);
  if (f->Compiling)
    throw TError("Recursive reference to " + std::string(name) + " detected", kUnknownPosition);
  f->Compiling = true;
  try {
    f->Compile(cfExternalInterface | cfLibraryFunction | cfNoExternalsNeeded |
               (f->IsClass ? cfClassCode : 0u));
  } catch (const TError& e) {
    f->Compiling = false;
    if (e.Message().rfind("Cannot Compile ", 0) == 0) throw;
    throw TError("Cannot Compile " + f->Name.str() + ". Error: \"" + e.Message() + "\"", e.Number);
  } catch (const Exception& e) {
    f->Compiling = false;
    if (e.Message().rfind("Cannot Compile ", 0) == 0) throw;
    throw TError("Cannot Compile " + f->Name.str() + ". Error: \"" + e.Message() + "\"",
                 kUnknownPosition);
  }
  f->Compiling = false;
  f->SetDescriptorFromCode();
  if (tokens) *tokens = f->ParamTokens;
  return index;
}

void TFunctions::Changed() {
  LibraryChanged();
}

const TLFunction& TFunctions::Descriptor(int32_t index) {
  TFunction* f = Items(index);
  GetCode(f->Name.view());
  return f->Descriptor();
}

void TFunctions::CallFunctionHook(int32_t index, intptr_t runWord2, TVar* arguments, int32_t count,
                                  TVar* result, intptr_t runWord1) {
  TFunctions* list = hookList;
  if (!list || index < 1 || index > list->Count())
    RaiseRuntimeErrorFmt("Invalid function (%d)", index);
  TFunction* f = list->Items(index);
  // Compiled code outlives a reset of the library when a run holds it.
  if (!f->Code) list->GetCode(f->Name.view());
  std::vector<TToken*> parameters;
  for (int32_t i = 1; i <= f->ParamTokens->Count(); ++i)
    if (IsParameter(f->ParamTokens->Item(i))) parameters.push_back(&f->ParamTokens->Item(i));
  // Only the arguments the call pushed are the function's: anything
  // beyond them on the stack belongs to the caller.
  const size_t n = std::min(parameters.size(), static_cast<size_t>(count < 0 ? 0 : count));
  for (size_t i = 0; i < n; ++i) {
    TVar& value = parameters[i]->Operand;
    value.Clear();
    value = arguments[i];
    arguments[i].Kind = vkInt; // the parameter holds what the argument held
  }
  auto release = [&] {
    for (size_t i = 0; i < n; ++i)
      parameters[i]->Operand.Clear();
  };
  try {
    f->Call(*result, runWord1, runWord2);
  } catch (...) {
    release();
    throw;
  }
  release();
}

namespace {

// A member of a class instance runs in the instance's Class code with the
// instance's members as that code's registers; its arguments lie on the
// value stack, and its return drops them.
void CallMemberHook(int32_t member, int32_t, intptr_t runWord1, int32_t flag, TVar* result,
                    intptr_t runWord2, TVar* instanceValue) {
  auto* instance = static_cast<TClassVar*>(instanceValue->Object());
  TCodes* code = instance->ClassCode;
  if (!code) RaiseRuntimeErrorFmt("Invalid function (%d)", member);
  const intptr_t savedWord1 = code->Running.RunWord1;
  code->Running.RunWord1 = runWord1;
  TVar mode = TVar::FromInt(flag);
  try {
    code->CallHandler(member, instance, runWord2, mode, *result);
  } catch (...) {
    code->Running.RunWord1 = savedWord1;
    throw;
  }
  code->Running.RunWord1 = savedWord1;
}

bool RunDestroyHook(TClassVar& instance) {
  TCodes* code = instance.ClassCode;
  if (!code || code->DestroyFunction <= 0) return false;
  TVar mode = TVar::FromInt(0);
  TVar result;
  try {
    code->CallHandler(code->DestroyFunction, &instance, code->Running.RunWord2, mode, result);
  } catch (...) {
    result.Clear();
    throw;
  }
  result.Clear();
  return true;
}

} // namespace

void TFunctions::InstallHooks() {
  hookList = this;
  HostHooks().UserFunctions.CallFunction = CallFunctionHook;
  HostHooks().UserFunctions.CallMember = CallMemberHook;
  TClassVar::RunDestroy = RunDestroyHook;
}

void TFunctions::RemoveHooks() {
  if (hookList != this) return;
  hookList = nullptr;
  HostHooks().UserFunctions.CallFunction = nullptr;
  HostHooks().UserFunctions.CallMember = nullptr;
  TClassVar::RunDestroy = nullptr;
}

} // namespace torvan
