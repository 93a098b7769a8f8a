/*
 * Checks how raw resource bytes become typed objects, how resources are named, sorted and kept in
 * a module, and how a list of them turns into a resource section and back. Objects come from
 * CreateResourceDetails or from decoding a section, and are compared by class name, key or bytes.
 * Encoding and decoding have to use the same base address, except where a test wants the mismatch
 * to throw. The class registry outlives a single test, so the test that unregisters a class has to
 * register it again.
 */
#include "exe/resource_details.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "exe/resource_graphics.h"
#include "tests/exe/pe_fixture.h"

namespace torvan {
namespace {

using test::Bytes;

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// Takes the length explicitly so that zero bytes inside a literal survive; the one-argument form
// stops at the first zero of a literal.
Bytes Text(const char* s, size_t n) {
  return Text(std::string_view(s, n));
}

TEST(ResourceFactory, PicksTheClassTheRulesSay) {
  const Bytes dib = test::BuildDib(2, 2, 1, {0, 0xFFFFFF}, {0, 1, 1, 0}, std::vector<bool>(4));
  // Type, name and content each decide some rows. "description" matches in lower case even with
  // binary data, while a form needs the whole "TPF0" mark, so "TPF" is plain text. The same bitmap
  // becomes an icon under type 3 and a cursor under type 1. Tab, CR and LF count as text, but the
  // bytes 1, 2, 3 do not. Seven bytes still pass as three UTF-16 units, whereas five bytes or a
  // unit of value 1 are expected to stay raw.
  const struct {
    const char* Type;
    const char* Name;
    Bytes Data;
    const char* Class;
  } cases[] = {
      {"10", "DESCRIPTION", Text("what it does"), "TRCDataDescriptionResourceDetails"},
      {"10", "description", {1, 2}, "TRCDataDescriptionResourceDetails"},
      {"10", "PackageInfo", {0, 0, 0, 0}, "TRCDataPackagesResourceDetails"},
      {"10", "TFORM1", Text("TPF0\x06TForm1"), "TRCDataFormResourceDetails"},
      {"10", "TFORM1", Text("TPF"), "TAnsiResourceDetails"},
      {"10", "CODE", Text("\tplain text\r\n"), "TAnsiResourceDetails"},
      {"10", "CODE", {1, 2, 3}, "TResourceDetails"},
      {"3", "1", dib, "TIconResourceDetails"},
      {"1", "1", dib, "TCursorResourceDetails"},
      {"14", "MAINICON", {0, 0, 1, 0, 0, 0}, "TIconGroupResourceDetails"},
      {"12", "ARROW", {0, 0, 2, 0, 0, 0}, "TCursorGroupResourceDetails"},
      // A type that no class claims falls back to text, UTF-16 text, bytes.
      {"6", "1", Text("a\0b\0c\0", 6), "TUnicodeResourceDetails"},
      {"6", "1", Text("a\0b\0c\0\x01", 7), "TUnicodeResourceDetails"}, // whole units only
      {"6", "1", Text("a\0b\0c", 5), "TResourceDetails"},
      {"6", "1", Text("a\0\x01\0c\0", 6), "TResourceDetails"},
      {"6", "1", {}, "TResourceDetails"},
      {"6", "1", Bytes(2000, 'x'), "TAnsiResourceDetails"},
      {"MYTYPE", "X", Text("text"), "TAnsiResourceDetails"},
  };
  for (const auto& c : cases) {
    // The factory takes the name before the type, the reverse of the rows above. Language 0x409 is
    // what leads to code page 1252 below.
    auto details = CreateResourceDetails(nullptr, 0x409, c.Name, c.Type, c.Data);
    EXPECT_STREQ(details->ClassInfo().ClassName, c.Class) << c.Type << "/" << c.Name;
    EXPECT_EQ(details->Data(), c.Data);
    EXPECT_EQ(details->ResourceType(), c.Type);
    EXPECT_EQ(details->CodePage, 1252u);
  }
}

TEST(ResourceFactory, ExaminesOnlyTheFirst1024BytesOrUnits) {
  Bytes text(1500, 'x');
  // Byte 1200 lies past the examined 1024, so this zero must not stop the data from counting as
  // text.
  text[1200] = 0;
  EXPECT_STREQ(CreateResourceDetails(nullptr, 0, "1", "6", text)->ClassInfo().ClassName,
               "TAnsiResourceDetails");
  Bytes wide(3000, 0);
  for (size_t i = 0; i < wide.size(); i += 2)
    wide[i] = 'w';
  // Byte 2100 is the low byte of its unit, which becomes 1. Within the first 1024 units such a
  // value rules out UTF-16 text, as the table of the previous test shows; here it must go
  // unnoticed.
  wide[2100] = 1; // unit 1050
  EXPECT_STREQ(CreateResourceDetails(nullptr, 0, "1", "6", wide)->ClassInfo().ClassName,
               "TUnicodeResourceDetails");
}

TEST(ResourceFactory, RegistryHoldsTheRCDataClassesThenTheGraphics) {
  const auto& classes = RegisteredResourceDetails();
  std::vector<std::string> names;
  for (const auto* cls : classes)
    names.push_back(cls->ClassName);
  // The order is compared before the calls below change the registry.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "TRCDataDescriptionResourceDetails", "TRCDataPackagesResourceDetails",
                "TRCDataFormResourceDetails", "TIconGroupResourceDetails",
                "TCursorGroupResourceDetails", "TIconResourceDetails", "TCursorResourceDetails"}));
  // With its class gone, a DESCRIPTION resource is judged by content alone, and "x" is text.
  UnregisterResourceDetails(TRCDataDescriptionResourceDetails::Class());
  EXPECT_STREQ(
      CreateResourceDetails(nullptr, 0, "DESCRIPTION", "10", Text("x"))->ClassInfo().ClassName,
      "TAnsiResourceDetails");
  RegisterResourceDetails(TRCDataDescriptionResourceDetails::Class());
  // Registering a class twice must not add it twice. classes is a reference to the live registry,
  // so its size shows the effect: 6 after the removal, then 7 and not 8.
  RegisterResourceDetails(TRCDataDescriptionResourceDetails::Class());
  EXPECT_EQ(classes.size(), 7u);
  EXPECT_STREQ(
      CreateResourceDetails(nullptr, 0, "DESCRIPTION", "10", Text("x"))->ClassInfo().ClassName,
      "TRCDataDescriptionResourceDetails");
}

