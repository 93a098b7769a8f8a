/*
 * Checks how icon and cursor files are read, rendered, changed and saved, and how the same images
 * live as resources in a module. Most tests build their input in memory with the fixture's
 * BuildDib and BuildIconFile, load it, and compare the saved bytes or the rendered ARGB pixels
 * with values worked out by hand. Malformed input comes from a table of small byte edits to one
 * good file. The group tests then check that a group's directory, its image resources and the
 * module's list stay in step when images are loaded or deleted.
 */
#include "exe/ex_icon.h"

#include <gtest/gtest.h>

#include <functional>

#include "exe/resource_graphics.h"
#include "tests/exe/pe_fixture.h"
#include "tests/support/messages.h"

namespace torvan {
namespace {

using test::Bytes;

// The builder's errors are std::exceptions of its own.
template <typename Fn> std::string MessageOf(Fn&& fn) {
  return test::MessageOf<std::exception>(std::forward<Fn>(fn));
}

// A w x h bitmap of the given bit count whose pixels run through the
// palette (or a colour ramp), with the left column transparent.
Bytes Sample(int w, int h, int bits) {
  // Only bit counts up to 8 get a palette. The mask drops what runs past 24 bits: entry 255 is 255
  // * 0x010203 = 0x10100FD, kept as 0x0100FD.
  std::vector<uint32_t> palette;
  if (bits <= 8)
    for (uint32_t i = 0; i < (1u << bits); ++i)
      palette.push_back(i * 0x010203u & 0xFFFFFF);
  std::vector<uint32_t> pixels;
  std::vector<bool> clear;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The value changes along both axes, so a swapped row or column shows up. For palette images
      // it is reduced to a valid index: at 4 bits the pixel at x 3, y 1 is 24 % 16 = 8. At 32 bits
      // the alpha byte is forced to 0xFF.
      const uint32_t v = static_cast<uint32_t>(x * 7 + y * 3);
      pixels.push_back(bits <= 8 ? v % (1u << bits)
                                 : (bits == 32 ? 0xFF000000u : 0) | v * 0x030507u);
      clear.push_back(x == 0);
    }
  return test::BuildDib(w, h, bits, palette, pixels, clear);
}

// The first 216 entries are a 6 x 6 x 6 cube in steps of 0x33, at index 36 * red + 6 * green +
// blue, so entry 36 is 0x330000 and entry 215 (180 + 30 + 5) is white. Entries 216 to 239 are
// greys from 0x0A up to 24 * 0x0A = 0xF0, and the last 16 are fixed colours. Black sits at both 0
// and 240.
TEST(Palettes, SharedPalettesHoldTheCubeTheGreysAndTheStockColours) {
  const TPalette& p = Palette256();
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(p[0], 0x000000u);
  EXPECT_EQ(p[1], 0x000033u);
  EXPECT_EQ(p[36], 0x330000u);
  EXPECT_EQ(p[215], 0xFFFFFFu);
  EXPECT_EQ(p[216], 0x0A0A0Au);
  EXPECT_EQ(p[239], 0xF0F0F0u);
  EXPECT_EQ(p[240], 0x000000u);
  EXPECT_EQ(p[241], 0x800000u);
  EXPECT_EQ(p[247], 0xC0C0C0u);
  EXPECT_EQ(p[248], 0xC0DCC0u);
  EXPECT_EQ(p[255], 0xFFFF00u);
  EXPECT_EQ(Palette2(), (TPalette{0x000000, 0xFFFFFF}));
}

TEST(IconFiles, EveryBitCountRoundTripsByteForByte) {
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    // The 33 x 7 image makes row padding matter: bitmap rows are padded to 4 bytes, so 33 pixels
    // of 1 bit need 5 bytes and take 8, and at 24 bits 99 bytes take 100.
    const Bytes ico = test::BuildIconFile(1, {Sample(16, 16, bits), Sample(33, 7, bits)});
    TExIcon icon;
    icon.LoadFromBytes(ico);
    ASSERT_EQ(icon.ImageCount(), 2);
    EXPECT_EQ(icon.Image(1).Width, 33);
    EXPECT_EQ(icon.Image(1).Height, 7);
    EXPECT_EQ(icon.Image(1).PixelFormat, PixelFormatOf(static_cast<uint16_t>(bits)));
    EXPECT_EQ(icon.SaveToBytes(), ico);
    const Bytes cur = test::BuildIconFile(2, {Sample(32, 32, bits)});
    TExCursor cursor;
    cursor.LoadFromBytes(cur);
    // A cursor's directory entry holds the hot spot where an icon's holds planes and bit count.
    // The fixture puts 3 and 5 there for type 2.
    EXPECT_EQ(cursor.Image(0).HotSpotX, 3);
    EXPECT_EQ(cursor.Image(0).HotSpotY, 5);
    EXPECT_EQ(cursor.SaveToBytes(), cur);
  }
  // A 256-pixel image stores 0 in its directory entry.
  const Bytes big = test::BuildIconFile(1, {Sample(256, 256, 1)});
  EXPECT_EQ(big[6], 0);
  TExIcon icon;
  icon.LoadFromBytes(big);
  EXPECT_EQ(icon.Width(), 256);
  EXPECT_EQ(icon.SaveToBytes(), big);
}

