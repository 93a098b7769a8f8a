/*
 * Checks how TCOMFile stores and reads binary data in its four modes: a writer and a reader on a
 * file, and a writer and a reader in memory. Most tests write values through one object, compare
 * the raw bytes with a layout spelled out by hand, then read them back through a second object.
 * Strings are where the two layouts differ, since their text is nibble-swapped in memory and plain
 * in a file. Later tests feed the readers cut, damaged or mismatched input and pin down which
 * exception results and what stays unchanged. File tests share a folder that the fixture creates
 * before and removes after each test.
 */
#include "platform/comfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/messages.h"

namespace torvan {
using torvan::test::MessageOf;

namespace {

using Bytes = std::vector<uint8_t>;

// Position, not Capacity, marks the end of the contents, because the buffer is allocated larger
// than what has been written. The result is a copy, so it stays valid when the writer grows or
// goes away.
Bytes BlobOf(const TCOMFile& out) {
  return Bytes(out.Buffer(), out.Buffer() + out.Position());
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector, the
// same result as an empty file.
Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any old contents. The stream closes on return, so a reader opened afterwards finds the
// bytes on disk.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test and process, so file tests never see each other's
// leftovers, even when two builds run the suite at once.
class COMFileFiles : public testing::Test {
 protected:
  // The process id separates parallel runs, and suite plus test name separate tests within one
  // run. Removing the folder first clears what an earlier process with the same id may have left.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(testing::TempDir()) /
           (std::string("comfile_") + std::to_string(getpid()) + "_" + info->test_suite_name() +
            "_" + info->name());
    std::filesystem::remove_all(dir_);
    // Names of parameterized tests contain slashes, as in "Cases/COMFileStringLayout", so the path
    // can be several levels deep and the parents must be created too.
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The overload with an error code does not throw for file system errors, so a failed cleanup
    // does not fail a test that has passed.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Writes through a file-mode writer, closed at the end of the call.
  template <typename Fn> Bytes WrittenToFile(Fn fn, const std::string& name = "out.cdt") {
    {
      TCOMFile out(TCOMFileMode::WriteFile, PathOf(name));
      fn(out);
      // Flush turns a failed write into an exception here, inside the test, before the bytes are
      // compared.
      out.Flush();
    }
    // Runs after the inner block, when the writer has been destroyed and its file closed.
    return FileBytes(PathOf(name));
  }

  std::filesystem::path dir_;
};

// ---- Byte layout -----------------------------------------------------------

struct StringLayoutCase {
  // Becomes the suffix of the test's name, where googletest accepts only letters, digits and
  // underscores and wants no duplicates.
  const char* name;
  std::string text;
  Bytes fileBytes;
  Bytes memoryBytes;
};

class COMFileStringLayout : public COMFileFiles,
                            public testing::WithParamInterface<StringLayoutCase> {};

// Writes one text in both modes, compares the bytes, then reads each form back. The file reader at
// the end opens the "out.cdt" that the first check has written, so that check must come first.
TEST_P(COMFileStringLayout, StoresCountThenBytesSwappedOnlyInMemory) {
  const StringLayoutCase& c = GetParam();
  AnsiString text(c.text);

  EXPECT_EQ(WrittenToFile([&](TCOMFile& out) { out.WriteStr(text); }), c.fileBytes);

  TCOMFile mem;
  mem.WriteStr(text);
  EXPECT_EQ(BlobOf(mem), c.memoryBytes);
  // The swap works on our copy, never on the caller's (possibly shared) text.
  EXPECT_EQ(text.str(), c.text);

  TCOMFile fromFile(TCOMFileMode::ReadFile, PathOf("out.cdt"));
  EXPECT_EQ(fromFile.ReadStr().str(), c.text);
  EXPECT_EQ(fromFile.Remaining(), 0u);
  TCOMFile fromMemory(c.memoryBytes.data(), c.memoryBytes.size());
  EXPECT_EQ(fromMemory.ReadStr().str(), c.text);
  EXPECT_EQ(fromMemory.Remaining(), 0u);
}

// Swapping exchanges the two halves of a byte: 0x61 becomes 0x16 and 0x8A becomes 0xA8, while 0x00
// and 0xFF stay as they are. The four count bytes are the same in both layouts. The last text
// passes its length explicitly because a plain literal would end at its zero byte.
INSTANTIATE_TEST_SUITE_P(Cases, COMFileStringLayout,
                         testing::Values(StringLayoutCase{"abc",
                                                          "abc",
                                                          {3, 0, 0, 0, 0x61, 0x62, 0x63},
                                                          {3, 0, 0, 0, 0x16, 0x26, 0x36}},
                                         StringLayoutCase{"empty", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
                                         StringLayoutCase{"high_and_zero_bytes",
                                                          std::string("\xF0\x00\xFF\x8A", 4),
                                                          {4, 0, 0, 0, 0xF0, 0x00, 0xFF, 0x8A},
                                                          {4, 0, 0, 0, 0x0F, 0x00, 0xFF, 0xA8}}),
                         [](const testing::TestParamInfo<StringLayoutCase>& info) {
                           return std::string(info.param.name);
                         });

// Uses the memory writer, the mode that swaps strings, to show that numbers are left alone. The
// low byte comes first, so 0x1234 is stored as 34 12 and -2 as FE FF FF FF.
TEST(COMFileLayout, WordsAndIntegersAreLittleEndianAndNeverSwapped) {
  TCOMFile out;
  out.WriteWord(0x1234);
  out.WriteInt(-2);
  out.WriteInt(0x0A0B0C0D);
  const Bytes expected = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A};
  ASSERT_EQ(BlobOf(out), expected);

  TCOMFile in(expected.data(), expected.size());
  EXPECT_EQ(in.ReadWord(), 0x1234);
  EXPECT_EQ(in.ReadInt(), -2);
  EXPECT_EQ(in.ReadInt(), 0x0A0B0C0D);
}

TEST(COMFileLayout, SwapNibblesTwiceRestoresEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  // Each byte's value equals its index here, so after the swap swapped[0x12] shows what 0x12 has
  // turned into.
  std::string swapped = all;
  SwapNibbles(swapped.data(), swapped.size());
  EXPECT_EQ(static_cast<uint8_t>(swapped[0x12]), 0x21);
  EXPECT_EQ(static_cast<uint8_t>(swapped[0xF0]), 0x0F);
  SwapNibbles(swapped.data(), swapped.size());
  EXPECT_EQ(swapped, all);
}

// The record reads as start mark 1, tag 101 (0x65), text length 2, the characters "-5" (2D 35) and
// end mark 2, with marks and tags as words and the length as a four-byte integer. An empty field
// list still writes both marks.
TEST_F(COMFileFiles, RecordLayoutIsStartMarkTaggedTextsEndMark) {
  int32_t value = -5;
  const TRecordField one[] = {{101, 'I', &value}};
  EXPECT_EQ(WrittenToFile([&](TCOMFile& out) { out.RecordIO(one, false); }),
            (Bytes{0x01, 0x00, 0x65, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2D, 0x35, 0x02, 0x00}));

  TCOMFile mem;
  mem.RecordIO(std::span<const TRecordField>(), false);
  EXPECT_EQ(BlobOf(mem), (Bytes{0x01, 0x00, 0x02, 0x00}));
}

// ---- Tagged records --------------------------------------------------------

// One variable of each kind with its field list, as the item classes keep them.
struct Sample {
  AnsiString name;
  int32_t count = 0;
  int16_t small = 0;
  uint8_t flag = 0;
  double ratio = 0;

  std::vector<TRecordField> Fields() {
    return {{10, 'S', &name},
            {11, 'I', &count},
            {12, 'i', &small},
            {13, 'B', &flag},
            {14, 'D', &ratio}};
  }
};

// Picks values that a careless conversion would lose: a high byte and a zero byte in the text, the
// lowest int32_t, a negative int16_t and a byte above 127. The length of 7 makes the zero byte the
// last character of the name.
Sample Filled() {
  Sample s;
  s.name = AnsiString(std::string("Pi \xE9 r\x00z", 7));
  s.count = std::numeric_limits<int32_t>::min();
  s.small = -1;
  s.flag = 200;
  s.ratio = -1.25e-7;
  return s;
}

void ExpectSame(const Sample& got, const Sample& want) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.small, want.small);
  EXPECT_EQ(got.flag, want.flag);
  // Exact comparison is right because the ratios used with this helper need fewer than the 15
  // digits that the format stores.
  EXPECT_EQ(got.ratio, want.ratio);
}

TEST_F(COMFileFiles, RecordRoundTripsThroughFileAndMemory) {
  Sample saved = Filled();
  auto savedFields = saved.Fields();

  // Two records back to back show that a reader stops right behind the end mark; one byte too many
  // or too few would spoil the second record.
  WrittenToFile([&](TCOMFile& out) {
    out.RecordIO(savedFields, false);
    out.RecordIO(savedFields, false);
  });
  TCOMFile fromFile(TCOMFileMode::ReadFile, PathOf("out.cdt"));
  for (int i = 0; i < 2; ++i) {
    // A fresh object per pass, so values from the first record cannot hide a failure to load the
    // second.
    Sample loaded;
    auto fields = loaded.Fields();
    fromFile.RecordIO(fields, true);
    ExpectSame(loaded, saved);
  }
  EXPECT_EQ(fromFile.Remaining(), 0u);

  TCOMFile mem;
  mem.RecordIO(savedFields, false);
  Bytes blob = BlobOf(mem);
  TCOMFile fromMemory(blob.data(), blob.size());
  Sample loaded;
  auto fields = loaded.Fields();
  fromMemory.RecordIO(fields, true);
  ExpectSame(loaded, saved);
  EXPECT_EQ(fromMemory.Remaining(), 0u);
}

TEST(COMFileRecord, FieldsAreStoredAsDecimalAndGeneralFloatText) {
  Sample s = Filled();
  s.name = "x";
  s.ratio = 2.5;
  auto fields = s.Fields();
  TCOMFile out;
  out.RecordIO(fields, false);
  Bytes blob = BlobOf(out);

  // Walk the blob as plain words and strings to see the texts themselves.
  TCOMFile in(blob.data(), blob.size());
  ASSERT_EQ(in.ReadWord(), 1);
  std::vector<std::pair<uint16_t, std::string>> seen;
  // The value 2 in place of a tag ends the record, which is why a field may not use 2 as its tag.
  // The texts come back unswapped because ReadStr undoes the swap in memory mode.
  for (uint16_t tag = in.ReadWord(); tag != 2; tag = in.ReadWord())
    seen.emplace_back(tag, in.ReadStr().str());
  const std::vector<std::pair<uint16_t, std::string>> expected = {
      {10, "x"}, {11, "-2147483648"}, {12, "-1"}, {13, "200"}, {14, "2.5"}};
  EXPECT_EQ(seen, expected);
}

// Builds a record blob (file layout) from raw tag/text pairs.
Bytes RecordBlob(const std::vector<std::pair<uint16_t, std::string>>& pairs, uint16_t start = 1) {
  // Appends a word low byte first, written out here so that the expected bytes do not depend on
  // TCOMFile's own writer.
  auto word = [](Bytes& b, uint16_t w) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
  };
  Bytes b;
  word(b, start);
  for (const auto& [tag, text] : pairs) {
    word(b, tag);
    // The count goes out as four bytes, lowest first, so a text of 7 characters starts with 07 00
    // 00 00. The text itself is not swapped, so blobs whose texts matter have to be read in file
    // mode.
    auto n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), text.begin(), text.end());
  }
  word(b, 2);
  return b;
}

