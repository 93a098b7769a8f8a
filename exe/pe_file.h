// The 32-bit PE image: headers, section table and sections kept as read, so
// that an image written back differs only where its resources changed; and
// the image's resource section as a list of resources.
//
// The image is checked as it is read: every offset, size and count must fit
// the file ("Invalid Windows Image"), and the rebuilt resource section may
// grow only into the free address space before the next section, since code
// and data address each other by relative virtual address.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exe/resource_details.h"

namespace torvan {

// The documented PE checksum: the 16-bit one's-complement sum of the image's
// words (an odd last byte padded with zero), the checksum field counted as
// zero, plus the image's length. headerSum receives the field's old value.
uint32_t CheckSumMappedFile(TByteView image, uint32_t* headerSum = nullptr);

struct TImageDataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};

// One section: its 40-byte header and the data kept from the file (the
// smaller of the raw and the virtual size); a larger virtual size leaves an
// uninitialized tail.
class TImageSection {
 public:
  std::array<uint8_t, 40> Header{};
  TBytes Data;
  uint32_t UninitializedTail = 0;

  std::string Name() const;
  uint32_t VirtualSize() const;
  uint32_t VirtualAddress() const;
  uint32_t SizeOfRawData() const;
  uint32_t PointerToRawData() const;
  uint32_t Characteristics() const;
  // The address just past the section in memory.
  uint64_t VirtualEnd() const;
};

class TPEModule : public TResourceModule {
 public:
  int GetResourceCount() const override { return 0; }
  TResourceDetails* GetResourceDetails(int) const override;

  void LoadFromStream(std::istream& stream) override;
  void SaveToStream(std::ostream& stream) override;
  // Reads a whole image; raises EPEException when it is not a sound PE32.
  virtual void Decode(TByteView image);
  // The image as it would be written, checksum included.
  TBytes SaveToBytes();

  int DataDirectoryCount() const;
  // Index 0-based (2 is the resource directory); past the count raises
  // "Index exceeds data dictionary count".
  TImageDataDirectory GetDataDirectory(int index) const;
  void SetDataDirectory(int index, TImageDataDirectory value);
  int ImageSectionCount() const { return static_cast<int>(sections_.size()); }
  TImageSection& GetImageSection(int index);
  const TImageSection& GetImageSection(int index) const;
  // The section holding the directory's address, -1 when none does.
  int SectionIndexOfDirectory(int index) const;
  // The section of data directory 2, nullptr when the image has none.
  TImageSection* GetResourceSection();

  uint32_t FileAlignment() const;
  uint32_t SectionAlignment() const;
  uint32_t CheckSum() const;

 protected:
  // Lays the sections out anew and fills in the header fields that follow
  // from them (sizes, base of code, image size; the checksum becomes 0).
  virtual void Encode();
  // Makes room for one more section header; false when the headers have no
  // free space before the first section's data.
  bool AddSectionHeader();

  std::vector<TImageSection> sections_;

 private:
  std::array<uint8_t, 64> dos_{};
  TBytes stub_;
  std::array<uint8_t, 20> coff_{};
  TBytes optional_;
  TBytes beforeFirst_;      // between the section table and the first section's data
  TBytes trailing_;         // after the last section's data
  uint64_t trailingAt_ = 0; // where the trailing bytes started in the file read
};

class TPEResourceModule : public TPEModule {
 public:
  int GetResourceCount() const override { return list_.GetResourceCount(); }
  TResourceDetails* GetResourceDetails(int index) const override {
    return list_.GetResourceDetails(index);
  }
  // Refuses a resource when the image has no resource directory entry
  // ("Index exceeds data dictionary count").
  int AddResource(std::unique_ptr<TResourceDetails> details) override;
  void InsertResource(int index, std::unique_ptr<TResourceDetails> details) override;
  void SortResources() override { list_.SortResources(); }
  void Decode(TByteView image) override;

 protected:
  // Rebuilds the resource section; raises "Resource section cannot grow past
  // the next section" rather than move another section.
  void Encode() override;
  std::unique_ptr<TResourceDetails> Detach(const TResourceDetails* details) override;

 private:
  // Holds the resources; their parent is this module, not the list.
  class TList : public TResourceListModule {
   public:
    using TResourceListModule::Detach;
    std::vector<std::unique_ptr<TResourceDetails>>& Items() { return resources_; }
  };
  TList list_;
  uint32_t rootOffset_ = 0; // where the directory starts in its section
};

} // namespace torvan
