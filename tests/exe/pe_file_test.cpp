/*
 * Checks that a Windows PE image can be decoded, have its resources edited and be written again
 * with the rest of the program unchanged. Small images are built by hand around a known resource
 * tree, decoded by TPEResourceModule, saved and decoded again; the resource lists are compared as
 * rows, and checksums are computed a second way. A table of byte edits covers malformed images,
 * and another group of tests covers backups and failed saves. The last tests use images made by
 * the MinGW tools and are skipped without them; objdump, where present, serves as a second reader
 * of saved images.
 */
#include "exe/pe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "exe/resource_graphics.h"
#include "tests/exe/pe_fixture.h"
#include "tests/support/messages.h"

namespace torvan {
namespace {

using test::Bytes;
using test::HandTree;

// The tree holds addresses relative to the image, not to its section, so it must be built for the
// same address at which the section is placed.
constexpr uint32_t kResourceVa = 0x3000;

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The tests only compare these bytes and those of DataBytes() before and after a save; nothing
// runs them.
Bytes CodeBytes() {
  return {0xB8, 0x78, 0x56, 0x34, 0x12, 0xC3, 0x90, 0x90};
}
Bytes DataBytes() {
  return {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
}

// .text at 0x1000, .data at 0x2000, the hand-written tree as .rsrc at 0x3000.
Bytes HandImage(const Bytes& tree) {
  // The final 2 is the index of the section that the resource directory points to; images without
  // resources pass -1.
  return test::BuildImage({{".text", 0x1000, CodeBytes(), 0, 0x60000020},
                           {".data", 0x2000, DataBytes(), 0, 0xC0000040},
                           {".rsrc", kResourceVa, tree}},
                          2);
}
Bytes HandImage() {
  return HandImage(test::BuildHandTree(kResourceVa).Section);
}

// A copy of one resource's visible state, so lists can be compared after the module has changed.
// An empty ClassName in an expected row means the class is not checked.
struct Row {
  std::string Type, Name;
  uint16_t Language;
  uint32_t CodePage;
  Bytes Data;
  uint32_t Characteristics = 0, Version = 0;
  std::string ClassName = "";
};

std::vector<Row> RowsOf(const TResourceModule& module) {
  std::vector<Row> rows;
  for (int i = 0; i < module.GetResourceCount(); ++i) {
    const TResourceDetails* r = module.GetResourceDetails(i);
    rows.push_back({r->ResourceType(), r->ResourceName(), r->ResourceLanguage(), r->CodePage,
                    r->Data(), r->Characteristics, r->Version, r->ClassInfo().ClassName});
  }
  return rows;
}

// Compares in order, not as a set, since the order of the list is part of what is tested. A wrong
// count ends only this helper; the calling test goes on.
void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("resource " + std::to_string(i) + ": " + want[i].Type + "/" + want[i].Name);
    EXPECT_EQ(got[i].Type, want[i].Type);
    EXPECT_EQ(got[i].Name, want[i].Name);
    EXPECT_EQ(got[i].Language, want[i].Language);
    EXPECT_EQ(got[i].CodePage, want[i].CodePage);
    EXPECT_EQ(got[i].Data, want[i].Data);
    EXPECT_EQ(got[i].Characteristics, want[i].Characteristics);
    EXPECT_EQ(got[i].Version, want[i].Version);
    if (!want[i].ClassName.empty()) {
      EXPECT_EQ(got[i].ClassName, want[i].ClassName);
    }
  }
}

// The builder's errors are std::exceptions of its own.
template <typename Fn> std::string MessageOf(Fn&& fn) {
  return test::MessageOf<std::exception>(std::forward<Fn>(fn));
}

// The checksum as the image format defines it, summed here in one pass.
uint32_t IndependentChecksum(const Bytes& image, size_t field) {
  // Adds the file as 16-bit little-endian words, leaving out the two words of the checksum field,
  // which must lie at an even offset. The carries are folded back in at the end and the file
  // length is added. For FF FF 01 00 the sum 0x10000 folds to 1, and the length 4 makes it 5.
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < image.size(); i += 2)
    if (i != field && i != field + 2) total += test::Get16(image, i);
  if (image.size() % 2) total += image.back();
  while (total >> 16)
    total = (total & 0xFFFF) + (total >> 16);
  return static_cast<uint32_t>(total + image.size());
}

std::string ObjdumpOf(const std::string& path, int* status) {
  std::string out;
  *status = test::Run(test::MinGWTool("objdump") + " -x " + path, &out);
  return out;
}

