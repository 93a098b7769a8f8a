/*
 * Pins down how a TBufferVar gets its memory, turns field paths into addresses, stores initial
 * values and gives its memory up. Tests describe a record as a TBufferType, define a buffer over
 * it inside a TVar, and then resolve fields or initialize them and compare raw bytes. A buffer
 * either owns a zero-filled block, which is listed in MemoryBlocks, or points at outside memory
 * that it does not free. The live counter and the block registry outlast a single test, so the
 * fixture checks both after each one. Failures are compared by their exact message text through
 * MessageOf.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/UExprTp.h"
#include "runtime/buffers.h"
#include "runtime/codes.h"
#include "runtime/live_counters.h"
#include "runtime/memory_blocks.h"
#include "runtime/struc.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::MessageOf;

namespace {

// Offsets are given by hand, not summed up from the sizes, so a test can also build layouts that
// overlap, run past the end or start before the block. Nested is kept as a plain pointer, so the
// inner layout must stay in place while the outer one is used.
TBufferField Field(const char* name, int32_t access, int32_t size, int32_t count, int32_t offset,
                   TBufferType* nested = nullptr) {
  TBufferField f;
  f.Name = FindOrAddVarField(name);
  f.AccessType = access;
  f.ElementSize = size;
  f.Count = count;
  f.Offset = offset;
  f.Nested = nested;
  return f;
}

// Names go through the same lookup as in Field, which is how a step and a field come to match.
// With indexed set, the step takes its index from the separate index list.
TBufferPathStep Step(const char* name, bool indexed = false) {
  return {FindOrAddVarField(name), indexed};
}

// Fields are packed, so an int32 may sit at offset 1 or 5. Copying the bytes avoids reading
// through a misaligned pointer.
template <typename T> T ReadAt(const TBufferVar& b, size_t offset) {
  T x;
  std::memcpy(&x, b.Block + offset, sizeof x);
  return x;
}

// A record as a DLL might take it:
//   A byte; W int32(4); D double; S char[6]; P pointer; N (X word, Y uint32)(2)
class TBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LiveCounters().Take(lkBuffer);
    // TearDown compares against this number, not 0, so blocks registered before the test do not
    // count as leaks.
    blocksBefore = MemoryBlocks().Count();
    inner.Size = 6;
    inner.Fields = {Field("x", atUInt16, 2, 1, 0), Field("y", atUInt32, 4, 1, 2)};
    // The fields follow each other without padding: 1 + 4*4 + 8 + 6 + 8 + 2*6 = 51 bytes. The
    // expected offsets and limits in the tests rest on this sum.
    record.Size = 51;
    record.Fields = {Field("a", atUInt8, 1, 1, 0),    Field("w", atInt32, 4, 4, 1),
                     Field("d", atDouble, 8, 1, 17),  Field("s", atZString, 6, 1, 25),
                     Field("p", atPointer, 8, 1, 31), Field("n", atBlock, 6, 2, 39, &inner)};
  }
  void TearDown() override {
    // The buffer has to go before the counts are checked. Only this one is cleared here; a test
    // that creates buffers in TVars of its own clears those itself.
    value.Clear();
    EXPECT_EQ(LiveCounters().Peek(lkBuffer), 0) << "a buffer leaked or was freed twice";
    EXPECT_EQ(MemoryBlocks().Count(), blocksBefore) << "an own block stayed registered";
  }

  // The default address of -1 asks for an own block; another value is taken as the outside memory
  // to point at. The buffer keeps the address of the layout, so the layout must live as long as
  // fields are resolved through it.
  TBufferVar* NewBuffer(TBufferType& layout, intptr_t address = -1, const char* name = "B1") {
    TBufferVar* b = TBufferVar::Create(value);
    b->Define(nullptr, &layout, atInt32, 0, name, TVar(), 0, address, -1);
    return b;
  }

  // Taking vectors lets the tests write paths and indexes as braced lists. The access type and
  // size come back through the last two parameters.
  void* Resolve(const TBufferVar& b, std::vector<TBufferPathStep> path,
                std::vector<int32_t> indexes, bool whole, int32_t& access, uint32_t& size) {
    return b.ResolveField(path, indexes, whole, access, size);
  }

  size_t blocksBefore = 0;
  TBufferType inner, record;
  TVar value;
};

TEST_F(TBufferTest, DefiningWithItsOwnBlockZeroFillsAndRegistersIt) {
  TBufferVar* b = NewBuffer(record);
  EXPECT_EQ(value.Kind, vkBuffer);
  ASSERT_TRUE(b->OwnsBlock());
  EXPECT_EQ(b->Data, b->Block);
  EXPECT_EQ(b->BlockSize, 51u);
  EXPECT_EQ(std::string(b->Block, 51), std::string(51, '\0'));
  // Looking up the last byte, 50, shows that the registry finds a block from an address inside it
  // and not just from its start.
  const TMemoryBlock* registered = MemoryBlocks().Find(b->Block + 50);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->Start, reinterpret_cast<uintptr_t>(b->Block));
  EXPECT_EQ(registered->Size, 51u);
  EXPECT_EQ(LiveCounters().Peek(lkBuffer), 1);
}

TEST_F(TBufferTest, FieldPathsGiveAddressAccessTypeAndSize) {
  TBufferVar* b = NewBuffer(record);
  struct Case {
    const char* text;
    std::vector<TBufferPathStep> path;
    std::vector<int32_t> indexes;
    // Permits naming an array without an index, which then gives the size of all its elements
    // together.
    bool whole;
    size_t offset;
    int32_t access;
    uint32_t size;
  };
  // An address is the field's offset plus index times element size, added up along the path. For
  // n(1).y that is 39 + 1*6 + 2 = 47, and for w(3) it is 1 + 3*4 = 13. The whole of W is 4*4 = 16
  // bytes.
  const Case cases[] = {
      {"whole buffer", {}, {}, false, 0, atBlock, 51},
      {"a", {Step("a")}, {}, false, 0, atUInt8, 1},
      {"A in capitals", {Step("A")}, {}, false, 0, atUInt8, 1},
      {"w(0)", {Step("w", true)}, {0}, false, 1, atInt32, 4},
      {"w(3)", {Step("w", true)}, {3}, false, 13, atInt32, 4},
      {"w as a whole array", {Step("w")}, {}, true, 1, atInt32, 16},
      {"d", {Step("d")}, {}, false, 17, atDouble, 8},
      {"s", {Step("s")}, {}, false, 25, atZString, 6},
      {"p", {Step("p")}, {}, false, 31, atPointer, 8},
      {"n(0)", {Step("n", true)}, {0}, false, 39, atBlock, 6},
      {"n(1).x", {Step("n", true), Step("x")}, {1}, false, 45, atUInt16, 2},
      {"n(1).y", {Step("n", true), Step("y")}, {1}, false, 47, atUInt32, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t access = 0;
    uint32_t size = 0;
    void* at = Resolve(*b, c.path, c.indexes, c.whole, access, size);
    EXPECT_EQ(at, b->Block + c.offset);
    EXPECT_EQ(access, c.access);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(TBufferTest, BadFieldPathsRaiseTheirMessages) {
  TBufferVar* b = NewBuffer(record);
  struct Case {
    std::vector<TBufferPathStep> path;
    std::vector<int32_t> indexes;
    const char* message;
  };
  // Indexes start at 0, so four elements allow 0 to 3. A name is searched only in the layout
  // reached so far: A exists in the record but not inside N. A step below A fails differently,
  // because A has no nested layout to search.
  const Case cases[] = {
      {{Step("w")}, {}, "The field is array and needs an index"},
      {{Step("a", true)}, {0}, "The field is not an array (A)"},
      {{Step("w", true)}, {4}, "Index out of range (4). Valid range 0-3"},
      {{Step("w", true)}, {-1}, "Index out of range (-1). Valid range 0-3"},
      {{Step("n", true), Step("y")}, {2}, "Index out of range (2). Valid range 0-1"},
      {{Step("nothere")}, {}, "Field not found (NOTHERE)"},
      {{Step("n", true), Step("a")}, {0}, "Field not found (A)"},
      {{Step("a"), Step("x")}, {}, "Invalid field (X). Check BUFDEF statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    int32_t access = 0;
    uint32_t size = 0;
    EXPECT_EQ(MessageOf([&] { Resolve(*b, c.path, c.indexes, false, access, size); }), c.message);
  }

  TVar other;
  // Created but not defined, so there is no layout to search. The message carries a name in
  // brackets only once the buffer has one, and even the empty path is refused.
  TBufferVar* undefined = TBufferVar::Create(other);
  int32_t access = 0;
  uint32_t size = 0;
  EXPECT_EQ(MessageOf([&] { Resolve(*undefined, {Step("a")}, {}, false, access, size); }),
            "Uninitialized Buffer variable");
  undefined->Name = "Args";
  EXPECT_EQ(MessageOf([&] { Resolve(*undefined, {}, {}, false, access, size); }),
            "Uninitialized Buffer variable (Args)");
  other.Clear();
}

// Fields with a count of 0 (or a layout whose offsets run past its size)
// get no index check; the own block's size still holds every address in.
TEST_F(TBufferTest, NoAddressOutsideTheOwnBlockIsHandedOut) {
  TBufferType open;
  open.Size = 8;
  open.Fields = {Field("t", atInt32, 4, 0, 4), Field("late", atInt32, 4, 1, 6),
                 Field("back", atInt32, 4, 1, -2)};
  TBufferVar* b = NewBuffer(open);
  int32_t access = 0;
  uint32_t size = 0;
  // T starts at 4 and its element is 4 bytes wide, so element 0 ends exactly at the size of 8 and
  // still fits. With a count of 0 the field can be named with or without an index.
  EXPECT_EQ(Resolve(*b, {Step("t", true)}, {0}, false, access, size), b->Block + 4);
  EXPECT_EQ(Resolve(*b, {Step("t")}, {}, false, access, size), b->Block + 4);
  const char* beyond = "Attempt to access beyond buffer limits";
  // Element 1 would cover bytes 8 to 11, and element -2 would start at -4, so both ends of the
  // block are checked.
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("t", true)}, {1}, false, access, size); }), beyond);
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("t", true)}, {-2}, false, access, size); }), beyond);
  // 4 + 4 * 2147483647 is 8589934592, or 2 to the power 33. Cut to 32 bits that would be 0 and
  // look like a valid offset, so the sum has to be made in a wider type.
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("t", true)}, {INT_MAX}, false, access, size); }),
            beyond);
  // Late starts inside the block but needs bytes 6 to 9 of 8, so the end of a field matters as
  // well as its start.
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("late")}, {}, false, access, size); }), beyond);
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("back")}, {}, false, access, size); }), beyond);
  EXPECT_EQ(MessageOf([&] {
              // T has a count of 0 and takes no value, so the first value goes to Late and meets
              // the same limit as a resolved path.
              b->Initialize(std::vector<TVar>{TVar::FromInt(1), TVar::FromInt(2)});
            }),
            beyond);
}

TEST_F(TBufferTest, TypedReferencesIntoTheOwnBlockAreHeldToIt) {
  TBufferVar* b = NewBuffer(record);
  // The reference is made from an address, a size and an access type, without the buffer itself.
  // Bytes 47 to 50 are the last four of the block, so this store just fits.
  TVar inside = TVar::MemRef(b->Block + 47, 4, atUInt32);
  inside.StoreToMemory(TVar::FromInt(0x01020304));
  EXPECT_EQ(ReadAt<uint32_t>(*b, 47), 0x01020304u);
  // Bytes 49 to 52 begin inside the 51-byte block and end outside it.
  TVar across = TVar::MemRef(b->Block + 49, 4, atInt32);
  EXPECT_EQ(MessageOf([&] { across.StoreToMemory(TVar::FromInt(1)); }),
            "Attempt to access beyond buffer limits");
}

TEST_F(TBufferTest, RedefiningKeepsAnOwnBlockOnlyForTheSameSize) {
  TBufferVar* b = NewBuffer(record);
  char* first = b->Block;
  first[3] = 'x';
  // The size is again 51, so the block stays at its address, and earlier field addresses remain
  // valid while the contents are lost.
  b->Define(nullptr, &record, atInt32, 0, "B1", TVar(), 0, -1, -1);
  EXPECT_EQ(b->Block, first);
  EXPECT_EQ(first[3], '\0') << "a kept block is zero-filled again";

  TBufferType small;
  small.Size = 4;
  small.Fields = {Field("v", atInt32, 4, 1, 0)};
  // Another size needs another block, and the registry entry must follow it, or the limit checks
  // would use the old size.
  b->Define(nullptr, &small, atInt32, 0, "B1", TVar(), 0, -1, -1);
  EXPECT_EQ(b->BlockSize, 4u);
  EXPECT_EQ(b->Layout, &small);
  EXPECT_EQ(MemoryBlocks().Find(b->Block)->Size, 4u);

  // Pointing at outside memory gives the block up.
  char outside[16] = {};
  b->Define(nullptr, &small, atInt32, 0, "B1", TVar(), 0, reinterpret_cast<intptr_t>(outside), -1);
  EXPECT_FALSE(b->OwnsBlock());
  EXPECT_EQ(b->Data, outside);
  int32_t access = 0;
  uint32_t size = 0;
  EXPECT_EQ(Resolve(*b, {Step("v")}, {}, false, access, size), outside);
}

TEST_F(TBufferTest, ABufferCannotPointIntoItsOwnBlock) {
  TBufferVar* b = NewBuffer(record);
  char* block = b->Block;
  // Taking an outside address gives up the own block, so an address within it would leave Data
  // pointing at freed memory. The first and last byte are tried, and a refusal must leave the
  // buffer as it was.
  for (intptr_t at : {reinterpret_cast<intptr_t>(block), reinterpret_cast<intptr_t>(block + 50)}) {
    EXPECT_EQ(MessageOf([&] { b->Define(nullptr, &record, atInt32, 0, "B1", TVar(), 0, at, -1); }),
              "Buffer variable cannot point to parts of its internal buffer");
    EXPECT_EQ(b->Block, block);
    EXPECT_EQ(b->Data, block);
  }
  // The byte just past the block is not part of it.
  b->Define(nullptr, &record, atInt32, 0, "B1", TVar(), 0, reinterpret_cast<intptr_t>(block + 51),
            -1);
  EXPECT_FALSE(b->OwnsBlock());
}

TEST_F(TBufferTest, DefinitionNumbersNameTheRunningCodesLayouts) {
  TCodes code;
  auto* first = new TBufferType;
  first->Size = 2;
  auto* second = new TBufferType;
  second->Size = 12;
  code.BufferDefs = {first, second};

  TBufferVar* b = TBufferVar::Create(value);
  // With no layout passed, the last argument picks one from the code's BufferDefs, counting from
  // 0, so 1 means the second. Init kind 1 stores the value as text.
  b->Define(&code, nullptr, -5, 1, "Callee", TVar::FromString("user32"), 1, -1, 1);
  EXPECT_EQ(b->Layout, second);
  EXPECT_EQ(b->BlockSize, 12u);
  EXPECT_EQ(b->InitText, "user32");
  EXPECT_EQ(b->Name, "Callee");
  EXPECT_EQ(b->AccessType, -5);
  EXPECT_EQ(b->Flag, 1);
  EXPECT_EQ(b->InitKind, 1);

  // Set to a value that the next Define has to reset.
  b->Extra = 99;
  // Init kind 2 stores the value as a number, and "$10" is read as hexadecimal, giving 16.
  b->Define(&code, nullptr, -3, 0, "Callee", TVar::FromString("$10"), 2, -1, 0);
  EXPECT_EQ(b->Layout, first);
  EXPECT_EQ(b->InitInt, 16);
  EXPECT_EQ(b->InitText, "user32") << "kind 2 leaves the text";
  EXPECT_EQ(b->Extra, 0);

  // No such definition: no layout and no memory left behind.
  for (int32_t missing : {2, -1}) {
    // Defines a valid buffer first in each round, so there is a block that the failing definition
    // has to release.
    b->Define(&code, nullptr, -3, 0, "Callee", TVar(), 0, -1, 0);
    ASSERT_TRUE(b->OwnsBlock());
    b->Define(&code, nullptr, -3, 0, "Callee", TVar(), 0, -1, missing);
    EXPECT_EQ(b->Layout, nullptr);
    EXPECT_FALSE(b->OwnsBlock());
    EXPECT_EQ(b->Data, nullptr);
    int32_t access = 0;
    uint32_t size = 0;
    EXPECT_EQ(MessageOf([&] { Resolve(*b, {}, {}, false, access, size); }),
              "Uninitialized Buffer variable (Callee)");
  }
}

TEST_F(TBufferTest, AssigningCopiesAnOwnBlockAndSharesOutsideMemory) {
  TBufferVar* b = NewBuffer(record);
  b->InitText = "kernel32";
  b->Extra = 7;
  // Four bytes include the terminating zero, and they land in field S at offset 25.
  std::memcpy(b->Block + 25, "abc", 4);

  TVar copyValue;
  TBufferVar* copy = TBufferVar::Create(copyValue);
  copy->Assign(*b);
  ASSERT_TRUE(copy->OwnsBlock());
  EXPECT_NE(copy->Block, b->Block);
  EXPECT_EQ(copy->Data, copy->Block);
  EXPECT_EQ(std::memcmp(copy->Block, b->Block, 51), 0);
  EXPECT_EQ(copy->Layout, &record);
  EXPECT_EQ(copy->InitText, "kernel32");
  EXPECT_EQ(copy->Name, "B1");
  EXPECT_EQ(copy->Extra, 7);
  EXPECT_NE(MemoryBlocks().Find(copy->Block), nullptr);
  // Writing to the copy must not show in the original, which proves the two blocks are separate.
  copy->Block[25] = 'z';
  EXPECT_EQ(b->Block[25], 'a');

  char outside[51] = {};
  TVar pointerValue;
  TBufferVar* pointing = TBufferVar::Create(pointerValue);
  pointing->Define(nullptr, &record, atInt32, 0, "P", TVar(), 0,
                   reinterpret_cast<intptr_t>(outside), -1);
  // The copy owns a block at this point and has to free it before sharing the other buffer's
  // memory; TearDown's counts would show a leak.
  copy->Assign(*pointing);
  EXPECT_FALSE(copy->OwnsBlock());
  EXPECT_EQ(copy->Data, outside);
  // Assigning a buffer to itself must not drop what it points at.
  copy->Assign(*copy);
  EXPECT_EQ(copy->Data, outside);
  // These two buffers live outside the fixture's value, so they are cleared here, before TearDown
  // counts.
  copyValue.Clear();
  pointerValue.Clear();
}

TEST_F(TBufferTest, InitializeWritesEachAccessTypeWithinItsField) {
  TBufferType all;
  all.Size = 40;
  all.Fields = {Field("b", atUInt8, 1, 1, 0),   Field("h", atInt16, 2, 1, 1),
                Field("u", atUInt16, 2, 1, 3),  Field("i", atInt32, 4, 1, 5),
                Field("l", atUInt32, 4, 1, 9),  Field("q", atInt64, 8, 1, 13),
                Field("f", atDouble, 8, 1, 21), Field("s", atZString, 3, 1, 29),
                Field("p", atPointer, 8, 1, 32)};
  TBufferVar* b = NewBuffer(all);
  // Replaces the zero fill with a visible pattern, so a byte that was not written cannot pass for
  // a stored zero.
  std::memset(b->Block, 0xAA, 40);
  const int64_t big = (int64_t{1} << 40) + 1;
  const int64_t pointer = 0x1122334455667788;
  // Values are matched to fields by position and converted to the field's type, whatever type they
  // have themselves. Integers too wide for a field keep their low bits: 300 becomes 300 - 256 = 44
  // in a byte, and 70000 becomes 4464 in a word.
  b->Initialize(std::vector<TVar>{TVar::FromInt(300), TVar::FromInt(-2), TVar::FromInt(70000),
                                  TVar::FromString("-5"), TVar::FromFloat(4294967295.0L),
                                  TVar::FromInt64(big), TVar::FromFloat(1.25L),
                                  TVar::FromString("Hello"), TVar::FromInt64(pointer)});
  EXPECT_EQ(ReadAt<uint8_t>(*b, 0), 44);
  EXPECT_EQ(ReadAt<int16_t>(*b, 1), -2);
  EXPECT_EQ(ReadAt<uint16_t>(*b, 3), 70000 & 0xFFFF);
  EXPECT_EQ(ReadAt<int32_t>(*b, 5), -5);
  EXPECT_EQ(ReadAt<uint32_t>(*b, 9), 0xFFFFFFFFu);
  EXPECT_EQ(ReadAt<int64_t>(*b, 13), big);
  EXPECT_EQ(ReadAt<double>(*b, 21), 1.25);
  // The three bytes are filled with letters and no terminating zero is stored, since the next byte
  // already belongs to P.
  EXPECT_EQ(std::string(b->Block + 29, 3), "Hel") << "a text is cut at the field's end";
  EXPECT_EQ(ReadAt<int64_t>(*b, 32), pointer) << "pointers are 8 bytes";

  // A text that fits keeps its terminating zero and touches nothing after it.
  std::memset(b->Block, 0xAA, 40);
  // Seven zeros use up the fields before S, so the text is the eighth value. P gets none and must
  // keep its pattern.
  std::vector<TVar> upToText(7, TVar::FromInt(0));
  upToText.push_back(TVar::FromString("Hi"));
  b->Initialize(upToText);
  // The length is given because a string built from the literal alone would stop at the zero.
  EXPECT_EQ(std::string(b->Block + 29, 3), std::string("Hi\0", 3));
  EXPECT_EQ(static_cast<unsigned char>(b->Block[32]), 0xAA);
}

TEST_F(TBufferTest, UnsignedFieldsTakeTheLow32BitsOfTheRoundedValue) {
  TBufferType one;
  one.Size = 4;
  one.Fields = {Field("l", atUInt32, 4, 1, 0)};
  TBufferVar* b = NewBuffer(one);
  struct Case {
    TVar value;
    uint32_t stored;
  };
  // The value is rounded to a whole number first, with halves going to the even neighbour: 2.5
  // gives 2 and 3.5 gives 4. Only then are the low 32 bits taken, so 4294967296 gives 0 and -1
  // gives all ones. Going through a signed 32-bit integer would spoil 3000000000.
  const Case cases[] = {
      {TVar::FromFloat(4294967295.0L), 0xFFFFFFFFu},
      {TVar::FromFloat(3000000000.4L), 3000000000u},
      {TVar::FromInt64(3000000000), 3000000000u},
      {TVar::FromString("4294967296"), 0u},
      {TVar::FromInt(-1), 0xFFFFFFFFu},
      {TVar::FromFloat(2.5L), 2u},
      {TVar::FromFloat(3.5L), 4u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.GetString().str());
    b->Initialize(std::span<const TVar>(&c.value, 1));
    EXPECT_EQ(ReadAt<uint32_t>(*b, 0), c.stored);
  }
}

TEST_F(TBufferTest, InitializeConsumesValuesFieldByFieldAndRefusesLeftovers) {
  TBufferType two;
  two.Size = 8;
  two.Fields = {Field("first", atInt32, 4, 1, 0), Field("second", atInt32, 4, 1, 4)};
  TBufferVar* b = NewBuffer(two);

  // Fewer values than fields is allowed; the rest keep what they held, here the zeros from Define.
  b->Initialize(std::vector<TVar>{TVar::FromInt(11)});
  EXPECT_EQ(ReadAt<int32_t>(*b, 0), 11);
  EXPECT_EQ(ReadAt<int32_t>(*b, 4), 0);

  EXPECT_EQ(
      MessageOf([&] {
        b->Initialize(std::vector<TVar>{TVar::FromInt(1), TVar::FromInt(2), TVar::FromInt(3)});
      }),
      "BUFFER Initialiazation values more than needed");
  // The surplus is noticed only after the fields are filled, so the first two values stay stored
  // despite the error.
  EXPECT_EQ(ReadAt<int32_t>(*b, 0), 1);
  EXPECT_EQ(ReadAt<int32_t>(*b, 4), 2);

  TVar other;
  TBufferVar* undefined = TBufferVar::Create(other);
  undefined->Initialize({}); // nothing to write: no layout needed
  EXPECT_EQ(MessageOf([&] { undefined->Initialize(std::vector<TVar>{TVar::FromInt(1)}); }),
            "Uninitialized Buffer variable");
  other.Clear();
}

TEST_F(TBufferTest, InitializeFillsNestedRecordsDepthFirst) {
  TBufferType pair;
  pair.Size = 2;
  pair.Fields = {Field("x", atUInt8, 1, 1, 0), Field("y", atUInt8, 1, 1, 1)};
  TBufferType outer;
  outer.Size = 8;
  // Seven values fill bytes 0 to 6 in order: K takes 1, g(0) takes 2 and 3, g(1) takes 4 and 5,
  // and Z takes 6 and 7. None has a count of 0 and takes nothing, although it shares offset 5 with
  // Z.
  outer.Fields = {Field("k", atUInt8, 1, 1, 0), Field("g", atBlock, 2, 2, 1, &pair),
                  Field("none", atUInt8, 1, 0, 5), Field("z", atUInt8, 1, 2, 5)};
  TBufferVar* b = NewBuffer(outer);
  std::vector<TVar> values;
  for (int i = 1; i <= 7; ++i)
    values.push_back(TVar::FromInt(i));
  b->Initialize(values);
  EXPECT_EQ(std::vector<char>(b->Block, b->Block + 7), (std::vector<char>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TBufferTest, RecordsThatTakeNoValuesArePassedOverAtOnce) {
  // A layout that contains itself (a definition naming its own number) and a
  // huge record without a layout: neither may loop or recurse without end.
  TBufferType loop;
  loop.Size = 2;
  // Self and Gap have elements of size 0 and take no values, so 1 goes to A and 2 to B. Visiting
  // the elements of Gap one by one would mean 2147483647 rounds.
  loop.Fields = {Field("a", atUInt8, 1, 1, 0), Field("self", atBlock, 0, 3, 1, &loop),
                 Field("gap", atBlock, 0, INT_MAX, 1), Field("b", atUInt8, 1, 1, 1)};
  TBufferVar* b = NewBuffer(loop);
  b->Initialize(std::vector<TVar>{TVar::FromInt(1), TVar::FromInt(2)});
  EXPECT_EQ(b->Block[0], 1);
  EXPECT_EQ(b->Block[1], 2);
}

TEST_F(TBufferTest, ClearingFreesTheOwnBlockAndLeavesTheBufferUndefined) {
  TBufferVar* b = NewBuffer(record);
  // Kept because Clear drops the buffer's own pointer; afterwards it serves only as an address to
  // look up.
  char* block = b->Block;
  b->Clear();
  EXPECT_FALSE(b->OwnsBlock());
  EXPECT_EQ(MemoryBlocks().Find(block), nullptr);
  int32_t access = 0;
  uint32_t size = 0;
  EXPECT_EQ(MessageOf([&] { Resolve(*b, {Step("a")}, {}, false, access, size); }),
            "Uninitialized Buffer variable (B1)");

  // A buffer over outside memory has nothing of its own to free.
  char outside[51] = {};
  b->Define(nullptr, &record, atInt32, 0, "B1", TVar(), 0, reinterpret_cast<intptr_t>(outside), -1);
  b->Clear();
  // Unlike a buffer with its own block, this one stays defined after Clear and still finds D at
  // offset 17 of the outside memory.
  EXPECT_EQ(Resolve(*b, {Step("d")}, {}, false, access, size), outside + 17);
}

TEST_F(TBufferTest, ArgumentBytesCountEightForDoublesAndFourForTheRest) {
  // The terms stand for A, W, D, S, P and N. A field counts once whatever its count or size, so
  // the 16-byte array W adds 4, and so does the 8-byte pointer P.
  EXPECT_EQ(record.ArgumentBytes(), 4 + 4 + 8 + 4 + 4 + 4);
  TBufferType empty;
  EXPECT_EQ(empty.ArgumentBytes(), 0);
}

} // namespace
