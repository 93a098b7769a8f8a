// The array opcodes that reach outside the array: sorting and searching
// items that a script routine holds (SORT with a count, BINSEARCH with a
// function), the clipboard (CLIPWRITE, CLIPREAD) and the array dump
// (PRINTARR). Programs are assembled; their script functions hand their
// arguments to C++ routines through EXTERN, so that a test says in C++
// what the script would do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/array_services.h"
#include "runtime/arrays.h"
#include "runtime/codes.h"
#include "runtime/debuginfo.h"
#include "runtime/errors.h"
#include "runtime/host.h"
#include "runtime/live_counters.h"
#include "runtime/opcodes.h"
#include "runtime/run_state.h"
#include "runtime/stop.h"
#include "runtime/struc.h"
#include "runtime/vmstack.h"
#include "runtime/code_assembler.h"
#include "tests/support/messages.h"
#include "tests/support/recording_host.h"

using namespace torvan;
using torvan::test::MessageOf;
using torvan::test::TAssembler;
using torvan::test::TRecordingHost;

namespace {

// ---- programs with script functions backed by C++ ------------------------------------

using TRoutine = std::function<TVar(std::span<TVar> arguments)>;

// The routines of each linked program; EXTERN "R<n>" calls routine n of
// the program that runs it.
std::map<const TCodes*, std::vector<TRoutine>*>& Routines() {
  static std::map<const TCodes*, std::vector<TRoutine>*> routines;
  return routines;
}

bool CallRoutine(const AnsiString& name, TVar* arguments, int32_t count, intptr_t word, intptr_t,
                 intptr_t, int32_t) {
  auto found = Routines().find(RunState().CurrentCode);
  if (found == Routines().end() || name.view().substr(0, 1) != "R") return false;
  const size_t n = std::stoul(std::string(name.view().substr(1)));
  *reinterpret_cast<TVar*>(word) = (*found->second)[n](std::span<TVar>(arguments, count));
  return true;
}

// The main code is emitted first (it runs from the first cell) and ends in
// END; functions follow, numbered from 1 in the order they are added.
class TProgram {
 public:
  TProgram() { a.code.Host = CallRoutine; }
  ~TProgram() { Routines().erase(&a.code); }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // A function of `params` parameters whose body `body` emits.
  int AddFunction(int params, const std::function<void(TAssembler&)>& body) {
    const int32_t entry = a.code.CodeSize();
    a.Emit(opENTER, {0});
    body(a);
    a.Emit(opLEAVE, {params + 1, 2, 1});
    a.Emit(opRET, {params});
    functions_.push_back({entry, params});
    return static_cast<int>(functions_.size());
  }

  // A function of `params` parameters that returns what `routine` makes of
  // its arguments.
  int AddRoutine(int params, TRoutine routine) {
    const size_t n = routines_.size();
    routines_.push_back(std::move(routine));
    TVar* result = a.Reg(31 - static_cast<int>(n));
    TVar* name = a.Str(("R" + std::to_string(n)).c_str());
    return AddFunction(params, [&](TAssembler& as) {
      for (int j = 1; j <= params; ++j)
        as.Emit(opPUSH, {Parameter(j, params)});
      as.Emit(opEXTERN, {name, params, reinterpret_cast<intptr_t>(result)});
      as.Emit(opRESULT, {result});
    });
  }

  TCodes& Code() {
    if (linked_) return a.code;
    linked_ = true;
    TCodes& code = a.Link();
    for (const TFunction& f : functions_) {
      TToken token;
      token.Name = "f";
      token.Code = tcLocalFunction;
      TLFunction descriptor;
      descriptor.ParamCount = f.Params;
      token.Function = &descriptor;
      code.DebugInfo->Functions.Add(token);
      token.Function = nullptr;
      code.DebugInfo->Functions.Item(code.DebugInfo->Functions.Count()).Function->CodeStart =
          reinterpret_cast<intptr_t>(code.CodeAt(f.Entry));
    }
    Routines()[&code] = &routines_;
    return code;
  }