TEST(IconFiles, RenderingAFourBitIconGivesItsColoursAndTransparency) {
  // 3 x 2, top row: colour 1, 2, 15; bottom row: 0 (clear), 3, 1.
  const Bytes dib = test::BuildDib(
      3, 2, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x123456},
      {1, 2, 15, 0, 3, 1}, {false, false, false, true, false, false});
  TExIcon icon;
  icon.LoadFromBytes(test::BuildIconFile(1, {dib}));
  // Rows come out top first. Opaque pixels get alpha 0xFF over their palette colour, and the
  // masked pixel becomes 0 as a whole.
  EXPECT_EQ(icon.GetImage(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF123456, 0x00000000,
                                                    0xFF0000FF, 0xFFFF0000}));
  EXPECT_EQ(icon.Image(0).Palette()[15], 0x123456u);
  EXPECT_TRUE(icon.GetTransparent());
}

TEST(IconFiles, RenderingAThirtyTwoBitIconTakesItsAlpha) {
  // The mask disagrees with the alpha on purpose: the last pixel is masked but has alpha 0xFF, and
  // the third is unmasked but has alpha 0. Both must come out with their alpha unchanged.
  const Bytes withAlpha = test::BuildDib(
      2, 2, 32, {}, {0x80112233, 0xFF445566, 0x00778899, 0xFFAABBCC}, {false, false, false, true});
  TExIcon icon;
  icon.LoadFromBytes(test::BuildIconFile(1, {withAlpha}));
  // With an alpha channel the mask is not used.
  EXPECT_EQ(icon.GetImage(),
            (std::vector<uint32_t>{0x80112233, 0xFF445566, 0x00778899, 0xFFAABBCC}));
  // Without one (all alpha 0), the AND mask decides.
  const Bytes noAlpha = test::BuildDib(2, 1, 32, {}, {0x00112233, 0x00445566}, {true, false});
  icon.LoadFromBytes(test::BuildIconFile(1, {noAlpha}));
  // The masked pixel keeps its colour and only its alpha stays 0; the other one is raised to 0xFF.
  EXPECT_EQ(icon.GetImage(), (std::vector<uint32_t>{0x00112233, 0xFF445566}));
}

// One row of the malformed table: Break edits a good one-image icon file in place, and Name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadIcon {
  const char* Name;
  std::function<void(Bytes&)> Break;
  // False when the edit does no harm in a cursor file, so that the cursor half of the test is left
  // out for that row.
  bool BadAsCursor = true;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const BadIcon& b, std::ostream* os) {
  *os << b.Name;
}

class IconFilesMalformed : public ::testing::TestWithParam<BadIcon> {};

