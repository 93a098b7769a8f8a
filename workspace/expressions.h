// Expressions (named formulas with parameters that problem rows evaluate)
// and library functions (named code every script may call). Both keep their
// source and parameter list, compile themselves on first use and keep the
// compiled code until the workspace discards all compiled code. The
// function list is also the host through which the virtual machine calls
// library functions.
#pragma once

#include <memory>

#include "compiler/resolution.h"
#include "runtime/codes.h"
#include "runtime/tokens.h"
#include "workspace/calc_list.h"
#include "workspace/editor_slot.h"

namespace torvan {

class TExpression : public TCalcObj {
 public:
  TExpression();
  // Takes ownership of `parameters`.
  TExpression(std::string_view name, bool numeric, TTokens* parameters, std::string_view text);
  ~TExpression() override;

  void SaveLoad(TCOMFile& file, bool isLoad) override;
  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;
  virtual AnsiString GetCaption() const;
  virtual bool CanBeClass() const { return false; }

  // Compiles the text once (until the compiled code is discarded).
  void Compile(uint32_t flags);
  void ResetCode();
  // Compiles and runs with the parameter values of `parameters` (matched to
  // the compiled parameters by name); the single result as text.
  AnsiString Run(const TTokens& parameters, intptr_t runWord1, intptr_t runWord2);
  // Fills `table` with a copy of `parameters` whose entries are bound to
  // this code's parameters of the same names (the code must be compiled).
  void BindParameters(const TTokens& parameters, TTokens& table) const;

  AnsiString Text;
  TCodes* Code = nullptr;
  // Numbers the compiles of all items: what was derived from one compiled
  // code is known to be stale once another one has been made.
  uint32_t CodeGeneration = 0;
  TTokens* ParamTokens;
  bool Numeric = false;
  bool IsClass = false;
  TEditorSlot Editor;

 protected:
  void CopyFieldsTo(TExpression& copy) const;
};

class TFunction : public TExpression {
 public:
  TFunction() = default;
  TFunction(std::string_view name, bool isClass, TTokens* parameters, std::string_view text);

  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;
  AnsiString GetCaption() const override;
  bool CanBeClass() const override { return true; }
  // Runs the compiled code with the values of its parameter tokens.
  void Call(TVar& result, intptr_t runWord1, intptr_t runWord2);
  // The interface a call compiles against (valid after a compile).
  const TLFunction& Descriptor() const { return *descriptor_; }
  void SetDescriptorFromCode();

  // Set while the function compiles on behalf of another compile.
  bool Compiling = false;

 private:
  std::unique_ptr<TLFunction> descriptor_ = std::make_unique<TLFunction>();
  uint32_t descriptorGeneration_ = 0; // the compile the descriptor was made from
};

class TExpressions : public TCalcList {
 public:
  TExpressions();
  TExpression* Items(int32_t index) const {
    return static_cast<TExpression*>(TCalcList::Items(index));
  }
  // Count and items, then one empty record.
  void SaveLoad(TCOMFile& file, bool isLoad) override;
};

class TFunctions : public TCalcList, public ILibraryFunctions {
 public:
  // `notOwning`: a list of functions another list holds (the executable
  // builder's list of used functions).
  explicit TFunctions(bool notOwning = false);
  TFunction* Items(int32_t index) const { return static_cast<TFunction*>(TCalcList::Items(index)); }

  // Compiles the function of that name when needed and hands out its
  // parameter table; its 1-based index, 0 when there is none. Recursion
  // among functions and compile errors raise TError.
  int32_t GetCode(std::string_view name, TTokens** tokens = nullptr);

  // ILibraryFunctions
  int32_t IndexOfFunction(std::string_view name) const override { return IndexOfName(name); }
  bool IsClass(int32_t index) const override { return Items(index)->IsClass; }
  const TLFunction& Descriptor(int32_t index) override;

  // Every change of the functions changes what code compiles to.
  void Changed() override;

  // The virtual machine's call of library function `index`.
  static void CallFunctionHook(int32_t index, intptr_t runWord2, TVar* arguments, int32_t count,
                               TVar* result, intptr_t runWord1);
  // Makes this list the one the virtual machine calls.
  void InstallHooks();
  void RemoveHooks();
};

} // namespace torvan
