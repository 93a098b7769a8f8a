/*
 * Turns a constants source text into a flat list, with the folder nesting held in the entries'
 * Level, and shows, looks up and stores that list. Compile fills a separate list through
 * TConstantFiller: entries arrive with a register index, LoadValuesFrom later copies their values
 * from the compiled code, and the finished entries replace the live ones. FolderDepth is shared by
 * the calls that add entries, so their order decides the levels.
 */
#include "workspace/constants.h"

#include <cstdio>
#include <memory>

#include "compiler/compile.h"
#include "platform/floattext.h"
#include "runtime/codes.h"
#include "workspace/calc_sheet.h"

namespace torvan {

namespace {

TCalcObj* NewConstant() {
  return new TConstant;
}

// What the constants compiler fills: a fresh list beside the live one.
class TConstantFiller : public IConstantList {
 public:
  explicit TConstantFiller(TConstants& list) : list_(list) {}
  void Clear() override { list_.ClearAll(); }
  void AddConstant(std::string_view name, int32_t valueIndex, int32_t line) override {
    list_.AddConstant(name, valueIndex, line);
  }
  void AddTemporary(std::string_view name, int32_t number) override {
    list_.AddTemporary(name, number);
  }
  void DecCounter() override { list_.DecCounter(); }
  void Sort() override { list_.Resort(); }
  void LoadValuesFrom(const TCodes& code) override { list_.LoadValuesFrom(code); }

 private:
  TConstants& list_;
};

} // namespace

// ---- TConstant -------------------------------------------------------------------

void TConstant::SaveLoad(TCOMFile& file, bool isLoad) {
  // Value is stored as a kind number and a text. Loading picks the conversion by that number: kind
  // 2 with text "15" gives the integer 15, and a kind without a case gives a default-constructed
  // value.
  int32_t kind = static_cast<int32_t>(Value.Kind);
  AnsiString text;
  if (isLoad) {
    Flags = 1;
    Kind = ckConstant;
  } else {
    text = Value.GetString();
  }
  const TRecordField fields[] = {
      {100, 'S', &Name},  {103, 'I', &kind}, {104, 'S', &text},
      {105, 'I', &Flags}, {106, 'B', &Kind}, {107, 'I', &SortIndex},
  };
  file.RecordIO(fields, isLoad);
  if (!isLoad) return;
  switch (kind) {
  case 0: Value = TVar::FromString(text.view()); break;
  case 1: Value = TVar::FromFloat(TextToFloat(text.view())); break;
  case 2: Value = TVar::FromInt(TextToInt(text.view())); break;
  // A 64-bit constant comes back as written rather than empty.
  case 6: Value = TVar::FromInt64(TextToInt64(text.view())); break;
  default: Value = TVar(); break;
  }
}

AnsiString TConstant::GetValueText(bool withName) const {
  std::string text = Value.GetString().str();
  if (text.size() > 30) text = text.substr(0, 30) + "...";
  return AnsiString(withName ? Name.str() + "=" + text : text);
}

AnsiString TConstant::GetColumnText(int32_t column) const {
  if (column == 1) return Name;
  if (column == 2) return GetValueText(false);
  return AnsiString();
}

TCalcObj* TConstant::Clone() const {
  auto* copy = new TConstant(Name.view());
  copy->Level = Level;
  copy->Kind = Kind;
  copy->ValueIndex = ValueIndex;
  copy->Value = Value;
  copy->Flags = Flags;
  copy->Used = Used;
  return copy;
}

// ---- TConstants ------------------------------------------------------------------

TConstants::TConstants() : TCalcList(NewConstant, true) {}

void TConstants::Compile(std::string_view source) {
  TConstants fresh;
  TConstantFiller filler(fresh);
  CompileConstants(source, filler);
  // Code compiled against a constant keeps it in use across a recompile.
  for (int32_t i = 1; i <= fresh.Count(); ++i) {
    TConstant* c = fresh.Items(i);
    // Folders are not looked up, and a constant new to the source finds no old entry (index 0), so
    // its Used stays false.
    const int32_t old = c->IsFolder() ? 0 : IndexOfName(c->Name.view());
    if (old > 0) c->Used = Items(old)->Used;
  }
  TakeEntriesFrom(fresh);
  Source = AnsiString(source);
  // TakeEntriesFrom already announced a change, but while Source still held the old text.
  LibraryChanged();
}

void TConstants::Changed() {
  LibraryChanged();
}

void TConstants::TakeEntriesFrom(TConstants& other) {
  ClearAll();
  items_.swap(other.items_);
  // The entries still name the fresh list as Owner, which is destroyed when Compile returns.
  for (TCalcObj* item : items_)
    item->Owner = this;
  FolderDepth = 0;
  Changed();
}

void TConstants::AddConstant(std::string_view name, int32_t valueIndex, int32_t flags) {
  auto* c = new TConstant(name);
  c->Kind = ckConstant;
  c->Level = FolderDepth;
  c->ValueIndex = valueIndex;
  c->Flags = flags;
  c->Owner = this;
  items_.push_back(c);
  Changed();
}

// Number 7 and name "Units" give "0007|Units". The folder takes the depth before the increment, so
// a folder at level 0 puts its contents at level 1 until DecCounter is called.
void TConstants::AddTemporary(std::string_view name, int32_t number) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%.4d|", number);
  auto* c = new TConstant(prefix + std::string(name));
  c->Kind = ckFolder;
  c->Level = FolderDepth;
  c->Flags = number;
  c->Owner = this;
  items_.push_back(c);
  ++FolderDepth;
  Changed();
}

