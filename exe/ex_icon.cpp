// ICO and CUR files, their bitmaps, and the shared palettes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "exe/le_bytes.h"
#include "exe/ex_icon.h"

namespace torvan {

namespace {

// The first 16 colours of the system's 20-colour stock palette (0xRRGGBB).
constexpr uint32_t kStock16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
};

// An empty list stands for a blank image of this side: Width, Height and GetImage fall back to it
// together, so Render can index the blank pixels by those sizes.
constexpr int32_t kDefaultSize = 32;
constexpr int32_t kMaxSide = 1024;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Bytes in one mask row, rounded up to a multiple of four. At 1 bit, 32 pixels give 63 / 32 * 4 =
// 4 bytes and 33 pixels give 64 / 32 * 4 = 8.
uint32_t Stride(int32_t width, uint32_t bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(width) * bits + 31) / 32 * 4);
}

// PNG headers store numbers most significant byte first, so the little-endian readers would give
// wrong sizes.
uint32_t Get32BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Picks the smallest squared distance over red, green and blue. The strict comparison keeps the
// lowest index on a tie, which happens in Palette256, where black is both entry 0 and entry 240.
uint32_t Nearest(const TPalette& palette, uint32_t rgb) {
  uint32_t best = 0;
  uint64_t bestDistance = UINT64_MAX;
  for (uint32_t i = 0; i < palette.size(); ++i) {
    const int dr = static_cast<int>(rgb >> 16 & 0xFF) - static_cast<int>(palette[i] >> 16 & 0xFF);
    const int dg = static_cast<int>(rgb >> 8 & 0xFF) - static_cast<int>(palette[i] >> 8 & 0xFF);
    const int db = static_cast<int>(rgb & 0xFF) - static_cast<int>(palette[i] & 0xFF);
    const uint64_t d = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

const TPalette& PaletteFor(uint16_t bits) {
  return bits == 1 ? Palette2() : bits == 4 ? Palette16() : Palette256();
}

} // namespace

const TPalette& Palette256() {
  static const TPalette palette = [] {
    TPalette p(256);
    // The index is 36 * red + 6 * green + blue, with six levels each, 51 apart. Entry 43 has level
    // 1 in all three, giving 0x333333; entry 215 is white.
    for (uint32_t i = 0; i < 216; ++i)
      p[i] = (i / 36 * 51) << 16 | (i / 6 % 6 * 51) << 8 | (i % 6 * 51);
    for (uint32_t i = 216; i < 240; ++i) {
      // Runs from 10 at index 216 to 240 at index 239; the cube already has black and white.
      const uint32_t v = 10 * (i - 215);
      p[i] = v << 16 | v << 8 | v;
    }
    for (uint32_t i = 0; i < 16; ++i)
      p[240 + i] = kStock16[i];
    return p;
  }();
  return palette;
}

const TPalette& Palette2() {
  static const TPalette palette{0x000000, 0xFFFFFF};
  return palette;
}

const TPalette& Palette16() {
  static const TPalette palette(std::begin(kStock16), std::end(kStock16));
  return palette;
}

uint16_t BitCountOf(TPixelFormat format) {
  switch (format) {
  case TPixelFormat::pf1bit: return 1;
  case TPixelFormat::pf4bit: return 4;
  case TPixelFormat::pf8bit: return 8;
  case TPixelFormat::pf24bit: return 24;
  case TPixelFormat::pf32bit: return 32;
  default: throw EInvalidGraphic("Pixel Format Not Valid for Icons or Cursors");
  }
}

// Not an exact inverse of BitCountOf: 16 gives pf16bit, which BitCountOf refuses, and an unknown
// count gives pfCustom instead of raising.
TPixelFormat PixelFormatOf(uint16_t bitCount) {
  switch (bitCount) {
  case 1: return TPixelFormat::pf1bit;
  case 4: return TPixelFormat::pf4bit;
  case 8: return TPixelFormat::pf8bit;
  case 16: return TPixelFormat::pf16bit;
  case 24: return TPixelFormat::pf24bit;
  case 32: return TPixelFormat::pf32bit;
  default: return TPixelFormat::pfCustom;
  }
}

TDibInfo ReadDib(TByteView dib) {
  const auto bad = [] { return EInvalidGraphic("Invalid Icon or Cursor"); };
  // The fixed fields read below lie in the first 40 bytes, so this test has to come before them.
  if (dib.size() < 40) throw bad();
  const uint8_t* p = dib.data();
  TDibInfo info{};
  info.HeaderSize = le::Get32(p);
  const auto width = static_cast<int32_t>(le::Get32(p + 4));
  // The stored height covers both masks, so a 32-row image says 64 and the limits are twice those
  // of one mask.
  const auto height2 = static_cast<int32_t>(le::Get32(p + 8));
  info.BitCount = le::Get16(p + 14);
  const uint32_t compression = le::Get32(p + 16), used = le::Get32(p + 32);
  if (info.HeaderSize < 40 || info.HeaderSize > dib.size()) throw bad();
  if (width < 1 || width > kMaxSide || height2 < 2 || height2 > 2 * kMaxSide) throw bad();
  const uint16_t bits = info.BitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) || compression != 0)
    throw bad();
  info.Width = width;
  info.Height = height2 / 2;
  if (bits <= 8) {
    // A count of 0 means a full table, 16 entries at 4 bits. A smaller count shortens the table
    // and moves the masks up.
    if (used > (1u << bits)) throw bad();
    info.Colors = used ? used : 1u << bits;
  } else {
    // Pixels of 24 or 32 bits carry their own colour, but a table may still be present, and its
    // length is needed to find the masks behind it.
    if (used > 256) throw bad();
    info.Colors = used;
  }
  info.XorStride = Stride(width, bits);
  info.AndStride = Stride(width, 1);
  // Summed in 64 bits so a large HeaderSize cannot wrap past the check. A 32 x 32 image at 4 bits
  // needs 40 + 64 + (16 + 4) * 32 = 744 bytes; extra bytes at the end are accepted.
  const uint64_t needed = static_cast<uint64_t>(info.HeaderSize) + 4ull * info.Colors +
                          (static_cast<uint64_t>(info.XorStride) + info.AndStride) * info.Height;
  if (needed > dib.size()) throw bad();
  return info;
}

