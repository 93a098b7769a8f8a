// TCompData: the state of one compilation. It holds the symbol tables in
// use, the current token with a short look-ahead stack, the scan position
// and line counters, the order in which names are resolved, and the
// program being filled. One is made per compile call, by RenameIdentifier
// as a plain scanner, and by the highlighter for symbol lookup.
//
// Text positions: the scan position is the 1-based index of the last
// character consumed; a token's text position is the number of characters
// before it with every line break counted as one character (its start less
// the line feeds of CR LF pairs passed), so CR, CR LF and LF texts give the
// same positions and lines.
#pragma once

#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/resolution.h"
#include "runtime/codes.h"
#include "runtime/errors.h"
#include "compiler/token_codes.h"
#include "platform/ansistring.h"
#include "runtime/tokens.h"
#include "runtime/tvar.h"

namespace torvan {

class TCodes;

using TCharSet = std::bitset<256>;
// The characters of a name: 0-9, A-Z, "_", a-z and 128 to 255. (Unlike the
// quoting rule of the number notation, "." ends a name here: it is the
// member operator.)
const TCharSet& LexerIdentifierSet();

// Resolution sources: where a name is looked up, tried in list order.
enum : int32_t {
  rsClassMembers = 1, // the member table of the class context
  rsGlobal = 2,       // the extra table, then the global table
  rsDebugger = 3,     // the paused program (when asked for), then the current table
  rsLibrary = 4,      // library functions, then the host's external names
  rsStandard = 5,     // the standard symbols
  rsConstants = 7,    // the library constants
  rsPublic = 9,       // public symbols of the global table
  rsCurrent = 10,     // the current table
};

constexpr int32_t kLookaheadSize = 10;
constexpr int32_t kResolutionSourceCount = 10;

class TCompData {
 public:
  TCompData();
  explicit TCompData(std::string_view source);
  ~TCompData();
  TCompData(const TCompData&) = delete;
  TCompData& operator=(const TCompData&) = delete;

  // A new source: scanning restarts at its beginning, on line 1.
  void SetSource(std::string_view source);

  // ---- the lexer ----
  // Character i (1-based) of the source; code 26 beyond its end. The
  // scanner itself finds the end by position, so a byte 26 inside the
  // text is an invalid character like any other control character.
  char CharAt(int32_t i) const noexcept;
  // The next token into Token: the top look-ahead entry when one is
  // stacked, else the next token of the text. In member mode a name becomes
  // a member name (27) unresolved; otherwise it is resolved, or declared
  // as a new simple variable of the global table.
  void ScanToken(bool memberMode = false);
  // ScanToken; a CLASS variable read outside a CLASS first parameter then
  // gets its member resolved by the expression compiler's reader.
  void NextToken(bool memberMode = false);
  // Stacks the current token and makes `token` current; the next scan
  // returns the stacked one. At most ten: "Tokens stack overflow".
  void SaveLookahead(const TToken& token);
  // The current token must have `code` ("expected " + its readable name);
  // then the next token is read.
  void Expect(uint16_t code, bool memberMode = false);
  // Expect with `table` standing in for the global table meanwhile.
  void ExpectToken(uint16_t code, TTokens* table);
  // Look-aheads; the scanner state is the same afterwards.
  bool StatementHasAssignment();
  bool IsArrayExpression();

  // A name starting at the scan position: a run of `set`, or a backquoted
  // name (up to the closing backquote, a line break or the end, trimmed of
  // blanks; empty: "illegal variable name"). The scan position ends on the
  // name's last character. The name is a view of the source text.
  std::string_view ScanIdentifier(const TCharSet& set);
  // A numeric literal starting at the scan position (lenient number
  // notation); the scan position ends on its last character. A rejected
  // literal is a compile error with the notation's message.
  long double ScanNumber();

  // ---- symbols ----
  // Makes the current token a new simple variable (code 20, class 0, never
  // assigned) named `name`, with the next register of the program and the
  // current line, and appends it to `table`.
  void DeclareVariable(TTokens* table, std::string_view name);
  // Refuses the compiled item's own name, then tries the resolution
  // sources in order; the first that knows the name makes it the current
  // token.
  bool CheckSymbolAllowed(std::string_view name);
  bool ResolveSymbol(int32_t source, std::string_view name);
  // At most ten sources, in order (a 0 ends the list early).
  void SetResolutionSources(std::initializer_list<int32_t> sources);

  // ---- constants on the operand stack (no code) ----
  void PushToken(const TToken& token) { OperandStack.push_back(token); }
  void PushStringConstant(std::string_view value);
  void PushIntConstant(int32_t value);
  void PushFloatConstant(long double value);

