// The resource model of the executable builder: a module is a collection of
// resources, each resource a typed, named, language-tagged block of bytes
// held by a details object whose class knows what the bytes are. A registry
// of details classes and one factory turn raw resources (from a PE image or
// a stand-alone resource section) into the right class.
//
// Types and names are text: a numeric id is held as its decimal digits, a
// textual one as UTF-8 (unpaired UTF-16 surrogates kept as their three-byte
// forms, so any name read from an image writes back the same).
//
// Indexes here are 0-based, as in the image formats they mirror. This
// library needs nothing but the C++ library: the runners link it too.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

using TBytes = std::vector<uint8_t>;
using TByteView = std::span<const uint8_t>;

// Every failure of the resource classes; the graphics errors (ex_icon.h)
// derive from it too.
class EResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed image or resource section.
class EPEException : public EResourceError {
 public:
  using EResourceError::EResourceError;
};

class TResourceModule;
class TResourceDetails;

// A class reference of the registry: what the factory asks of a details
// class before it makes one.
struct TResourceDetailsClass {
  const char* ClassName;
  const char* BaseType; // "0" for classes that are no particular type
  bool (*SupportsData)(TByteView data);
  bool (*SupportsRCData)(std::string_view name, TByteView data);
  std::unique_ptr<TResourceDetails> (*Make)();
};

class TResourceDetails {
 public:
  TResourceDetails() = default;
  virtual ~TResourceDetails() = default;
  TResourceDetails(const TResourceDetails&) = delete;
  TResourceDetails& operator=(const TResourceDetails&) = delete;

  static const TResourceDetailsClass& Class();
  virtual const TResourceDetailsClass& ClassInfo() const { return Class(); }

  // Makes an object of the given class: with data, a copy of it; with no
  // data (nullptr), an empty resource of the class's own kind (InitNew).
  static std::unique_ptr<TResourceDetails> Create(const TResourceDetailsClass& cls,
                                                  TResourceModule* parent, uint16_t language,
                                                  std::string name, std::string type,
                                                  const uint8_t* data, size_t size);
  // A new empty resource of the class's base type, added to the parent;
  // the parent owns it.
  static TResourceDetails* CreateNew(const TResourceDetailsClass& cls, TResourceModule* parent,
                                     uint16_t language, std::string name);

  TResourceModule* Parent() const noexcept { return parent_; }
  void SetParent(TResourceModule* parent) noexcept { parent_ = parent; }
  const TBytes& Data() const noexcept { return data_; }
  const std::string& ResourceType() const noexcept { return type_; }
  const std::string& ResourceName() const noexcept { return name_; }
  uint16_t ResourceLanguage() const noexcept { return language_; }
  void SetResourceLanguage(uint16_t language) {
    language_ = language;
    dirty_ = true;
  }

  uint32_t CodePage = 0;
  uint32_t DataVersion = 0;
  uint32_t Version = 0; // major in the high 16 bits, minor in the low
  uint32_t Characteristics = 0;

  bool Dirty() const noexcept { return dirty_; }
  void SetDirty(bool dirty) noexcept { dirty_ = dirty; }

  virtual void SetResourceName(std::string name);
  // Replaces the data and marks the resource changed.
  virtual void ChangeData(TByteView data);
  // Called by the module before it removes this resource.
  virtual void BeforeDelete() {}

 protected:
  virtual void InitNew() {}
  TBytes data_;

 private:
  TResourceModule* parent_ = nullptr;
  std::string type_;
  std::string name_;
  uint16_t language_ = 0;
  bool dirty_ = false;
};

// Printable 8-bit text: non-empty, the first 1024 bytes all printable ASCII
// or TAB, LF, CR.
class TAnsiResourceDetails : public TResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  static bool SupportsData(TByteView data);
};

// UTF-16 text: more than 5 bytes whose whole 16-bit units (the first 1024)
// all have a low byte in the printable set; the high byte is not examined.
class TUnicodeResourceDetails : public TResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
  static bool SupportsData(TByteView data);
};

// RCDATA (type "10") blocks. The package and stored-form classes keep their
// bytes as they are: nothing here reads those formats.
class TRCDataResourceDetails : public TResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
};

class TRCDataDescriptionResourceDetails : public TRCDataResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
};

class TRCDataPackagesResourceDetails : public TRCDataResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
};

class TRCDataFormResourceDetails : public TRCDataResourceDetails {
 public:
  static const TResourceDetailsClass& Class();
  const TResourceDetailsClass& ClassInfo() const override { return Class(); }
};

// The registry, filled once on first use: the RCDATA classes, then the
// icon and cursor classes. Registering a class already present does nothing.
void RegisterResourceDetails(const TResourceDetailsClass& cls);
void UnregisterResourceDetails(const TResourceDetailsClass& cls);
const std::vector<const TResourceDetailsClass*>& RegisteredResourceDetails();