// A good icon is loaded first, so the test sees both the message and that a failed load changes
// nothing: saving afterwards must still give the good file's bytes.
TEST_P(IconFilesMalformed, RaiseInvalidIconOrCursorAndKeepTheOldImages) {
  Bytes file = test::BuildIconFile(1, {Sample(16, 16, 4)});
  GetParam().Break(file);
  TExIcon icon;
  const Bytes good = test::BuildIconFile(1, {Sample(8, 8, 1)});
  icon.LoadFromBytes(good);
  EXPECT_EQ(MessageOf([&] { icon.LoadFromBytes(file); }), "Invalid Icon or Cursor");
  EXPECT_EQ(icon.SaveToBytes(), good);
  // Read from a file as a cursor the fault is named for cursors.
  if (!GetParam().BadAsCursor) return;
  // The type word must say cursor, or every row would fail for that reason alone. The emptied file
  // has no such word to patch.
  if (file.size() >= 4) test::Put16(file, 2, 2);
  test::Scratch scratch;
  test::WriteFile(scratch / "bad.cur", file);
  TExCursor cursor;
  EXPECT_EQ(MessageOf([&] { cursor.LoadFromFile(scratch / "bad.cur"); }), "Invalid cursor");
}

// The directory header takes 6 bytes and the single entry 16, so the bitmap starts at 22. Both
// hold only for a file with one image.
constexpr size_t kEntry = 6, kDib = 22;

// In the entry, +8 is the image's size and +12 its offset. In the bitmap header, +4 is the width,
// +8 the height of both masks together, +14 the bit count, +16 the compression and +32 the number
// of colours. Several values aim at 32-bit overflow: an offset of 0xFFFFFFF0 plus the size wraps,
// and a width of 0x40000000 at 4 bits is exactly 2^32 bits. BitCountGrowsMasks asks for 1024 bytes
// of pixels where the 4-bit image has 128.
INSTANTIATE_TEST_SUITE_P(
    Table, IconFilesMalformed,
    ::testing::Values(
        BadIcon{"Empty", [](Bytes& b) { b.clear(); }},
        BadIcon{"ShortHeader", [](Bytes& b) { b.resize(5); }},
        BadIcon{"Reserved", [](Bytes& b) { b[0] = 1; }},
        BadIcon{"CursorType", [](Bytes& b) { test::Put16(b, 2, 2); }, false},
        BadIcon{"NoImages", [](Bytes& b) { test::Put16(b, 4, 0); }},
        BadIcon{"CountPastDirectory", [](Bytes& b) { test::Put16(b, 4, 300); }},
        BadIcon{"OffsetPastEnd", [](Bytes& b) { test::Put32(b, kEntry + 12, 0xFFFFFFF0); }},
        BadIcon{"SizePastEnd", [](Bytes& b) { test::Put32(b, kEntry + 8, 0x7FFFFFFF); }},
        BadIcon{"Truncated", [](Bytes& b) { b.resize(b.size() - 1); }},
        BadIcon{"HeaderSizeSmall", [](Bytes& b) { test::Put32(b, kDib, 12); }},
        BadIcon{"HeaderSizePastImage", [](Bytes& b) { test::Put32(b, kDib, 0x10000); }},
        BadIcon{"ZeroWidth", [](Bytes& b) { test::Put32(b, kDib + 4, 0); }},
        BadIcon{"NegativeHeight", [](Bytes& b) { test::Put32(b, kDib + 8, 0xFFFFFFE0); }},
        BadIcon{"HugeWidth", [](Bytes& b) { test::Put32(b, kDib + 4, 0x40000000); }},
        BadIcon{"BitCount16", [](Bytes& b) { test::Put16(b, kDib + 14, 16); }},
        BadIcon{"BitCount3", [](Bytes& b) { test::Put16(b, kDib + 14, 3); }},
        BadIcon{"BitCountGrowsMasks", [](Bytes& b) { test::Put16(b, kDib + 14, 32); }},
        BadIcon{"Compressed", [](Bytes& b) { test::Put32(b, kDib + 16, 1); }},
        BadIcon{"TooManyColours", [](Bytes& b) { test::Put32(b, kDib + 32, 17); }},
        BadIcon{"ShortPng",
                [](Bytes& b) {
                  // The signature makes the image count as a PNG, while a size of 10 ends it long
                  // before the width and height at bytes 16 to 23.
                  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                  std::copy(std::begin(png), std::end(png), b.begin() + kDib);
                  test::Put32(b, kEntry + 8, 10);
                }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IconFiles, ReRenderingResizesAndMapsOntoTheSharedPalettes) {
  TExIcon icon;
  EXPECT_EQ(icon.Width(), 32); // the default size of an empty icon
  // 2 x 2 in 24 bits: red, white / clear, near-black.
  icon.LoadFromBytes(
      test::BuildIconFile(1, {test::BuildDib(2, 2, 24, {}, {0xFF0000, 0xFFFFFF, 0, 0x101010},
                                             {false, false, true, false})}));
  icon.SetWidth(4);
  EXPECT_EQ(icon.Width(), 4);
  EXPECT_EQ(icon.Height(), 2);
  // Doubling the width repeats each pixel, and the clear one stays clear.
  EXPECT_EQ(icon.GetImage(),
            (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                                   0x00000000, 0xFF101010, 0xFF101010}));
  icon.SetPixelFormat(TPixelFormat::pf1bit);
  EXPECT_EQ(icon.PixelFormat(), TPixelFormat::pf1bit);
  // Red becomes black: it differs from black in one channel and from white in two. Transparency is
  // kept apart from the colour, so the clear pixels do not turn into opaque black.
  EXPECT_EQ(icon.GetImage(),
            (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                                   0x00000000, 0xFF000000, 0xFF000000}));
  // Each change starts from the image as last rendered. Going back to 8 bits does not bring the
  // red back, and halving the height leaves the top row.
  icon.SetPixelFormat(TPixelFormat::pf8bit);
  icon.SetHeight(1);
  EXPECT_EQ(icon.GetImage(),
            (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));
  // What was re-rendered saves as an icon file that reads back.
  TExIcon again;
  again.LoadFromBytes(icon.SaveToBytes());
  EXPECT_EQ(again.GetImage(), icon.GetImage());
  EXPECT_EQ(again.Image(0).BitCount, 8);
  for (TPixelFormat bad : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pfDevice,
                           TPixelFormat::pfCustom})
    EXPECT_EQ(MessageOf([&] { icon.SetPixelFormat(bad); }),
              "Pixel Format Not Valid for Icons or Cursors");
  EXPECT_EQ(MessageOf([&] { icon.SetWidth(0); }), "Invalid Bitmap");
  // The refused width, like the refused formats before it, leaves the icon as it was.
  EXPECT_EQ(icon.Width(), 4);
}