TPalette TExIconImage::Palette() const {
  if (Png) return Palette256();
  const TDibInfo info = ReadDib(Data);
  if (info.Colors == 0) return Palette256();
  TPalette palette(info.Colors);
  // Entries are stored blue, green, red, spare, so a little-endian read gives 0x00RRGGBB once the
  // spare byte is masked off.
  for (uint32_t i = 0; i < info.Colors; ++i)
    palette[i] = le::Get32(Data.data() + info.HeaderSize + 4 * i) & 0xFFFFFF;
  return palette;
}

// ---- the image list ----------------------------------------------------------

const TExIconImage& TExIconCursor::Image(int index) const {
  if (index < 0 || index >= ImageCount()) throw std::out_of_range("Image index out of range");
  return images_[static_cast<size_t>(index)];
}

void TExIconCursor::SetCurrentImage(int index) {
  // Called only for its range check, which raises before current_ changes. Width, Height,
  // PixelFormat and GetImage index with current_ unchecked and rely on this.
  Image(index);
  current_ = index;
}

int32_t TExIconCursor::Width() const {
  return images_.empty() ? kDefaultSize : images_[static_cast<size_t>(current_)].Width;
}
int32_t TExIconCursor::Height() const {
  return images_.empty() ? kDefaultSize : images_[static_cast<size_t>(current_)].Height;
}
TPixelFormat TExIconCursor::PixelFormat() const {
  return images_.empty() ? TPixelFormat::pf4bit
                         : images_[static_cast<size_t>(current_)].PixelFormat;
}

void TExIconCursor::LoadFromStream(std::istream& stream) {
  const TBytes bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  LoadFromBytes(bytes);
}

void TExIconCursor::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EResourceError("Cannot open file \"" + fileName + "\"");
  LoadFromStream(in);
}

void TExCursor::LoadFromFile(const std::string& fileName) {
  try {
    // A file that cannot be opened raises the base class EResourceError, which passes the handler
    // below unchanged.
    TExIconCursor::LoadFromFile(fileName);
  } catch (const EInvalidGraphic&) {
    throw EInvalidGraphic("Invalid cursor");
  }
}

