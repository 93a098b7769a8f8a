// TCodes: one compiled program with everything its run needs: the code
// store of direct-threaded instructions (one machine word per cell: the
// handler address, then one cell per operand), the register, constant and
// temporary tables, its symbol table and debug line table, and the
// definitions its opcodes use. Positions in the code store count cells
// from 0; after linking, operand cells hold absolute addresses, so a linked
// code store and its value tables never move.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ansistring.h"
#include "runtime/form_defs.h"
#include "runtime/host_hooks.h"
#include "runtime/operand_kinds.h"
#include "runtime/records.h"
#include "runtime/tokens.h"
#include "runtime/tvar.h"
#include "runtime/vmstack.h"

namespace torvan {

class TDebugInfo;
class TBufferType;
struct TBufferFieldPath;
struct TCOMElements;
class TClassVar;
class TCodes;
class TRegExpr;

using TCodeCell = intptr_t;

// One record of a code's table of live FORM instances: the instance id a
// form was created under and the FORM variable that holds it (not owned;
// the form takes itself out when it goes). A record with an empty name and
// no variable is free and reused first.
struct TFormInstance {
  AnsiString Name;
  TVar* Form = nullptr;
};

class TCodes : public TData {
 public:
  explicit TCodes(THostProcedure host = nullptr);
  ~TCodes() override;

  // ---- code store ----
  TCodeCell* CodeAt(int32_t position) const noexcept {
    return reinterpret_cast<TCodeCell*>(data_) + position;
  }
  TCodeCell* CodeStart() const noexcept { return reinterpret_cast<TCodeCell*>(data_); }
  int32_t CodeSize() const noexcept { return count_; }
  intptr_t PositionOf(const TCodeCell* cell) const noexcept { return cell - CodeStart(); }
  bool Contains(const TCodeCell* cell) const noexcept {
    return cell >= CodeStart() && cell < CodeStart() + count_;
  }

  // Appends one instruction: the opcode's handler cell, then the operand
  // cells (zeros when none are given). Returns the instruction's position.
  // The operand count must be the opcode's; anything else is a fault of
  // the caller, reported as an internal error.
  int32_t EmitInstruction(int opcode, std::span<const intptr_t> operands = {});
  // Drops the cells from `size` on (the compiler takes back what it just
  // wrote and nothing refers to).
  void TruncateCode(int32_t size) noexcept;
  // Index of an equal constant in the pool, else of a new copy appended.
  int32_t AddConstant(TVar& value);

  // ---- definitions ----
  // Form definition `index` (0-based); another index is a run-time error.
  const TFormDef& GetFormDef(int32_t index) const;
  // The live code whose identity number is `identity`, or nullptr.
  static TCodes* FindByIdentity(int32_t identity) noexcept;

  // ---- operand access (handlers) ----
  // The target a value cell stands for: reference descriptors and
  // references resolved.
  TVar* ResolveRef(TVar* operand);
  static bool NeedsResolving(const TVar* v) noexcept {
    return v->Kind == vkRef || IsOperandKind(v->Kind);
  }
  TVar* Resolved(TVar* operand) {
    // A text or a number (a variable, a constant, a temporary) is no
    // descriptor and no reference: told with one test.
    if (__builtin_expect(operand->Kind <= vkInt, 1)) return operand;
    // A function's parameter or local: its frame slot, without a call.
    if (operand->Kind == okFrameSlot) {
      TVar* slot = reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + operand->V1);
      return slot->Kind == vkRef && slot->Referred() ? slot->Referred() : slot;
    }
    return NeedsResolving(operand) ? ResolveRef(operand) : operand;
  }
  TVar* ResolveArrayElement(TVar* arrayOperand, intptr_t& index, bool read);

  // Stores through a resolved destination: typed memory, control
  // properties and automation values by their own rules, anything else
  // becomes the value itself.
  void StoreFloat(TVar* target, long double x);
  void StoreString(TVar* target, const AnsiString& text);
  void StoreInt(TVar* target, int32_t i);

  char GetSeparator() const noexcept;
  void SetSeparator(char c) noexcept;
  int32_t GetAngleMode() const noexcept;
  void SetAngleMode(int32_t mode) noexcept;

  // ---- running ----
  // Runs the program from its first cell: `table` gives the parameter
  // values (the code's own table when none), the result comes back in
  // `result`. Errors come back as TError with the position of the failing
  // statement.
  void Run(TTokens* table, intptr_t runWord1, intptr_t runWord2, TVar& result);
  // As Run; the result as text. An array or structure result is refused.
  AnsiString RunToText(TTokens* table, intptr_t runWord1, intptr_t runWord2);
  void RunFromStart();
  // Runs from the instruction pointer until END; every error leaves as a
  // run-time error.
  void ExecuteProtected();
  static void Execute(TCodes& code, bool stepMode);

  // Calls from native code into a script function of this program.
  void CallFunction(int32_t function, TVar& result, std::span<TVar> arguments);
  // The same with arguments passed by value and left where they are (a
  // comparison callback's elements).
  void CallFunctionWithCopies(TLFunction* function, TVar& result,
                              std::initializer_list<const TVar*> arguments);
  // Function `function` of this program, which can be called; "Invalid
  // function (%d)" when there is none.
  TLFunction* CallableFunction(int32_t function) const;
  AnsiString CallFunctionArgs(int32_t function, std::span<const AnsiString> arguments);
  long double CallFunctionArgsNum(int32_t function, std::span<const AnsiString> arguments);
  void CallLocalFunction(int32_t function, TVar* members, TVar& value);
  void CallHandler(int32_t function, TClassVar* instance, intptr_t outputTarget, TVar& value1,
                   TVar& value2);

