// The library constants: one source text of "name = value ;" entries in
// nested FOLDER groups, and the list of constants (and folder entries)
// that compiling it produced, which scripts use by name.
#pragma once

#include <cstdint>

#include "compiler/resolution.h"
#include "runtime/tvar.h"
#include "workspace/calc_list.h"
#include "workspace/expressions.h"
#include "workspace/trees.h"

namespace torvan {

class TCodes;

enum TConstantKind : uint8_t { ckConstant = 0, ckFolder = 2 };

class TConstant : public TCalcObj {
 public:
  TConstant() = default;
  explicit TConstant(std::string_view name) : TCalcObj(name) {}

  void SaveLoad(TCOMFile& file, bool isLoad) override;
  AnsiString GetColumnText(int32_t column) const override;
  TCalcObj* Clone() const override;

  // The value's text, its first 30 characters and "..." when longer;
  // with the name: name + "=" + text.
  AnsiString GetValueText(bool withName) const;
  bool IsFolder() const noexcept { return Kind == ckFolder; }

  int32_t Level = 0;
  uint8_t Kind = ckConstant;
  int32_t ValueIndex = 0;
  TVar Value;
  int32_t Flags = 0; // a folder's sequence number; a constant's source line (1 once loaded)
  bool Used = false; // compiled code refers to it
};

class TConstants : public TCalcList, public ILibraryConstants {
 public:
  TConstants();
  TConstant* Items(int32_t index) const { return static_cast<TConstant*>(TCalcList::Items(index)); }

  // Compiles `source` into a new list; on success it takes this list's
  // place and becomes the source, on a compile error (raised) this list
  // and its source stay as they were.
  void Compile(std::string_view source);

  void AddConstant(std::string_view name, int32_t valueIndex, int32_t flags);
  // A folder entry named "%.4d|%s" of (number, name), so equal folder
  // names stay distinct.
  void AddTemporary(std::string_view name, int32_t number);
  void DecCounter() { --FolderDepth; }
  void LoadValuesFrom(const TCodes& code);
  void ClearAll();
  void ClearUsed();

  // The constants tree below `parent`: folders by their own names.
  void BuildTree(TTreeNode& parent) const;

  // ILibraryConstants: only constants, never folder entries.
  bool FindConstant(std::string_view name, TVar& value) const override;
  void MarkUsed(std::string_view name) override;

  // Every change of the constants changes what code compiles to.
  void Changed() override;

  // Count and constants, then the source record.
  void SaveLoad(TCOMFile& file, bool isLoad) override;

  int32_t FolderDepth = 0;
  AnsiString Source;
  TEditorSlot Editor;

 private:
  int32_t BuildLevel(TTreeNode& parent, int32_t level, int32_t position) const;
  void TakeEntriesFrom(TConstants& other);
};

} // namespace torvan