// objdump reads the saved image without complaint and walks its resources
// (when it has any: with names to look for).
void ExpectObjdumpReads(const std::string& path, const std::vector<std::string>& names) {
  // Without the MinGW tools this check passes silently, so the tests that call it still run their
  // other checks.
  if (!test::HaveMinGW()) return;
  int status = 0;
  const std::string out = ObjdumpOf(path, &status);
  EXPECT_EQ(status, 0) << out;
  if (!names.empty()) {
    EXPECT_NE(out.find("Resource Directory section"), std::string::npos) << out;
  }
  // The first letter is left off to match both Error and error. The output also contains the
  // file's path and the resource names, so neither may contain these letters.
  EXPECT_EQ(out.find("rror"), std::string::npos) << out;
  EXPECT_EQ(out.find("arning"), std::string::npos) << out;
  for (const std::string& name : names)
    EXPECT_NE(out.find(name), std::string::npos) << name;
}

void ExpectObjdumpReads(const Bytes& image, const std::vector<std::string>& names) {
  test::Scratch scratch;
  test::WriteFile(scratch / "saved.exe", image);
  ExpectObjdumpReads(scratch / "saved.exe", names);
}

// What the hand-written tree decodes to, in tree order: named types before numbered ones, then
// named resources before numbered ones, then by language. The class follows from the content as
// well as the type: 10/CODE is plain for the bytes 1, 2, 3 but text for "abc". The two CODE rows
// share their characteristics and version.
const std::vector<Row>& HandRows() {
  static const std::vector<Row> rows = {
      {"MYTYPE", "1", 0x409, 1252, Text("hello text"), 0, 0, "TAnsiResourceDetails"},
      {"10", "CODE", 0x407, 1252, {1, 2, 3}, 0x11, 0x20005, "TResourceDetails"},
      {"10", "CODE", 0x409, 0, Text("abc"), 0x11, 0x20005, "TAnsiResourceDetails"},
      {"10", "7", 0x411, 932, Bytes{'x', 0, 'y', 0, 'z', 0}, 0, 0, "TUnicodeResourceDetails"},
  };
  return rows;
}

TEST(PEImage, DecodesAResourceTreeWithNamedAndNumberedEntriesInSeveralLanguages) {
  TPEResourceModule module;
  const Bytes image = HandImage();
  module.Decode(image);
  ExpectRows(RowsOf(module), HandRows());
  ASSERT_EQ(module.ImageSectionCount(), 3);
  EXPECT_EQ(module.GetImageSection(0).Name(), ".text");
  EXPECT_EQ(module.GetImageSection(0).Data, CodeBytes());
  // Directory 2 is the resource directory of the PE format; that its section also has index 2
  // comes from HandImage.
  EXPECT_EQ(module.SectionIndexOfDirectory(2), 2);
  EXPECT_EQ(module.GetResourceSection(), &module.GetImageSection(2));
  EXPECT_FALSE(module.Dirty());
}