// Tag 11 occurs twice and is stored each time it is met, so 7 is overwritten by 8. Tag 999 is not
// in the list and is stepped over. Tags 10 and 12 are missing from the record, so the values set
// beforehand must survive.
TEST_F(COMFileFiles, ReaderSkipsUnknownTagsKeepsAbsentFieldsAndLetsTheLastDuplicateWin) {
  WriteBytes(PathOf("r.cdt"),
             RecordBlob({{11, "7"}, {999, "from a newer version"}, {14, "0.5"}, {11, "8"}}));
  Sample s;
  s.name = "default";
  s.small = 42;
  auto fields = s.Fields();
  TCOMFile in(TCOMFileMode::ReadFile, PathOf("r.cdt"));
  in.RecordIO(fields, true);
  EXPECT_EQ(s.count, 8);
  EXPECT_EQ(s.ratio, 0.5);
  EXPECT_EQ(s.name, "default");
  EXPECT_EQ(s.small, 42);
  EXPECT_EQ(in.Remaining(), 0u);
}

struct NarrowCase {
  char kind;
  const char* text;
  int expected;
};

// The text is parsed as a full integer and then cut to the field's width. For a byte, 300 - 256
// gives 44 and -1 gives 255; for 16 bits, 70000 - 65536 gives 4464 and -32769 + 65536 gives 32767.
// None of these inputs raises an error.
TEST_F(COMFileFiles, NarrowFieldsKeepTheLowBitsOfTheParsedInteger) {
  const NarrowCase cases[] = {
      {'B', "200", 200}, {'B', "0", 0},         {'B', "300", 44},     {'B', "-1", 255},
      {'i', "-1", -1},   {'i', "32767", 32767}, {'i', "70000", 4464}, {'i', "-32769", 32767},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " " + c.text);
    WriteBytes(PathOf("n.cdt"), RecordBlob({{5, c.text}}));
    // Both variables start at 99, which no case expects, so a field that was never stored would
    // show up.
    int16_t small = 99;
    uint8_t flag = 99;
    // The cast gives both branches of the conditional a common type, void*, which is what the
    // field list takes.
    const TRecordField field[] = {{5, c.kind, c.kind == 'B' ? static_cast<void*>(&flag) : &small}};
    TCOMFile in(TCOMFileMode::ReadFile, PathOf("n.cdt"));
    in.RecordIO(field, true);
    EXPECT_EQ(c.kind == 'B' ? flag : small, c.expected);
  }
}

