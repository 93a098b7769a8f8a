// Resources that hold pictures: icon and cursor images (RT_ICON, RT_CURSOR)
// and the groups that name them (RT_GROUP_ICON, RT_GROUP_CURSOR). A group
// loads a whole ICO or CUR file: one image resource per picture, each with
// the next free numeric name of its type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exe/ex_icon.h"
#include "exe/resource_details.h"

namespace torvan {

class TGraphicsResourceDetails : public TResourceDetails {
 public:
  // Stores the graphic's saved file image as the resource's data.
  void SetImage(const TExIconCursor& graphic);
};

// One icon or cursor image: a bitmap (a cursor's with a 4-byte hot spot in
// front).
class TIconCursorResourceDetails : public TGraphicsResourceDetails {
 public:
  virtual bool IsCursor() const = 0;
  // The bitmap without a cursor's hot spot.
  TByteView Bitmap() const;
  int32_t Width() const;
  int32_t Height() const;
  TPixelFormat PixelFormat() const;
  // The picture as ARGB pixels, top row first.
  std::vector<uint32_t> GetImage() const;
  // Takes the image out of every group of the module that names it.
  void BeforeDelete() override;

 protected:
  void InitNew() override;
};

class TIconResourceDetails : public TIconCursorResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  bool IsCursor() const override { return false; }
};

class TCursorResourceDetails : public TIconCursorResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  bool IsCursor() const override { return true; }
};

// A group: a 6-byte header (reserved, type, count) and a 14-byte entry per
// image whose last word is the image resource's numeric name. Entries are
// counted from 0.
class TIconCursorGroupResourceDetails : public TResourceDetails {
 public:
  virtual bool IsCursor() const = 0;
  int ResourceCount() const;
  // The image resource of the module that entry n names; nullptr when the
  // module has none of that name.
  TIconCursorResourceDetails* ResourceDetails(int n) const;
  bool Contains(const TIconCursorResourceDetails* image) const;
  void RemoveFromGroup(const TIconCursorResourceDetails* image);
  // Replaces the group's images by those of an ICO (CUR) file image. The
  // file is read first: a bad one leaves the group and its images as they
  // were.
  void LoadImage(TByteView fileImage);
  void LoadImageFromFile(const std::string& fileName);
  // Deletes every image the group names.
  void BeforeDelete() override;

 protected:
  void InitNew() override;
  const char* ImageType() const { return IsCursor() ? "1" : "3"; }
  const TResourceDetailsClass& ImageClass() const;
};

class TIconGroupResourceDetails : public TIconCursorGroupResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  bool IsCursor() const override { return false; }
};

class TCursorGroupResourceDetails : public TIconCursorGroupResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  bool IsCursor() const override { return true; }
};

// The classes this unit adds to the registry, in registration order.
std::vector<const TResourceDetailsClass*> ResourceGraphicsClasses();

} // namespace torvan