// Adding, deleting and replacing, then saving: the new list decodes back,
// code and data keep their bytes and addresses, and the checksum is right.
TEST(PEImage, EditedResourcesSaveAndDecodeAgainLeavingOtherSectionsAlone) {
  TPEResourceModule module;
  module.Decode(HandImage());
  module.DeleteResource(0); // MYTYPE/1
  // The indices have moved up after the deletion, so 1 is now 10/CODE in language 0x409.
  module.GetResourceDetails(1)->ChangeData(Text("replaced data, longer than before"));
  module.AddResource(CreateResourceDetails(nullptr, 0, "DESCRIPTION", "10", Text("A program")));
  // The name comes before the type in this call, while a Row starts with the type.
  module.AddResource(CreateResourceDetails(nullptr, 0x809, "Second Type", "Zeta", Bytes(3000, 7)));
  EXPECT_TRUE(module.Dirty());
  test::Scratch scratch;
  const std::string path = scratch / "runner.exe";
  test::WriteFile(path, HandImage());
  module.SaveToFile(path);
  EXPECT_FALSE(module.Dirty());

  const Bytes saved = test::ReadFile(path);
  TPEResourceModule again;
  again.Decode(saved);
  // The new resources were added at the end but read back in tree order: the named type Zeta comes
  // first, and DESCRIPTION stands before the numbered 7. The replaced resource keeps its language,
  // code page, characteristics and version.
  ExpectRows(
      RowsOf(again),
      {{"Zeta", "Second Type", 0x809, 1252, Bytes(3000, 7)},
       {"10", "CODE", 0x407, 1252, {1, 2, 3}, 0x11, 0x20005},
       {"10", "CODE", 0x409, 0, Text("replaced data, longer than before"), 0x11, 0x20005},
       {"10", "DESCRIPTION", 0, 1252, Text("A program"), 0, 0, "TRCDataDescriptionResourceDetails"},
       {"10", "7", 0x411, 932, Bytes{'x', 0, 'y', 0, 'z', 0}}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(again.GetImageSection(i).Data, module.GetImageSection(i).Data);
    EXPECT_EQ(again.GetImageSection(i).VirtualAddress(), static_cast<uint32_t>(0x1000 * (i + 1)));
  }
  EXPECT_EQ(again.GetImageSection(2).VirtualAddress(), kResourceVa);
  EXPECT_EQ(again.GetDataDirectory(2).VirtualAddress, kResourceVa);
  EXPECT_EQ(test::Get32(saved, test::kChecksumAt), IndependentChecksum(saved, test::kChecksumAt));
  EXPECT_NE(test::Get32(saved, test::kChecksumAt), 0u);
  // The image size covers the grown resource section.
  EXPECT_EQ(test::Get32(saved, test::kOptionalAt + 56),
            (kResourceVa + again.GetImageSection(2).VirtualSize() + 0xFFF) & ~0xFFFu);
  ExpectObjdumpReads(path, {"CODE", "DESCRIPTION", "Second Type", "Zeta"});
}

TEST(PEImage, SavingTwiceGivesTheSameBytes) {
  TPEResourceModule module;
  module.Decode(HandImage());
  // The first save may lay the file out differently from the input, so only the first and second
  // saves are compared.
  const Bytes first = module.SaveToBytes();
  TPEResourceModule again;
  again.Decode(first);
  EXPECT_EQ(again.SaveToBytes(), first);
  ExpectRows(RowsOf(again), HandRows());
  ExpectObjdumpReads(first, {"MYTYPE", "CODE"});
}

// Found by fuzzing: a section whose virtual size is 0 (the raw size) or
// smaller than its padded raw data, and headers on a small section
// alignment, must map to the same memory after writing, and a second write
// must give the same bytes.
TEST(PEImage, WritingKeepsTheMemoryImageOfOddSections) {
  Bytes image = test::BuildImage({{".text", 0x1000, CodeBytes(), 0, 0x60000020},
                                  {".data", 0x2000, DataBytes(), 0x20, 0xC0000040}},
                                 -1);
  // Section headers are 40 bytes each; +8 is the size in memory and +16 the size in the file.
  const size_t table = test::SectionTableAt(image);
  test::Put32(image, table + 8, 0);       // .text: virtual size 0
  test::Put32(image, table + 16, 0x100);  // raw size below the file alignment
  test::Put32(image, table + 40 + 16, 5); // .data: 5 bytes in the file, 0x20 in memory
  for (uint32_t sectionAlignment : {0x1000u, 0x20u}) {
    test::Put32(image, test::kOptionalAt + 32, sectionAlignment);
    TPEResourceModule module;
    module.Decode(image);
    EXPECT_EQ(module.GetImageSection(0).Data.size(), 0x100u);
    // 0x20 bytes in memory less the 5 in the file leave 0x1B that the loader fills with zeros.
    EXPECT_EQ(module.GetImageSection(1).UninitializedTail, 0x1Bu);
    const Bytes first = module.SaveToBytes();
    TPEResourceModule again;
    again.Decode(first);
    EXPECT_EQ(again.GetImageSection(0).VirtualSize(), 0x100u);
    EXPECT_EQ(again.GetImageSection(0).Data, module.GetImageSection(0).Data);
    // Writing may turn part of the zero tail into padding in the file, so the split between Data
    // and UninitializedTail may move. Only the two joined must match: 5 bytes of data and 27
    // zeros.
    Bytes data = again.GetImageSection(1).Data;
    data.resize(data.size() + again.GetImageSection(1).UninitializedTail, 0);
    Bytes want = DataBytes();
    want.resize(5);
    want.resize(0x20, 0);
    EXPECT_EQ(data, want);
    EXPECT_EQ(again.SaveToBytes(), first) << sectionAlignment;
    if (sectionAlignment == 0x1000) ExpectObjdumpReads(first, {});
  }
}

TEST(PEImage, ChecksumOfTheImageService) {
  const Bytes image = HandImage();
  // Starts at 1 so that the 0 read below shows the stored checksum was really handed back.
  uint32_t old = 1;
  EXPECT_EQ(CheckSumMappedFile(image, &old), IndependentChecksum(image, test::kChecksumAt));
  EXPECT_EQ(old, 0u);
  // An odd length pads the last byte; a file that is no image sums whole.
  const Bytes odd = {1, 2, 3};
  EXPECT_EQ(CheckSumMappedFile(odd), 0x0201u + 3 + 3);
  EXPECT_EQ(CheckSumMappedFile(Bytes{0xFF, 0xFF, 0x01, 0x00}), 0x0001u + 4);
}

// One row of the table below: Break edits a good image in place, and Message is the exact text
// that decoding it must raise.
struct Malformed {
  const char* Name;
  std::function<void(Bytes&)> Break;
  const char* Message;
};

void PrintTo(const Malformed& m, std::ostream* os) {
  *os << m.Name;
}

class PEImageMalformed : public ::testing::TestWithParam<Malformed> {};

// This offset depends on the headers and on the file sizes of .text and .data, so it must follow
// any change to the sections that HandImage puts before .rsrc.
constexpr size_t kTree = 0x800; // where .rsrc's raw data lies in HandImage

// Checks the text and not just the exception, so a row fails if its image is turned down at a
// different stage than intended.
TEST_P(PEImageMalformed, RaisesItsMessage) {
  Bytes image = HandImage();
  GetParam().Break(image);
  TPEResourceModule module;
  EXPECT_EQ(MessageOf([&] { module.Decode(image); }), GetParam().Message);
}

// Decoding checks the DOS signature first, then the PE signature, then the rest, and these
// messages tell the stages apart. An image cut down to "MZ" therefore already fails with the
// second one.
const char* const kDos = "Invalid DOS signature";
const char* const kCoff = "Invalid COFF signature";
const char* const kImage = "Invalid Windows Image";

// Offsets are from the PE format: a resource table has a 16-byte head and 8-byte entries, each an
// id or name and then an offset whose top bit marks a further table. TableBackToRoot uses
// 0x80000000, a table at offset 0, which would loop for ever. Some values catch 32-bit sums that
// wrap: 0x20000000 directories of 8 bytes are exactly 2^32 bytes, and a data size of 0xFFFFFFF0
// added to an address ends 16 bytes before it.
INSTANTIATE_TEST_SUITE_P(
    Table, PEImageMalformed,
    ::testing::Values(
        Malformed{"ZM", [](Bytes& b) { std::swap(b[0], b[1]); }, kDos},
        Malformed{"Empty", [](Bytes& b) { b.clear(); }, kDos},
        Malformed{"OnlyMZ", [](Bytes& b) { b.resize(2); }, kCoff},
        Malformed{"PEHeaderInsideDosHeader", [](Bytes& b) { test::Put32(b, 60, 0x20); }, kCoff},
        Malformed{"PEHeaderPastEnd", [](Bytes& b) { test::Put32(b, 60, 0xFFFFFFF0); }, kCoff},
        Malformed{"BadPESignature", [](Bytes& b) { b[test::kPeAt + 1] = 'X'; }, kCoff},
        Malformed{"PE32Plus", [](Bytes& b) { test::Put16(b, test::kOptionalAt, 0x20B); }, kImage},
        Malformed{"CutInCoffHeader", [](Bytes& b) { b.resize(test::kPeAt + 10); }, kImage},
        Malformed{"CutInOptionalHeader", [](Bytes& b) { b.resize(test::kOptionalAt + 50); },
                  kImage},
        Malformed{"CutInSectionTable", [](Bytes& b) { b.resize(test::SectionTableAt(b) + 60); },
                  kImage},
        Malformed{"CutInResourceData", [](Bytes& b) { b.resize(kTree + 100); }, kImage},
        Malformed{"DirectoriesPastOptionalHeader",
                  [](Bytes& b) { test::Put32(b, test::kOptionalAt + 92, 0x20000000); }, kImage},
        Malformed{"OptionalHeaderTooShort", [](Bytes& b) { test::Put16(b, test::kPeAt + 20, 64); },
                  kImage},
        Malformed{"ZeroFileAlignment", [](Bytes& b) { test::Put32(b, test::kOptionalAt + 36, 0); },
                  kImage},
        Malformed{"HugeFileAlignment",
                  [](Bytes& b) { test::Put32(b, test::kOptionalAt + 36, 0x80000000); }, kImage},
        Malformed{"SectionPastAddressSpace",
                  [](Bytes& b) { test::Put32(b, test::SectionTableAt(b) + 12, 0xFFFFFF00); },
                  kImage},
        Malformed{"ManySections", [](Bytes& b) { test::Put16(b, test::kPeAt + 6, 0xFFFF); },
                  kImage},
        Malformed{"RawDataPastEnd",
                  [](Bytes& b) { test::Put32(b, test::SectionTableAt(b) + 20, 0x7FFFFFF0); },
                  kImage},
        Malformed{"FirstSectionInsideTable",
                  [](Bytes& b) { test::Put32(b, test::SectionTableAt(b) + 20, 0x100); }, kImage},
        Malformed{"ResourceDirectoryOutsideSections",
                  [](Bytes& b) { test::Put32(b, test::kOptionalAt + 96 + 16, 0x9000); }, kImage},
        Malformed{
            "TableBackToRoot",
            [](Bytes& b) { test::Put32(b, kTree + HandTree::kTypeRcdata + 16 + 4, 0x80000000); },
            kImage},
        Malformed{"FourthLevel",
                  [](Bytes& b) {
                    // A language entry must lead to data. Here its top bit is set and it leads to
                    // another table, one level deeper than type, name and language.
                    test::Put32(b, kTree + HandTree::kLangCode + 16 + 4,
                                0x80000000 | HandTree::kLang7);
                  },
                  kImage},
        Malformed{"LeafAtTypeLevel",
                  [](Bytes& b) { test::Put32(b, kTree + 16 + 8 + 4, HandTree::kDataEntries); },
                  kImage},
        Malformed{"NamedLanguage",
                  [](Bytes& b) {
                    // The top bit in the first half of an entry marks a name instead of a number.
                    // That is allowed for types and names but not for languages, and it has a
                    // message of its own.
                    test::Put32(b, kTree + HandTree::kLang7 + 16, 0x80000000 | HandTree::kNameCode);
                  },
                  "Unsupported non-integer language ID in resource"},
        Malformed{"TableCountPastSection",
                  [](Bytes& b) { test::Put16(b, kTree + HandTree::kLang7 + 14, 0xFFFF); }, kImage},
        Malformed{"NameLengthPastSection",
                  [](Bytes& b) { test::Put16(b, kTree + HandTree::kNameCode, 0x7000); }, kImage},
        Malformed{"DataBeforeSection",
                  [](Bytes& b) { test::Put32(b, kTree + HandTree::kDataEntries, 0x10); }, kImage},
        Malformed{"DataPastSection",
                  [](Bytes& b) { test::Put32(b, kTree + HandTree::kDataEntries + 4, 0x200); },
                  kImage},
        Malformed{"SharedDataEntry",
                  [](Bytes& b) {
                    // Points the language entry of a second resource at the first data entry, so
                    // that two leaves would share one description.
                    test::Put32(b, kTree + HandTree::kLang7 + 16 + 4, HandTree::kDataEntries);
                  },
                  kImage},
        Malformed{"HugeDataSize",
                  [](Bytes& b) { test::Put32(b, kTree + HandTree::kDataEntries + 4, 0xFFFFFFF0); },
                  kImage}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PEImage, AFailedDecodeKeepsNothingHalfRead) {
  TPEResourceModule module;
  module.Decode(HandImage());
  Bytes broken = HandImage();
  test::Put32(broken, kTree + HandTree::kDataEntries + 4, 0x200);
  EXPECT_THROW(module.Decode(broken), EPEException);
  // Unlike an icon, a module does not keep its earlier content: after the failed decode it is
  // empty, with neither the old resources nor part of the new ones.
  EXPECT_EQ(module.GetResourceCount(), 0);
}

TEST(PEImage, TwoDataDirectoriesMeanNoResourcesAndNoRoomForThem) {
  // The last 2 limits the header to directories 0 and 1, so there is no slot for the resource
  // directory, which is number 2.
  const Bytes image = test::BuildImage({{".text", 0x1000, CodeBytes(), 0, 0x60000020}}, -1, 2);
  TPEResourceModule module;
  module.Decode(image);
  EXPECT_EQ(module.GetResourceCount(), 0);
  EXPECT_EQ(module.DataDirectoryCount(), 2);
  EXPECT_EQ(MessageOf([&] { module.GetDataDirectory(2); }), "Index exceeds data dictionary count");
  EXPECT_EQ(MessageOf([&] {
              module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Text("x")));
            }),
            "Index exceeds data dictionary count");
  // The refusal comes when the resource is added, not at saving, and the list stays empty.
  EXPECT_EQ(module.GetResourceCount(), 0);
  // Without resources it still saves, the same code at the same place.
  const Bytes saved = module.SaveToBytes();
  TPEResourceModule again;
  again.Decode(saved);
  EXPECT_EQ(again.GetImageSection(0).Data, CodeBytes());
  ExpectObjdumpReads(saved, {});
}