  // Runs the main code with the output target `output`; the result as text.
  std::string Run(intptr_t output = kNoOutput) {
    return Code().RunToText(nullptr, 0, output).str();
  }

  TAssembler a{32};

 private:
  // Parameter j of `params`: the arguments lie below the return record
  // and the frame link.
  TVar* Parameter(int j, int params) {
    TVar slot;
    slot.Kind = 20;
    slot.V1 = static_cast<intptr_t>(j - params - 2) * static_cast<intptr_t>(sizeof(TVar));
    return a.Const(slot);
  }

  struct TFunction {
    int32_t Entry;
    int Params;
  };
  std::vector<TFunction> functions_;
  std::vector<TRoutine> routines_;
  bool linked_ = false;
};

class ArrayScriptOps : public ::testing::Test {
 protected:
  void SetUp() override {
    VMStack.Reset();
    StopRequest.Reset();
    LiveCounters().Take(lkArray);
    LiveCounters().Take(lkStruc);
  }
  void TearDown() override {
    EXPECT_EQ(VMStack.Top, 0) << "the stack is balanced after every run";
    EXPECT_EQ(RunState().CurrentCode, nullptr);
    EXPECT_EQ(LiveCounters().Peek(lkArray), 0) << "no array is left alive";
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "no structure is left alive";
    StopRequest.Reset();
    HostHooks().PumpMessages = nullptr;
    VMStack.Reset();
  }

  TRecordingHost host;
  TScopedHost scoped{host};
};

// ---- SORT (count, routine) -----------------------------------------------------------------

// Items that only the routine reaches, and every question it was asked.
struct TItems {
  std::vector<int> Values;
  std::vector<std::pair<int32_t, int32_t>> Asked;
  bool AlwaysYes = false;

  TRoutine Routine() {
    return [this](std::span<TVar> args) {
      const int32_t i = args[0].GetInt(), j = args[1].GetInt();
      Asked.emplace_back(i, j);
      const auto n = static_cast<int32_t>(Values.size());
      if (i < 1 || j < 1 || i > n || j > n)
        RaiseRuntimeErrorFmt("Invalid array index (%d)", i > n ? i : j);
      if (args[2].GetInt() == 1) {
        std::swap(Values[static_cast<size_t>(i - 1)], Values[static_cast<size_t>(j - 1)]);
        return TVar::FromInt(0);
      }
      return TVar::FromInt(AlwaysYes ||
                           Values[static_cast<size_t>(i - 1)] < Values[static_cast<size_t>(j - 1)]);
    };
  }
};

TEST_F(ArrayScriptOps, SortPutsTheRoutinesItemsInOrder) {
  std::mt19937 random(7);
  std::vector<std::vector<int>> inputs = {{},
                                          {4},
                                          {2, 1},
                                          {1, 2},
                                          {3, 1, 2},
                                          {5, 5, 5, 5, 5},
                                          {9, 8, 7, 6, 5, 4, 3, 2, 1},
                                          {1, 2, 3, 4, 5, 6, 7}};
  for (int n : {10, 33, 100, 1000}) {
    std::vector<int> values(static_cast<size_t>(n));
    for (int& v : values)
      v = static_cast<int>(random() % static_cast<unsigned>(n / 3 + 1));
    inputs.push_back(values);
  }
  for (const std::vector<int>& input : inputs) {
    TItems items;
    items.Values = input;
    TProgram p;
    TVar* count = p.a.Int(static_cast<int32_t>(input.size()));
    p.a.Emit(opSORTCALLBACK, {count, 1});
    p.a.Emit(opEND);
    p.AddRoutine(3, items.Routine());
    p.Run();
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items.Values, expected) << "count " << input.size();
    if (input.size() <= 1) {
      EXPECT_TRUE(items.Asked.empty()) << "nothing to ask about one item";
    }
  }
}