std::unique_ptr<TResourceDetails> CreateResourceDetails(TResourceModule* parent, uint16_t language,
                                                        std::string name, std::string type,
                                                        TByteView data);

// Order of a sorted module: by type, then by name; a textual name before a
// numeric one, numeric ones by value, textual ones without regard to case.
int CompareResourceDetails(const TResourceDetails& a, const TResourceDetails& b);
int CompareResourceNames(std::string_view a, std::string_view b);

// The id of a name of decimal digits that fits a directory entry (0 to
// 65535), else -1.
int32_t ResourceNameToInt(std::string_view name);
// The default ANSI code page of a language id; 1252 for any other.
uint32_t CodePageOfLanguage(uint16_t language);

// The abstract collection of resources.
class TResourceModule {
 public:
  virtual ~TResourceModule() = default;
  TResourceModule() = default;
  TResourceModule(const TResourceModule&) = delete;
  TResourceModule& operator=(const TResourceModule&) = delete;

  virtual int GetResourceCount() const = 0;
  virtual TResourceDetails* GetResourceDetails(int index) const = 0;
  // Takes ownership; the index of the new resource, -1 when unsupported.
  virtual int AddResource(std::unique_ptr<TResourceDetails> details);
  // Removes the resource at index after its BeforeDelete (which may delete
  // other resources of the module: the resource is found again by identity).
  virtual void DeleteResource(int index);
  void DeleteResource(const TResourceDetails* details);
  virtual void InsertResource(int index, std::unique_ptr<TResourceDetails> details);
  virtual int IndexOfResource(const TResourceDetails* details) const;
  virtual void LoadFromFile(const std::string& fileName);
  virtual void LoadFromStream(std::istream& stream);
  // Writes the module beside the file, moves the old file to its backup
  // ("name.~ext") and puts the new one in its place; on any failure the
  // original file stays as it was.
  virtual void SaveToFile(const std::string& fileName);
  virtual void SaveToStream(std::ostream& stream);
  virtual void SortResources() {}

  bool Dirty() const;
  void SetDirty(bool dirty = true) noexcept { dirty_ = dirty; }
  void ClearDirty();
  // The highest numeric name of the type + 1.
  int32_t GetUniqueResourceName(std::string_view type) const;
  // The first resource of that type and name (any language), or nullptr.
  TResourceDetails* FindResource(std::string_view type, std::string_view name) const;

 protected:
  // Removes the object from the list without BeforeDelete; true when found.
  virtual std::unique_ptr<TResourceDetails> Detach(const TResourceDetails* details);

 private:
  bool dirty_ = false;
};

// The backup name of a saved file: "runner.exe" -> "runner.~exe",
// "runner" -> "runner.~"; only the file name part is looked at.
std::string BackupFileName(const std::string& fileName);

// A list of resources; the base of the modules that hold one.
class TResourceListModule : public TResourceModule {
 public:
  int GetResourceCount() const override { return static_cast<int>(resources_.size()); }
  TResourceDetails* GetResourceDetails(int index) const override;
  int AddResource(std::unique_ptr<TResourceDetails> details) override;
  void InsertResource(int index, std::unique_ptr<TResourceDetails> details) override;
  void SortResources() override;
  const std::vector<std::unique_ptr<TResourceDetails>>& Resources() const { return resources_; }

 protected:
  std::unique_ptr<TResourceDetails> Detach(const TResourceDetails* details) override;
  std::vector<std::unique_ptr<TResourceDetails>> resources_;
};

// A stand-alone resource section (the runner's trailer): the PE resource
// directory, its names, data entries and data, with data addresses counted
// from BaseRva.
class TResourceSectionModule : public TResourceListModule {
 public:
  explicit TResourceSectionModule(uint32_t baseRva = 0) : baseRva_(baseRva) {}
  void LoadFromStream(std::istream& stream) override;
  void SaveToStream(std::ostream& stream) override;
  void LoadFromBytes(TByteView bytes);
  TBytes SaveToBytes() const;

 private:
  uint32_t baseRva_;
};

// The resource-section coder. Encode gives the section's bytes for a list
// of resources, data entries addressed from baseRva; each directory table
// is ordered as the system's binary search expects (names without regard to
// case, then ids ascending), whatever the list's order. A second resource
// of the same type, name and language replaces the first. Decode reads the
// directory whose root table starts at rootOffset and raises EPEException
// for anything out of range or out of shape.
TBytes EncodeResourceSection(std::span<const std::unique_ptr<TResourceDetails>> resources,
                             uint32_t baseRva);
TBytes EncodeResourceSection(std::span<TResourceDetails* const> resources, uint32_t baseRva);
std::vector<std::unique_ptr<TResourceDetails>>
DecodeResourceSection(TByteView section, uint32_t baseRva, TResourceModule* parent = nullptr,
                      uint32_t rootOffset = 0);

} // namespace torvan