// A resource section followed by another section may grow only into the
// address space before it: moving the next section would break the program.
TEST(PEImage, ResourceSectionGrowsOnlyUpToTheNextSection) {
  const Bytes image = test::BuildImage({{".text", 0x1000, CodeBytes(), 0, 0x60000020},
                                        {".rsrc", 0x2000, test::BuildHandTree(0x2000).Section},
                                        {".data", 0x3000, DataBytes(), 0, 0xC0000040}},
                                       1);
  TPEResourceModule module;
  module.Decode(image);
  ExpectRows(RowsOf(module), HandRows());
  // The section has 0x1000 bytes up to .data. This resource alone would fill them, leaving nothing
  // for the tree and the four others, yet it can be added: the room is checked only when saving.
  const int big =
      module.AddResource(CreateResourceDetails(nullptr, 0, "BIG", "10", Bytes(0x1000, 1)));
  EXPECT_EQ(MessageOf([&] { module.SaveToBytes(); }),
            "Resource section cannot grow past the next section");
  // The failed save leaves the module usable. With 0xC00 bytes instead, 0x400 are left for the
  // tree and the other data, which is enough.
  module.DeleteResource(big);
  module.AddResource(CreateResourceDetails(nullptr, 0, "FITS", "10", Bytes(0xC00, 2)));
  const Bytes saved = module.SaveToBytes();
  TPEResourceModule again;
  again.Decode(saved);
  EXPECT_EQ(again.GetResourceCount(), 5);
  EXPECT_EQ(again.GetImageSection(2).VirtualAddress(), 0x3000u);
  EXPECT_EQ(again.GetImageSection(2).Data, DataBytes());
  EXPECT_EQ(again.GetImageSection(0).Data, CodeBytes());
  test::Scratch scratch;
  test::WriteFile(scratch / "middle.exe", saved);
  ExpectObjdumpReads(scratch / "middle.exe", {"FITS"});
}