TEST_F(ArrayScriptOps, SortFromInsideItsOwnRoutineIsCircular) {
  TItems items;
  items.Values = {3, 1, 2};
  TProgram p;
  p.a.Emit(opSORTCALLBACK, {p.a.Int(3), 1});
  p.a.Emit(opEND);
  // Function 1, the routine of the sort, starts a callback sort of the same
  // code (with routine 2) as soon as it is asked anything.
  p.AddFunction(3, [&](TAssembler& a) { a.Emit(opSORTCALLBACK, {a.Int(3), 2}); });
  p.AddRoutine(3, items.Routine());
  EXPECT_EQ(MessageOf([&] { p.Run(); }), "(RT) Circular sort!");
  EXPECT_EQ(items.Values, (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(items.Asked.empty());
}

TEST_F(ArrayScriptOps, TheSameCodeSortsAgainAfterAFailedSort) {
  TItems items;
  items.Values = {3, 1, 2};
  TProgram p;
  TVar* fail = p.a.Int(1);
  p.a.Emit(opSORTCALLBACK, {p.a.Int(3), 1});
  p.a.Emit(opEND);
  TRoutine compare = items.Routine();
  p.AddRoutine(3, [&](std::span<TVar> args) -> TVar {
    if (fail->GetInt()) RaiseRuntimeError("no items here");
    return compare(args);
  });
  // An error of the routine reaches the caller unchanged.
  EXPECT_EQ(MessageOf([&] { p.Run(); }), "(RT) no items here");
  fail->SetInt(0);
  p.Run();
  EXPECT_EQ(items.Values, (std::vector<int>{1, 2, 3}));
}

TEST_F(ArrayScriptOps, SortOfAnotherCodeInsideTheRoutineIsNoCircle) {
  TItems inner;
  inner.Values = {2, 1};
  TProgram other;
  other.a.Emit(opSORTCALLBACK, {other.a.Int(2), 1});
  other.a.Emit(opEND);
  other.AddRoutine(3, inner.Routine());

  TItems outer;
  outer.Values = {3, 1, 2};
  TProgram p;
  p.a.Emit(opSORTCALLBACK, {p.a.Int(3), 1});
  p.a.Emit(opEND);
  TRoutine compare = outer.Routine();
  p.AddRoutine(3, [&](std::span<TVar> args) {
    if (inner.Asked.empty()) other.Run(); // a library function that sorts its own items
    return compare(args);
  });
  p.Run();
  EXPECT_EQ(outer.Values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(inner.Values, (std::vector<int>{1, 2}));
}

TEST_F(ArrayScriptOps, ARoutineThatAlwaysSaysYesCannotSortAndIsNeverAskedPastTheItems) {
  for (int n : {2, 3, 10, 101}) {
    TItems items;
    items.Values.assign(static_cast<size_t>(n), 1);
    items.AlwaysYes = true;
    TProgram p;
    p.a.Emit(opSORTCALLBACK, {p.a.Int(n), 1});
    p.a.Emit(opEND);
    p.AddRoutine(3, items.Routine());
    EXPECT_EQ(MessageOf([&] { p.Run(); }), "(RT) Cannot sort. Check callback routine") << n;
    for (auto [i, j] : items.Asked) {
      EXPECT_TRUE(i >= 1 && i <= n && j >= 1 && j <= n) << "asked about " << i << ", " << j;
    }
  }
}

// McIlroy's adversary: values are fixed only as the sort compares them, so
// that the pivot of each pass turns out the smallest item left. Every pass
// then splits off one item, and a sort that recursed into both parts would
// nest as deep as the count.
TEST_F(ArrayScriptOps, SortWithCallbackKeepsTheNativeDepthLowOnTheWorstInput) {
  const int32_t n = 3000;
  const int32_t gas = n;
  std::vector<int32_t> value(static_cast<size_t>(n), gas), item(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k)
    item[static_cast<size_t>(k)] = k;
  int32_t solid = 0, candidate = 0;
  long comparisons = 0;
  const char* top = nullptr;
  ptrdiff_t deepest = 0;
  SortWithCallback(
      n,
      [&](int32_t i, int32_t j) {
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (!top) top = here;
        deepest = std::max(deepest, top - here);
        ++comparisons;
        int32_t& x = value[static_cast<size_t>(item[static_cast<size_t>(i - 1)])];
        int32_t& y = value[static_cast<size_t>(item[static_cast<size_t>(j - 1)])];
        if (x == gas && y == gas) {
          if (item[static_cast<size_t>(i - 1)] == candidate)
            x = solid++;
          else
            y = solid++;
        }
        if (x == gas)
          candidate = item[static_cast<size_t>(i - 1)];
        else if (y == gas)
          candidate = item[static_cast<size_t>(j - 1)];
        return x < y;
      },
      [&](int32_t i, int32_t j) {
        std::swap(item[static_cast<size_t>(i - 1)], item[static_cast<size_t>(j - 1)]);
      });
  for (int32_t k = 1; k < n; ++k)
    ASSERT_LE(value[static_cast<size_t>(item[static_cast<size_t>(k - 1)])],
              value[static_cast<size_t>(item[static_cast<size_t>(k)])]);
  EXPECT_GT(comparisons, static_cast<long>(n) * n / 8) << "the input is the worst case";
  EXPECT_LT(deepest, 64 * 1024) << "native stack used by the sort";
}

// ---- BINSEARCH (routine, count, key, numeric, mode) ----------------------------------------

// Runs SEARCHCB over `keys` (the routine's items, in order) with the key,
// numeric flag and mode pushed as the compiler pushes them.
struct TKeyedSearch {
  std::vector<std::string> Keys;
  std::vector<int32_t> Asked;

  std::string Run(const TVar& key, bool numeric, int32_t mode) {
    return Run(key, numeric, mode, static_cast<int32_t>(Keys.size()));
  }
  std::string Run(const TVar& key, bool numeric, int32_t mode, int32_t count) {
    TProgram p;
    p.a.Emit(opPUSH, {p.a.Int(count)});
    p.a.Emit(opPUSH, {p.a.Const(key)});
    p.a.Emit(opPUSH, {p.a.Int(numeric ? 1 : 0)});
    p.a.Emit(opPUSH, {p.a.Int(mode)});
    p.a.Emit(opSEARCHCB, {1});
    p.a.Emit(opRESTORE, {p.a.Reg(0)});
    p.a.Emit(opRESULT, {p.a.Reg(0)});
    p.a.Emit(opEND);
    p.AddRoutine(1, [this](std::span<TVar> args) {
      // The item's number comes as a text.
      EXPECT_EQ(args[0].Kind, static_cast<uint32_t>(vkString));
      const int32_t i = args[0].GetInt();
      Asked.push_back(i);
      if (i < 1 || i > static_cast<int32_t>(Keys.size())) RaiseRuntimeError("item out of range");
      return TVar::FromString(Keys[static_cast<size_t>(i - 1)]);
    });
    return p.Run();
  }
};

TEST_F(ArrayScriptOps, SearchThroughARoutineFindsFirstLastAndBoth) {
  struct TCase {
    const char* Key;
    bool Numeric;
    int32_t Mode;
    const char* Expected;
  } cases[] = {
      {"3", true, 2, "2"},
      {"3", true, 3, "3"},
      {"3", true, 4, "2|3"},
      {"4", true, 2, "-4"},
      {"4", true, 3, "-4"},
      {"4", true, 4, "-4"},
      {"0", true, 2, "-1"},
      {"9", true, 4, "-5"},
      {"5", true, 4, "4|4"},
      {"1", true, 3, "1"},
      {"1.5", true, 2, "-2"},
      {"10", true, 2, "-5"},
      // Texts compare in any letter case: "10" comes before "3" as text.
      {"10", false, 2, "-2"},
      {"3", false, 4, "2|3"},
  };
  for (const TCase& c : cases) {
    TKeyedSearch search;
    search.Keys = {"1", "3", "3", "5"};
    EXPECT_EQ(search.Run(TVar::FromString(c.Key), c.Numeric, c.Mode), c.Expected)
        << c.Key << " mode " << c.Mode << (c.Numeric ? " numeric" : " text");
    for (int32_t i : search.Asked)
      EXPECT_TRUE(i >= 1 && i <= 4) << "asked about item " << i;
  }
  TKeyedSearch words;
  words.Keys = {"apple", "Banana", "BANANA", "cherry"};
  EXPECT_EQ(words.Run(TVar::FromString("banana"), false, 4), "2|3");
  EXPECT_EQ(words.Run(TVar::FromString("Cherry"), false, 2), "4");
  EXPECT_EQ(words.Run(TVar::FromString("date"), false, 3), "-5");
  // A numeric key given as a number.
  TKeyedSearch numbers;
  numbers.Keys = {"1", "3", "3", "5"};
  EXPECT_EQ(numbers.Run(TVar::FromFloat(5), true, 2), "4");
}

TEST_F(ArrayScriptOps, SearchThroughARoutineOverNoItemsAsksNothing) {
  for (int32_t count : {0, -3}) {
    TKeyedSearch search;
    search.Keys = {"1"};
    EXPECT_EQ(search.Run(TVar::FromString("1"), true, 2, count), "-1") << count;
    EXPECT_TRUE(search.Asked.empty());
  }
}

TEST_F(ArrayScriptOps, SearchThroughARoutineRefusesOtherModes) {
  for (int32_t mode : {0, 1, 5, -2}) {
    TKeyedSearch search;
    search.Keys = {"1", "2"};
    EXPECT_EQ(MessageOf([&] { search.Run(TVar::FromString("1"), true, mode); }),
              "(RT) Invalid search mode value")
        << mode;
    EXPECT_TRUE(search.Asked.empty()) << "refused before any item is asked for";
  }
}

// ---- CLIPWRITE and CLIPREAD ------------------------------------------------------------------

// CLIPREAD into a new array: its count and its elements joined with ",".
std::string ReadClipboard() {
  TAssembler a;
  a.Emit(opFROMCLIPBOARD, {a.Reg(1)});
  a.Emit(opSHARE, {a.Reg(6), a.Reg(1)}); // as SET w := CLIPREAD() keeps it
  a.Emit(opCOUNT, {a.Reg(6), a.Reg(2)});
  a.Emit(opJOIN, {a.Reg(6), a.Str(","), a.Reg(3)});
  a.Emit(opCONCAT, {a.Reg(2), a.Str(":"), a.Reg(4)});
  a.Emit(opCONCAT, {a.Reg(4), a.Reg(3), a.Reg(5)});
  a.Emit(opRESULT, {a.Reg(5)});
  a.Emit(opEND);
  return a.Link().RunToText(nullptr, 0, 0).str();
}

// CLIPWRITE of the parts of `parts` ("|" between them).
void WriteClipboard(const char* parts) {
  TAssembler a;
  a.Emit(opSPLIT, {a.Reg(1), a.Str(parts), a.Str("|")});
  a.Emit(opTOCLIPBOARD, {a.Reg(1)});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, 0);
}

TEST_F(ArrayScriptOps, ClipReadMakesOneElementPerLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\nb\nc", "3:a,b,c"},
      {"a\nb\nc\n", "3:a,b,c"},
      {"a\r\nb\r\nc\r\n", "3:a,b,c"},
      {"a\r\nb", "2:a,b"},
      {"a\n\nb", "3:a,,b"},
      {"a\r\n\r\n", "2:a,"},
      {"x\ry\n", "1:x\ry"}, // only a CR right before a line feed goes
      {"a\r", "1:a"},
      {"\n", "1:"},
      {"", "1:"}, // an empty clipboard is one empty line
  };
  for (const auto& [text, expected] : cases) {
    host.Clipboard = text;
    EXPECT_EQ(ReadClipboard(), expected) << testing::PrintToString(std::string(text));
  }
}

TEST_F(ArrayScriptOps, ClipWriteJoinsTheElementsWithLineFeeds) {
  WriteClipboard("one|two|3.5");
  EXPECT_EQ(host.Clipboard, "one\ntwo\n3.5");
  EXPECT_EQ(ReadClipboard(), "3:one,two,3.5");
  WriteClipboard("");
  EXPECT_EQ(host.Clipboard, "");
  EXPECT_EQ(ReadClipboard(), "1:");
  // Elements of structures give their default field's text.
  TVar array;
  TMemArr* items = TMemArr::Create(array, false);
  for (const char* name : {"x", "y"}) {
    TVar element;
    TStruc::Create(element, false)->SetFieldString("NAME", name);
    items->AddValue(element);
    element.Clear();
  }
  items->StructField = FindOrAddVarField("name");
  TAssembler a;
  a.Emit(opTOCLIPBOARD, {a.Const(array)});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, 0);
  EXPECT_EQ(host.Clipboard, "x\ny");
}

