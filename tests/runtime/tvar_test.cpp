/*
 * Checks how a TVar reads as another kind, converts in place, passes its object on by assignment
 * or move, and loads or stores typed memory. Scalar cases use the From functions, ownership cases
 * hang Counted and Owned objects on a value, and memory cases point MemRef at local buffers.
 * Expected run-time errors are compared as the texts MessageOf returns. The fixture zeroes both
 * Alive counters before a test and demands zero afterwards. A TVar going out of scope does not
 * release its object, so a test has to clear or hand on what it made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/floattext.h"
#include "runtime/UExprTp.h"
#include "standins.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::Counted;
using torvan::test::MessageOf;
using torvan::test::Owned;

namespace {

class TVarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are static, so objects left over from an earlier failing test would otherwise
    // be counted against this one.
    Counted::Alive = 0;
    Owned::Alive = 0;
  }
  void TearDown() override {
    EXPECT_EQ(Counted::Alive, 0) << "a counted object leaked or was freed twice";
    EXPECT_EQ(Owned::Alive, 0) << "an owned object leaked or was freed twice";
  }
};

TEST_F(TVarTest, ReadsEveryScalarKind) {
  struct Case {
    TVar value;
    int32_t asInt;
    int64_t asInt64;
    long double asFloat;
    const char* asText;
  };
  // Halves round to the even neighbour: 12.5 gives 12 but 13.5 gives 14, and -3.5 gives -4. The K
  // suffix multiplies by 1000 and $ starts a hexadecimal number. GetString hands a text back as
  // written, so 1K stays 1K. A 64-bit integer read by GetInt keeps its low 32 bits, so 2^32 + 5
  // reads as 5.
  const Case cases[] = {
      {TVar::FromString("12.5"), 12, 12, 12.5L, "12.5"},
      {TVar::FromString("13.5"), 14, 14, 13.5L, "13.5"},
      {TVar::FromString("1K"), 1000, 1000, 1000.0L, "1K"},
      {TVar::FromString("$FF"), 255, 255, 255.0L, "$FF"},
      {TVar::FromString(""), 0, 0, 0.0L, ""},
      {TVar::FromFloat(2.5L), 2, 2, 2.5L, "2.5"},
      {TVar::FromFloat(-3.5L), -4, -4, -3.5L, "-3.5"},
      {TVar::FromInt(-1), -1, -1, -1.0L, "-1"},
      {TVar::FromInt64((int64_t{1} << 32) + 5), 5, (int64_t{1} << 32) + 5, 4294967301.0L,
       "4294967301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asText);
    EXPECT_EQ(c.value.GetInt(), c.asInt);
    EXPECT_EQ(c.value.GetInt64(), c.asInt64);
    EXPECT_EQ(c.value.GetFloat(), c.asFloat);
    EXPECT_EQ(c.value.GetString(), c.asText);
  }
}

// 3e9 is above 2147483647, yet the result is neither clamped to the maximum nor cut to its low
// bits as a 64-bit integer would be. It becomes the smallest integer of the width read, and NaN
// does the same. The text 1e20 shows that a numeric text takes the same path.
TEST_F(TVarTest, OutOfRangeFloatsGiveIntegerIndefinite) {
  EXPECT_EQ(TVar::FromFloat(3e9L).GetInt(), INT32_MIN);
  EXPECT_EQ(TVar::FromFloat(-1e30L).GetInt64(), INT64_MIN);
  EXPECT_EQ(TVar::FromFloat(std::numeric_limits<long double>::quiet_NaN()).GetInt(), INT32_MIN);
  EXPECT_EQ(TVar::FromString("1e20").GetInt(), INT32_MIN);
}

// The suffix is case-sensitive: 1K reads as 1000 in the table above, while 2k is refused. The
// message quotes the whole text, not just the offending character.
TEST_F(TVarTest, TextThatIsNotANumberRaisesTheScannerError) {
  EXPECT_EQ(MessageOf([] { TVar::FromString("abc").GetInt(); }), "Invalid numeric format (abc)");
  EXPECT_EQ(MessageOf([] { TVar::FromString("2k").GetFloat(); }), "Invalid numeric format (2k)");
}

TEST_F(TVarTest, ArraysAndStructuresRefuseScalarReads) {
  TVar array, structure;
  Counted::Make(array, vkArray);
  Counted::Make(structure, vkStruct);
  // Both kinds go through the same reads, and the conversion comes last so that the kind check
  // after it would notice a value changed before the error was raised.
  for (auto* v : {&array, &structure}) {
    const char* message = v == &array ? "This variable can be accesses only as an array"
                                      : "This variable can be accessed only through fields";
    EXPECT_EQ(MessageOf([&] { v->GetInt(); }), message);
    EXPECT_EQ(MessageOf([&] { v->GetInt64(); }), message);
    EXPECT_EQ(MessageOf([&] { v->GetFloat(); }), message);
    EXPECT_EQ(MessageOf([&] { v->GetString(); }), message);
    EXPECT_EQ(MessageOf([&] { v->ConvertTo(vkFloat); }), message);
    EXPECT_EQ(v->Kind, v == &array ? vkArray : vkStruct) << "a failed conversion changes nothing";
  }
  array.Clear();
  structure.Clear();
}

TEST_F(TVarTest, OwnedObjectsReadAsZeroAndEmptyAndSurviveConversion) {
  TVar file;
  // The pointer is kept so that the end of the test can tell the original object from a
  // replacement.
  Owned* object = Owned::Make(file, vkFile);
  EXPECT_EQ(file.GetInt(), 0);
  EXPECT_EQ(file.GetFloat(), 0);
  EXPECT_EQ(file.GetString(), "");
  // Converting must neither read the pointer as a number nor drop the object.
  auto* x = static_cast<long double*>(file.ConvertTo(vkFloat));
  long double read;
  // The number occupies ten bytes, while a long double variable takes sixteen on x86-64. Copying
  // sizeof(read) would also take six bytes that are not part of the number.
  std::memcpy(&read, x, 10);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(*static_cast<AnsiString*>(file.ConvertTo(vkString)), "");
  EXPECT_EQ(file.Kind, vkFile);
  EXPECT_EQ(file.Object(), object);
  file.Clear();
  // A cleared value is a plain integer. Many checks in these tests use vkInt as the sign that a
  // slot has given up its object.
  EXPECT_EQ(file.Kind, vkInt);
}

// refToRef leads to ref, which is itself a reference, and there the reader stops with zero and an
// empty text instead of going on to 42. Following a single step also means that references
// pointing at one another cannot trap a reader in a loop.
TEST_F(TVarTest, ReferencesAreFollowedOneLevel) {
  TVar target = TVar::FromInt(42), ref, refToRef;
  ref.SetRef(&target);
  refToRef.SetRef(&ref);
  EXPECT_EQ(ref.GetInt(), 42);
  EXPECT_EQ(ref.GetString(), "42");
  EXPECT_EQ(refToRef.GetInt(), 0);
  EXPECT_EQ(refToRef.GetString(), "");
}

TEST_F(TVarTest, ConvertsInPlace) {
  TVar v = TVar::FromString("12.5");
  // The returned pointer is typed by the kind asked for, so the cast has to match the argument of
  // ConvertTo. 12.5 becomes 12 by the same rounding to even as GetInt.
  EXPECT_EQ(*static_cast<int32_t*>(v.ConvertTo(vkInt)), 12);
  EXPECT_EQ(v.Kind, vkInt);
  // The old text must go when the kind changes, or the integer would carry it along.
  EXPECT_TRUE(v.Text.empty());

  v = TVar::FromInt(-7);
  EXPECT_EQ(*static_cast<int64_t*>(v.ConvertTo(vkInt64)), -7);
  // This starts from the 64-bit integer the line before left in v, so the value passes through
  // three kinds without losing its sign.
  EXPECT_EQ(*static_cast<AnsiString*>(v.ConvertTo(vkString)), "-7");
  EXPECT_EQ(v.Kind, vkString);

  v = TVar::FromFloat(0.1L);
  // 0.1 has no exact binary form. The conversion must round to the short decimal text instead of
  // printing the digits of the stored approximation.
  EXPECT_EQ(*static_cast<AnsiString*>(v.ConvertTo(vkString)), "0.1");

  v = TVar::FromInt(3);
  // With vkNoConvert the result is the address of the TVar itself and not of a number or text
  // inside it, so a caller must cast it differently from the other results.
  EXPECT_EQ(v.ConvertTo(vkNoConvert), &v);
  EXPECT_EQ(v.Kind, vkInt);
}

TEST_F(TVarTest, ConvertingAMemoryReferenceLeavesTheReference) {
  int32_t cell = 77;
  TVar ref = TVar::MemRef(&cell, 4, atInt32);
  // Only the returned text is converted. Turning ref itself into a text would cut its tie to cell,
  // and a later assignment through it would no longer reach the memory.
  auto* text = static_cast<AnsiString*>(ref.ConvertTo(vkString));
  EXPECT_EQ(*text, "77");
  EXPECT_EQ(ref.Kind, vkMemRef);
  EXPECT_EQ(ref.MemAddress(), &cell);
}

// ---- assignment ------------------------------------------------------------

TEST_F(TVarTest, AssigningATemporaryArrayMovesIt) {
  TVar temp, target;
  // The third argument marks the array as a temporary, which is what lets Assign take it over
  // instead of sharing it.
  Counted* array = Counted::Make(temp, vkArray, true);
  target.Assign(temp);
  EXPECT_EQ(temp.Kind, vkInt);
  EXPECT_EQ(target.Kind, vkArray);
  EXPECT_EQ(target.RefObject(), array);
  // The count stays at 1 because the holder changed and none was added. The temporary mark must
  // not travel along: with it, a ReleaseTemp on target would free an array that a named variable
  // still uses.
  EXPECT_EQ(array->RefCount, 1);
  EXPECT_FALSE(target.IsTemporary());
  target.Clear();
}

TEST_F(TVarTest, AssigningANamedArraySharesItAndWritesCopy) {
  TVar a, b;
  Counted* array = Counted::Make(a);
  array->Items.push_back(TVar::FromInt(1));
  // A named source is shared by raising the count from 1 to 2, and no element is copied at this
  // point.
  b.Assign(a);
  EXPECT_EQ(b.RefObject(), array);
  EXPECT_EQ(array->RefCount, 2);

  // Whoever writes must separate the value first. MakeUnique gives b its own copy and takes the
  // count of the original from 2 back to 1. Without it the write below would show through a as
  // well.
  b.MakeUnique();
  ASSERT_NE(b.RefObject(), array);
  EXPECT_EQ(array->RefCount, 1);
  static_cast<Counted*>(b.RefObject())->Items[0] = TVar::FromInt(2);
  EXPECT_EQ(array->Items[0].GetInt(), 1) << "the other holder is unchanged";
  a.Clear();
  b.Clear();
}

TEST_F(TVarTest, AssigningAnArrayToItselfChangesNothing) {
  TVar a, alias;
  Counted* array = Counted::Make(a);
  // Releasing the old content before taking the new would drop the count from 1 to 0 and free the
  // array that is about to be assigned.
  a.Assign(a);
  EXPECT_EQ(array->RefCount, 1);
  alias = a; // an uncounted record copy, as the value stack makes
  // The two records are different but hold the same object, so comparing record addresses would
  // not catch this case. alias holds no count of its own, which is why only a is cleared at the
  // end.
  a.Assign(alias);
  EXPECT_EQ(a.RefObject(), array);
  EXPECT_EQ(array->RefCount, 1);
  a.Clear();
}

TEST_F(TVarTest, AssigningAPartOfTheTargetTakesThePartFirst) {
  // s := s.sub, where the target's structure is the only holder of sub.
  TVar s;
  Counted* outer = Counted::Make(s, vkStruct);
  outer->Items.emplace_back();
  Counted* inner = Counted::Make(outer->Items[0], vkStruct);
  inner->Items.push_back(TVar::FromString("kept"));
  // inner is held only by outer, and outer only by s. Releasing outer first would free inner along
  // with it, so inner has to be secured before. A final count of 1 shows that outer's hold is
  // gone, and outer must not be used from here on.
  s.Assign(outer->Items[0]);
  ASSERT_EQ(s.RefObject(), inner);
  EXPECT_EQ(inner->RefCount, 1);
  EXPECT_EQ(inner->Items[0].GetString(), "kept");

  // a := a[1] with a plain element.
  TVar a;
  Counted* array = Counted::Make(a);
  array->Items.push_back(TVar::FromString("first"));
  // The source element lives inside the array this assignment frees, so its text has to be taken
  // before the array goes. Nothing is left to clear in a afterwards.
  a.Assign(array->Items[0]);
  EXPECT_EQ(a.Kind, vkString);
  EXPECT_EQ(a.GetString(), "first");
  s.Clear();
}

// An owned object has no count, so a second holder would free it a second time. Assign refuses
// instead, and file remains the one holder.
TEST_F(TVarTest, OwnedObjectsAreNeverShared) {
  TVar file, copy;
  Owned::Make(file, vkFile);
  EXPECT_EQ(MessageOf([&] { copy.Assign(file); }), "Operation not supported");
  EXPECT_EQ(copy.Kind, vkString);
  // A plain value assigned over an owned object lets the object go.
  TVar five = TVar::FromInt(5);
  // Assign frees the owned object itself, so Alive is already zero here without a call of Clear.
  file.Assign(five);
  EXPECT_EQ(file.GetInt(), 5);
  EXPECT_EQ(Owned::Alive, 0);
}

TEST_F(TVarTest, ArraysCannotBeAssignedToReferencesOfOtherKinds) {
  TVar array;
  Counted::Make(array);
  int32_t cell = 0;
  // Assigning to a memory reference is a store into its cell, and an array has no form as a 32-bit
  // integer. The refused array still belongs to its variable and must be cleared there.
  TVar ref = TVar::MemRef(&cell, 4, atInt32);
  EXPECT_EQ(MessageOf([&] { ref.Assign(array); }), "Operation not supported");
  array.Clear();
}

TEST_F(TVarTest, AssignObjectCopiesOrMoves) {
  TVar a, b, temp;
  Counted* array = Counted::Make(a);
  array->Items.push_back(TVar::FromInt(1));
  // Unlike Assign, this gives b an object of its own at once: the count of the original stays at 1
  // and the elements are copied.
  b.AssignObject(a, false);
  ASSERT_NE(b.RefObject(), array);
  EXPECT_EQ(array->RefCount, 1);
  EXPECT_EQ(static_cast<Counted*>(b.RefObject())->Items[0].GetInt(), 1);

  Counted* moved = Counted::Make(temp, vkArray, true);
  // b still holds the copy made above, which has to be released before the new array is taken; the
  // fixture's count would show it otherwise. The temporary mark is kept here, whereas Assign drops
  // it.
  b.AssignObject(temp, true);
  EXPECT_EQ(b.RefObject(), moved);
  EXPECT_TRUE(b.IsTemporary());
  EXPECT_EQ(temp.Kind, vkInt);
  a.Clear();
  b.Clear();
}

TEST_F(TVarTest, MoveAndAssignNewMarkTemporaries) {
  TVar a, moved, fresh;
  Counted* array = Counted::Make(a);
  // Move empties even a named source and marks the result as a temporary. The count stays at 1
  // because there is still one holder.
  moved.Move(a);
  EXPECT_EQ(a.Kind, vkInt);
  EXPECT_EQ(moved.RefObject(), array);
  EXPECT_TRUE(moved.IsTemporary());

  fresh.AssignNew(moved); // a temporary source moves again
  EXPECT_EQ(fresh.RefObject(), array);
  EXPECT_TRUE(fresh.IsTemporary());
  EXPECT_EQ(array->RefCount, 1);
  // This frees the array only because the mark survived both moves. If it had been lost, the array
  // would stay alive and the fixture would report it.
  fresh.ReleaseTemp();
  EXPECT_EQ(fresh.Kind, vkInt);

  // An owned object moves too: one holder afterwards, never two.
  TVar file, movedFile;
  Owned* object = Owned::Make(file, vkFile);
  movedFile.Move(file);
  EXPECT_EQ(file.Kind, vkInt);
  EXPECT_EQ(file.V1, 0);
  EXPECT_EQ(movedFile.Object(), object);
  // After the move this must do nothing. A pointer left in V1 would free the object here and again
  // through movedFile.
  file.Clear();
  movedFile.Clear();
}

// The call leaves a named array alone, so it can be made on a value without first asking whether
// that value is a temporary.
TEST_F(TVarTest, ReleaseTempOnlyReleasesTemporaries) {
  TVar named, temp;
  Counted::Make(named);
  Counted::Make(temp, vkArray, true);
  named.ReleaseTemp();
  temp.ReleaseTemp();
  EXPECT_EQ(named.Kind, vkArray);
  EXPECT_EQ(temp.Kind, vkInt);
  named.Clear();
}

TEST_F(TVarTest, ReleaseTempAutomationOnlyReleasesMarkedTemporaries) {
  TVar temp, member;
  Owned::Make(temp, vkAutoValue);
  // V2 tells the two apart: -1 marks the temporary, while another value such as 0x1000 below
  // leaves the object in place.
  temp.V2 = -1;
  Owned* object = Owned::Make(member, vkAutoValue);
  member.V2 = 0x1000; // a member chain, not a temporary
  temp.ReleaseTempAutomation();
  member.ReleaseTempAutomation();
  EXPECT_EQ(temp.Kind, vkInt);
  EXPECT_EQ(member.Kind, vkAutoValue);
  // member still points at the object, as the release left it alone. It is deleted directly so
  // that Alive gets back to zero.
  delete object;
}

TEST_F(TVarTest, EmptyObjectResetsSharedAndSoleObjects) {
  TVar a, b;
  Counted* array = Counted::Make(a);
  array->Items.push_back(TVar::FromInt(1));
  b.Assign(a);
  b.EmptyObject(); // shared: b gets a fresh empty one, a keeps its contents
  ASSERT_NE(b.RefObject(), array);
  EXPECT_EQ(array->RefCount, 1);
  EXPECT_EQ(array->Items.size(), 1u);
  a.EmptyObject(); // sole: emptied in place
  EXPECT_EQ(a.RefObject(), array);
  EXPECT_TRUE(array->Items.empty());

  TVar file;
  Owned::Make(file);
  // SetUp does not reset Cleared, so only the difference from this value says something about the
  // call below.
  int cleared = Owned::Cleared;
  // An owned object is told to empty itself and stays in its slot, so it still has to be cleared
  // at the end.
  file.EmptyObject();
  EXPECT_EQ(Owned::Cleared, cleared + 1);
  EXPECT_EQ(file.Kind, vkFile);
  a.Clear();
  b.Clear();
  file.Clear();
}

// ---- typed memory ------------------------------------------------------------

TEST_F(TVarTest, LoadsAndStoresEveryAccessCode) {
  struct Case {
    int32_t access;
    uint32_t size;
    TVar stored;
    const char* bytes; // little-endian image written
    // The length is given apart because the images contain zero bytes: the one for 1.5 starts with
    // six of them, and a string comparison would stop at the first.
    size_t n;
    TVar loaded;
  };
  // The access code decides both width and sign. The bytes FE FF load as -2 through atInt16 but as
  // 65534 through atUInt16, and 0x1FF stored in one byte keeps only FF, or 255. An atUInt32 cell
  // loads as a float, because 4294967295 does not fit the signed 32-bit kind.
  const Case cases[] = {
      {atInt64, 8, TVar::FromInt64(-2), "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8, TVar::FromInt64(-2)},
      {atPointer, 8, TVar::FromInt64(0x1122334455667788), "\x88\x77\x66\x55\x44\x33\x22\x11", 8,
       TVar::FromInt64(0x1122334455667788)},
      {atInt16, 2, TVar::FromInt(-2), "\xFE\xFF", 2, TVar::FromInt(-2)},
      {atUInt16, 2, TVar::FromInt(-2), "\xFE\xFF", 2, TVar::FromInt(65534)},
      {atUInt8, 1, TVar::FromInt(0x1FF), "\xFF", 1, TVar::FromInt(255)},
      {atInt32, 4, TVar::FromString("-5"), "\xFB\xFF\xFF\xFF", 4, TVar::FromInt(-5)},
      {atUInt32, 4, TVar::FromFloat(4294967295.0L), "\xFF\xFF\xFF\xFF", 4,
       TVar::FromFloat(4294967295.0L)},
      {atDouble, 8, TVar::FromFloat(1.5L), "\x00\x00\x00\x00\x00\x00\xF8\x3F", 8,
       TVar::FromFloat(1.5L)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    unsigned char memory[16] = {};
    TVar ref = TVar::MemRef(memory, c.size, c.access);
    ref.StoreToMemory(c.stored);
    EXPECT_EQ(std::memcmp(memory, c.bytes, c.n), 0);
    TVar loaded;
    ref.LoadFromMemory(loaded);
    // The text alone would not tell a 32-bit integer from a 64-bit one or from a whole float, so
    // the kind is compared too.
    EXPECT_EQ(loaded.Kind, c.loaded.Kind);
    EXPECT_EQ(loaded.GetString(), c.loaded.GetString());
    EXPECT_EQ(ref.GetString(), c.loaded.GetString()) << "readers load a reference first";
  }
}

TEST_F(TVarTest, TextFieldsCutToTheirSize) {
  char memory[12];
  // The filler makes a byte written past the end of the field visible.
  std::memset(memory, 'x', sizeof memory);
  TVar small = TVar::MemRef(memory, 4, atZString);
  small.StoreToMemory(TVar::FromString("Hello"));
  // Four characters fill the field and leave no room for a terminating zero. The fifth byte keeps
  // its x, so the zero is dropped and not written past the end.
  EXPECT_EQ(std::string(memory, 5), "Hellx");
  EXPECT_EQ(small.MemSize(), 4u);
  EXPECT_EQ(small.GetString(), "Hell") << "an unterminated field ends at its size";

  std::memset(memory, 'x', sizeof memory);
  TVar large = TVar::MemRef(memory, 10, atZString);
  large.StoreToMemory(TVar::FromString("Hello"));
  EXPECT_EQ(std::string(memory, 7), std::string("Hello\0x", 7));
  // MemSize counts what the text uses, not the room it has: five characters and the zero make 6 of
  // 10. The x at index 6 shows that the rest of the field is not padded.
  EXPECT_EQ(large.MemSize(), 6u);
  EXPECT_EQ(large.GetString(), "Hello");
}

TEST_F(TVarTest, BlocksCopyOnlyBetweenEqualSizes) {
  char a[16] = "0123456789abcde", b[16] = {};
  TVar target = TVar::MemRef(b, 16, atBlock);
  TVar source8 = TVar::MemRef(a, 8, atBlock);
  // The message names the size of the target first and that of the source second.
  EXPECT_EQ(MessageOf([&] { target.StoreToMemory(source8); }),
            "Buffers to copy have different sizes (16 bytes against 8)");
  TVar source16 = TVar::MemRef(a, 16, atBlock);
  target.Assign(source16);
  EXPECT_EQ(std::memcmp(a, b, 16), 0);
  EXPECT_EQ(MessageOf([&] { target.StoreToMemory(TVar::FromInt(1)); }), "Operation not supported");
  TVar loaded;
  EXPECT_EQ(MessageOf([&] { target.LoadFromMemory(loaded); }), "Operation not supported");

  // Overlapping ranges copy as if through a temporary.
  char c[12] = "abcdefghijk";
  TVar low = TVar::MemRef(c, 8, atBlock), high = TVar::MemRef(c + 2, 8, atBlock);
  // Eight bytes move up by two within the same buffer. A plain copy from front to back would read
  // bytes it had just overwritten and give ababababab.
  high.StoreToMemory(low);
  EXPECT_EQ(std::string(c, 10), "ababcdefgh");
}

TEST_F(TVarTest, BadAddressesAreRunTimeErrorsNotCrashes) {
  // Address 0x10 is normally not mapped in a Linux process, so the access itself fails. The error
  // must say whether it was a read or a write and give the address in hexadecimal.
  TVar wild = TVar::MemRef(reinterpret_cast<void*>(0x10), 4, atInt32);
  EXPECT_EQ(MessageOf([&] { wild.GetInt(); }), "Access violation reading address $10");
  EXPECT_EQ(MessageOf([&] { wild.StoreToMemory(TVar::FromInt(1)); }),
            "Access violation writing address $10");
  TVar text = TVar::MemRef(nullptr, 100, atZString);
  EXPECT_EQ(MessageOf([&] { text.GetString(); }), "Access violation reading address $0");
  // A text field whose claimed size runs past the readable memory is read
  // up to its terminating zero, and no further.
  static const char hello[] = "hello";
  // The claimed size is almost 4 GB. Checking that whole range before reading would refuse a
  // perfectly readable text. The cast only removes const, as the text is just read.
  TVar huge = TVar::MemRef(const_cast<char*>(hello), 0xFFFFFFFFu, atZString);
  EXPECT_EQ(huge.GetString(), "hello");
}

TEST_F(TVarTest, AssigningThroughAMemoryReferenceStores) {
  int32_t cell = 0;
  TVar ref = TVar::MemRef(&cell, 4, atInt32);
  TVar value = TVar::FromString("123");
  ref.Assign(value);
  EXPECT_EQ(cell, 123);
  TVar plain;
  // Reading from a reference loads the value, so plain becomes an ordinary integer and not a
  // second reference to cell.
  plain.Assign(ref);
  EXPECT_EQ(plain.Kind, vkInt);
  EXPECT_EQ(plain.GetInt(), 123);
}

// ---- control properties and automation ------------------------------------------

struct FakeForm : TUDFormBase {
  AnsiString lastControl, lastText;
  int lastCode = 0, lastIndex = 0;
  AnsiString GetProperty(const AnsiString& control, int code,
                         std::span<const TVar> arguments) override {
    // The answer is built from what was passed in, so one comparison checks the control, the code
    // and the argument together.
    return control + ":" + IntToText(code) + ":" +
           IntToText(arguments.empty() ? 0 : arguments[0].GetInt());
  }
  void SetProperty(const AnsiString& control, int code, const AnsiString& text,
                   std::span<const TVar> arguments) override {
    lastControl = control;
    lastCode = code;
    lastText = text;
    lastIndex = arguments.empty() ? 0 : arguments[0].GetInt();
  }
};

TEST_F(TVarTest, ControlPropertiesReadAndWriteText) {
  FakeForm form;
  std::vector<TVar> arguments{TVar::FromInt(3)};
  TVar prop;
  // The record is filled by hand: Text names the control, V1 points to the form, V2 carries the
  // code and V3 points to the arguments. It owns neither form nor arguments, so both must outlive
  // it.
  prop.Kind = vkProperty;
  prop.Text = "Edit1";
  prop.V1 = reinterpret_cast<intptr_t>(&form);
  prop.V2 = 0x107; // only the low byte is the property
  prop.V3 = reinterpret_cast<intptr_t>(&arguments);
  EXPECT_EQ(prop.GetString(), "Edit1:7:3");
  TVar target;
  target.Assign(prop);
  EXPECT_EQ(target.Kind, vkString);
  EXPECT_EQ(target.GetString(), "Edit1:7:3");
  TVar value = TVar::FromFloat(2.5L);
  // Assigning to a property calls the form with the value as text and leaves prop a property.
  // 0x107 arrives as code 7 in both directions.
  prop.Assign(value);
  EXPECT_EQ(form.lastControl, "Edit1");
  EXPECT_EQ(form.lastCode, 7);
  EXPECT_EQ(form.lastText, "2.5");
  EXPECT_EQ(form.lastIndex, 3);
}

TEST_F(TVarTest, AnAutomationValueWithoutAnObjectReadsEmpty) {
  TVar value;
  // Only the kind is set here, so a reader has to check that there is an object before calling
  // into it.
  value.Kind = vkAutoValue;
  EXPECT_EQ(value.GetString(), "");
  EXPECT_EQ(value.GetInt(), 0);
}

TEST_F(TVarTest, ParsesTypeNames) {
  int32_t first = 0, second = 0;
  // The second number comes before the first in the parameter list, which is easy to swap in a
  // call: 12 goes to first and 34 to second.
  EXPECT_TRUE(ParseBufferName("BUFFER:12:34", second, first));
  EXPECT_EQ(first, 12);
  EXPECT_EQ(second, 34);
  EXPECT_TRUE(ParseFormName("FORM:5:6", second, first));
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  // A missing part or another prefix is answered with false, since the name is simply of another
  // sort. A name of the right shape with a part that is not a number raises an error instead, as
  // the last check shows.
  EXPECT_FALSE(ParseBufferName("BUFFER:12", second, first));
  EXPECT_FALSE(ParseBufferName("FORM:1:2", second, first));
  EXPECT_FALSE(ParseBufferName("BUFFER", second, first));
  EXPECT_THROW(ParseBufferName("BUFFER:x:2", second, first), EConvertError);
}

TEST(TVarLayout, IsFortyBytesWithTheFloatInTheFirstTenBytes) {
  EXPECT_EQ(sizeof(TVar), 40u);
  TVar v = TVar::FromFloat(1.0L / 3);
  // The float covers V1 and the low two bytes of V2. The mask keeps those 16 bits, and the pattern
  // above them must neither disturb a read nor be changed by a store.
  v.V2 = static_cast<intptr_t>((static_cast<uint64_t>(v.V2) & 0xFFFF) | 0xABCD0000u);
  EXPECT_EQ(v.FloatValue(), 1.0L / 3) << "bytes past the tenth are not part of the float";
  v.PutFloatValue(2.5L);
  EXPECT_EQ(static_cast<uint64_t>(v.V2) >> 16, 0xABCDu) << "a float store writes ten bytes only";
  EXPECT_EQ(v.FloatValue(), 2.5L);
}

} // namespace