TEST(PEImage, AnImageWithoutResourcesGetsANewLastSection) {
  // .bss has no bytes in the file but 0x1800 in memory, so the next free address must be worked
  // out from the size in memory, not from the raw data.
  const Bytes image = test::BuildImage({{".text", 0x1000, CodeBytes(), 0, 0x60000020},
                                        {".bss", 0x2000, {}, 0x1800, 0xC0000080},
                                        {".data", 0x4000, DataBytes(), 0, 0xC0000040}},
                                       -1);
  TPEResourceModule module;
  module.Decode(image);
  EXPECT_EQ(module.GetResourceSection(), nullptr);
  module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Text("blob")));
  const Bytes saved = module.SaveToBytes();
  TPEResourceModule again;
  again.Decode(saved);
  ASSERT_EQ(again.ImageSectionCount(), 4);
  EXPECT_EQ(again.GetImageSection(3).Name(), ".rsrc");
  // .data starts at 0x4000 and takes 8 bytes, so the next page is 0x5000. The new section fits in
  // one page, which makes the image size 0x6000.
  EXPECT_EQ(again.GetImageSection(3).VirtualAddress(), 0x5000u);
  EXPECT_EQ(again.GetDataDirectory(2).VirtualAddress, 0x5000u);
  EXPECT_EQ(again.GetImageSection(1).UninitializedTail, 0x1800u);
  ExpectRows(RowsOf(again), {{"10", "CODE", 0, 1252, Text("blob")}});
  EXPECT_EQ(test::Get32(saved, test::kOptionalAt + 56), 0x6000u); // image size
  test::Scratch scratch;
  test::WriteFile(scratch / "appended.exe", saved);
  ExpectObjdumpReads(scratch / "appended.exe", {"CODE"});

  // Headers without a free entry before the first section's data: refused.
  Bytes full = image;
  // The filler runs from the end of the three headers to 0x400, where the first section's data
  // starts, so a fourth 40-byte header would overwrite bytes in use. Decoding accepts this; only
  // the save that needs a new section fails.
  const size_t tableEnd = test::SectionTableAt(full) + 3 * 40;
  std::fill(full.begin() + static_cast<long>(tableEnd), full.begin() + 0x400, 0xCC);
  TPEResourceModule crowded;
  crowded.Decode(full);
  crowded.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Text("blob")));
  EXPECT_EQ(MessageOf([&] { crowded.SaveToBytes(); }),
            "Resource section cannot grow past the next section");
}

