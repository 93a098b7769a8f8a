// Symbol resolution: what a name in the source stands for. The resolution
// sources are tried in the order the compile entry point set; the standard
// symbols come first everywhere, so a keyword or built-in name can never be
// redefined.
#include <memory>
#include <utility>

#include "compiler/compdata.h"
#include "compiler/standard_symbols.h"
#include "compiler/symbol_marks.h"
#include "platform/codepage.h"
#include "platform/upper_name.h"
#include "runtime/run_state.h"

namespace torvan {

TNameSources& NameSources() {
  static TNameSources sources;
  return sources;
}

void TCompData::SetResolutionSources(std::initializer_list<int32_t> sources) {
  for (int32_t& s : Sources)
    s = 0;
  int32_t n = 0;
  for (int32_t s : sources) {
    if (n == kResolutionSourceCount) break;
    Sources[n++] = s;
  }
}

bool TCompData::CheckSymbolAllowed(std::string_view name) {
  if (!OwnName.empty() && AnsiUpperCase(name) == OwnName)
    Error("Symbol \"" + std::string(name) + "\" cannot be used in this code");
  for (int32_t source : Sources) {
    if (source == 0) break;
    if (ResolveSymbol(source, name)) return true;
  }
  return false;
}

bool TCompData::CopySymbol(TTokens* table, int32_t index) {
  Scan.Token = table->Item(index); // the binding (owner, index, register) comes along
  return true;
}

bool TCompData::FindInTable(TTokens* table, std::string_view name) {
  if (!table) return false;
  const int32_t index = table->IndexOf(name);
  return index > 0 && CopySymbol(table, index);
}

bool TCompData::ResolveSymbol(int32_t source, std::string_view name) {
  switch (source) {
  case rsClassMembers: return ClassContext && FindInTable(ClassContext->Table, name);
  case rsGlobal:
    // A function's own parameters and locals hide the program's variables.
    return FindInTable(ExtraTable, name) ||
           (CurrentTable != GlobalTable && FindInTable(CurrentTable, name)) ||
           FindInTable(GlobalTable, name);
  case rsDebugger: {
    IPausedProgram* paused = NameSources().PausedProgram;
    if (DebugLookup && paused && RunState().Debug) {
      TToken bound;
      if (paused->BindPaused(name, bound)) {
        Scan.Token = bound;
        return true;
      }
    }
    return FindInTable(CurrentTable, name);
  }
  case rsLibrary: return ResolveLibrary(name);
  case rsStandard: {
    const TStandardSymbolTables& tables = StandardSymbols();
    const int32_t index = tables.FindSymbol(name);
    if (index == 0) return false;
    Scan.Token = tables.Symbols.Item(index);
    return true;
  }
  case rsConstants: return ResolveConstant(name);
  case rsPublic: return ResolvePublic(name);
  case rsCurrent: return FindInTable(CurrentTable, name);
  default: return false;
  }
}

// A library function, or a name the host knows: a local-function reference
// entered in the current table, which owns its own copy of the descriptor.
bool TCompData::ResolveLibrary(std::string_view name) {
  const TLFunction* descriptor = nullptr;
  int32_t index = 0;
  std::unique_ptr<TLFunction> external;
  if (ILibraryFunctions* functions = NameSources().Functions) {
    index = functions->IndexOfFunction(name);
    if (index > 0) descriptor = &functions->Descriptor(index);
  }
  if (!descriptor && ExternalNames && !NameSources().StandAlone) {
    // A sheet's texts ask about every row name they read.
    const TUpperName upper(name);
    external = std::make_unique<TLFunction>();
    if (!ExternalNames->DeclareExternal(upper.view(), *external->Table)) return false;
  }
  if (!descriptor && !external) return false;

  TToken reference;
  reference.Name = AnsiString(name);
  reference.Code = tcLocalFunction;
  reference.SymbolClass = scStandard;
  SetLibraryIndex(reference, index);
  if (external) {
    // The host's descriptor was made for this reference alone: the table's
    // token takes it over rather than a copy of it.
    const int32_t slot = CurrentTable->Add(reference);
    CurrentTable->Item(slot).Function = external.release();
    return CopySymbol(CurrentTable, slot);
  }
  reference.Function = const_cast<TLFunction*>(descriptor); // copied by Add, never owned here
  const int32_t slot = CurrentTable->Add(reference);
  reference.Function = nullptr;
  return CopySymbol(CurrentTable, slot);
}

bool TCompData::ResolveConstant(std::string_view name) {
  ILibraryConstants* constants = NameSources().Constants;
  TVar value;
  if (!constants || !constants->FindConstant(name, value)) return false;
  Scan.Token = TToken();
  Scan.Token.Name = AnsiString(name);
  Scan.Token.Code = tcConstant;
  Scan.Token.SymbolClass = scStandard;
  Scan.Token.Value = value;
  constants->MarkUsed(name);
  return true;
}

// A public member, seen from outside its Class. A constant stands for its
// value alone; any other member keeps its place in the table.
bool TCompData::ResolvePublic(std::string_view name) {
  for (int32_t i = GlobalTable->Count(); i >= 1; --i) {
    const TToken& symbol = GlobalTable->Item(i);
    if (!HasMark(symbol, smPublic) || !AnsiSameText(symbol.Name, name)) continue;
    CopySymbol(GlobalTable, i);
    if (Scan.Token.Code == tcConstant) {
      Scan.Token.Owner = nullptr;
      Scan.Token.Index = -1;
    }
    return true;
  }
  return false;
}

void TCompData::DeclareVariable(TTokens* table, std::string_view name) {
  Scan.Token = TToken();
  Scan.Token.Name = AnsiString(name);
  Scan.Token.Code = tcSimpleVar;
  Scan.Token.SymbolClass = scUndeclared;
  Scan.Token.Line = Scan.Line;
  // Locals and parameters too take their registers from the program's one
  // register space.
  Scan.Token.Register = NewRegister();
  Scan.Token.Index = table->Add(Scan.Token);
  Scan.Token.Owner = table;
}

void TCompData::PushStringConstant(std::string_view value) {
  ConstToken.Value = TVar::FromString(value);
  PushToken(ConstToken);
}

void TCompData::PushIntConstant(int32_t value) {
  ConstToken.Value = TVar::FromInt(value);
  PushToken(ConstToken);
}

void TCompData::PushFloatConstant(long double value) {
  ConstToken.Value = TVar::FromFloat(value);
  PushToken(ConstToken);
}

} // namespace torvan
