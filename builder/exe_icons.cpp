/*
 * Builds the icon resources of an executable from an ICO file, and supplies a default icon
 * assembled byte by byte in memory. Callers check a file with IsUsableIconFile before
 * AddMainIconResource, which reads counts, sizes and offsets from the directory without checking
 * them again. Each image goes to the put callback first, and the group that refers to them by
 * number goes last.
 */
#include "builder/exe_icons.h"

#include <string>

#include "exe/le_bytes.h"

namespace torvan {

namespace {

constexpr size_t kHeaderSize = 6, kEntrySize = 16;
constexpr uint32_t kMaxImages = 655; // 655 x 100 is the last name below 65536

// A 4-bit image: a blue tile with a white "T" on it and a dark rim.
TBytes MakeDefaultIcon() {
  static const uint8_t palette[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  TBytes out;
  le::Append16(out, 0);
  le::Append16(out, 1);
  le::Append16(out, 1);
  out.insert(out.end(), {32, 32, 16, 0});
  le::Append16(out, 1);
  le::Append16(out, 4);
  // 744 = 40 header + 64 palette + 512 colour + 128 mask bytes; the image starts at 22, after the
  // 6-byte header and one 16-byte entry.
  le::Append32(out, 744);
  le::Append32(out, 22);
  // BITMAPINFOHEADER; the height counts the colour and mask rows.
  le::Append32(out, 40);
  le::Append32(out, 32);
  le::Append32(out, 64);
  le::Append16(out, 1);
  le::Append16(out, 4);
  le::Append32(out, 0);
  le::Append32(out, 640);
  for (int i = 0; i < 4; ++i)
    le::Append32(out, 0);
  for (const auto& c : palette)
    out.insert(out.end(), {c[2], c[1], c[0], 0}); // blue, green, red, reserved
  for (int y = 31; y >= 0; --y) {                 // bottom-up rows
    for (int x = 0; x < 32; x += 2) {
      auto colour = [y](int px) -> uint8_t {
        if (px < 2 || px > 29 || y < 2 || y > 29) return 8;       // rim
        if (y >= 6 && y <= 10 && px >= 7 && px <= 24) return 15;  // bar
        if (y > 10 && y <= 25 && px >= 13 && px <= 18) return 15; // stem
        return 12;
      };
      // Two pixels share a byte, the left one in the high half: at y = 15, x = 12, blue 12 and
      // white 15 give 0xCF.
      out.push_back(static_cast<uint8_t>(colour(x) << 4 | colour(x + 1)));
    }
  }
  out.insert(out.end(), 128, 0); // every pixel opaque
  return out;
}

} // namespace

const TBytes& DefaultIconFile() {
  static const TBytes icon = MakeDefaultIcon();
  return icon;
}

bool IsUsableIconFile(TByteView ico) {
  if (ico.size() < kHeaderSize) return false;
  const uint32_t count = le::Get16(ico.data() + 4);
  if (le::Get16(ico.data()) != 0 || le::Get16(ico.data() + 2) != 1) return false;
  if (count < 1 || count > kMaxImages) return false;
  if (ico.size() < kHeaderSize + kEntrySize * count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = ico.data() + kHeaderSize + kEntrySize * i;
    // Held in 64 bits so that the sum below cannot wrap: offset 0xFFFFFFF0 plus size 0x20 would be
    // 0x10 in 32 bits and pass.
    const uint64_t size = le::Get32(entry + 8), offset = le::Get32(entry + 12);
    if (size == 0 || offset + size > ico.size()) return false;
  }
  return true;
}

void AddMainIconResource(const TPutResource& put, TByteView ico) {
  const uint32_t count = le::Get16(ico.data() + 4);
  TBytes group(ico.begin(), ico.begin() + kHeaderSize);
  for (uint32_t i = 1; i <= count; ++i) {
    const uint8_t* entry = ico.data() + kHeaderSize + kEntrySize * (i - 1);
    const uint32_t size = le::Get32(entry + 8), offset = le::Get32(entry + 12);
    put("3", std::to_string(i * 100), ico.subspan(offset, size));
    // A group entry keeps the first 12 bytes, through the size; the 4-byte file offset gives way
    // to the 2-byte resource number, making 14 bytes.
    group.insert(group.end(), entry, entry + 12);
    le::Append16(group, i * 100);
  }
  put("14", "MAINICON", group);
}

} // namespace torvan