TEST(ResourceNames, NumericNamesFitADirectoryId) {
  // Ids have 16 bits, so 65535 is the last number accepted and -1 reports a textual name. Leading
  // zeros are dropped, but a sign, a space or a trailing letter makes the whole name text.
  const std::pair<const char*, int32_t> cases[] = {
      {"0", 0}, {"7", 7},    {"0010", 10}, {"65535", 65535}, {"65536", -1}, {"99999999999", -1},
      {"", -1}, {"12a", -1}, {"-1", -1},   {" 1", -1},       {"CODE", -1},
  };
  for (const auto& [name, value] : cases)
    EXPECT_EQ(ResourceNameToInt(name), value) << name;
}

TEST(ResourceNames, SortOrderTextFirstThenNumbers) {
  TResourceSectionModule module;
  for (auto [type, name] : std::vector<std::pair<const char*, const char*>>{{"10", "DESCRIPTION"},
                                                                            {"10", "5"},
                                                                            {"10", "CODE"},
                                                                            {"3", "20"},
                                                                            {"MYTYPE", "x"},
                                                                            {"10", "code2"},
                                                                            {"3", "3"},
                                                                            {"abc", "1"},
                                                                            {"10", "40"}})
    module.AddResource(CreateResourceDetails(nullptr, 0, name, type, Text("d")));
  module.SortResources();
  std::vector<std::string> order;
  for (const auto& r : module.Resources())
    order.push_back(r->ResourceType() + "/" + r->ResourceName());
  // Types are compared first, then names, with text before numbers at both levels. Case is
  // ignored, which puts "abc" before "MYTYPE" although 'M' has the smaller code. Numbers go by
  // value, so type 3 precedes type 10 and name 5 precedes 40.
  EXPECT_EQ(order, (std::vector<std::string>{"abc/1", "MYTYPE/x", "3/3", "3/20", "10/CODE",
                                             "10/code2", "10/DESCRIPTION", "10/5", "10/40"}));
  EXPECT_LT(CompareResourceNames("code", "DESCRIPTION"), 0);
  EXPECT_EQ(CompareResourceNames("Code", "CODE"), 0);
  EXPECT_LT(CompareResourceNames("2", "10"), 0);
}