TEST(IconFiles, PngImagesAreKeptAsTheyAre) {
  // Signature, the length 13 and the name of the header chunk, then width and height, high byte
  // first. That makes 24 bytes; the rest is zero filler, so this is enough to be recognised and
  // measured but not to be drawn.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {256u, 256u})
    for (int k = 3; k >= 0; --k)
      png.push_back(static_cast<uint8_t>(v >> (8 * k)));
  png.resize(40, 0);
  Bytes file = test::BuildIconFile(1, {Sample(16, 16, 8)});
  // Add the PNG as a second image by hand.
  Bytes two(6 + 32, 0);
  test::Put16(two, 2, 1);
  test::Put16(two, 4, 2);
  // The first entry is copied whole, but its offset must move from 22 to 38 because the directory
  // now has two entries.
  std::copy(file.begin() + 6, file.begin() + 22, two.begin() + 6);
  const uint32_t dibSize = test::Get32(file, 6 + 8);
  test::Put32(two, 6 + 12, 38);
  // The second entry's width and height bytes stay 0, which stands for 256.
  test::Put16(two, 22 + 4, 1);
  test::Put16(two, 22 + 6, 32);
  test::Put32(two, 22 + 8, static_cast<uint32_t>(png.size()));
  test::Put32(two, 22 + 12, 38 + dibSize);
  two.insert(two.end(), file.begin() + 22, file.end());
  two.insert(two.end(), png.begin(), png.end());
  TExIcon icon;
  icon.LoadFromBytes(two);
  EXPECT_EQ(icon.Image(1).Width, 256);
  EXPECT_TRUE(icon.Image(1).Png);
  EXPECT_EQ(icon.SaveToBytes(), two);
  icon.SetCurrentImage(1);
  // A PNG image can be listed and saved but not rendered; the error comes only when its pixels are
  // asked for.
  EXPECT_EQ(MessageOf([&] { icon.GetImage(); }), "Invalid Bitmap");
}