// The sum 0.1 + 0.2 is 0.30000000000000004 as a double. Written with 15 significant digits it
// becomes 0.3, so it does not come back bit for bit, whereas 1e300 does.
TEST(COMFileRecord, DoublesTravelAsFifteenDigitsAndNonFiniteValuesComeBack) {
  const double values[] = {0.1 + 0.2,
                           1e300,
                           -0.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double v : values) {
    SCOPED_TRACE(v);
    double saved = v;
    const TRecordField out[] = {{3, 'D', &saved}};
    TCOMFile mem;
    mem.RecordIO(out, false);
    Bytes blob = BlobOf(mem);
    double loaded = 12345;
    const TRecordField in[] = {{3, 'D', &loaded}};
    TCOMFile reader(blob.data(), blob.size());
    reader.RecordIO(in, true);
    // NaN compares unequal to itself, so it needs a check of its own.
    if (std::isnan(v))
      EXPECT_TRUE(std::isnan(loaded));
    else if (v == 0.1 + 0.2)
      EXPECT_EQ(loaded, 0.3); // 15 significant digits, by design of the format
    else
      EXPECT_EQ(loaded, v);
  }
}

// Fields are stored one by one as they are read, with no rollback. The name at tag 10 precedes the
// bad value and so has already changed to "new" when the exception leaves RecordIO. The bad texts
// cover trailing letters, an empty text, a number beyond the range of double and plain letters.
TEST_F(COMFileFiles, BadValueTextRaisesTheParserErrorAfterEarlierFieldsWereStored) {
  Sample s;
  auto fields = s.Fields();
  const std::pair<uint16_t, std::string> badOnes[] = {
      {11, "12x"}, {13, ""}, {14, "1E400"}, {14, "abc"}};
  for (const auto& bad : badOnes) {
    SCOPED_TRACE(bad.second);
    // Reset in each round, or the "new" of the previous round would satisfy the last check.
    s.name = "old";
    WriteBytes(PathOf("bad.cdt"), RecordBlob({{10, "new"}, bad, {12, "3"}}));
    TCOMFile in(TCOMFileMode::ReadFile, PathOf("bad.cdt"));
    EXPECT_THROW(in.RecordIO(fields, true), EConvertError);
    EXPECT_EQ(s.name, "new");
  }
}