TEST(ResourceModuleFile, BackupNamesComeFromTheFileName) {
  // The tilde goes after the last dot of the file name, and a name without an extension gets ".~".
  // Dots in folder names do not count, as my.dir shows.
  const std::pair<const char*, const char*> cases[] = {
      {"runner.exe", "runner.~exe"},
      {"/x/y/runner.exe", "/x/y/runner.~exe"},
      {"/x/my.dir/app", "/x/my.dir/app.~"},
      {"name", "name.~"},
      {"a.b.c", "a.b.~c"},
  };
  for (const auto& [name, backup] : cases)
    EXPECT_EQ(BackupFileName(name), backup) << name;
}

TEST(ResourceModuleFile, SavingKeepsThePreviousFileAsBackupAndTheMode) {
  test::Scratch scratch;
  const std::string path = scratch / "runner.exe";
  const Bytes original = HandImage();
  test::WriteFile(path, original);
  chmod(path.c_str(), 0755);
  TPEResourceModule module;
  module.LoadFromFile(path);
  module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Text("first")));
  module.SaveToFile(path);
  // The backup is the file as it was just before this save, so after the second save it holds the
  // first save and no longer the original.
  EXPECT_EQ(test::ReadFile(scratch / "runner.~exe"), original);
  const Bytes firstSave = test::ReadFile(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  module.SaveToFile(path); // an older backup gives way
  EXPECT_EQ(test::ReadFile(scratch / "runner.~exe"), firstSave);
  ExpectObjdumpReads(path, {"CODE"});
  // Just the program and its backup: no temporary file may stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(ResourceModuleFile, AFailedSaveLeavesTheOriginalUntouched) {
  test::Scratch scratch;
  const std::string path = scratch / "runner.exe";
  const Bytes original = HandImage();
  test::WriteFile(path, original);
  // The backup's name is taken by a folder that cannot be removed.
  std::filesystem::create_directories(scratch / "runner.~exe/keep");
  TPEResourceModule module;
  module.LoadFromFile(path);
  module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Text("new")));
  EXPECT_THROW(module.SaveToFile(path), EResourceError);
  EXPECT_EQ(test::ReadFile(path), original);
  // The module still counts as changed, so the user's edits are not taken for saved.
  EXPECT_TRUE(module.Dirty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path),
                          std::filesystem::directory_iterator()),
            2); // no temporary file left behind
  EXPECT_THROW(module.LoadFromFile(scratch / "missing.exe"), EResourceError);
  TResourceSectionModule section;
  // A section module without any resources can still be saved.
  EXPECT_NO_THROW(section.SaveToBytes());
}