  // ---- errors ----
  // A compile error at the current token's text position.
  [[noreturn]] void Error(std::string_view message) const;
  [[noreturn]] void ErrorFmt(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // The current token's text position.
  int32_t TextPosition() const noexcept { return Scan.TokenPos; }

  // ---- state ----
  TTokens* GlobalTable;  // the variables of the code being compiled
  TTokens* CurrentTable; // the local function's table; the global one at top level
  TTokens* ExtraTable;   // searched before the global table (owned)
  TTokens* TopTable;     // the global table as created (owned)
  std::vector<TToken> OperandStack;
  // The constant arrays of inline literals whose tokens still own them: a
  // token popped into a local and dropped by a compile error would lose
  // its array, so the compiler lets go of what is left here at its end. An
  // array leaves the list when a pool, an enclosing literal or a release
  // takes it from its token (LetGoOfLiteral).
  std::vector<TCalcRefType*> HeldLiterals;
  void LetGoOfLiteral(const TVar& value) {
    if (!value.IsRefCounted() || !value.V1) return;
    TCalcRefType* object = value.RefObject();
    for (auto it = HeldLiterals.rbegin(); it != HeldLiterals.rend(); ++it)
      if (*it == object) {
        HeldLiterals.erase(std::next(it).base());
        return;
      }
  }
  // The scanner's state: the source, the current token and where the
  // scan stands (lexer.cpp).
  struct TScannerState {
    AnsiString Source;
    TToken Token;
    int32_t LookaheadDepth = 0;
    int32_t Position = 0;   // 1-based index of the last character consumed
    int32_t TokenStart = 0; // the scan position before the current token
    int32_t LineFeeds = 0;  // line feeds of CR LF pairs passed
    int32_t TokenPos = 0;   // text position of the current token
    int32_t Line = 1;       // line of the scan position
    int32_t TokenLine = 1;  // line the current token starts on
    bool NewLine = true;    // a line began; the emitter clears it with a line entry
    // A line break lies before the current token. It begins a line (NewLine)
    // only once that token is consumed: what is emitted while the token is
    // merely looked at (the end of the statement before it) belongs to the
    // line before the break.
    bool BreakBeforeToken = false;
    // Where the next line entry points: the line and text position of the
    // first token consumed after the break.
    int32_t EntryLine = 1;
    int32_t EntryPos = 0;
    // Where the statement being compiled starts: a line entry on its line
    // points there, so a run-time error shows the statement, not the token
    // the scanner had reached when the first instruction was emitted.
    int32_t StatementPos = 0;
    int32_t StatementLine = 1;
  } Scan;
  bool DebugLookup = false;
  TLFunction* ClassContext = nullptr; // the class whose members resolve by source 1
  int32_t Sources[kResolutionSourceCount] = {};
  TCodes* Codes = nullptr; // the program being filled (not owned)
  uint32_t Flags = 0;      // compile flags
  // Compiled for a listing only: instructions without a handler are written.
  bool ListingOnly = false;
  AnsiString OwnName;                      // upper case: the name this code may not use
  IExternalNames* ExternalNames = nullptr; // the host's names, when the code has a host
  bool ClassFirstParam = false;            // a CLASS first parameter is being read
  // The expression compiler's member reader for CLASS variables.
  void (*ClassMemberReader)(TCompData&) = nullptr;
  TCharSet IdentifierSet;
  // Preset scratch tokens: a word operand (24), a constant (21) and a
  // temporary register (30).
  TToken WordTokens[8];
  int32_t NextWordToken = 0;
  TToken ConstToken;
  TToken TempToken;

  // ---- code generation (codegen.cpp) ----
  // Appends one instruction with one operand cell per operand token and
  // returns its position. Calls save the live temporaries around
  // themselves (SaveUsedRegisters), since the callee may reuse them.
  int32_t Emit(int opcode, std::initializer_list<const TToken*> operands = {});
  // The line entry of the instruction about to be written at the code's
  // end (the first one since a line began), and the line no longer begins.
  void WriteLineEntry(uint16_t opcode);
  // A word operand (code 24) carrying `word` into an instruction. The
  // tokens rotate through a ring as long as the longest instruction, so
  // every Word() of one Emit call stays distinct.
  const TToken& Word(int32_t word);
  // Makes `token` a fresh temporary register; pushed when `push`.
  void AllocTempRegister(TToken& token, bool push);
  void FreeTempRegister(const TToken& token);
  void CheckRegistersFreed();
  TToken PopToken(bool freeTemporary = true);
  // Sets operand `operand` (1-based) of the instruction at `instruction`.
  void PatchOperand(int32_t instruction, int32_t operand, intptr_t word);
  // The cell of register operand `n` of the instruction at `position`,
  // with the fixup that links it.
  intptr_t RegisterOperand(int32_t position, int32_t n, const TToken& t);
  // `target` := `value`, where value is the temporary the instruction just
  // emitted computed: when that instruction is arithmetic, no jump leads
  // between it and here, and target is a plain variable, the instruction
  // writes target itself (its handler assigns as opCOPY would) and true is
  // returned; a join of target's own text with another becomes opAPPENDTO.
  // Otherwise nothing is emitted and false is returned.
  bool RetargetLastResult(const TToken& target, const TToken& value);
  // Takes back the fix-up of operand 3 (the result register) of the
  // instruction at `instruction`, which a peephole rewrites; false when
  // there is none.
  bool DropResultFixup(int32_t instruction);
  // Inside a function: when the last instruction computed `value` with
  // arithmetic, it writes the function's result slot itself, and the
  // opRESULT that would copy it there is left out (true). Otherwise
  // nothing changes and false is returned.
  bool RetargetLastResultToFrame(const TToken& value);
  // The register of the current function's result slot (a frame slot
  // descriptor), made the first time it is asked for.
  TToken FunctionResultSlot();
  const TLFunction* ResultSlotFunction = nullptr;
  TToken ResultSlot; // of ResultSlotFunction in the table that owns it
  // A conditional jump (`jump`: opJUMPF or opJUMPT) on the temporary the
  // comparison just emitted computed: the comparison becomes the fused
  // opIFEQ ... opIFNE (or opJUMPEQ ... opJUMPNE) and the position returned
  // has the jump target as its operand 1 (as a jump's has); -1 when the two
  // cannot be fused.
  int32_t FuseComparisonAndJump(int jump, const TToken& target, const TToken& value);
  // opPUSH of the temporary that the opADD or opSUB just emitted computed:
  // the two become opADDPUSH or opSUBPUSH (the temporary is still written)
  // and its position is returned; -1 when they cannot be fused.
  int32_t FuseArithmeticAndPush(const TToken& value);
  // Whole arithmetic expressions as one opCALC. Between BeginArithmetic and
  // EndArithmetic (an operand of a comparison, or a whole expression) the
  // arithmetic instructions emitted are noted; FuseArithmetic puts an
  // opCALC before them when from `start` on they are two or more such
  // instructions alone, computing one value from leaves (nothing jumps
  // between them and no line starts among them). The instructions stay:
  // opCALC runs them when it cannot compute the value itself.
  void BeginArithmetic() { ++Emitter.ArithmeticScopes; }
  void EndArithmetic() noexcept;
  void FuseArithmetic(int32_t start);
  // Whether a jump already written leads to `position`.
  bool JumpLeadsTo(int32_t position) const;
  struct TArithmeticNote {
    const TCodes* Code;
    int32_t Position;
    int Opcode;
    int32_t A, B, R; // temporaries' numbers; -1 for any other operand
  };
  // Set by a parenthesized operand for the expression inside it: its value
  // is an operand of the enclosing arithmetic, which fuses it whole.
  bool ParenthesizedOperand = false;
  // Off only for tests that compare opCALC with the instructions it stands
  // for.
  static bool& ArithmeticFusion();
  // Whether a jump already written leads to the end of the code.
  bool JumpLeadsHere() const;
  // The jump cells of the program's code (Relocations) counted by the
  // position each holds, kept up as cells are listed, written and dropped,
  // so that asking whether a jump leads to a position is one look-up
  // rather than a walk over every jump of the program. It follows the code
  // its first cell was listed in; while a value compiles aside into
  // another code, the walk answers instead.
  struct TJumpIndex {
    const TCodes* Code = nullptr;
    std::vector<uint8_t> Listed;                   // times each cell is listed
    std::unordered_map<intptr_t, int32_t> Targets; // position -> listed cells holding it
  };
  // Lists `cell` of the current code as holding a code position.
  void AddJumpCell(int32_t cell);
  // Writes an operand cell of the current code, keeping the index.
  void SetCell(int32_t cell, intptr_t word);
  // Drops the listed cells at or past `start` (the last ones listed).
  void DropJumpCellsFrom(int32_t start);
  // How many listed cells of the current code hold `target`.
  int32_t JumpsTo(intptr_t target) const;
  // The value AND or OR just computed (1 or 0 into a temporary by two
  // copies after its operand tests) tested by a conditional jump: the
  // copies are taken back and the tests jump where the jump would have
  // gone, or past it. The position returned has the jump target as its
  // operand 1 (patching it patches every test that leads there); -1 when
  // the condition was not the last thing written.
  int32_t ThreadShortCircuit(int jump, const TToken& target, const TToken& value);
  // What ShortCircuit wrote last: the operand tests (the position each
  // Emit returned, the instruction itself and its opcode), the two copies
  // at Start and FalseAt, the end, the temporary and the tests' jump.
  struct TShortCircuitTest {
    int32_t Returned = 0;
    int32_t Instruction = 0;
    int Opcode = 0;
  };
  struct TShortCircuit {
    const TCodes* Code = nullptr;
    std::vector<TShortCircuitTest> Tests;
    int32_t Start = -1, FalseAt = -1, End = -1;
    int32_t Temp = -1;
    int Jump = 0;
  };
  // Jumps patched together: patching operand 1 of `Position` patches each
  // of `Cells` too.
  struct TJoinedJumps {
    const TCodes* Code = nullptr;
    int32_t Position = 0;
    std::vector<int32_t> Cells;
  };
  // The target cells of the jump Emit returned at `position`: its operand
  // 1 and every cell joined to it (the joint is dissolved).
  std::vector<int32_t> TakeJumpCells(int32_t position);
  // Sets the target of that jump and of every jump joined to it, keeping
  // the joint (PatchOperand dissolves it).
  void PatchJumpCells(int32_t position, intptr_t target);
  // What names that instruction's first operand.
  struct TOperandIdentity {
    uint16_t Code = 0;
    int32_t Register = 0;
    const TTokens* Owner = nullptr;
    intptr_t Address = 0;
    bool operator==(const TOperandIdentity&) const = default;
  };
  int32_t CodeSize() const;
  // The symbol record a token stands for, or the token itself.
  TToken& SymbolOfToken(TToken& token);

  struct TTempEntry {
    bool Free = false;
    bool Saved = false;
    TLFunction* Owner = nullptr;
  };
  struct TFixup {
    int32_t Instruction;
    int32_t Operand;
    bool Temporary;
  };
  // A register whose start value the link step makes a reference
  // descriptor of `Kind` (or the frame-slot descriptor of a local).
  struct TLinkRecord {
    uint32_t Kind;
    int32_t Register;
    int32_t Target; // target register, or a number the VM reads as it is
    TTokens* Owner; // the target's table; none: Target is stored unchanged
    intptr_t Word2 = 0;
    intptr_t Word3 = 0;
    intptr_t Address = 0; // a target outside the program (GLOBAL, PARAMS): its address
  };
  // The program-wide values GLOBAL and PARAMS own no register of any
  // program: their symbols refer to the values themselves, and every
  // operand naming them holds that address. 0 for any other token.
  static intptr_t FixedAddress(const TToken& t) noexcept {
    return t.Register == -1 && t.Value.Kind == vkRef ? t.Value.V1 : 0;
  }
  // The emitter's state: the temporaries, the fix-ups and relocations the
  // link step resolves, and the peephole memory of what was written last
  // (codegen.cpp, arithmetic fusion, short circuits).
  struct TEmitterState {
    // The jump cells listed by the position they hold.
    TJumpIndex JumpIndex;
    std::vector<TArithmeticNote> ArithmeticNotes;
    int32_t ArithmeticScopes = 0;
    // The end of the last opCALC's instructions: the push of its value
    // stays an instruction of its own (FuseArithmeticAndPush).
    const TCodes* LastCalcCode = nullptr;
    int32_t LastCalcStart = -1, LastCalcEnd = -1;
    // The instruction and opcode of the last conditional jump Emit wrote
    // (fused or not).
    int32_t LastJumpInstruction = -1;
    int LastJumpOpcode = 0;
    // The last instruction emitted when it computes an arithmetic result into
    // a temporary: its position and that temporary's number, else -1.
    int32_t LastResultPosition = -1;
    const TCodes* LastResultCode = nullptr; // the code it was written into
    int32_t LastResultTemp = -1;
    int LastResultOpcode = 0;
    TOperandIdentity LastResultFirst;
    // The last call of a local function, while it is the last instruction:
    // its position, the temporary that takes its value and the count of
    // arguments pushed for it (SaveUsedRegisters turns it into opCALLPUSH).
    const TCodes* LastCallCode = nullptr;
    int32_t LastCallPosition = -1;
    int32_t LastCallTemp = -1;
    int32_t LastCallArguments = 0;
    std::vector<TJoinedJumps> JoinedJumps;
    std::vector<TTempEntry> Temps;
    std::vector<TFixup> RegisterFixups;
    std::vector<TFixup> ConstantFixups;
    std::vector<int32_t> Relocations; // cells holding code positions
    std::vector<TLinkRecord> LinkRecords;
    // What ShortCircuit wrote last.
    TShortCircuit LastShortCircuit;
  } Emitter;
  TLFunction* CurrentFunction = nullptr;

  // ---- statements (statements.cpp, loops.cpp) ----
  // An open TRY statement: the positions of the GOSUBs that call its
  // FINALLY block from jumps leaving the TRY block. While the FINALLY block
  // itself compiles the level stays open, marked: a jump out of it drops
  // the block's return entry instead.
  struct TTryLevel {
    bool InFinally = false;
    std::vector<int32_t> Gosubs;
  };

  // The statement state: the open loops' and TRY statements' jump lists
  // (statements.cpp, loops.cpp).
  struct TStatementState {
    std::vector<int32_t> BreakList, BreakAllList, ContinueList, ExitList;
    int32_t LoopDepth = 0;
    int32_t ArrayForDepth = 0;
    int32_t TopLoopSlots = 0; // loop slots of the main code
    std::vector<TTryLevel> TryLevels;
    // Per open loop, outermost first: how many TRY levels were open when it
    // began. A jump out of the loop runs only the levels opened inside it.
    std::vector<size_t> LoopTryBases;
  } Statement;

  // Everything a function body must not inherit from the statements around
  // its definition (a FUNCTION inside a loop or a TRY): the loop depth, the
  // jump lists and the TRY levels are saved and cleared for the body and
  // put back afterwards. The body's own EXIT list is patched to its end
  // before the scope closes.
  class TFunctionBodyScope {
   public:
    explicit TFunctionBodyScope(TCompData& c);
    ~TFunctionBodyScope();
    TFunctionBodyScope(const TFunctionBodyScope&) = delete;
    TFunctionBodyScope& operator=(const TFunctionBodyScope&) = delete;

   private:
    TCompData& c_;
    TStatementState saved_;
  };

  int32_t CompileBlock();
  void CompileStatement();
  void CompileExpressionStatement();
  // The current token starts an assignment's target: an access path, then
  // the operator and the right side. With `byReference` an assignment must
  // follow.
  void CompileAssignment(const TToken& target, bool byReference = false);
  void RefuseDeclarationWithoutSet(const AnsiString& name) const;
  // EXTERN (items): the program's external parameters, in order.
  void CompileExtern();
  void CompileExternName();
  // INTERN (items): variables of the program itself.
  void CompileIntern();
  // The current token names an item of `kind`: a new name becomes a
  // variable of that kind, one of the same kind stays; its symbol.
  TToken& DeclareItemOfKind(uint16_t kind);
  // A default value after "=": a constant, or an inline array of
  // constants; the token after it becomes current.
  TVar ReadDefaultValue();
  // Gives a parameter symbol its default (taking over an array value).
  void SetDefaultValue(TToken& symbol, const TVar& value);
  // "(" parameter {"," parameter} ")" of a function or a callback
  // interface, the current token being "("; the token after ")" is read in
  // the caller's tables.
  void ParseParameterList(TLFunction& f);
  void CompileIf();
  // PRINT, PRINTF, and DELETE, INSERT, REPLACE of a text variable.
  void CompilePrint();
  void CompilePrintf();
  void CompileTextEdit(uint16_t keyword);
  void CompileRegexReplace();
  void CompileArrayOutput(uint16_t keyword);
  // Pattern objects the program needs: one per REFIND and REREPLACE.
  int32_t RegExprSlots = 0;
  void CompileSelect();
  void CompileTry();
  void CompileWhile();
  void CompileRepeat();
  void CompileFor();
  void CompileForCounter(const TToken& counter);
  void CompileForArray();
  bool IsArrayForHead();
  // BREAK, BREAKALL, CONTINUE (the current token) or EXIT.
  void CompileJump();
  // GETVALUE: or SETVALUE: of a property.
  void CompilePropertySection();
  // Before a jump that leaves the TRY levels from `firstLevel` on: each
  // open TRY block calls its FINALLY block, innermost first, and a FINALLY
  // block being left drops its return entry.
  void EmitPendingFinally(size_t firstLevel);
  void PatchJumps(const std::vector<int32_t>& jumps, int32_t target);

  // Parentheses, calls and blocks nest by recursion: past this depth the
  // text is refused instead of overflowing the native stack.
  static constexpr int32_t kMaxNesting = 256;
  // The next register of the current table. The tables number registers in
  // 16 bits: past the last number the text is refused rather than having
  // two values share a register.
  int32_t NewRegister() {
    if (TopTable->NextRegister() == UINT16_MAX) Error("Program too big");
    return TopTable->NextSerial();
  }
  int32_t Nesting = 0;
  class TNestingGuard {
   public:
    explicit TNestingGuard(TCompData& c) : c_(c) {
      if (++c_.Nesting > kMaxNesting) {
        --c_.Nesting;
        c_.Error("Nesting too deep");
      }
    }
    ~TNestingGuard() { --c_.Nesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    TCompData& c_;
  };

  // ---- expressions (expressions.cpp) ----
  void CompileExpression(bool pushResult, bool allowFormat = false);
  void CompileOperand();
  void CompileOperandSuffixes();
  // "." after a value that is no variable: the value copied into a new
  // variable, the member path read from there.
  void CompileDotCopy();
  // The "(" part [ "," delimiter ] ")" after "#": the part and the
  // delimiter (the empty text when none is written) as operands.
  void CompilePartSelector(TToken& part, TToken& delimiter);
  // A constant with an optional leading minus (a default value, a symbolic
  // constant); `notConstant` is the error when no constant follows. The
  // current token stays on the constant.
  TVar ReadSignedConstant(std::string_view notConstant);
  // Reads the current variable as an operand: an unassigned variable is
  // refused.
  void PushVariableOperand();

  // ---- access paths, declarations and array expressions (access_paths.cpp,
  // declarations.cpp, array_expressions.cpp) ----
  // How a path is used: its last step is read or written; the steps before
  // it are written whenever the last one is, so that each is made private
  // first.
  enum TAccessMode : uint8_t { amRead, amWrite };
  // An instruction that binds a run-time selector (an index, a computed
  // member name) into a descriptor register before the access.
  struct TPathBind {
    TPathBind(int opcode, const TToken& descriptor, const TToken& selector)
        : Opcode(opcode), Descriptor(descriptor), Selector(selector) {}
    // A FILE record takes two selectors at once (the access type, then the
    // record).
    TPathBind(int opcode, const TToken& descriptor, const TToken& selector, const TToken& second)
        : Opcode(opcode), Descriptor(descriptor), Selector(selector), Second(second),
          HasSecond(true) {}
    // A FORM member access binds the control, the member and its argument
    // list at once.
    TPathBind(int opcode, const TToken& descriptor, const TToken& selector, const TToken& second,
              const TToken& third)
        : Opcode(opcode), Descriptor(descriptor), Selector(selector), Second(second), Third(third),
          HasSecond(true), HasThird(true) {}
    int Opcode;
    TToken Descriptor;
    TToken Selector;
    TToken Second;
    TToken Third;
    bool HasSecond = false;
    bool HasThird = false;
  };
  // What one access compiled: the operand that stands for the place (the
  // variable, or the descriptor register of the path's last step), the
  // selectors still to bind, and the symbol the path starts from.
  struct TAccessPath {
    TToken Operand;
    TTokens* BaseOwner = nullptr;
    int32_t BaseIndex = -1;
    bool Steps = false;      // elements or members were selected
    int32_t LastRecord = -1; // link record of the last step
    std::vector<TPathBind> Binds;
  };
  // A path from the current variable token on; the scanner stops after it.
  void CompileAccessPath(TAccessPath& path, TAccessMode mode);
  // Emits the selector bindings of a path (the access happens next).
  void BindAccessPath(TAccessPath& path);
  // The current variable as an operand, with its elements and members; the
  // flags tell whether a character index "[i]" or a delimited part "#(p)"
  // follows the path (left unread for the caller).
  void CompileVariableAccess(bool& indexed, bool& member, bool byReference, bool push);
  void CompileVariableAccessAny();
  // A by-reference argument: a simple variable or an array element; with
  // `emit` its reference is pushed.
  void CompileByRefArgument(bool emit);
  // A new descriptor register in the program's register array.
  TToken NewTempSymbol();
  // SET, and assignments whose right side declares what the variable is.
  void CompileAssignOrDeclare(bool requireOperator);
  [[noreturn]] void ErrorAlreadyDefinedAs(uint16_t code);
  void CompileArrayLiteral();
  // An array expression: its array as one operand on the operand stack.
  void CompileArrayExpression();
  void CompileArrayFunction();
  // An array expression when one starts here, else a scalar expression;
  // answers which.
  bool CompileArrayOrExpression();
  // Whether the current token starts an array-valued form.
  bool StartsArrayExpression();

  // ---- FILE variables, value files, files and folders (file_statements.cpp) ----
  // After a FILE variable (the path's operand), "(" record [, access type] ")"
  // or nothing (record 0 in the file's own type): the path becomes the
  // record's descriptor.
  void CompileFileRecordAccess(TAccessPath& path);
  // SET target := FILE [(name [, read-only] [, creation size])], the current
  // token being FILE; `previous` is the target's kind before the statement.
  void CompileFileDeclaration(TTokens* owner, int32_t index, uint16_t previous);
  // The file and folder statements and EXECAPP, the keyword read; false for
  // any other keyword.
  bool CompileFileStatement(uint16_t keyword);
  // The array-valued forms of files and folders (READ, XREAD, READDIR,
  // READFILE, FILESEARCH, FILECOMPARE) when the current token is one.
  bool CompileFileArrayFunction();

  // ---- BUFFER variables, DLL calls, callbacks and automation objects
  // (object_access.cpp) ----
  // After a BUFFER variable (the path's operand): its fields, "." name
  // ["(" index ")"] each, as one descriptor.
  void CompileBufferFieldAccess(TAccessPath& path);
  // After an automation variable: its member chain with the members'
  // arguments, which are pushed here.
  void CompileAutomationAccess(TAccessPath& path);
  // An automation variable or chain as an operand; with `keep` a chain with
  // arguments stays a chain for the instruction that reads it.
  void CompileAutomationOperand(bool keep);
  // The automation argument of an OBJ parameter.
  void CompileAutomationArgument();
  // "&" of a FILE or BUFFER, the current token being "&".
  void CompileAddressOf();
  // SET target := BUFDEF(...) | BUFFER [(type)] ... and OBJC, OBJV, OBJP,
  // the current token being the keyword; `previous` is the target's kind
  // before the statement.
  void CompileBufferDeclaration(TTokens* owner, int32_t index, uint16_t previous);
  void CompileAutomationDeclaration(TTokens* owner, int32_t index, uint16_t previous);
  // APICALL and CALLBACK, their keyword read.
  void CompileApiCall();
  void CompileCallbackBuiltin(int32_t position);
  // A BUFFER field or an automation member (without arguments) passed by
  // reference.
  void CompileObjectByRefArgument(bool emit);
  // BUFFERFILL, MEMFILL, MOVMEM and PRINTBUF, the keyword read; false for
  // any other.
  bool CompileObjectStatement(uint16_t keyword);
  // Set by a caller that takes an automation value as it is: the next
  // operand compiled, when it is an automation chain, stays a chain.
  bool KeepAutomationOperand = false;

  // ---- FORM variables (form_access.cpp) ----
  // After a FORM variable (the path's operand): "." control "." member,
  // "(" control ")" "." member or "." member (the form's own), with the
  // member's arguments; the path becomes the control-property descriptor.
  // A procedure member is called here, and FormProcedureEnd notes where.
  void CompileFormMemberAccess(TAccessPath& path, TAccessMode mode);
  // SET target := FORM [(...)] | FORMID (id), the current token being the
  // keyword; `previous` is the target's kind before the statement.
  void CompileFormDeclaration(TTokens* owner, int32_t index, uint16_t previous);
  // SHOWFORM, CLOSEFORM, SETOUTPUT and SETTIMER, the keyword read; false for
  // any other keyword.
  bool CompileFormStatement(uint16_t keyword);
  // Argument lists of FORM member accesses so far (the link step sizes the
  // code's control-value table by it).
  int32_t ControlValueLists = 0;
  // The code size right after the last procedure member was called; an
  // expression statement that ends there has nothing left to give.
  int32_t FormProcedureEnd = -1;

  // ---- calls of library and host functions (calls.cpp) ----
  // The current token names a function (code 218): the whole call, its
  // result a new temporary register on the operand stack. A Class is
  // called only as the `constructor` of an instance being made.
  void CompileLibraryCall(bool constructor = false);
  // The current token names a local function (code 218 of this code) or a
  // callback variable (37). In `assignMode` a property takes the value
  // after ":=" instead of giving a result.
  void CompileLocalFunctionCall(bool assignMode);
  // Every live temporary is pushed before a call whose callee may run this
  // code again; the numbers come back for RestoreSavedRegisters.
  std::vector<int32_t> SaveUsedRegisters();
  void RestoreSavedRegisters(const std::vector<int32_t>& saved);
  // Makes the local function call written last push its value, which
  // `temp` would take, in place of saving `temp` after it; false when it
  // cannot.
  bool PushValueOfLastCall(int32_t temp);

  // ---- local functions, properties and callbacks (functions.cpp) ----
  // FUNCTION (`isFunction`) or PROPERTY, the name being the current token.
  void CompileFunctionDefinition(bool isFunction);
  // A function name standing where a callback of interface `required` is
  // wanted: its number, the function declared forward when still unknown.
  int32_t CompileFunctionReference(const TLFunction& required);
  // A callback argument of a statement or built-in: a function with as
  // many simple parameters as flags, each by reference when its flag says
  // so. Returns the function's number.
  int32_t CompileCallbackArg(std::initializer_list<bool> byReference);
  // The number by which the run-time calls the global symbol `index`.
  int32_t FunctionNumber(int32_t index) const;

  // ---- declarations of Class code and constants (classes.cpp) ----
  void CompileConstDeclaration(bool isPublic);
  void CompilePublic();

  // ---- CLASS variables (classes.cpp) ----
  // The current token is a CLASS variable: the member named after "." (or,
  // without ".", the Class's default property) becomes the current token.
  // A member function stays bound to the instance for its call; a member
  // variable becomes a descriptor register of the instance's member.
  void ResolveClassMember();
  // The library Class whose name a CLASS variable or parameter carries.
  const TLFunction& ClassOf(const AnsiString& className);
  // SET target := CLASS Name [(arguments)]: the instance is made, then its
  // Class's code runs on it as its constructor.
  void CompileClassDeclaration(TTokens* owner, int32_t index, uint16_t previous);
  // ClassName.member, the current token being ".": a public constant of
  // the Class.
  void CompileClassConstant(const AnsiString& className);
  // A call of a member function or property bound by ResolveClassMember;
  // in `assignMode` a property takes the value after ":=".
  void CompileClassMemberCall(bool assignMode);
  // INHERITS, the current token, at the start of a Class's code: each base
  // Class listed gets an instance of its own inside every instance of this
  // Class, made by this code as it starts, and its public variables and
  // functions become members of this Class.
  void CompileInherits();
  // The current token names a base Class: its instance and its members.
  void AddInheritedClass();
  // Where a member of a Class really lives: a member copied from a base
  // Class lives in the base instance (and maybe further down). The
  // registers of the base instances passed, in a Class's own numbering,
  // and the member in the table of the Class that defines it.
  struct TMemberPlace {
    std::vector<int32_t> BaseRegisters;
    const TTokens* Table = nullptr;
    int32_t Member = 0;
  };
  TMemberPlace PlaceOfMember(const TTokens& table, int32_t member);
  // The index in `table` of the CLASS variable that holds the base
  // instance of Class `base`; 0 when the table's Class does not inherit it.
  static int32_t BaseInstanceIndex(const TTokens& table, const AnsiString& base);
  // Whether Class `derived` inherits `base`, directly or through other
  // bases; `registers` gets the base instances passed on the way down.
  bool DerivesFrom(const AnsiString& derived, const AnsiString& base,
                   std::vector<int32_t>& registers, int32_t depth = 0);
  // A descriptor register that stands for the base instance reached from
  // `instance` through `registers` (the instance itself when none).
  TToken InstanceThrough(const TToken& instance, const std::vector<int32_t>& registers,
                         const AnsiString& className);
  // Inside a Class's code: an inherited function becomes a member bound to
  // the base instance, and "Base.member" the member of the base instance.
  void ResolveInheritedName();
  // Whether the token is a member function bound to an instance.
  static bool IsBoundMember(const TToken& t) noexcept {
    return t.Code == tcLocalFunction && t.Words[2] > 0;
  }
  // The instances that bound member tokens name (Words[2] of such a token,
  // counted from 1; Words[3] is the member's number in its Class's code).
  std::vector<TToken> MemberInstances;
  // A FORM variable was declared: the link step looks for EVENTPROC.
  bool EventProcWanted = false;

  // ---- built-in functions (builtins.cpp) ----
  void CompileBuiltinFunction();
  void PopIntoTempRegister();

  // ---- statement-level procedures and system variables
  // (procedure_statements.cpp) ----
  // The current token is a system variable: when an assignment follows,
  // the whole assignment (true); otherwise nothing is read (false).
  bool CompileSystemVariableAssignment();
  // "(" values ")": their texts joined onto an empty text on the value stack.
  void CompileValueList();
  // The array (or structure) a statement changes in place: a variable with
  // its elements and members. Bound by BindAccessPath right before use.
  void CompileChangedVariable(TAccessPath& path);
  void CompileMsg();
  void CompileSortN();
  void CompileArrDel();
  void CompileArrInsOrAdd(uint16_t keyword);
  void CompileNoRet();
  void CompileRandomize();
  void CompileSetArrField();
  void CompileFieldDel();

  // ---- form and buffer definitions (form_definitions.cpp,
  // buffer_definitions.cpp) ----
  // One value of a definition: an expression that must fold to a constant,
  // or with `accessType` an access-type word. It compiles aside, so an
  // expression that is no constant leaves no code in the program; the
  // token after it becomes current.
  TToken ParseConstantValue(bool accessType = false);
  // FORMDEF after its "(": the definition joins the program's list and its
  // "FORM:%d:%d" text is pushed as a constant.
  void CompileFormDefinition();
  // BUFDEF, its "(" being the current token: likewise, "BUFFER:%d:%d".
  void CompileBufferDefinition();
  // The layout a constant operand names by its "BUFFER:%d:%d" text: one of
  // this program's definitions whose parse has ended; nullptr for any
  // other operand.
  const TBufferType* NamedBufferDef(const TToken& operand);
  // The program that receives definitions, also while a value compiles
  // aside.
  TCodes& Definitions() { return DefinitionCode ? *DefinitionCode : *Codes; }
  TCodes* DefinitionCode = nullptr;
  std::unique_ptr<TCodes> ScratchCode; // where values compile aside
  // Buffer definitions whose parse has begun and not yet ended.
  std::vector<const TBufferType*> OpenBufferDefs;

 private:
  struct TLookahead {
    TToken Token;
    int32_t Pos = 0;
  };
  struct TScanState {
    TToken Token;
    int32_t Position, TokenStart, LineFeeds, TokenPos, Line, LookaheadDepth;
    bool NewLine, LookingAhead;
    int32_t TokenLine;
    bool BreakBeforeToken;
    int32_t EntryLine, EntryPos;
  };
  TScanState SaveScanState() const;
  void RestoreScanState(const TScanState& state);
  // Runs `scan` over the tokens ahead and puts the scanner back as it was.
  template <typename Fn> bool LookAhead(Fn&& scan);
  int Peek(int32_t i) const noexcept; // -1 beyond the end
  void LineBreakAt(int32_t i);
  // The current token is consumed: a break before it begins a line.
  void TokenConsumed();
  void ScanComment();
  void ScanString(char quote);
  void ScanNumberToken();
  void ScanIdentifierToken(bool memberMode);
  bool ScanOperator(char c, int c2);
  void SetTokenText(int32_t first);
  bool CopySymbol(TTokens* table, int32_t index);
  bool FindInTable(TTokens* table, std::string_view name);
  bool ResolveLibrary(std::string_view name);
  bool ResolvePublic(std::string_view name);
  bool ResolveConstant(std::string_view name);

  TLookahead lookahead_[kLookaheadSize];
  bool lookingAhead_ = false; // names are not declared while looking ahead
};

// The link step of a compiled program (codegen.cpp): its tables get their
// sizes and every register, temporary, constant and jump cell its address.
void LinkCode(TCompData& c);

} // namespace torvan