TEST(COMFileRecord, StartMarkOtherThanOneIsACorruptedFileAndChangesNothing) {
  // Tries the end mark, zero, and 0x0100, which is the valid mark 1 with its two bytes exchanged.
  for (uint16_t start : {uint16_t{2}, uint16_t{0}, uint16_t{0x0100}}) {
    SCOPED_TRACE(start);
    Bytes blob = RecordBlob({{11, "7"}}, start);
    // The memory reader sees swapped bytes; the start mark is a Word and is not.
    TCOMFile in(blob.data(), blob.size());
    Sample s;
    s.count = -3;
    auto fields = s.Fields();
    EXPECT_EQ(MessageOf<Exception>([&] { in.RecordIO(fields, true); }),
              "Invalid or corrupted file");
    EXPECT_EQ(s.count, -3);
  }
}

// Cuts the blob at each length from 0 to one byte short of complete, so the end falls within
// marks, tags, counts and texts in turn. Even the last cut, which lacks just half of the end mark,
// must fail.
TEST(COMFileRecord, EveryTruncationOfARecordIsInputPastEnd) {
  Sample saved = Filled();
  auto savedFields = saved.Fields();
  TCOMFile out;
  out.RecordIO(savedFields, false);
  Bytes blob = BlobOf(out);
  for (size_t n = 0; n < blob.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes, so the reader's limit is also the end of the vector's contents.
    Bytes cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(n));
    TCOMFile in(cut.data(), cut.size());
    Sample loaded;
    auto fields = loaded.Fields();
    EXPECT_EQ(MessageOf<EInOutError>([&] { in.RecordIO(fields, true); }), "Input past end");
  }
}