// ---- icon and cursor resources -----------------------------------------------

std::vector<std::string> Listing(const TResourceModule& module) {
  // Gives type/name for each resource in the module's own order, so comparing it also checks where
  // resources were inserted.
  std::vector<std::string> names;
  for (int i = 0; i < module.GetResourceCount(); ++i)
    names.push_back(module.GetResourceDetails(i)->ResourceType() + "/" +
                    module.GetResourceDetails(i)->ResourceName());
  return names;
}

TEST(IconGroups, TwoImagesIntoAnEmptyGroupGiveIcons1And2) {
  TResourceSectionModule module;
  auto* group = static_cast<TIconGroupResourceDetails*>(
      TResourceDetails::CreateNew(TIconGroupResourceDetails::Class(), &module, 0x409, "MAINICON"));
  // A new group starts with one empty image of its own.
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"3/1", "14/MAINICON"}));
  EXPECT_EQ(group->ResourceCount(), 1);
  EXPECT_EQ(group->ResourceDetails(0), module.GetResourceDetails(0));
  EXPECT_EQ(static_cast<TIconResourceDetails*>(module.GetResourceDetails(0))->Width(), 32);

  const Bytes first = Sample(16, 16, 4), second = Sample(32, 32, 8);
  group->LoadImage(test::BuildIconFile(1, {first, second}));
  // Loading replaces the group's old images. The blank 3/1 is gone, its number is free again, and
  // the new images follow the group in the list.
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"14/MAINICON", "3/1", "3/2"}));
  const Bytes& data = group->Data();
  // A group's entry is 14 bytes, not the 16 of an icon file, because it ends in a 2-byte resource
  // id instead of a 4-byte offset.
  ASSERT_EQ(data.size(), 6u + 2 * 14);
  EXPECT_EQ(test::Get16(data, 2), 1);
  EXPECT_EQ(test::Get16(data, 4), 2);
  // Entry: width, height, colours, reserved, planes, bit count, size, id.
  EXPECT_EQ(Bytes(data.begin() + 6, data.begin() + 20),
            (Bytes{16, 16, 16, 0, 1, 0, 4, 0, static_cast<uint8_t>(first.size()),
                   static_cast<uint8_t>(first.size() >> 8), 0, 0, 1, 0}));
  EXPECT_EQ(test::Get16(data, 20 + 6), 8);
  EXPECT_EQ(test::Get32(data, 20 + 8), second.size());
  EXPECT_EQ(test::Get16(data, 20 + 12), 2);
  EXPECT_EQ(group->ResourceDetails(1)->Data(), second);
  EXPECT_EQ(group->ResourceDetails(1)->ResourceLanguage(), 0x409);
  EXPECT_EQ(group->ResourceDetails(0)->GetImage(), [&] {
    TExIcon icon;
    icon.LoadFromBytes(test::BuildIconFile(1, {first}));
    return icon.GetImage();
  }());

  // Written and read back, the classes and the links come back too.
  const Bytes section = module.SaveToBytes();
  TResourceSectionModule again;
  again.LoadFromBytes(section);
  auto* back = dynamic_cast<TIconGroupResourceDetails*>(again.FindResource("14", "MAINICON"));
  ASSERT_NE(back, nullptr);
  // Comparing pointers shows that the group finds its images in the module it was read into.
  EXPECT_EQ(back->ResourceDetails(1), again.FindResource("3", "2"));
}

