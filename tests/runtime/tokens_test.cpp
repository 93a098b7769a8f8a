/*
 * Exercises a growable store of fixed-size records and the token table that adds names, owned
 * values and streaming. Records are numbered from 1, and a lookup answers 0 for not found. A table
 * keeps its own copies of the arrays and function descriptors its tokens carry, which the tests
 * follow through Counted::Alive; where a table's end matters, it goes out of scope in an inner
 * block before the count is checked. Serialize works both ways, with false to write and true to
 * read, and the streaming tests feed it round trips, hand-made bytes and damaged data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/comfile.h"
#include "platform/floattext.h"
#include "runtime/UExprTp.h"
#include "standins.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::Counted;
using torvan::test::Owned;

using torvan::test::MessageOf;

namespace {

struct Plain {
  int32_t a, b;
};

struct PlainStore : TData {
  PlainStore(int32_t growth) : TData(sizeof(Plain), growth) {}
  // Item is untyped. The reference must not be kept across a call that can grow the store, since
  // records may move.
  Plain& At(int32_t i) { return *static_cast<Plain*>(Item(i)); }
};

TEST(TData, GrowsInWholeStepsWithZeroedRecords) {
  PlainStore store(10);
  for (int i = 1; i <= 10; ++i)
    store.At(store.AddEmpty()) = {i, -i};
  EXPECT_EQ(store.Capacity(), 10);
  EXPECT_EQ(store.AddEmpty(), 11);
  EXPECT_EQ(store.Capacity(), 20);
  // Only record 11 was added, yet 12 to 20 are read too: the whole new step must be zeroed when it
  // is made, not record by record.
  for (int i = 11; i <= 20; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(store.Item(i));
    for (size_t k = 0; k < sizeof(Plain); ++k)
      ASSERT_EQ(bytes[k], 0) << "record " << i;
  }
  EXPECT_EQ(store.At(10).b, -10);
  // Capacity is the count rounded up to whole steps of 10, with one step as the minimum: 3 gives
  // 10 and 25 gives 30.
  store.SetCount(3);
  EXPECT_EQ(store.Count(), 3);
  EXPECT_EQ(store.Capacity(), 10);
  store.SetCount(0);
  EXPECT_EQ(store.Capacity(), 10) << "a count of 0 keeps one growth step";
  store.SetCount(25);
  EXPECT_EQ(store.Capacity(), 30);
}

TEST(TData, CopyFromAppendsAndRefusesOtherRecordSizes) {
  PlainStore a(4), b(4);
  a.At(a.AddEmpty()) = {1, 2};
  a.At(a.AddEmpty()) = {3, 4};
  b.CopyFrom(&a);
  b.CopyFrom(nullptr);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.At(2).a, 3);
  a.CopyFrom(&a); // into itself: the records read must not move under the copy
  ASSERT_EQ(a.Count(), 4);
  EXPECT_EQ(a.At(3).a, 1);
  EXPECT_EQ(a.At(4).b, 4);
  TTokens tokens;
  EXPECT_EQ(MessageOf<Exception>([&] { tokens.CopyFrom(&a); }), "Invalid Copy");
  EXPECT_EQ(tokens.Count(), 0);
}

TToken Named(const char* name, int32_t key = 0) {
  TToken t;
  t.Name = name;
  t.Code = tcSimpleVar;
  t.Key = key;
  return t;
}

TEST(TTokens, IndexOfFindsTheLastNameWithoutRegardToCase) {
  TTokens table;
  table.Add(Named("Alpha", 1));
  table.Add(Named("beta", 2));
  table.Add(Named("ALPHA", 3));
  table.Add(Named("\xE9t\xE9", 4)); // été
  EXPECT_EQ(table.IndexOf("alpha"), 3);
  EXPECT_EQ(table.IndexOf("\xC9T\xC9"), 4);
  EXPECT_EQ(table.IndexOf("gamma"), 0);
  EXPECT_EQ(table.IndexOfNameKey("alpha", 1), 1);
  EXPECT_EQ(table.IndexOfNameKey("", 3), 3);
  // Name and key must match together: beta has key 2, so asking for key 1 finds nothing.
  EXPECT_EQ(table.IndexOfNameKey("beta", 1), 0);
  EXPECT_EQ(table.Item(2).Owner, &table);
  EXPECT_EQ(table.Item(2).Index, 2);
}

TEST(TTokens, FindBisectsAnUpperCaseTable) {
  TTokens sorted;
  for (const char* n : {"ABS", "COS", "MAX", "SIN", "TAN"})
    sorted.Add(Named(n));
  EXPECT_EQ(sorted.Find("max"), 3);
  EXPECT_EQ(sorted.Find("ABS"), 1);
  EXPECT_EQ(sorted.Find("TAN"), 5);
  EXPECT_EQ(sorted.Find("MIN"), 0);
  // The middle record here is ABS, which sorts below TAN, so the search turns right, meets SIN,
  // also below, and ends with 0 although TAN stands at 1.
  TTokens unsorted;
  for (const char* n : {"TAN", "ABS", "SIN"})
    unsorted.Add(Named(n));
  EXPECT_EQ(unsorted.Find("TAN"), 0) << "bisection relies on the order";
}

TEST(TTokens, CopiesOwnTheirArraysAndFunctions) {
  Counted::Alive = 0;
  {
    TTokens a;
    TToken t = Named("list");
    t.Code = tcArray;
    Counted* array = Counted::Make(t.Value);
    array->Items.push_back(TVar::FromInt(1));
    a.Add(t);
    t.Value.Clear(); // the table holds its own copy

    TToken f = Named("fn");
    f.Code = tcLocalFunction;
    TLFunction descriptor;
    descriptor.ParamCount = 1;
    TToken param = Named("x");
    param.State = 1;
    descriptor.Table->Add(param);
    // The descriptor is a local, so Add has to copy it; a bare pointer would dangle in the table.
    f.Function = &descriptor;
    a.Add(f);

    TTokens b;
    b.CopyFrom(&a);
    auto* inA = static_cast<Counted*>(a.Item(1).Value.RefObject());
    auto* inB = static_cast<Counted*>(b.Item(1).Value.RefObject());
    ASSERT_NE(inA, inB);
    inB->Items[0] = TVar::FromInt(2);
    EXPECT_EQ(inA->Items[0].GetInt(), 1);

    ASSERT_NE(b.Item(2).Function, nullptr);
    EXPECT_NE(b.Item(2).Function, a.Item(2).Function);
    EXPECT_NE(a.Item(2).Function, &descriptor);
    EXPECT_EQ(b.Item(2).Function->ParamCount, 1);
    EXPECT_EQ(b.Item(2).Owner, &b);
  }
  EXPECT_EQ(Counted::Alive, 0);
}

// A token put over one the table holds replaces it whole, even when the
// new token is a record the old one owns (a parameter of its function).
TEST(TTokens, PuttingOverAHeldTokenReleasesItAfterCopying) {
  Counted::Alive = 0;
  {
    TTokens table;
    TToken f = Named("fn");
    f.Code = tcLocalFunction;
    TLFunction descriptor;
    TToken param = Named("x");
    Counted::Make(param.Value);
    descriptor.Table->Add(param);
    param.Value.Clear();
    f.Function = &descriptor;
    table.Add(f);
    // One array sits in the local descriptor, the other in the table's copy of it.
    ASSERT_EQ(Counted::Alive, 2);

    // inner lies inside the descriptor that record 1 owns. PutItem has to copy it before releasing
    // the old token, or it would read freed memory.
    const TToken& inner = table.Item(1).Function->Table->Item(1);
    table.PutItem(1, &inner);
    EXPECT_EQ(table.Item(1).Name, "x");
    EXPECT_EQ(table.Item(1).Function, nullptr);
    EXPECT_EQ(table.Item(1).Owner, &table);
    EXPECT_EQ(table.Item(1).Index, 1);
    EXPECT_EQ(Counted::Alive, 2) << "the descriptor's array went, the put token has its own";

    table.PutItem(1, &f); // back over a plain token
    EXPECT_EQ(table.Item(1).Name, "fn");
    ASSERT_NE(table.Item(1).Function, nullptr);
    EXPECT_NE(table.Item(1).Function, &descriptor);
    EXPECT_EQ(table.Item(1).Function->Table->Count(), 1);
  }
  EXPECT_EQ(Counted::Alive, 0);
}

TEST(TTokens, ShrinkingReleasesTheDroppedTokens) {
  Counted::Alive = 0;
  TTokens table;
  TToken t = Named("list");
  Counted::Make(t.Value);
  table.Add(t);
  t.Value.Clear();
  table.Add(Named("x"));
  table.SetCount(0);
  EXPECT_EQ(Counted::Alive, 0);
  // The emptied slot is used again as record 1 and must come up blank, without the old name or
  // value.
  EXPECT_EQ(table.AddEmpty(), 1);
  EXPECT_TRUE(table.Item(1).Name.empty());
  EXPECT_EQ(table.Item(1).Value.Kind, vkString);
}

// ---- streaming ---------------------------------------------------------------

std::string TempPath(const char* name) {
  return ::testing::TempDir() + name;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
      bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

// The order is a contract with ExpectReadBack, which checks the six tokens by number.
TTokens& FillEveryKind(TTokens& table) {
  TToken t = Named("text");
  t.Value = TVar::FromString("a|b");
  t.Register = 4;
  t.Flag = 9;
  table.Add(t);
  t = Named("float");
  t.Value = TVar::FromFloat(2.5L);
  table.Add(t);
  t = Named("int");
  t.Code = tcConstant;
  t.Value = TVar::FromInt(-17);
  table.Add(t);
  t = Named("int64");
  // One past 2^53 in size, so a detour through a 53-bit double would lose the last digit.
  t.Value = TVar::FromInt64(INT64_C(-9007199254740993));
  table.Add(t);
  t = Named("array");
  t.Code = tcArray;
  Counted::Make(t.Value);
  table.Add(t);
  t.Value.Clear();
  t = Named("file");
  t.Code = tcFile;
  table.Add(t);
  return table;
}

void ExpectReadBack(const TTokens& in) {
  ASSERT_EQ(in.Count(), 6);
  EXPECT_EQ(in.Item(1).Name, "text");
  EXPECT_EQ(in.Item(1).Value.Kind, vkString);
  EXPECT_EQ(in.Item(1).Value.Text, "a|b");
  EXPECT_EQ(in.Item(1).Register, 4);
  EXPECT_EQ(in.Item(1).Flag, 9);
  // None of the fields in the layout test below carries State; a loaded token has 1 regardless.
  EXPECT_EQ(in.Item(1).State, 1);
  EXPECT_EQ(in.Item(2).Value.Kind, vkFloat);
  EXPECT_EQ(in.Item(2).Value.FloatValue(), 2.5L);
  EXPECT_EQ(in.Item(3).Code, tcConstant);
  EXPECT_EQ(in.Item(3).Value.Kind, vkInt);
  EXPECT_EQ(in.Item(3).Value.IntValue(), -17);
  EXPECT_EQ(in.Item(4).Value.Kind, vkInt64);
  EXPECT_EQ(in.Item(4).Value.Int64Value(), INT64_C(-9007199254740993));
  // Objects are never restored from a file: they come back as empty text.
  EXPECT_EQ(in.Item(5).Code, tcArray);
  EXPECT_EQ(in.Item(5).Value.Kind, vkString);
  EXPECT_TRUE(in.Item(5).Value.Text.empty());
  EXPECT_EQ(in.Item(6).Code, tcFile);
}

TEST(TTokensStreaming, RoundTripsThroughFileAndMemory) {
  Counted::Alive = 0;
  {
    TTokens out;
    FillEveryKind(out);
    const std::string path = TempPath("tokens.bin");
    {
      TCOMFile file(TCOMFileMode::WriteFile, path);
      out.Serialize(file, false);
      file.Flush();
    }
    TTokens fromFile;
    {
      TCOMFile file(TCOMFileMode::ReadFile, path);
      fromFile.Serialize(file, true);
    }
    ExpectReadBack(fromFile);

    TCOMFile blob;
    out.Serialize(blob, false);
    // After writing, Position is the number of bytes produced, so this copies the content and none
    // of the spare buffer.
    std::vector<uint8_t> bytes(blob.Buffer(), blob.Buffer() + blob.Position());
    TCOMFile reader(bytes.data(), bytes.size());
    TTokens fromMemory;
    fromMemory.Serialize(reader, true);
    ExpectReadBack(fromMemory);
    std::remove(path.c_str());
  }
  EXPECT_EQ(Counted::Alive, 0);
}

TEST(TTokensStreaming, WritesTheTaggedRecordLayout) {
  TTokens table;
  TToken t = Named("X");
  t.Value = TVar::FromFloat(2.5L);
  t.Register = 3;
  table.Add(t);
  const std::string path = TempPath("token-layout.bin");
  {
    TCOMFile file(TCOMFileMode::WriteFile, path);
    table.Serialize(file, false);
    file.Flush();
  }
  // Each field is a 16-bit tag, a 32-bit length and that many bytes, low byte first; numbers are
  // stored as decimal text. The code 20 is thus tag 203, length 2, then '2' and '0'. Count and
  // marks stand bare, without tag or length.
  const std::vector<uint8_t> expected = {
      1,   0, 0, 0,                      // count
      1,   0,                            // start mark
      100, 0, 1, 0, 0, 0, 'X',           // name
      101, 0, 3, 0, 0, 0, '2', '.', '5', // value text
      102, 0, 1, 0, 0, 0, '0',           // old register field, written as 0
      202, 0, 1, 0, 0, 0, '3',           // register
      203, 0, 2, 0, 0, 0, '2', '0',      // code
      204, 0, 1, 0, 0, 0, '0',           // flag
      205, 0, 1, 0, 0, 0, '1',           // value kind
      2,   0};                           // end mark
  EXPECT_EQ(FileBytes(path), expected);
  std::remove(path.c_str());
}

TEST(TTokensStreaming, ReadsTheOlderRegisterField) {
  // count 1, one record with name "R" and field 102 = 8, nothing else
  const std::vector<uint8_t> bytes = {1, 0,   0,   0, 1, 0, 100, 0, 1,   0, 0,
                                      0, 'R', 102, 0, 1, 0, 0,   0, '8', 2, 0};
  const std::string path = TempPath("token-old.bin");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Written as raw bytes, since Serialize itself puts 0 in field 102 and the register in 202.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TTokens table;
  {
    TCOMFile file(TCOMFileMode::ReadFile, path);
    table.Serialize(file, true);
  }
  ASSERT_EQ(table.Count(), 1);
  // The older field is one higher than the register: 8 becomes 7. Fields absent from the record
  // leave their defaults, as checked below.
  EXPECT_EQ(table.Item(1).Register, 7);
  EXPECT_EQ(table.Item(1).Code, tcSimpleVar);
  EXPECT_EQ(table.Item(1).State, 1);
  EXPECT_EQ(table.Item(1).Value.Kind, vkString);
  std::remove(path.c_str());
}

TEST(TTokensStreaming, ReadsIntegersWrittenAsTheirValueAreaText) {
  // Files of the original program hold an integer token as its value area
  // read as an extended float: a denormal whose mantissa is the 32 bits.
  TCOMFile blob;
  blob.WriteInt(2);
  // 0xFFFFFFEF is -17 as a signed 32-bit integer; 123456 covers a positive value.
  for (uint32_t bits : {0xFFFFFFEFu, 123456u}) {
    // Zeroing first leaves the exponent and upper mantissa bits 0, so only the integer's 32 bits
    // make up the value. memcpy moves raw bytes, where a conversion would change them.
    unsigned char area[sizeof(long double)] = {};
    std::memcpy(area, &bits, sizeof bits);
    long double image;
    std::memcpy(&image, area, sizeof image);
    AnsiString name = "N", text = FloatToText(image);
    uint8_t kind = vkInt;
    // Each entry gives a tag, a type letter and the address of the variable: S for text, B for a
    // byte.
    const TRecordField fields[] = {{100, 'S', &name}, {101, 'S', &text}, {205, 'B', &kind}};
    blob.RecordIO(fields, false);
  }
  TCOMFile reader(blob.Buffer(), blob.Position());
  TTokens table;
  table.Serialize(reader, true);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Item(1).Value.Kind, vkInt);
  EXPECT_EQ(table.Item(1).Value.GetInt(), -17);
  EXPECT_EQ(table.Item(2).Value.GetInt(), 123456);
}

TEST(TTokensStreaming, NeverRestoresAnObjectKind) {
  // A record claiming an array, a file or a structure: its text would be a
  // pointer of another process; the value comes back as plain text.
  for (uint8_t kind : {uint8_t{vkArray}, uint8_t{vkFile}, uint8_t{vkStruct}, uint8_t{vkRef}}) {
    TCOMFile blob;
    blob.WriteInt(1);
    AnsiString name = "obj", text = "140737488355328";
    const TRecordField fields[] = {{100, 'S', &name}, {101, 'S', &text}, {205, 'B', &kind}};
    blob.RecordIO(fields, false);
    TCOMFile reader(blob.Buffer(), blob.Position());
    TTokens table;
    table.Serialize(reader, true);
    EXPECT_EQ(table.Item(1).Value.Kind, vkString) << int{kind};
    // The digits survive unchanged as text; they are not turned into an address.
    EXPECT_EQ(table.Item(1).Value.Text, "140737488355328");
  }
}

TEST(TTokensStreaming, CorruptInputIsAnErrorNotACrash) {
  // A count far beyond the data, a negative count, and a bad float text.
  const std::vector<std::vector<uint8_t>> inputs = {
      {0xFF, 0xFF, 0xFF, 0x7F, 1, 0},
      {0xFF, 0xFF, 0xFF, 0xFF},
      {1, 0, 0, 0, 1, 0, 101, 0, 2, 0, 0, 0, 'z', 'z', 205, 0, 1, 0, 0, 0, '1', 2, 0},
  };
  // The first count is 2147483647 with two bytes left, the second is -1. The third record claims
  // kind 1, a float, but its text is zz. Each must raise while reading.
  for (const auto& bytes : inputs) {
    TCOMFile reader(bytes.data(), bytes.size());
    TTokens table;
    EXPECT_THROW(table.Serialize(reader, true), Exception);
  }
}

} // namespace