// The three lists hold an unknown kind letter, a null variable pointer, and tag 2, which would
// read as the end mark. A valid field comes first in each, so a position of 0 proves that the
// whole list is checked before the start mark is written.
TEST(COMFileRecord, AFaultyFieldListIsRefusedBeforeAnythingHappens) {
  int32_t v = 1;
  const std::vector<TRecordField> bad[] = {{{1, 'I', &v}, {5, 'X', &v}},
                                           {{1, 'I', &v}, {5, 'I', nullptr}},
                                           {{1, 'I', &v}, {2, 'I', &v}}};
  for (const auto& fields : bad) {
    TCOMFile out;
    EXPECT_THROW(out.RecordIO(fields, false), std::invalid_argument);
    EXPECT_EQ(out.Position(), 0u);
  }
}

// ---- Memory writer growth --------------------------------------------------

TEST(COMFileMemory, GrowsByTheBlockPlusAThousandAndKeepsItsContents) {
  // When a block does not fit, the new capacity is the old one plus the block plus 1000. After 999
  // bytes one is free, so writing two more gives 1000 + 2 + 1000 = 2002. The 5000-byte block gives
  // 1000 + 5000 + 1000 = 7000.
  TCOMFile out;
  EXPECT_EQ(out.Capacity(), 1000u);
  Bytes first(999, 0xAB);
  out.WriteBuf(first.data(), first.size());
  EXPECT_EQ(out.Capacity(), 1000u);
  const uint8_t two[2] = {1, 2};
  out.WriteBuf(two, 2);
  EXPECT_EQ(out.Capacity(), 2002u);
  EXPECT_EQ(out.Position(), 1001u);
  Bytes blob = BlobOf(out);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 999), first);
  EXPECT_EQ(blob[999], 1);
  EXPECT_EQ(blob[1000], 2);

  TCOMFile big;
  Bytes block(5000, 7);
  big.WriteBuf(block.data(), block.size());
  EXPECT_EQ(big.Capacity(), 7000u);
  EXPECT_EQ(BlobOf(big), block);
}

TEST(COMFileMemory, ExactFitDoesNotGrow) {
  TCOMFile out;
  Bytes block(1000, 1);
  // Filling the buffer to its last byte must not trigger growth; the word after it does, to 1000 +
  // 2 + 1000.
  out.WriteBuf(block.data(), block.size());
  EXPECT_EQ(out.Capacity(), 1000u);
  out.WriteWord(5);
  EXPECT_EQ(out.Capacity(), 2002u);
}

// ---- Reading past the end and damaged counts ------------------------------