// Parses into a local list and replaces images_ only at the end, so a malformed file raises and
// leaves the loaded images and the current index as they were.
void TExIconCursor::LoadFromBytes(TByteView bytes) {
  const auto bad = [this] { return EInvalidGraphic(InvalidMessage()); };
  const uint64_t size = bytes.size();
  const uint8_t* p = bytes.data();
  if (size < 6 || le::Get16(p) != 0 || le::Get16(p + 2) != FileType()) throw bad();
  const uint32_t count = le::Get16(p + 4);
  // The whole directory must fit before an entry is read: 3 images need 6 + 48 = 54 bytes.
  if (count == 0 || 6 + 16ull * count > size) throw bad();
  std::vector<TExIconImage> images(count);
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    TExIconImage& image = images[i];
    const uint64_t length = le::Get32(e + 8), offset = le::Get32(e + 12);
    // Testing the offset first keeps size - offset from wrapping.
    if (offset > size || length > size - offset) throw bad();
    // The images of a file never share bytes, so together they fit it.
    total += length;
    // This also bounds the copying: otherwise thousands of entries could each name the whole file
    // and multiply its size in memory.
    if (total > size) throw bad();
    image.Data.assign(p + offset, p + offset + length);
    image.ColorCount = e[2];
    image.Reserved = e[3];
    // A cursor entry holds the hot spot in the two words where an icon entry has planes and bit
    // count.
    if (FileType() == 2) {
      image.HotSpotX = le::Get16(e + 4);
      image.HotSpotY = le::Get16(e + 6);
    } else {
      image.Planes = le::Get16(e + 4);
      image.BitCount = le::Get16(e + 6);
    }
    if (length >= 8 && std::memcmp(image.Data.data(), kPngSignature, 8) == 0) {
      // A compressed image: kept as it is; its size comes from its header.
      if (length < 24) throw bad();
      // The signature takes 8 bytes and the first chunk's length and type 4 each, which puts the
      // width at 16 and the height at 20, hence the minimum of 24 bytes.
      const uint32_t w = Get32BE(image.Data.data() + 16), h = Get32BE(image.Data.data() + 20);
      if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) throw bad();
      image.Png = true;
      image.Width = static_cast<int32_t>(w);
      image.Height = static_cast<int32_t>(h);
      image.PixelFormat = TPixelFormat::pf32bit;
      continue;
    }
    TDibInfo info;
    try {
      // ReadDib raises a fixed text, so its error is replaced by one with the class's own
      // InvalidMessage.
      info = ReadDib(image.Data);
    } catch (const EInvalidGraphic&) {
      throw bad();
    }
    image.Width = info.Width;
    image.Height = info.Height;
    image.PixelFormat = PixelFormatOf(info.BitCount);
    if (FileType() == 2) image.BitCount = info.BitCount;
  }
  images_ = std::move(images);
  current_ = 0;
}

TBytes TExIconCursor::SaveToBytes() const {
  TBytes out;
  le::Append16(out, 0);
  le::Append16(out, FileType());
  le::Append16(out, static_cast<uint32_t>(images_.size()));
  // Data starts right after the directory: with two images the first lies at 6 + 32 = 38 and the
  // second at 38 plus the first one's length. The data loop below must keep the same order.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images_.size());
  for (const TExIconImage& image : images_) {
    // A byte cannot hold 256, which the format writes as 0. Larger sides become 0 too; loading
    // takes the size from the image data, not from here.
    out.push_back(static_cast<uint8_t>(image.Width >= 256 ? 0 : image.Width));
    out.push_back(static_cast<uint8_t>(image.Height >= 256 ? 0 : image.Height));
    out.push_back(image.ColorCount);
    out.push_back(image.Reserved);
    le::Append16(out, FileType() == 2 ? image.HotSpotX : image.Planes);
    le::Append16(out, FileType() == 2 ? image.HotSpotY : image.BitCount);
    le::Append32(out, static_cast<uint32_t>(image.Data.size()));
    le::Append32(out, offset);
    offset += static_cast<uint32_t>(image.Data.size());
  }
  for (const TExIconImage& image : images_)
    out.insert(out.end(), image.Data.begin(), image.Data.end());
  return out;
}