// An image made by an independent assembler, resource compiler and linker.
class LinkedImage : public ::testing::Test {
 protected:
  // Assembles the code, compiles the resource script and links both into a.exe, which stays in the
  // scratch folder next to a.o for the tests that need files. A skip or a failed ASSERT here keeps
  // the test body from running, so image_ is filled whenever a body runs.
  void SetUp() override {
    if (!test::HaveMinGW())
      GTEST_SKIP() << "the 32-bit MinGW binutils (package binutils-mingw-w64-i686) are not "
                      "installed: ./test installs them";
    test::WriteText(scratch_ / "a.s",
                    ".text\n.globl _start\n_start:\n  movl $0x12345678, %eax\n  ret\n"
                    ".data\n.long 0x11223344, 0x55667788\n");
    // LANGUAGE gives the main and the sub language, combined as sub * 0x400 + main: 9, 1 is 0x409
    // and 7, 1 is 0x407.
    test::WriteText(scratch_ / "r.rc",
                    "LANGUAGE 9, 1\nCODE RCDATA\nBEGIN\n  \"abc\", 1, 2\nEND\n"
                    "LANGUAGE 7, 1\nCODE RCDATA\nBEGIN\n  \"xyz\"\nEND\n"
                    "LANGUAGE 9, 1\n5 RCDATA\nBEGIN\n  \"five\"\nEND\n"
                    "LANGUAGE 0, 0\nDESCRIPTION MYTYPE\nBEGIN\n  \"my text\"\nEND\n"
                    "7 MYTYPE { \"seven\" }\n");
    const std::string d = scratch_.Path + "/";
    std::string out;
    ASSERT_EQ(test::Run(test::MinGWTool("as") + " -o " + d + "a.o " + d + "a.s", &out), 0) << out;
    ASSERT_EQ(test::Run(test::MinGWTool("windres") + " --preprocessor=cpp -O coff -o " + d +
                            "r.o " + d + "r.rc",
                        &out),
              0)
        << out;
    ASSERT_EQ(test::Run(test::MinGWTool("ld") +
                            " -s --entry=_start -nostdlib --subsystem windows -o " + d + "a.exe " +
                            d + "a.o " + d + "r.o",
                        &out),
              0)
        << out;
    image_ = test::ReadFile(d + "a.exe");
  }

  test::Scratch scratch_;
  Bytes image_;
};

TEST_F(LinkedImage, DecodesToTheCompiledList) {
  TPEResourceModule module;
  module.Decode(image_);
  // The numbers 1 and 2 in the script are stored as 16-bit words, hence 1, 0, 2, 0 after "abc".
  // This compiler writes code page 0, where resources made by the builder get 1252.
  ExpectRows(RowsOf(module), {{"MYTYPE", "DESCRIPTION", 0, 0, Text("my text")},
                              {"MYTYPE", "7", 0, 0, Text("seven")},
                              {"10", "CODE", 0x407, 0, Text("xyz")},
                              {"10", "CODE", 0x409, 0, Bytes{'a', 'b', 'c', 1, 0, 2, 0}},
                              {"10", "5", 0x409, 0, Text("five")}});
  // The linker's own checksum is the one we compute.
  const size_t pe = test::Get32(image_, 60);
  // The PE signature takes 4 bytes and the COFF header 20, so the optional header starts at pe +
  // 24, with the checksum 64 bytes into it.
  EXPECT_EQ(CheckSumMappedFile(image_), test::Get32(image_, pe + 24 + 64));
  EXPECT_NE(test::Get32(image_, pe + 24 + 64), 0u);
}

TEST_F(LinkedImage, TakesTheBuildersResourcesAndStaysReadable) {
  TPEResourceModule module;
  module.LoadFromFile(scratch_ / "a.exe");
  // Keeps copies of every section but the resource one, told apart by address, to compare with the
  // saved image below.
  std::vector<Bytes> before;
  for (int i = 0; i < module.ImageSectionCount(); ++i)
    if (&module.GetImageSection(i) != module.GetResourceSection())
      before.push_back(module.GetImageSection(i).Data);
  module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Bytes(5000, 0xAB)));
  auto* group = static_cast<TIconGroupResourceDetails*>(
      TResourceDetails::CreateNew(TIconGroupResourceDetails::Class(), &module, 0, "MAINICON"));
  group->LoadImage(test::BuildIconFile(
      1, {test::BuildDib(16, 16, 4, {0, 0xFF0000}, std::vector<uint32_t>(256, 1),
                         std::vector<bool>(256, false))}));
  module.DeleteResource(module.IndexOfResource(module.FindResource("MYTYPE", "7")));
  module.SortResources();
  module.SaveToFile(scratch_ / "a.exe");

  TPEResourceModule again;
  again.LoadFromFile(scratch_ / "a.exe");
  std::vector<std::string> names;
  for (int i = 0; i < again.GetResourceCount(); ++i)
    names.push_back(again.GetResourceDetails(i)->ResourceType() + "/" +
                    again.GetResourceDetails(i)->ResourceName());
  // Numbered types are ordered by value, so 3 comes before 10, which it would not as text. The
  // three CODE entries are the added one in language 0 and the compiled ones in 0x407 and 0x409.
  EXPECT_EQ(names, (std::vector<std::string>{"MYTYPE/DESCRIPTION", "3/1", "10/CODE", "10/CODE",
                                             "10/CODE", "10/5", "14/MAINICON"}));
  std::vector<Bytes> after;
  for (int i = 0; i < again.ImageSectionCount(); ++i)
    if (&again.GetImageSection(i) != again.GetResourceSection())
      after.push_back(again.GetImageSection(i).Data);
  EXPECT_EQ(after, before);
  const Bytes saved = test::ReadFile(scratch_ / "a.exe");
  const size_t pe = test::Get32(saved, 60);
  EXPECT_EQ(test::Get32(saved, pe + 24 + 64), IndependentChecksum(saved, pe + 24 + 64));
  ExpectObjdumpReads(scratch_ / "a.exe", {"CODE", "MAINICON", "DESCRIPTION"});
}