TEST(ResourceNames, CodePagesOfLanguages) {
  // The low ten bits of a language id hold the primary language, which is not enough for a code
  // page in every case: 0x0804 and 0x0404 share primary language 4 but need 936 and 950.
  const std::pair<uint16_t, uint32_t> cases[] = {
      {0x0000, 1252}, {0x0409, 1252}, {0x0407, 1252}, {0x0405, 1250}, {0x0415, 1250},
      {0x0419, 1251}, {0x0422, 1251}, {0x0408, 1253}, {0x041F, 1254}, {0x040D, 1255},
      {0x0401, 1256}, {0x0425, 1257}, {0x042A, 1258}, {0x041E, 874},  {0x0411, 932},
      {0x0804, 936},  {0x1004, 936},  {0x0404, 950},  {0x0C04, 950},  {0x0412, 949},
  };
  for (const auto& [language, codePage] : cases)
    EXPECT_EQ(CodePageOfLanguage(language), codePage) << std::hex << language;
}

TEST(ResourceModule, UniqueNamesDirtyFlagsAndDeletion) {
  TResourceSectionModule module;
  EXPECT_EQ(module.GetUniqueResourceName("3"), 1);
  module.AddResource(CreateResourceDetails(nullptr, 0, "7", "3", Text("a")));
  module.AddResource(CreateResourceDetails(nullptr, 0, "NAMED", "3", Text("b")));
  module.AddResource(CreateResourceDetails(nullptr, 0, "90", "10", Text("c")));
  // Only numeric names of the asked type count: 7 leads to 8, while NAMED and the 90 under type 10
  // are passed over.
  EXPECT_EQ(module.GetUniqueResourceName("3"), 8);
  EXPECT_EQ(module.GetResourceDetails(0)->Parent(), &module);
  EXPECT_TRUE(module.Dirty());
  module.ClearDirty();
  EXPECT_FALSE(module.Dirty());
  // A change to one resource must mark both that resource and its module.
  module.GetResourceDetails(1)->SetResourceName("RENAMED");
  EXPECT_TRUE(module.GetResourceDetails(1)->Dirty());
  EXPECT_TRUE(module.Dirty());
  module.ClearDirty();
  module.DeleteResource(0);
  EXPECT_TRUE(module.Dirty());
  EXPECT_EQ(module.GetResourceCount(), 2);
  // The resource named 90 was third and moves up to index 1 after the deletion.
  EXPECT_EQ(module.IndexOfResource(module.FindResource("10", "90")), 1);
  // With the highest id taken there is no larger number left to offer, so the call throws.
  module.AddResource(CreateResourceDetails(nullptr, 0, "65535", "3", Text("d")));
  EXPECT_THROW(module.GetUniqueResourceName("3"), EResourceError);
  TResourceModule* base = &module;
  EXPECT_THROW(base->GetResourceDetails(9), std::out_of_range);
}

// ---- the resource-section coder ----------------------------------------------

std::vector<std::string> Keys(const std::vector<std::unique_ptr<TResourceDetails>>& list) {
  std::vector<std::string> keys;
  for (const auto& r : list)
    keys.push_back(r->ResourceType() + "/" + r->ResourceName() + "/" +
                   std::to_string(r->ResourceLanguage()));
  return keys;
}

TEST(ResourceSection, TablesComeOutOrderedWhateverTheListOrder) {
  TResourceSectionModule module;
  for (auto [type, name, language] :
       std::vector<std::tuple<const char*, const char*, int>>{{"10", "zeta", 0},
                                                              {"3", "5", 0},
                                                              {"B", "1", 0},
                                                              {"10", "2", 0},
                                                              {"a", "1", 0},
                                                              {"10", "Alpha", 0},
                                                              {"10", "1", 9},
                                                              {"10", "1", 7}})
    module.AddResource(CreateResourceDetails(nullptr, static_cast<uint16_t>(language), name, type,
                                             Text(std::string(type) + name)));
  const Bytes section = module.SaveToBytes();
  // The order comes from the encoder, since the module was never sorted. Languages are ordered
  // too: 7 precedes 9 under 10/1 although it was added later.
  EXPECT_EQ(Keys(DecodeResourceSection(section, 0)),
            (std::vector<std::string>{"a/1/0", "B/1/0", "3/5/0", "10/Alpha/0", "10/zeta/0",
                                      "10/1/7", "10/1/9", "10/2/0"}));
  // The root lists its two named types first.
  EXPECT_EQ(test::Get16(section, 12), 2);
  EXPECT_EQ(test::Get16(section, 14), 2);
}