TEST(IconGroups, ABadFileLeavesTheGroupAsItWas) {
  TResourceSectionModule module;
  auto* group = static_cast<TIconGroupResourceDetails*>(
      TResourceDetails::CreateNew(TIconGroupResourceDetails::Class(), &module, 0, "MAINICON"));
  group->LoadImage(test::BuildIconFile(1, {Sample(16, 16, 4)}));
  const Bytes before = module.SaveToBytes();
  Bytes bad = test::BuildIconFile(1, {Sample(16, 16, 4)});
  bad.resize(bad.size() - 10);
  // The file is checked before any old image is dropped, so the saved module is the same byte for
  // byte.
  EXPECT_EQ(MessageOf([&] { group->LoadImage(bad); }), "Invalid Icon or Cursor");
  EXPECT_EQ(module.SaveToBytes(), before);
  test::Scratch scratch;
  EXPECT_THROW(group->LoadImageFromFile(scratch / "missing.ico"), EResourceError);
  test::WriteFile(scratch / "two.ico", test::BuildIconFile(1, {Sample(8, 8, 1), Sample(9, 9, 1)}));
  group->LoadImageFromFile(scratch / "two.ico");
  EXPECT_EQ(group->ResourceCount(), 2);
}

TEST(IconGroups, DeletingAGroupDeletesItsImagesAndAnImageLeavesItsGroups) {
  TResourceSectionModule module;
  module.AddResource(CreateResourceDetails(nullptr, 0, "CODE", "10", Bytes{1}));
  auto* group = static_cast<TIconGroupResourceDetails*>(
      TResourceDetails::CreateNew(TIconGroupResourceDetails::Class(), &module, 0, "MAINICON"));
  group->LoadImage(
      test::BuildIconFile(1, {Sample(16, 16, 4), Sample(32, 32, 4), Sample(48, 48, 4)}));
  EXPECT_EQ(Listing(module),
            (std::vector<std::string>{"10/CODE", "14/MAINICON", "3/1", "3/2", "3/3"}));
  module.DeleteResource(module.FindResource("3", "2"));
  EXPECT_EQ(group->ResourceCount(), 2);
  // The entry for image 2 is cut out and the others keep their ids, 1 and 3, so the remaining
  // links still hold.
  EXPECT_EQ(test::Get16(group->Data(), 6 + 12), 1);
  EXPECT_EQ(test::Get16(group->Data(), 20 + 12), 3);
  EXPECT_EQ(group->Data().size(), 6u + 2 * 14);
  module.DeleteResource(module.IndexOfResource(group));
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"10/CODE"}));
}

TEST(CursorGroups, LoadACursorFileWithHotSpots) {
  TResourceSectionModule module;
  auto* group = static_cast<TCursorGroupResourceDetails*>(
      TResourceDetails::CreateNew(TCursorGroupResourceDetails::Class(), &module, 0, "ARROW"));
  // A new cursor image starts with its hot spot in front of the bitmap.
  auto* blank = static_cast<TCursorResourceDetails*>(module.FindResource("1", "1"));
  ASSERT_NE(blank, nullptr);
  // The extra 4 bytes are the hot spot, two 16-bit numbers; Bitmap() is the data after them.
  EXPECT_EQ(blank->Data().size(), 4 + blank->Bitmap().size());
  EXPECT_EQ(blank->Height(), 32);
  // An icon file is refused by a cursor group, though its images would be readable.
  EXPECT_EQ(MessageOf([&] { group->LoadImage(test::BuildIconFile(1, {Sample(8, 8, 1)})); }),
            "Invalid Icon or Cursor");
  const Bytes dib = Sample(32, 32, 1);
  group->LoadImage(test::BuildIconFile(2, {dib}));
  auto* image = group->ResourceDetails(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->ResourceType(), "1");
  EXPECT_EQ(Bytes(image->Data().begin(), image->Data().begin() + 4), (Bytes{3, 0, 5, 0}));
  EXPECT_EQ(Bytes(image->Bitmap().begin(), image->Bitmap().end()), dib);
  const Bytes& data = group->Data();
  EXPECT_EQ(test::Get16(data, 2), 2);
  EXPECT_EQ(test::Get16(data, 6), 32); // width
  EXPECT_EQ(test::Get16(data, 8), 64); // height of both masks
  // The size counts the hot spot too, unlike the size in a cursor file.
  EXPECT_EQ(test::Get32(data, 6 + 8), dib.size() + 4);
  EXPECT_EQ(image->PixelFormat(), TPixelFormat::pf1bit);
}

} // namespace
} // namespace torvan