TEST_F(ArrayScriptOps, ClipWriteNeedsAnArray) {
  TAssembler a;
  a.Emit(opTOCLIPBOARD, {a.Int(5)});
  a.Emit(opEND);
  EXPECT_EQ(MessageOf([&] { a.Link().RunToText(nullptr, 0, 0); }),
            "(RT) Array used before initialization");
  EXPECT_EQ(host.ClipboardWrites, 0);
}

TEST_F(ArrayScriptOps, WindowlessHostsKeepTheClipboardForTheProcess) {
  {
    TConsoleHost console(nullptr);
    TScopedHost scopedConsole(console);
    WriteClipboard("p|q");
  }
  {
    // The stand-in host of a run without windows reads the same text.
    THost* previous = SetCurrentHost(nullptr);
    EXPECT_EQ(ReadClipboard(), "2:p,q");
    SetCurrentHost(previous);
  }
  TWindowlessHost windowless;
  TScopedHost scopedWindowless(windowless);
  EXPECT_EQ(windowless.ClipboardText(), "p\nq");
  windowless.SetClipboardText("");
}

// ---- PRINTARR (array [, numbered] [, title]) ----------------------------------------------------

constexpr intptr_t kPane = 77;

TVar Strings(std::initializer_list<const char*> texts) {
  TVar array;
  TMemArr* items = TMemArr::Create(array, false);
  for (const char* t : texts)
    items->AddString(t);
  return array;
}