void TExIconCursor::SaveToStream(std::ostream& stream) const {
  const TBytes bytes = SaveToBytes();
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Appends without moving the current index. ReadDib comes first, so bad data raises before the
// list changes.
void TExIconCursor::AddImage(TByteView dib, uint16_t hotSpotX, uint16_t hotSpotY) {
  const TDibInfo info = ReadDib(dib);
  TExIconImage image;
  image.Data.assign(dib.begin(), dib.end());
  image.Width = info.Width;
  image.Height = info.Height;
  image.PixelFormat = PixelFormatOf(info.BitCount);
  image.BitCount = info.BitCount;
  image.ColorCount = info.BitCount < 8 ? static_cast<uint8_t>(1u << info.BitCount) : 0;
  image.HotSpotX = hotSpotX;
  image.HotSpotY = hotSpotY;
  images_.push_back(std::move(image));
}

std::vector<uint32_t> TExIconCursor::GetImage() const {
  if (images_.empty()) return std::vector<uint32_t>(kDefaultSize * kDefaultSize, 0);
  const TExIconImage& image = images_[static_cast<size_t>(current_)];
  if (image.Png) throw EInvalidGraphic("Invalid Bitmap");
  const TDibInfo info = ReadDib(image.Data);
  const uint8_t* table = image.Data.data() + info.HeaderSize;
  const uint8_t* xorMask = table + 4 * info.Colors;
  const uint8_t* andMask = xorMask + static_cast<size_t>(info.XorStride) * info.Height;
  const int32_t w = info.Width, h = info.Height;
  // A 32-bit image whose alpha bytes are all 0 is taken to have no alpha, and the AND mask
  // decides; otherwise it would come out wholly invisible. One nonzero byte makes alpha decide for
  // the whole image.
  bool alpha = false;
  if (info.BitCount == 32)
    for (int32_t y = 0; y < h && !alpha; ++y)
      for (int32_t x = 0; x < w && !alpha; ++x)
        alpha = xorMask[y * info.XorStride + 4 * x + 3] != 0;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    // Both masks are stored bottom row first, so with 32 rows y = 0 reads stored row 31.
    const uint8_t* row = xorMask + static_cast<size_t>(h - 1 - y) * info.XorStride;
    const uint8_t* mask = andMask + static_cast<size_t>(h - 1 - y) * info.AndStride;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t rgb = 0, a = 0xFF;
      if (info.BitCount <= 8) {
        // Pixels are packed from the high bits down. At 4 bits, x = 3 gives bit 12: byte 1,
        // shifted by 8 - 4 - 4 = 0, so its low nibble.
        const uint32_t bit = static_cast<uint32_t>(x) * info.BitCount;
        const uint32_t index =
            row[bit / 8] >> (8 - info.BitCount - bit % 8) & ((1u << info.BitCount) - 1);
        // A table may be shorter than the depth allows; an index past its end stays black.
        if (index < info.Colors) rgb = le::Get32(table + 4 * index) & 0xFFFFFF;
      } else {
        const uint8_t* px = row + static_cast<size_t>(x) * (info.BitCount / 8);
        rgb = static_cast<uint32_t>(px[2]) << 16 | px[1] << 8 | px[0];
        if (alpha) a = px[3];
      }
      if (!alpha && (mask[x / 8] >> (7 - x % 8) & 1)) a = 0;
      pixels[static_cast<size_t>(y) * w + x] = a << 24 | rgb;
    }
  }
  return pixels;
}