TEST_F(COMFileFiles, ReadingPastTheEndIsInputPastEndInBothReaders) {
  WriteBytes(PathOf("empty.cdt"), {});
  TCOMFile emptyFile(TCOMFileMode::ReadFile, PathOf("empty.cdt"));
  EXPECT_EQ(MessageOf<EInOutError>([&] { emptyFile.ReadWord(); }), "Input past end");

  const Bytes three = {1, 2, 3};
  WriteBytes(PathOf("three.cdt"), three);
  TCOMFile file(TCOMFileMode::ReadFile, PathOf("three.cdt"));
  TCOMFile mem(three.data(), three.size());
  // Both readers go through the same steps, so file and memory mode must agree on errors and on
  // what a failed read leaves behind.
  for (TCOMFile* in : {&file, &mem}) {
    EXPECT_EQ(in->Remaining(), 3u);
    EXPECT_EQ(MessageOf<EInOutError>([&] { in->ReadInt(); }), "Input past end");
    // The failed read consumed nothing: what is there can still be read.
    EXPECT_EQ(in->ReadWord(), 0x0201);
    uint8_t buf[4] = {};
    EXPECT_EQ(MessageOf<EInOutError>([&] { in->ReadBuf(buf, 2); }), "Input past end");
    in->ReadBuf(buf, 1);
    EXPECT_EQ(buf[0], 3);
    // A request for zero bytes succeeds even at the end of the data.
    in->ReadBuf(buf, 0);
    EXPECT_EQ(MessageOf<EInOutError>([&] { in->ReadBuf(buf, 1); }), "Input past end");
  }
}

TEST_F(COMFileFiles, AFileCutShortAfterOpeningIsInputPastEnd) {
  WriteBytes(PathOf("cut.cdt"), {1, 0, 2, 0, 3, 0});
  TCOMFile in(TCOMFileMode::ReadFile, PathOf("cut.cdt"));
  // Shortens the file after the reader has opened it, so a size taken at opening no longer holds.
  // The first word lies within the two bytes left and can still be read.
  std::filesystem::resize_file(PathOf("cut.cdt"), 2);
  EXPECT_EQ(in.ReadWord(), 1);
  EXPECT_EQ(MessageOf<EInOutError>([&] { in.ReadInt(); }), "Input past end");
}

TEST_F(COMFileFiles, DamagedStringCountsFailWithoutAllocatingOrTouchingTheText) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool corrupted; // else past end
  };
  // As signed integers, low byte first, the first two counts are -1 and the lowest int32_t, which
  // no string can have, so they mean corruption. The third is 2147483647 with two bytes behind it:
  // a possible count, but more than is left, so it must be reported as past the end.
  const Case cases[] = {
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, true},
      {"most_negative", {0x00, 0x00, 0x00, 0x80}, true},
      {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, false},
      {"one_short", {0x03, 0x00, 0x00, 0x00, 'a', 'b'}, false},
      {"count_cut", {0x03, 0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(PathOf("s.cdt"), c.bytes);
    TCOMFile file(TCOMFileMode::ReadFile, PathOf("s.cdt"));
    TCOMFile mem(c.bytes.data(), c.bytes.size());
    for (TCOMFile* in : {&file, &mem}) {
      AnsiString text = "kept";
      if (c.corrupted) {
        std::string message = "(nothing raised)";
        // MessageOf is not used here because the class matters as well as the text. The
        // EInOutError handler stands first so that this class is told apart from the one expected
        // for a corrupted file.
        try {
          in->ReadStr(text);
        } catch (const EInOutError&) {
          message = "wrong class";
        } catch (const Exception& e) {
          message = e.what();
        }
        EXPECT_EQ(message, "Invalid or corrupted file");
      } else {
        EXPECT_EQ(MessageOf<EInOutError>([&] { in->ReadStr(text); }), "Input past end");
      }
      EXPECT_EQ(text, "kept");
    }
  }
}

// ---- Modes that do not match the call --------------------------------------