TEST(ResourceSection, RoundTripsNamesDataVersionsAndAddresses) {
  std::vector<std::unique_ptr<TResourceDetails>> list;
  // The name literal is split because 'c' is a hex digit and would otherwise be read as part of
  // the escape before it. Name and type are UTF-8 here and UTF-16 in the section, so this also
  // checks the conversion both ways.
  list.push_back(CreateResourceDetails(nullptr, 0x411,
                                       "\xC3\x9Cn\xC3\xAF"
                                       "code",
                                       "\xE2\x82\xAC", Bytes{1, 2, 3}));
  list.back()->Characteristics = 0xABCD;
  list.back()->Version = 0x00070003;
  list.back()->CodePage = 932;
  list.push_back(CreateResourceDetails(nullptr, 0, "70000", "10", Bytes(1000, 9)));
  list.push_back(CreateResourceDetails(nullptr, 0, "", "10", Bytes{}));
  // The same type, name and language again: the later data wins.
  list.push_back(CreateResourceDetails(nullptr, 0, "70000", "10", Text("later")));
  for (uint32_t base : {0u, 0x5000u}) {
    const Bytes section = EncodeResourceSection(std::span(list), base);
    const auto back = DecodeResourceSection(section, base);
    // Four resources went in, and the two with the same key come back as one.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0]->ResourceType(), "\xE2\x82\xAC");
    EXPECT_EQ(back[0]->ResourceName(), "\xC3\x9Cn\xC3\xAF"
                                       "code");
    EXPECT_EQ(back[0]->Data(), (Bytes{1, 2, 3}));
    EXPECT_EQ(back[0]->Characteristics, 0xABCDu);
    EXPECT_EQ(back[0]->Version, 0x00070003u);
    EXPECT_EQ(back[0]->CodePage, 932u);
    EXPECT_EQ(back[1]->ResourceName(), ""); // an empty name is textual
    EXPECT_TRUE(back[1]->Data().empty());
    EXPECT_EQ(back[2]->ResourceName(), "70000"); // too big for an id: textual
    EXPECT_EQ(back[2]->Data(), Text("later"));
    // Equal bytes show that decoding lost nothing the encoder writes, and that the replaced 1000
    // bytes left no trace in the first section.
    EXPECT_EQ(EncodeResourceSection(std::span(back), base), section);
  }
  // Data entries address the data from the base: read from another base,
  // they point outside the section.
  EXPECT_THROW(DecodeResourceSection(EncodeResourceSection(std::span(list), 0x5000), 0),
               EPEException);
}

TEST(ResourceSection, NamesKeepUnpairedSurrogates) {
  // A name of the units D800 'A' written by hand into a one-resource tree.
  Bytes b(96, 0);
  test::Put16(b, 12, 1);               // root: one named type
  test::Put32(b, 16, 0x80000000 | 64); // -> name at 64
  test::Put32(b, 20, 0x80000000 | 24);
  test::Put16(b, 24 + 14, 1); // type table: one id
  test::Put32(b, 24 + 16, 1);
  test::Put32(b, 24 + 20, 0x80000000 | 40);
  test::Put16(b, 40 + 14, 1); // language table
  test::Put32(b, 40 + 16, 0);
  test::Put32(b, 40 + 20, 72); // data entry at 72: empty data
  test::Put16(b, 64, 2);
  test::Put16(b, 66, 0xD800);
  test::Put16(b, 68, 'A');
  const auto list = DecodeResourceSection(b, 0);
  ASSERT_EQ(list.size(), 1u);
  const Bytes again = EncodeResourceSection(std::span(list), 0);
  const auto back = DecodeResourceSection(again, 0);
  // Equal strings alone would not prove much, as the first decoding could already have altered the
  // name. The raw units are therefore checked as well.
  EXPECT_EQ(back[0]->ResourceType(), list[0]->ResourceType());
  // The name's units are written back as they were.
  const size_t nameAt = test::Get32(again, 16) & 0x7FFFFFFF;
  EXPECT_EQ(test::Get16(again, nameAt), 2);
  EXPECT_EQ(test::Get16(again, nameAt + 2), 0xD800);
  EXPECT_EQ(test::Get16(again, nameAt + 4), 'A');
}

TEST(ResourceSection, EmptyListIsAnEmptyRoot) {
  const Bytes section =
      EncodeResourceSection(std::span<const std::unique_ptr<TResourceDetails>>(), 0);
  // Sixteen bytes are one table header with both counts 0. One byte less cannot hold a root, and
  // decoding must throw.
  EXPECT_EQ(section, Bytes(16, 0));
  EXPECT_TRUE(DecodeResourceSection(section, 0).empty());
  EXPECT_THROW(DecodeResourceSection(Bytes(15, 0), 0), EPEException);
}

} // namespace
} // namespace torvan