void TConstants::LoadValuesFrom(const TCodes& code) {
  for (int32_t i = 1; i <= Count(); ++i) {
    TConstant* c = Items(i);
    if (c->IsFolder()) continue;
    // An index outside the registers leaves Value as it was.
    if (c->ValueIndex >= 0 && static_cast<size_t>(c->ValueIndex) < code.Registers.size())
      c->Value = code.Registers[static_cast<size_t>(c->ValueIndex)];
  }
}

void TConstants::ClearAll() {
  Clear();
  // A leftover depth would put the next top-level entries above level 0, where BuildTree starts,
  // and the tree would stop at them.
  FolderDepth = 0;
}

void TConstants::ClearUsed() {
  for (int32_t i = 1; i <= Count(); ++i)
    Items(i)->Used = false;
}

void TConstants::BuildTree(TTreeNode& parent) const {
  BuildLevel(parent, 0, 0);
}

// Adds the entries after `position` while they are at `level` and returns the first index not
// consumed. With a folder at level 0 followed by levels 1, 1, 0, the inner call starts at 2 and
// returns 4, where the outer loop goes on.
int32_t TConstants::BuildLevel(TTreeNode& parent, int32_t level, int32_t position) const {
  int32_t p = position + 1;
  while (p <= Count() && Items(p)->Level == level) {
    const TConstant* c = Items(p);
    TTreeNode* node = parent.AddChild();
    node->Data.Name = c->Name;
    node->Data.Kind = tkConstantItem;
    if (!c->IsFolder()) {
      node->Data.NodeType = ntItem;
      node->Text = c->GetValueText(true);
      node->ImageIndex = node->SelectedIndex = 10;
      ++p;
      continue;
    }
    node->Data.NodeType = ntFolder;
    // Cuts "0007|Units" to "Units"; the minimum keeps substr from throwing on a shorter name.
    node->Text = AnsiString(c->Name.view().substr(std::min<size_t>(5, c->Name.Length())));
    node->ImageIndex = node->SelectedIndex = 0;
    p = BuildLevel(*node, level + 1, p);
  }
  return p;
}

bool TConstants::FindConstant(std::string_view name, TVar& value) const {
  const int32_t i = IndexOfName(name);
  if (i == 0 || Items(i)->IsFolder()) return false;
  value = Items(i)->Value;
  return true;
}

void TConstants::MarkUsed(std::string_view name) {
  const int32_t i = IndexOfName(name);
  if (i > 0) Items(i)->Used = true;
}

void TConstants::SaveLoad(TCOMFile& file, bool isLoad) {
  if (isLoad) {
    ClearAll();
    // The selection is not in the stored record, so it is reset here rather than carried over from
    // the previous source.
    Editor.SelStart = 0, Editor.SelEnd = -1;
  }
  TCalcList::SaveLoad(file, isLoad);
  const TRecordField fields[] = {
      {100, 'S', &Source},        {101, 'I', &Editor.LeftCol}, {102, 'I', &Editor.TopLine},
      {103, 'I', &Editor.CaretX}, {104, 'I', &Editor.CaretY},
  };
  file.RecordIO(fields, isLoad);
}

} // namespace torvan