TEST_F(COMFileFiles, ReadsInAWriteModeAndWritesInAReadModeDoNothing) {
  Sample s = Filled();
  auto fields = s.Fields();

  TCOMFile mem;
  TCOMFile file(TCOMFileMode::WriteFile, PathOf("w.cdt"));
  for (TCOMFile* out : {&mem, &file}) {
    EXPECT_EQ(out->ReadWord(), 0);
    EXPECT_EQ(out->ReadInt(), 0);
    AnsiString text = "x";
    out->ReadStr(text);
    EXPECT_EQ(text, "");
    uint8_t buf[2] = {9, 9};
    out->ReadBuf(buf, 2);
    EXPECT_EQ(buf[0], 9);
    out->RecordIO(fields, true);
    ExpectSame(s, Filled());
  }
  EXPECT_EQ(mem.Position(), 0u);
  file.Flush();
  EXPECT_TRUE(FileBytes(PathOf("w.cdt")).empty());

  const Bytes blob = {1, 0, 2, 0};
  WriteBytes(PathOf("r.cdt"), blob);
  TCOMFile memIn(blob.data(), blob.size());
  TCOMFile fileIn(TCOMFileMode::ReadFile, PathOf("r.cdt"));
  // The write calls must neither move the read position nor alter the data: four bytes remain, and
  // 01 00 02 00 then reads as 0x00020001.
  for (TCOMFile* in : {&memIn, &fileIn}) {
    in->WriteWord(7);
    in->WriteInt(7);
    in->WriteStr("abc");
    in->WriteBuf("ab", 2);
    in->RecordIO(fields, false);
    in->Flush();
    EXPECT_EQ(in->Remaining(), 4u);
    EXPECT_EQ(in->ReadInt(), 0x00020001);
  }
  EXPECT_EQ(FileBytes(PathOf("r.cdt")), blob);
}

// ---- File layer ------------------------------------------------------------

TEST_F(COMFileFiles, OpenAndCreateFailuresNameTheFile) {
  const std::string missing = PathOf("missing.cdt");
  std::string message =
      MessageOf<EInOutError>([&] { TCOMFile in(TCOMFileMode::ReadFile, missing); });
  EXPECT_NE(message.find(missing), std::string::npos) << message;

  const std::string noFolder = PathOf("no/such/folder.cdt");
  message = MessageOf<EInOutError>([&] { TCOMFile out(TCOMFileMode::WriteFile, noFolder); });
  EXPECT_NE(message.find(noFolder), std::string::npos) << message;

  // A directory can be opened for reading on Linux, so a successful open is not enough to accept
  // the path.
  message = MessageOf<EInOutError>([&] { TCOMFile in(TCOMFileMode::ReadFile, dir_.string()); });
  EXPECT_NE(message.find(dir_.string()), std::string::npos) << message;
}

TEST_F(COMFileFiles, ReadingNeedsNoWriteAccess) {
  WriteBytes(PathOf("ro.cdt"), {0x34, 0x12});
  // Replaces the permissions with read access for the owner, so opening the file for both reading
  // and writing would be refused to an ordinary user.
  std::filesystem::permissions(PathOf("ro.cdt"), std::filesystem::perms::owner_read);
  TCOMFile in(TCOMFileMode::ReadFile, PathOf("ro.cdt"));
  EXPECT_EQ(in.ReadWord(), 0x1234);
}

TEST_F(COMFileFiles, WriteFileTruncatesAnOldFile) {
  WriteBytes(PathOf("old.cdt"), Bytes(100, 0xEE));
  EXPECT_EQ(WrittenToFile([](TCOMFile& out) { out.WriteWord(1); }, "old.cdt"), (Bytes{1, 0}));
}

TEST(COMFileFile, AFailedWriteIsReportedByFlushWithTheFileName) {
  // On Linux this device fails writes with "no space left", which gives a write error on demand.
  // Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TCOMFile out(TCOMFileMode::WriteFile, "/dev/full");
  Bytes block(100, 1);
  // Both calls stand inside the lambda, so the error counts whether it surfaces at the write or at
  // the flush.
  std::string message = MessageOf<EInOutError>([&] {
    out.WriteBuf(block.data(), block.size());
    out.Flush();
  });
  EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
}