// Appends `element` to the array `array` holds, which takes it over.
void Append(TVar& array, TVar element) {
  TMemArr::Of(array)->AddValue(element);
  element.Clear();
}

TVar Record(std::initializer_list<std::pair<const char*, TVar>> fields) {
  TVar structure;
  TStruc* s = TStruc::Create(structure, false);
  for (auto [name, value] : fields) {
    TVar copy = value;
    s->FieldValue(FindOrAddVarField(name), false).Assign(copy);
    copy.Clear();
  }
  return structure;
}

// PRINTARR of `value` (the pool takes it over) to the pane; what the pane got.
std::string PrintArr(TRecordingHost& host, TVar value, int numbered, const char* title,
                     intptr_t target = kPane) {
  host.AliveTargets.insert(kPane);
  host.Writes.clear();
  TAssembler a;
  a.Emit(opPUSH, {a.Int(numbered)});
  a.Emit(opPUSH, {a.Str(title)});
  a.Emit(opPRINTARRAY, {a.Const(value)});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, target);
  return host.TextOf(target);
}

TEST_F(ArrayScriptOps, PrintArrWritesOneLinePerElement) {
  EXPECT_EQ(PrintArr(host, Strings({"a", "b", "c"}), 0, ""), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(PrintArr(host, Strings({"a", "b"}), 0, "List: "), "List: a\r\n      b\r\n");
  EXPECT_EQ(PrintArr(host, Strings({"a", "b"}), 1, ""), "1. a\r\n2. b\r\n");
  EXPECT_EQ(PrintArr(host, Strings({"a", "b"}), 1, "T "), "T 1. a\r\n  2. b\r\n");
  // Numbers are right-aligned to the digits of the count.
  TVar twelve = Strings({});
  for (int i = 1; i <= 12; ++i)
    TMemArr::Of(twelve)->AddString(std::string(1, static_cast<char>('a' + i - 1)));
  std::string text = PrintArr(host, twelve, 1, "");
  EXPECT_EQ(text.substr(0, 12), " 1. a\r\n 2. b");
  EXPECT_EQ(text.substr(text.size() - 14), "11. k\r\n12. l\r\n");
  // Every line in the pane's own colour and style.
  PrintArr(host, Strings({"a"}), 0, "");
  ASSERT_EQ(host.Writes.size(), 1u);
  EXPECT_EQ(host.Writes[0].Piece.ColourKind, ocFontColour);
  EXPECT_TRUE(host.Writes[0].Piece.FontStyle);
  EXPECT_TRUE(host.Writes[0].Piece.NewLine);
}

TEST_F(ArrayScriptOps, PrintArrShowsNestedArraysAndStructures) {
  TVar nested = Strings({"1"});
  Append(nested, Strings({"2", "3"}));
  TMemArr::Of(nested)->AddString("4");
  EXPECT_EQ(PrintArr(host, nested, 0, ""), "1\r\n+2\r\n 3\r\n4\r\n");

  TVar numberedNested = Strings({"1"});
  Append(numberedNested, Strings({"2", "3"}));
  EXPECT_EQ(PrintArr(host, numberedNested, 1, "N: "), "N: 1. 1\r\n   2. 1. 2\r\n      2. 3\r\n");

  TVar people = Strings({});
  Append(people, Record({{"name", TVar::FromString("Ann")}, {"age", TVar::FromInt(7)}}));
  Append(people, Record({{"name", TVar::FromString("Bo")}, {"tags", Strings({"x", "y"})}}));
  EXPECT_EQ(PrintArr(host, people, 0, ""),
            "*NAME:Ann\r\n AGE:7\r\n*NAME:Bo\r\n TAGS:+x\r\n       y\r\n");

  TVar numberedPeople = Strings({});
  Append(numberedPeople, Record({{"name", TVar::FromString("Ann")}, {"age", TVar::FromInt(7)}}));
  EXPECT_EQ(PrintArr(host, numberedPeople, 1, ""), "1. NAME:Ann\r\n   AGE:7\r\n");

  // A structure or a single value given instead of an array prints as an
  // element would.
  EXPECT_EQ(PrintArr(host, Record({{"v", TVar::FromInt(1)}}), 0, "S"), "S*V:1\r\n");
  EXPECT_EQ(PrintArr(host, TVar::FromFloat(2.5), 0, "x = "), "x = 2.5\r\n");
}

TEST_F(ArrayScriptOps, PrintArrMarksEmptyArrays) {
  EXPECT_EQ(PrintArr(host, Strings({}), 0, ""), "<EMPTY ARRAY>\r\n");
  EXPECT_EQ(PrintArr(host, Strings({}), 1, "E: "), "E: 1. <EMPTY ARRAY>\r\n");
  TVar holder = Strings({"a"});
  Append(holder, Strings({}));
  EXPECT_EQ(PrintArr(host, holder, 0, ""), "a\r\n+<EMPTY ARRAY>\r\n");
}

TEST_F(ArrayScriptOps, PrintArrWithNowhereToWriteWritesNothing) {
  EXPECT_EQ(PrintArr(host, Strings({"a"}), 0, "", kNoOutput), "");
  EXPECT_EQ(PrintArr(host, Strings({"a"}), 0, "", 12345), "") << "a pane that is gone";
  EXPECT_TRUE(host.Writes.empty());
  // The console takes the lines as the pane would.
  EXPECT_EQ(PrintArr(host, Strings({"a", "b"}), 0, "", kConsoleOutput), "a\r\nb\r\n");
}

TEST_F(ArrayScriptOps, PrintArrReleasesATemporaryArray) {
  host.AliveTargets.insert(kPane);
  TProgram p;
  p.a.Emit(opSPLIT, {p.a.Reg(1), p.a.Str("x|y"), p.a.Str("|")});
  p.a.Emit(opPUSH, {p.a.Int(0)});
  p.a.Emit(opPUSH, {p.a.Str("")});
  p.a.Emit(opPRINTARRAY, {p.a.Reg(1)});
  // Routine 0 tells how many arrays are alive right after the print.
  p.a.Emit(opEXTERN, {p.a.Str("R0"), 0, reinterpret_cast<intptr_t>(p.a.Reg(2))});
  p.a.Emit(opRESULT, {p.a.Reg(2)});
  p.a.Emit(opEND);
  p.AddRoutine(0, [](std::span<TVar>) { return TVar::FromInt(LiveCounters().Peek(lkArray)); });
  EXPECT_EQ(p.Run(kPane), "0");
  EXPECT_EQ(host.TextOf(kPane), "x\r\ny\r\n");
}

TEST_F(ArrayScriptOps, PrintArrStopsAtARequestAfterAnElement) {
  TVar many = Strings({});
  for (int i = 0; i < 50; ++i)
    TMemArr::Of(many)->AddString("e");
  int lines = 0;
  host.OnEvent = [&] {
    if (++lines == 3) StopRequest.Post(smTerminate);
  };
  EXPECT_EQ(MessageOf([&] { PrintArr(host, many, 0, ""); }), "(RT) Terminated by user");
  EXPECT_EQ(host.Writes.size(), 3u);
  // A request to let the windows breathe does not stop it.
  TVar again = Strings({});
  for (int i = 0; i < 5; ++i)
    TMemArr::Of(again)->AddString("e");
  int pumps = 0;
  static int* pumpCount;
  pumpCount = &pumps;
  HostHooks().PumpMessages = [] { ++*pumpCount; };
  lines = 0;
  host.OnEvent = [&] {
    if (++lines == 2) StopRequest.Post(smPumpMessages);
  };
  EXPECT_EQ(PrintArr(host, again, 0, ""), "e\r\ne\r\ne\r\ne\r\ne\r\n");
  EXPECT_EQ(pumps, 1);
}

TEST_F(ArrayScriptOps, PrintArrKeepsWalkingWhatAnEventHandlerChanges) {
  // An event handler that runs while the pane repaints empties the array
  // being printed; the array is shared with the dump, so the handler's
  // write goes to a copy and the dump goes on with what it started.
  TVar list = Strings({"a", "b", "c", "d"});
  Append(list, Strings({"x", "y"}));
  TAssembler a;
  TVar* held = a.Const(list);
  a.Emit(opPUSH, {a.Int(0)});
  a.Emit(opPUSH, {a.Str("")});
  a.Emit(opPRINTARRAY, {held});
  a.Emit(opEND);
  host.AliveTargets.insert(kPane);
  int events = 0;
  host.OnEvent = [&] {
    if (++events != 2) return;
    held->MakeUnique();
    TMemArr::Of(*held)->SetCount(0, true);
  };
  a.Link().RunToText(nullptr, 0, kPane);
  EXPECT_EQ(host.TextOf(kPane), "a\r\nb\r\nc\r\nd\r\n+x\r\n y\r\n");
  EXPECT_EQ(TMemArr::Of(*held)->Count(), 0);
}

TEST_F(ArrayScriptOps, PrintArrShowsAnArrayInsideItselfOnce) {
  TVar loop = Strings({"a"});
  TMemArr* array = TMemArr::Of(loop);
  TVar self = loop;
  array->AddRef();
  array->Grow(1);
  array->Element(2) = self;
  TVar record = Record({{"k", TVar::FromInt(1)}});
  TStruc* s = static_cast<TStruc*>(record.RefObject());
  s->AddRef();
  s->FieldValue(FindOrAddVarField("me"), false) = record;

  host.AliveTargets.insert(kPane);
  TAssembler a;
  TVar* held = a.Const(loop);
  TVar* heldRecord = a.Const(record);
  a.Emit(opPUSH, {a.Int(0)});
  a.Emit(opPUSH, {a.Str("")});
  a.Emit(opPRINTARRAY, {held});
  a.Emit(opPUSH, {a.Int(0)});
  a.Emit(opPUSH, {a.Str("")});
  a.Emit(opPRINTARRAY, {heldRecord});
  a.Emit(opEND);
  a.Link().RunToText(nullptr, 0, kPane);
  EXPECT_EQ(host.TextOf(kPane),
            "a\r\n+<CIRCULAR REFERENCE>\r\n*K:1\r\n ME:<CIRCULAR REFERENCE>\r\n");
  // Untie the knots so that the pool frees both.
  array->Element(2) = TVar();
  array->Release();
  s->FieldValue(FindOrAddVarField("me"), false) = TVar();
  s->Release();
}

} // namespace