  // Reserves and initialises the frame of script function `function`.
  void EnterFunctionFrame(int32_t function);

  // Line and text position of the statement that contains the instruction
  // pointer; false (line 0) when there is none.
  bool GetSourcePos(int32_t& line, int32_t& textPosition) const;
  // The name under which the debugger and error messages show this code.
  AnsiString SourceName() const;
  // The function token `function` (1-based) of the debug information's
  // function table, with its descriptor.
  TLFunction* FunctionDescriptor(int32_t function) const;

  // Frees a code, or, while runs of it are active (a run that pumps
  // messages lets the user recompile), when the last of them ends.
  static void Dispose(TCodes* code);
  // Windows that show a code they do not own (the debugger) learn of its
  // end: each listener is told, with the dying code, from its destructor.
  // Returns the id for ForgetDisposal.
  static int32_t ListenDisposal(std::function<void(const TCodes&)> listener);
  static void ForgetDisposal(int32_t id) noexcept;

  // ---- the running program ----
  // Everything a run of this code changes; the rest of the object is the
  // program as the compiler and the link step made it.
  struct TRunning {
    TCodeCell* IP = nullptr;    // the instruction being executed
    intptr_t RunWord1 = 0;      // the run's text variable
    intptr_t RunWord2 = 0;      // the output target (0 none, 1 the console, or a control)
    intptr_t SavedRunWord2 = 0; // RunWord2 as the run began
    char Separator = '|';       // SEPARATOR's setting
    int32_t AngleMode = 2;      // the angle unit the trigonometry uses
    uint8_t WindowTouched = 0;  // the run has shown or hidden the main window
    bool ErrorRecorded = false; // ErrorNumber and ErrorText hold the run's error
    int32_t ErrorNumber = 0;
    AnsiString ErrorText;
    uint8_t Completed = 0;              // the last run reached its end
    uint8_t WaitFlag = 0;               // set by the event that ends a WAIT
    int32_t RunDepth = 0;               // runs of this code active now
    std::vector<int32_t> CallbackSlots; // native callback slots the code registered
    std::vector<TFormInstance> FormInstances;
    TVar* CurrentMembers = nullptr; // member values of the current class instance
    TClassVar* CurrentInstance = nullptr;
    // What CLASSNEW saves of a class code while an instance is constructed;
    // a stack, since constructions nest.
    struct TClassContext {
      TVar* Members;
      TClassVar* Instance;
      TCodeCell* IP;
    };
    std::vector<TClassContext> ClassContexts;
  };
  TRunning Running;

  // ---- the compiled program ----
  // The argument lists of FORM method accesses, one per access in the
  // source: opSETCTRLVALUE fills them, control-property descriptors point
  // at them. Sized once by the link step, so the lists never move.
  std::vector<std::vector<TVar>> ControlValues;
  TTokens* Tokens; // own symbol table (owned)
  THostProcedure Host;
  TDebugInfo* DebugInfo; // line table (owned)
  int32_t TopFrameSize = 0;
  std::vector<TVar> Registers;
  std::vector<TVar> Constants;
  std::vector<TVar> Temporaries;
  std::vector<TBufferType*> BufferDefs; // owned; numbered from 0
  // The member chains of automation accesses and the field paths of BUFFER
  // accesses, made by the compiler; descriptors point at them.
  std::vector<std::shared_ptr<TCOMElements>> Chains;
  std::vector<std::shared_ptr<TBufferFieldPath>> BufferPaths;
  std::vector<TFormDef> FormDefs; // numbered from 0
  // Names this code in the "FORM:%d:%d" and "BUFFER:%d:%d" texts of its
  // definitions: a number of its own for the life of the process, never
  // given to another code, so such a text can never name a later code's
  // definition.
  const int32_t Identity;
  // One pattern object per REFIND or REREPLACE of the source (its slot):
  // each keeps the table of the pattern it last compiled.
  std::vector<std::unique_ptr<TRegExpr>> RegExprs;
  std::vector<int32_t> Words;
  uint8_t IsClassCode = 0;
  // Numbers of the script functions the run-time calls by themselves (0:
  // none): the FORM event handler, a Class's DESTROY routine and its default
  // property.
  int32_t EventProcFunction = 0;
  int32_t DestroyFunction = 0;
  int32_t DefaultProperty = 0;
  TCodeCell* ReturnWord; // a cell holding END: native calls return there

 private:
  void ReleaseAll();
  TVar* ResolveArrayDescriptor(TVar* descriptor);
  // ResolveRef for every descriptor but an array element.
  TVar* ResolveDescriptor(TVar* descriptor);
  void ReleaseLocals(TTokens* table, int32_t savedTop);
  void RunCall(TLFunction* function, intptr_t mode, intptr_t word3);
  // A new object of the kind a declared local of this token code holds;
  // false for plain values.
  static bool CreateFrameObject(uint16_t tokenCode, TVar& value);
  TCodeCell endCell_[1] = {0};
  bool disposePending_ = false;
  // AddConstant's index of the pool: a key of kind and value to position.
  std::unordered_map<std::string, int32_t> constantIndex_;
  size_t constantsIndexed_ = 0;
};

} // namespace torvan
