// The ICO and CUR reader (the first byte chooses): hostile files end in
// "Invalid Icon or Cursor"; what reads saves, reads again and saves the
// same, renders at its size, and loads into an icon group whose section
// encodes and decodes.
#include <memory>
#include <string>

#include "exe/resource_graphics.h"
#include "fuzz/support.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Only the lowest bit counts: a first byte of 2 picks an icon, 3 a cursor. The picture itself
  // starts at the second byte.
  const bool cursor = data[0] & 1;
  std::unique_ptr<TExIconCursor> picture;
  if (cursor)
    picture = std::make_unique<TExCursor>();
  else
    picture = std::make_unique<TExIcon>();
  const TByteView file(data + 1, size - 1);
  try {
    // Only EInvalidGraphic counts as a refusal; another exception type leaves the function
    // uncaught and ends the run as a crash.
    picture->LoadFromBytes(file);
  } catch (const EInvalidGraphic& e) {
    fuzz::Check(std::string(e.what()) == "Invalid Icon or Cursor", "an unknown icon error",
                e.what());
    return 0;
  }
  const TBytes saved = picture->SaveToBytes();
  std::unique_ptr<TExIconCursor> again;
  if (cursor)
    again = std::make_unique<TExCursor>();
  else
    again = std::make_unique<TExIcon>();
  try {
    again->LoadFromBytes(saved);
  } catch (const EInvalidGraphic& e) {
    fuzz::Fail("a saved icon does not read back", e.what());
  }
  // The comparison is between two saves, not with the input, so a first save may differ from the
  // bytes that were read.
  fuzz::Check(again->SaveToBytes() == saved, "a saved icon saves other bytes");
  for (int i = 0; i < picture->ImageCount(); ++i) {
    if (picture->Image(i).Png) continue;
    picture->SetCurrentImage(i);
    const auto pixels = picture->GetImage();
    // Widening the width first makes the product a size_t, so it is not computed in a narrower
    // type.
    fuzz::Check(pixels.size() == static_cast<size_t>(picture->Width()) * picture->Height(),
                "rendered pixels do not fill the image");
  }
  if (!picture->Image(0).Png && picture->Width() * picture->Height() <= 4096) {
    // These edits change picture, so they come after its round trip. The group below loads from
    // the input bytes and does not see them.
    picture->SetCurrentImage(0);
    picture->SetPixelFormat(TPixelFormat::pf8bit);
    picture->SetWidth(7);
  }

  TResourceSectionModule module;
  TResourceDetails* group = TResourceDetails::CreateNew(
      cursor ? TCursorGroupResourceDetails::Class() : TIconGroupResourceDetails::Class(), &module,
      0, "MAINICON");
  static_cast<TIconCursorGroupResourceDetails*>(group)->LoadImage(file);
  TResourceSectionModule back;
  back.LoadFromBytes(module.SaveToBytes());
  // 12 and 14 are the Windows resource types for cursor groups and icon groups. The cast gives
  // null if the entry is missing or of another class.
  auto* decoded = dynamic_cast<TIconCursorGroupResourceDetails*>(
      back.FindResource(cursor ? "12" : "14", "MAINICON"));
  // A failed check aborts, so the loop below can use decoded without testing it again.
  fuzz::Check(decoded && decoded->ResourceCount() == picture->ImageCount(),
              "an icon group lost images on the way through its section");
  for (int i = 0; i < decoded->ResourceCount(); ++i)
    fuzz::Check(decoded->ResourceDetails(i) != nullptr, "a group names a missing image");
  return 0;
}