// The file modes move bytes through a block of their own: records,
// strings and skipped fields that straddle its edges, strings larger than
// it, and a writer that is closed without Flush must all come out as the
// layout says.
TEST_F(COMFileFiles, ContentsLargerThanTheIOBlockKeepTheirLayout) {
  // Holds the complete expected file, built by the two lambdas below without any use of TCOMFile.
  Bytes expected;
  auto word = [&](uint16_t v) {
    expected.push_back(static_cast<uint8_t>(v));
    expected.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto text = [&](const std::string& t) {
    const auto n = static_cast<uint32_t>(t.size());
    for (int k = 0; k < 4; ++k)
      expected.push_back(static_cast<uint8_t>(n >> (8 * k)));
    expected.insert(expected.end(), t.begin(), t.end());
  };
  std::vector<std::string> texts;
  // The lengths lie just below, at and just above 65536, and well beyond it. The fill letter
  // depends on the index, so a text read in the wrong place is noticed.
  for (size_t n : {0, 1, 65535, 65536, 65537, 200000, 3, 70000})
    texts.push_back(std::string(n, static_cast<char>('a' + texts.size())));
  const int kRecords = 9000; // about 200 KB of small records between the texts
  auto writeAll = [&](TCOMFile& out) {
    for (int r = 0; r < kRecords; ++r) {
      AnsiString s(std::string(r % 7, 'x'));
      int32_t i = r * 1000 - 4000000;
      int16_t w = static_cast<int16_t>(-r);
      uint8_t b = static_cast<uint8_t>(r);
      // Tag 300 is one this reader will not list.
      AnsiString unknown(std::string(r % 5 == 0 ? 5000 : 0, 'u'));
      const TRecordField fields[] = {
          {101, 'S', &s}, {300, 'S', &unknown}, {102, 'I', &i}, {103, 'i', &w}, {104, 'B', &b}};
      out.RecordIO(fields, false);
      // Nine records are followed by a text, at r = 0, 1000 and so on to 8000. There are eight
      // texts, so the ninth use wraps round to the empty one.
      if (r % 1000 == 0)
        out.WriteStr(AnsiString(texts[static_cast<size_t>(r / 1000) % texts.size()]));
    }
  };
  for (int r = 0; r < kRecords; ++r) {
    word(1);
    word(101), text(std::string(r % 7, 'x'));
    word(300), text(std::string(r % 5 == 0 ? 5000 : 0, 'u'));
    word(102), text(std::to_string(r * 1000 - 4000000));
    word(103), text(std::to_string(static_cast<int16_t>(-r)));
    // The cast wraps at 256, so record 300 stores "44"; to_string then prints the byte as a
    // number.
    word(104), text(std::to_string(static_cast<uint8_t>(r)));
    word(2);
    if (r % 1000 == 0) text(texts[static_cast<size_t>(r / 1000) % texts.size()]);
  }
  ASSERT_GT(expected.size(), 3u * 65536);

  EXPECT_EQ(WrittenToFile(writeAll), expected);
  {
    // The destructor writes out what Flush was not asked to.
    TCOMFile out(TCOMFileMode::WriteFile, PathOf("unflushed.cdt"));
    writeAll(out);
  }
  EXPECT_EQ(FileBytes(PathOf("unflushed.cdt")), expected);

  TCOMFile in(TCOMFileMode::ReadFile, PathOf("out.cdt"));
  for (int r = 0; r < kRecords; ++r) {
    AnsiString s;
    int32_t i = 0;
    int16_t w = 0;
    uint8_t b = 0;
    // Leaves out tag 300, so the reader has to step over its text, which is 5000 characters long
    // in every fifth record.
    const TRecordField fields[] = {{101, 'S', &s}, {102, 'I', &i}, {103, 'i', &w}, {104, 'B', &b}};
    in.RecordIO(fields, true);
    // ASSERT stops at the first mismatch, since a reader that has lost its place would fail on
    // thousands of records after it.
    ASSERT_EQ(s.str(), std::string(r % 7, 'x')) << r;
    ASSERT_EQ(i, r * 1000 - 4000000) << r;
    ASSERT_EQ(w, static_cast<int16_t>(-r)) << r;
    ASSERT_EQ(b, static_cast<uint8_t>(r)) << r;
    if (r % 1000 == 0) {
      ASSERT_EQ(in.ReadStr().str(), texts[static_cast<size_t>(r / 1000) % texts.size()]) << r;
    }
  }
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(MessageOf<EInOutError>([&] { in.ReadWord(); }), "Input past end");
}

// A null buffer counts as empty whatever size is passed with it. The constructor that takes a file
// name refuses a memory mode.
TEST(COMFileMemory, AMemoryReaderWithoutABufferHasNothingToRead) {
  TCOMFile in(nullptr, 10);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(MessageOf<EInOutError>([&] { in.ReadWord(); }), "Input past end");
  EXPECT_THROW(TCOMFile(TCOMFileMode::ReadMemory, "x"), std::invalid_argument);
}

} // namespace
} // namespace torvan