// The resource compiler's icon and cursor groups, in an image that keeps
// its symbol table after the sections.
TEST_F(LinkedImage, ReadsTheResourceCompilersIconGroups) {
  const Bytes a = test::BuildDib(16, 16, 4, {0, 0xFF}, std::vector<uint32_t>(256, 1),
                                 std::vector<bool>(256, false));
  const Bytes b = test::BuildDib(32, 32, 8, {0, 0xFF00}, std::vector<uint32_t>(1024, 1),
                                 std::vector<bool>(1024, true));
  test::WriteFile(scratch_ / "i.ico", test::BuildIconFile(1, {a, b}));
  test::WriteFile(scratch_ / "c.cur", test::BuildIconFile(2, {a}));
  // The slash binds tighter than the plus, so each path is complete before it is put between the
  // quotes of the script.
  test::WriteText(scratch_ / "g.rc", "MAINICON ICON \"" + scratch_ / "i.ico" +
                                         "\"\nARROW CURSOR \"" + scratch_ / "c.cur" + "\"\n");
  const std::string d = scratch_.Path + "/";
  std::string out;
  ASSERT_EQ(test::Run(test::MinGWTool("windres") + " --preprocessor=cpp -O coff -o " + d + "g.o " +
                          d + "g.rc",
                      &out),
            0)
      << out;
  // Links a.o again, this time without -s, so the symbol table stays in the file behind the
  // sections.
  ASSERT_EQ(test::Run(test::MinGWTool("ld") + " --entry=_start -nostdlib -o " + d + "g.exe " + d +
                          "a.o " + d + "g.o",
                      &out),
            0)
      << out;
  TPEResourceModule module;
  module.LoadFromFile(d + "g.exe");
  auto* icons = dynamic_cast<TIconGroupResourceDetails*>(module.FindResource("14", "MAINICON"));
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->ResourceCount(), 2);
  // The group's images must be the very bitmaps that went into the .ico file, matched through the
  // ids that the resource compiler chose.
  EXPECT_EQ(icons->ResourceDetails(0)->Data(), a);
  EXPECT_EQ(icons->ResourceDetails(1)->Data(), b);
  EXPECT_EQ(icons->ResourceDetails(1)->Width(), 32);
  auto* cursors = dynamic_cast<TCursorGroupResourceDetails*>(module.FindResource("12", "ARROW"));
  ASSERT_NE(cursors, nullptr);
  ASSERT_EQ(cursors->ResourceCount(), 1);
  TIconCursorResourceDetails* arrow = cursors->ResourceDetails(0);
  ASSERT_NE(arrow, nullptr);
  // The compiler put the hot spot before the bitmap, and Bitmap() leaves it out.
  EXPECT_EQ(Bytes(arrow->Bitmap().begin(), arrow->Bitmap().end()), a);

  // Our own group replaces theirs; the unstripped image stays readable.
  icons->LoadImage(test::BuildIconFile(1, {b}));
  module.SaveToFile(d + "g.exe");
  int status = 0;
  const std::string dump = ObjdumpOf(d + "g.exe", &status);
  EXPECT_EQ(status, 0) << dump;
  // Changing the resource section can move what follows it in the file. objdump finds _start only
  // if the header still points to the symbol table.
  EXPECT_NE(dump.find("_start"), std::string::npos) << dump; // the moved symbol table
  ExpectObjdumpReads(d + "g.exe", {"MAINICON", "ARROW"});
  TPEResourceModule again;
  again.LoadFromFile(d + "g.exe");
  auto* back = dynamic_cast<TIconGroupResourceDetails*>(again.FindResource("14", "MAINICON"));
  ASSERT_NE(back, nullptr);
  // Of the compiler's two images none may remain in the group, only the one loaded in their place.
  ASSERT_EQ(back->ResourceCount(), 1);
  EXPECT_EQ(back->ResourceDetails(0)->Data(), b);
}

} // namespace
} // namespace torvan