TBytes EncodeDib(const std::vector<uint32_t>& argb, int32_t width, int32_t height,
                 TPixelFormat format) {
  const uint16_t bits = BitCountOf(format);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      argb.size() != static_cast<size_t>(width) * height)
    throw EInvalidGraphic("Invalid Bitmap");
  const TPalette* palette = bits <= 8 ? &PaletteFor(bits) : nullptr;
  const uint32_t xorStride = Stride(width, bits), andStride = Stride(width, 1);
  const uint32_t colors = palette ? static_cast<uint32_t>(palette->size()) : 0;
  // Must start zeroed: the mask and index writes below only OR bits in, and the header fields left
  // at 0 tell ReadDib that the data is uncompressed and the palette table full.
  TBytes out(40 + 4 * colors + static_cast<size_t>(xorStride + andStride) * height, 0);
  le::Put32(&out[0], 40);
  le::Put32(&out[4], static_cast<uint32_t>(width));
  le::Put32(&out[8], static_cast<uint32_t>(2 * height));
  le::Put16(&out[12], 1);
  le::Put16(&out[14], bits);
  le::Put32(&out[20], (xorStride + andStride) * static_cast<uint32_t>(height));
  for (uint32_t i = 0; i < colors; ++i)
    le::Put32(&out[40 + 4 * i], (*palette)[i]);
  uint8_t* xorMask = &out[40 + 4 * colors];
  uint8_t* andMask = xorMask + static_cast<size_t>(xorStride) * height;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = xorMask + static_cast<size_t>(height - 1 - y) * xorStride;
    uint8_t* mask = andMask + static_cast<size_t>(height - 1 - y) * andStride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t pixel = argb[static_cast<size_t>(y) * width + x];
      // The AND mask has one bit, so alpha is cut at the middle: 127 is transparent, 128 opaque.
      const bool clear = (pixel >> 24) < 128;
      if (clear) mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      if (palette) {
        // Index 0 is black in each shared palette, and black under a set AND bit leaves the
        // background unchanged.
        const uint32_t index = clear ? 0 : Nearest(*palette, pixel & 0xFFFFFF);
        const uint32_t bit = static_cast<uint32_t>(x) * bits;
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
      } else {
        uint8_t* px = row + static_cast<size_t>(x) * (bits / 8);
        // At 32 bits a pixel counted as clear keeps its colour and alpha, so a faint one with
        // alpha 100 survives a round trip through GetImage.
        const uint32_t rgb = clear && bits == 24 ? 0 : pixel;
        px[0] = static_cast<uint8_t>(rgb);
        px[1] = static_cast<uint8_t>(rgb >> 8);
        px[2] = static_cast<uint8_t>(rgb >> 16);
        if (bits == 32) px[3] = static_cast<uint8_t>(pixel >> 24);
      }
    }
  }
  return out;
}

// Resamples the decoded pixels of the current image, so repeated calls build on the previous
// result and lost detail does not return. A PNG image raises in GetImage and stays as it is.
void TExIconCursor::Render(int32_t width, int32_t height, TPixelFormat format) {
  if (width < 1 || height < 1 || width > 256 || height > 256)
    throw EInvalidGraphic("Invalid Bitmap");
  const uint16_t bits = BitCountOf(format);
  const int32_t oldW = Width(), oldH = Height();
  const std::vector<uint32_t> old = GetImage();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // Takes the source pixel by integer division: shrinking 32 to 16, x = 5 reads 10; growing 16 to
  // 32, x = 5 reads 2.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * width + x] =
          old[static_cast<size_t>(y * oldH / height) * oldW + x * oldW / width];
  // Encoded before the list is touched, so a failure here adds no empty image and leaves the
  // current one whole.
  TBytes dib = EncodeDib(pixels, width, height, format);
  if (images_.empty()) {
    images_.emplace_back();
    current_ = 0;
  }
  TExIconImage& image = images_[static_cast<size_t>(current_)];
  image.Data = std::move(dib);
  image.Png = false;
  image.Width = width;
  image.Height = height;
  image.PixelFormat = format;
  image.BitCount = bits;
  image.Planes = 1;
  image.ColorCount = bits < 8 ? static_cast<uint8_t>(1u << bits) : 0;
  image.Reserved = 0;
}

void TExIconCursor::SetWidth(int32_t width) {
  Render(width, Height(), PixelFormat());
}
void TExIconCursor::SetHeight(int32_t height) {
  Render(Width(), height, PixelFormat());
}
void TExIconCursor::SetPixelFormat(TPixelFormat format) {
  // Called only to raise on an unsuitable format, ahead of the size check in Render.
  BitCountOf(format);
  Render(Width(), Height(), format);
}

} // namespace torvan
