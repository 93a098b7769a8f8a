// Icon and cursor images and groups as resources.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "exe/le_bytes.h"
#include "exe/resource_graphics.h"

namespace torvan {

namespace {

// Both predicates refuse any bytes, so a class here cannot be picked by looking at content. What
// ties a block to one of these classes is the type string in its class reference.
bool Never(TByteView) {
  return false;
}
bool NeverRC(std::string_view, TByteView) {
  return false;
}
template <class T> std::unique_ptr<TResourceDetails> MakeOf() {
  return std::make_unique<T>();
}

constexpr size_t kGroupHeader = 6, kGroupEntry = 14;

} // namespace

void TGraphicsResourceDetails::SetImage(const TExIconCursor& graphic) {
  ChangeData(graphic.SaveToBytes());
}

// ---- images ------------------------------------------------------------------

const TResourceDetailsClass& TIconResourceDetails::Class() {
  // A function-local static is built on the first call and lives until the program ends. Callers
  // may therefore keep its address, as ResourceGraphicsClasses does, without depending on
  // initialization order between source files.
  static const TResourceDetailsClass cls{"TIconResourceDetails", "3", Never, NeverRC,
                                         MakeOf<TIconResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TCursorResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TCursorResourceDetails", "1", Never, NeverRC,
                                         MakeOf<TCursorResourceDetails>};
  return cls;
}

// Cursor data starts with a 4-byte hot spot, two 16-bit words, which icon data lacks. Skipping it
// lets the size, format and picture methods treat both kinds alike.
TByteView TIconCursorResourceDetails::Bitmap() const {
  const size_t skip = IsCursor() ? 4 : 0;
  // subspan with an offset beyond the end is undefined, so cursor data shorter than its hot spot
  // gives an empty view instead.
  if (data_.size() < skip) return {};
  return TByteView(data_).subspan(skip);
}

int32_t TIconCursorResourceDetails::Width() const {
  return ReadDib(Bitmap()).Width;
}
int32_t TIconCursorResourceDetails::Height() const {
  return ReadDib(Bitmap()).Height;
}
TPixelFormat TIconCursorResourceDetails::PixelFormat() const {
  return PixelFormatOf(ReadDib(Bitmap()).BitCount);
}

std::vector<uint32_t> TIconCursorResourceDetails::GetImage() const {
  // An icon object serves for cursors too, because Bitmap has already dropped the hot spot.
  TExIcon picture;
  picture.AddImage(Bitmap());
  return picture.GetImage();
}

void TIconCursorResourceDetails::InitNew() {
  constexpr int32_t side = 32;
  const TBytes dib =
      EncodeDib(std::vector<uint32_t>(side * side, 0), side, side, TPixelFormat::pf4bit);
  data_.clear();
  if (IsCursor()) data_.assign(4, 0); // hot spot (0, 0)
  data_.insert(data_.end(), dib.begin(), dib.end());
}

// Drops the image's entries from the groups of the module, so that no group keeps an id whose
// image is gone. RemoveFromGroup rewrites only a group's bytes and not the module's list, so the
// index stays valid during the loop.
void TIconCursorResourceDetails::BeforeDelete() {
  TResourceModule* module = Parent();
  if (!module) return;
  for (int i = 0; i < module->GetResourceCount(); ++i)
    if (auto* group = dynamic_cast<TIconCursorGroupResourceDetails*>(module->GetResourceDetails(i)))
      if (group->Contains(this)) group->RemoveFromGroup(this);
}

// ---- groups ------------------------------------------------------------------

const TResourceDetailsClass& TIconGroupResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TIconGroupResourceDetails", "14", Never, NeverRC,
                                         MakeOf<TIconGroupResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TCursorGroupResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TCursorGroupResourceDetails", "12", Never, NeverRC,
                                         MakeOf<TCursorGroupResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TIconCursorGroupResourceDetails::ImageClass() const {
  return IsCursor() ? TCursorResourceDetails::Class() : TIconResourceDetails::Class();
}

// The count in the header is capped by the entries that really fit, which keeps the entry reads of
// the other methods inside data_. With a stated count of 3 and 34 bytes of data, (34 - 6) / 14
// gives 2.
int TIconCursorGroupResourceDetails::ResourceCount() const {
  if (data_.size() < kGroupHeader) return 0;
  const size_t stated = le::Get16(data_.data() + 4);
  return static_cast<int>(std::min(stated, (data_.size() - kGroupHeader) / kGroupEntry));
}

// Finds the image through the id in the last two bytes of entry n; for n = 2 that is offset 6 + 28
// + 12 = 46. An image in the group's own language wins, otherwise the first one of that id in
// module order is taken. The result is nullptr when the group has no module or no image matches,
// so callers must check it.
TIconCursorResourceDetails* TIconCursorGroupResourceDetails::ResourceDetails(int n) const {
  if (n < 0 || n >= ResourceCount()) throw std::out_of_range("Group entry out of range");
  TResourceModule* module = Parent();
  if (!module) return nullptr;
  const std::string name =
      std::to_string(le::Get16(data_.data() + kGroupHeader + kGroupEntry * n + 12));
  TIconCursorResourceDetails* any = nullptr;
  for (int i = 0; i < module->GetResourceCount(); ++i) {
    TResourceDetails* r = module->GetResourceDetails(i);
    if (r->ResourceType() != ImageType() || r->ResourceName() != name) continue;
    auto* image = dynamic_cast<TIconCursorResourceDetails*>(r);
    if (!image) continue;
    if (r->ResourceLanguage() == ResourceLanguage()) return image;
    if (!any) any = image;
  }
  return any;
}

bool TIconCursorGroupResourceDetails::Contains(const TIconCursorResourceDetails* image) const {
  if (!image || image->ResourceType() != ImageType()) return false;
  // Entries hold numeric ids only, so an image with a textual name gives -1 here and belongs to no
  // group.
  const int32_t id = ResourceNameToInt(image->ResourceName());
  if (id < 0) return false;
  for (int n = 0; n < ResourceCount(); ++n)
    if (le::Get16(data_.data() + kGroupHeader + kGroupEntry * n + 12) == id) return true;
  return false;
}

void TIconCursorGroupResourceDetails::RemoveFromGroup(const TIconCursorResourceDetails* image) {
  // Past this check data_ holds the header and at least one whole entry, so copying the 6 header
  // bytes is in range.
  if (!Contains(image)) return;
  const int32_t id = ResourceNameToInt(image->ResourceName());
  // The new bytes are built aside because the loop still reads the entries from data_. Every entry
  // with the id is left out, not just the first: three entries (48 bytes) with one match become 34
  // bytes and a count of 2.
  TBytes data(data_.begin(), data_.begin() + kGroupHeader);
  int kept = 0;
  for (int n = 0; n < ResourceCount(); ++n) {
    const uint8_t* e = data_.data() + kGroupHeader + kGroupEntry * n;
    if (le::Get16(e + 12) == id) continue;
    data.insert(data.end(), e, e + kGroupEntry);
    ++kept;
  }
  le::Put16(data.data() + 4, static_cast<uint32_t>(kept));
  ChangeData(data);
}

namespace {

// A group entry for an image: icons give width, height, colour count and a
// reserved byte; cursors width and height as words (the height of both
// masks, as the system's cursor directory counts it).
void AppendEntry(TBytes& out, bool cursor, int32_t width, int32_t height, uint8_t colors,
                 uint16_t bitCount, uint32_t size, uint16_t id) {
  if (cursor) {
    le::Append16(out, static_cast<uint32_t>(width));
    le::Append16(out, static_cast<uint32_t>(2 * height));
  } else {
    // The field is a single byte, so a side of 256 is stored as 0.
    out.push_back(static_cast<uint8_t>(width >= 256 ? 0 : width));
    out.push_back(static_cast<uint8_t>(height >= 256 ? 0 : height));
    out.push_back(colors);
    out.push_back(0);
  }
  le::Append16(out, 1);
  le::Append16(out, bitCount);
  le::Append32(out, size);
  le::Append16(out, id);
}

} // namespace

void TIconCursorGroupResourceDetails::InitNew() {
  data_.clear();
  le::Append16(data_, 0);
  le::Append16(data_, IsCursor() ? 2 : 1);
  TResourceModule* module = Parent();
  // Without a module there is nowhere to put an image, so the group ends as a bare header with a
  // count of 0.
  if (!module) {
    le::Append16(data_, 0);
    return;
  }
  le::Append16(data_, 1);
  // The id is taken before CreateNew adds the image to the module; asking afterwards would give
  // the next number.
  const int32_t id = module->GetUniqueResourceName(ImageType());
  auto* image = static_cast<TIconCursorResourceDetails*>(
      CreateNew(ImageClass(), module, ResourceLanguage(), std::to_string(id)));
  const TDibInfo info = ReadDib(image->Bitmap());
  // The colour count is 2 to the power of the bit count, 16 for 4 bits. From 8 bits up the value
  // no longer fits the byte and 0 is written.
  AppendEntry(data_, IsCursor(), info.Width, info.Height,
              info.BitCount < 8 ? static_cast<uint8_t>(1u << info.BitCount) : 0, info.BitCount,
              static_cast<uint32_t>(image->Data().size()), static_cast<uint16_t>(id));
}

void TIconCursorGroupResourceDetails::BeforeDelete() {
  // The images are collected before any is deleted, since each deletion runs the image's own
  // BeforeDelete, which removes entries from this group and shifts the rest. An image named by
  // several entries is listed once, so it is not deleted twice.
  std::vector<TIconCursorResourceDetails*> images;
  for (int n = 0; n < ResourceCount(); ++n)
    if (TIconCursorResourceDetails* image = ResourceDetails(n))
      if (std::find(images.begin(), images.end(), image) == images.end()) images.push_back(image);
  for (TIconCursorResourceDetails* image : images)
    Parent()->DeleteResource(image);
}

// Replaces the group's images with those of an icon or cursor file. Parsing, the module check and
// the id check all come before the old images are deleted, so a failure in any of them leaves the
// group as it was.
void TIconCursorGroupResourceDetails::LoadImage(TByteView fileImage) {
  std::unique_ptr<TExIconCursor> picture;
  if (IsCursor())
    picture = std::make_unique<TExCursor>();
  else
    picture = std::make_unique<TExIcon>();
  picture->LoadFromBytes(fileImage);
  TResourceModule* module = Parent();
  if (!module) throw EResourceError("Resource group has no module");
  const int count = picture->ImageCount();
  // Ids are handed out upward from the first unique one and must fit 16 bits. If the next id is
  // 65534, two images fit, while three would need 65536 and are refused.
  if (module->GetUniqueResourceName(ImageType()) + count - 1 > 65535)
    throw EResourceError("No free resource id of type " + std::string(ImageType()));

  BeforeDelete();
  TBytes data;
  le::Append16(data, 0);
  le::Append16(data, IsCursor() ? 2 : 1);
  le::Append16(data, static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const TExIconImage& image = picture->Image(i);
    TBytes bytes;
    if (IsCursor()) {
      le::Append16(bytes, image.HotSpotX);
      le::Append16(bytes, image.HotSpotY);
    }
    bytes.insert(bytes.end(), image.Data.begin(), image.Data.end());
    // Each image is added to the module before the next pass asks for an id, which is what makes
    // the ids differ.
    const int32_t id = module->GetUniqueResourceName(ImageType());
    auto resource =
        TResourceDetails::Create(ImageClass(), module, ResourceLanguage(), std::to_string(id),
                                 ImageType(), bytes.data(), bytes.size());
    resource->SetDirty(true);
    module->AddResource(std::move(resource));
    // A PNG image has no DIB header to read, so its recorded bit count is used, or 32 when that is
    // 0.
    const uint16_t bits =
        image.Png ? (image.BitCount ? image.BitCount : 32) : ReadDib(image.Data).BitCount;
    // The size covers the whole resource, including a cursor's 4 hot spot bytes.
    AppendEntry(data, IsCursor(), image.Width, image.Height, image.ColorCount, bits,
                static_cast<uint32_t>(bytes.size()), static_cast<uint16_t>(id));
  }
  ChangeData(data);
}

void TIconCursorGroupResourceDetails::LoadImageFromFile(const std::string& fileName) {
  // The file is opened and read in full before LoadImage runs, so a name that cannot be opened
  // leaves the group untouched.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EResourceError("Cannot open file \"" + fileName + "\"");
  const TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LoadImage(bytes);
}

std::vector<const TResourceDetailsClass*> ResourceGraphicsClasses() {
  return {&TIconGroupResourceDetails::Class(), &TCursorGroupResourceDetails::Class(),
          &TIconResourceDetails::Class(), &TCursorResourceDetails::Class()};
}

} // namespace torvan
