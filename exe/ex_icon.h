// Icons and cursors as lists of images, read from and written to ICO and CUR
// files. Each image keeps its device-independent bitmap as stored (header,
// colour table, XOR mask, AND mask), so a file writes back byte for byte;
// GetImage decodes one into 32-bit ARGB pixels for whoever paints it.
//
// Every count, offset, size and dimension is checked against the data:
// malformed files raise "Invalid Icon or Cursor".
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "exe/resource_details.h"

namespace torvan {

class EInvalidGraphic : public EResourceError {
 public:
  using EResourceError::EResourceError;
};

enum class TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

// Colours as 0x00RRGGBB.
using TPalette = std::vector<uint32_t>;
// 216 colour cube, 24 greys, the first 16 colours of the stock palette.
const TPalette& Palette256();
// Black and white.
const TPalette& Palette2();
// The 16 colours of a 4-bit image: the first 16 of the stock palette.
const TPalette& Palette16();

struct TExIconImage {
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat PixelFormat = TPixelFormat::pf4bit;
  uint16_t HotSpotX = 0, HotSpotY = 0; // cursors
  // The directory entry's own bytes for the colour count and the reserved
  // byte, and (icons) planes and bit count, so a file saves as it was read.
  uint8_t ColorCount = 0, Reserved = 0;
  uint16_t Planes = 1, BitCount = 0;
  bool Png = false; // an embedded PNG image, kept as it is
  TBytes Data;

  // The colour table as a palette; an image without one gets Palette256.
  TPalette Palette() const;
};

// Reads a device-independent bitmap of an icon or cursor and checks that
// its header, colour table and masks lie within the data.
struct TDibInfo {
  int32_t Width, Height; // Height: one mask's rows (half the header's)
  uint16_t BitCount;
  uint32_t HeaderSize, Colors, XorStride, AndStride;
};
TDibInfo ReadDib(TByteView dib);

class TExIconCursor {
 public:
  virtual ~TExIconCursor() = default;

  // 1 icon, 2 cursor.
  virtual uint16_t FileType() const = 0;
  bool GetTransparent() const { return true; }

  void LoadFromStream(std::istream& stream);
  void LoadFromBytes(TByteView bytes);
  void LoadFromFile(const std::string& fileName);
  void SaveToStream(std::ostream& stream) const;
  TBytes SaveToBytes() const;

  int ImageCount() const { return static_cast<int>(images_.size()); }
  const TExIconImage& Image(int index) const;
  void SetCurrentImage(int index);
  // Adds an image given as a bitmap (header, colour table, masks).
  void AddImage(TByteView dib, uint16_t hotSpotX = 0, uint16_t hotSpotY = 0);

  // The current image (or the default size when there is none).
  int32_t Width() const;
  int32_t Height() const;
  TPixelFormat PixelFormat() const;
  // Re-render the current image: nearest pixel; palette formats take the
  // shared palette of their size. An empty list gets a first image.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetPixelFormat(TPixelFormat format);
  // The current image as Width x Height ARGB pixels, top row first; a pixel
  // whose AND mask bit is set (or whose alpha is 0) is transparent.
  std::vector<uint32_t> GetImage() const;

 protected:
  virtual const char* InvalidMessage() const { return "Invalid Icon or Cursor"; }

 private:
  void Render(int32_t width, int32_t height, TPixelFormat format);
  std::vector<TExIconImage> images_;
  int current_ = 0;
};

class TExIcon : public TExIconCursor {
 public:
  uint16_t FileType() const override { return 1; }
};

class TExCursor : public TExIconCursor {
 public:
  uint16_t FileType() const override { return 2; }
  // Reading a file names its fault "Invalid cursor".
  void LoadFromFile(const std::string& fileName);
};

// The bit count of a pixel format; raises "Pixel Format Not Valid for Icons
// or Cursors" for one an icon cannot have.
uint16_t BitCountOf(TPixelFormat format);
TPixelFormat PixelFormatOf(uint16_t bitCount);

// A bitmap of the given pixels in the given format (colour table from the
// shared palettes, AND mask from the alpha), as an icon resource holds it.
TBytes EncodeDib(const std::vector<uint32_t>& argb, int32_t width, int32_t height,
                 TPixelFormat format);

} // namespace torvan
