// Stand-ins for what the compiler sees of the workspace and the debugger,
// installed for one test at a time, and the start-up every compiler test
// relies on (the standard tables, built once with counting hooks).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "platform/codepage.h"

namespace torvan::test {

// Counts of what the start-up hooks were asked to do.
struct StartupCounts {
  static inline int CallbackSlotInits = 0;
};

struct FakeFunction {
  std::string Name;
  bool IsClass = false;
  TLFunction Descriptor;
};

class FakeLibrary : public ILibraryFunctions {
 public:
  std::vector<FakeFunction*> Functions; // owned
  mutable int Lookups = 0;

  ~FakeLibrary() override {
    for (FakeFunction* f : Functions)
      delete f;
  }
  FakeFunction& Add(std::string name, bool isClass = false) {
    auto* f = new FakeFunction;
    f->Name = std::move(name);
    f->IsClass = isClass;
    Functions.push_back(f);
    return *f;
  }
  int32_t IndexOfFunction(std::string_view name) const override {
    ++Lookups;
    for (size_t i = 0; i < Functions.size(); ++i)
      if (AnsiSameText(Functions[i]->Name, name)) return static_cast<int32_t>(i + 1);
    return 0;
  }
  bool IsClass(int32_t index) const override { return Functions[index - 1]->IsClass; }
  const TLFunction& Descriptor(int32_t index) override { return Functions[index - 1]->Descriptor; }
};

class FakeConstants : public ILibraryConstants {
 public:
  struct Entry {
    TVar Value;
    bool Temporary = false;
    int Used = 0;
  };
  std::map<std::string, Entry> Entries; // upper-case names

  void Add(const std::string& name, TVar value, bool temporary = false) {
    Entries[AnsiUpperCase(name).str()] = {value, temporary, 0};
  }
  bool FindConstant(std::string_view name, TVar& value) const override {
    auto it = Entries.find(AnsiUpperCase(name).str());
    if (it == Entries.end() || it->second.Temporary) return false;
    value = it->second.Value;
    return true;
  }
  void MarkUsed(std::string_view name) override { ++Entries[AnsiUpperCase(name).str()].Used; }
};

class FakeCalcSheet : public ICalcSheetNames {
 public:
  int32_t FindCalcCommand(std::string_view upperName) const override {
    const char* names[] = {"REL", "NAME", "CALCNO", "COLOR", "BOLD", "ITALIC", "CALC"};
    for (int i = 0; i < 7; ++i)
      if (upperName == names[i]) return i + 1;
    return 0;
  }
};

class FakeHost : public IExternalNames {
 public:
  std::vector<std::string> Known; // upper case
  std::vector<std::string> Asked;
  bool DeclareExternal(std::string_view upperName, TTokens& parameters) override {
    Asked.emplace_back(upperName);
    for (const std::string& k : Known) {
      if (k == upperName) {
        TToken p;
        p.Name = "p1";
        p.Code = tcSimpleVar;
        p.SymbolClass = 1;
        parameters.Add(p);
        return true;
      }
    }
    return false;
  }
};

class FakePaused : public IPausedProgram {
 public:
  TVar Slot; // the live variable every found name is bound to
  std::string Name;
  bool BindPaused(std::string_view name, TToken& token) override {
    if (!AnsiSameText(name, Name)) return false;
    token = TToken();
    token.Name = AnsiString(name);
    token.Code = tcSimpleVar;
    token.SymbolClass = 2;
    token.Value.SetRef(&Slot);
    return true;
  }
};

// Installs sources for one test and takes them away again.
class ScopedNameSources {
 public:
  explicit ScopedNameSources(ILibraryFunctions* functions = nullptr,
                             ILibraryConstants* constants = nullptr,
                             ICalcSheetNames* calcSheet = nullptr,
                             IPausedProgram* paused = nullptr) {
    NameSources() = {functions, constants, calcSheet, paused, false};
  }
  ~ScopedNameSources() { NameSources() = TNameSources(); }
};

} // namespace torvan::test
