// The details classes of plain resources, the registry and its factory, the
// sort order, and the module bases with their file handling.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "exe/le_bytes.h"
#include "exe/resource_details.h"
#include "exe/resource_graphics.h"

namespace torvan {

namespace le {

// Joins a surrogate pair into one code point and writes each code point in one to four bytes.
// 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner
// goes through the three-byte branch, which TextToUtf16 accepts back.
std::string Utf16ToText(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Tries the form the lead byte announces, and falls back to the byte itself as one unit when a
// continuation byte is missing or the value is out of range. So no input is refused, and at least
// one byte is consumed per step, which ends the loop.
std::u16string TextToUtf16(std::string_view text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  auto cont = [&](size_t at) { return at < n && (s[at] & 0xC0) == 0x80; };
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    uint32_t c = b;
    size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      c = (b & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      c = (b & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      // An overlong form is refused: 0xE0 0x80 0x80 would give 0, so the three bytes each become a
      // unit. Surrogate values pass, because Utf16ToText writes lone surrogates this way.
      len = c >= 0x800 ? 3 : 1;
      if (len == 1) c = b;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      c = (b & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 |
          (s[i + 3] & 0x3Fu);
      len = c >= 0x10000 && c <= 0x10FFFF ? 4 : 1;
      if (len == 1) c = b;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

} // namespace le

namespace {

bool Printable(uint8_t b) {
  return (b >= 32 && b <= 127) || b == 9 || b == 10 || b == 13;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool Never(TByteView) {
  return false;
}
bool NeverRC(std::string_view, TByteView) {
  return false;
}

template <class T> std::unique_ptr<TResourceDetails> MakeOf() {
  return std::unique_ptr<T>(new T);
}

} // namespace

// ---- details -------------------------------------------------------------

const TResourceDetailsClass& TResourceDetails::Class() {
  // Built on the first call, so it is ready even when another static initializer asks for it. The
  // registry compares these objects by address, so a class must hand out the same one each time.
  static const TResourceDetailsClass cls{"TResourceDetails", "0", Never, NeverRC,
                                         MakeOf<TResourceDetails>};
  return cls;
}

std::unique_ptr<TResourceDetails> TResourceDetails::Create(const TResourceDetailsClass& cls,
                                                           TResourceModule* parent,
                                                           uint16_t language, std::string name,
                                                           std::string type, const uint8_t* data,
                                                           size_t size) {
  std::unique_ptr<TResourceDetails> details = cls.Make();
  details->parent_ = parent;
  details->language_ = language;
  details->name_ = std::move(name);
  details->type_ = std::move(type);
  details->CodePage = CodePageOfLanguage(language);
  // A null pointer asks for a fresh resource and lets the class fill itself; a non-null one with
  // size 0 is an empty payload. The caller must keep the two apart.
  if (data)
    details->data_.assign(data, data + size);
  else
    details->InitNew();
  return details;
}

// Makes a resource of the class's own type with its initial content, and marks it dirty since it
// has not been saved yet. With a parent, the module owns the result and the pointer returned is a
// borrowed one.
TResourceDetails* TResourceDetails::CreateNew(const TResourceDetailsClass& cls,
                                              TResourceModule* parent, uint16_t language,
                                              std::string name) {
  std::unique_ptr<TResourceDetails> details =
      Create(cls, parent, language, std::move(name), cls.BaseType, nullptr, 0);
  details->dirty_ = true;
  TResourceDetails* raw = details.get();
  if (!parent) {
    details.release();
    return raw; // the caller owns a resource that has no module
  }
  if (parent->AddResource(std::move(details)) < 0)
    throw EResourceError("Module doesn't support adding resources");
  return raw;
}

void TResourceDetails::SetResourceName(std::string name) {
  name_ = std::move(name);
  dirty_ = true;
}

void TResourceDetails::ChangeData(TByteView data) {
  data_.assign(data.begin(), data.end());
  dirty_ = true;
}

const TResourceDetailsClass& TAnsiResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TAnsiResourceDetails", "0", SupportsData, NeverRC,
                                         MakeOf<TAnsiResourceDetails>};
  return cls;
}

bool TAnsiResourceDetails::SupportsData(TByteView data) {
  // Empty data would pass all_of below, so it is refused here. Only the first 1024 bytes are
  // sampled; what follows them is not looked at.
  if (data.empty()) return false;
  const size_t n = std::min<size_t>(data.size(), 1024);
  return std::all_of(data.begin(), data.begin() + n, Printable);
}

const TResourceDetailsClass& TUnicodeResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TUnicodeResourceDetails", "0", SupportsData, NeverRC,
                                         MakeOf<TUnicodeResourceDetails>};
  return cls;
}

bool TUnicodeResourceDetails::SupportsData(TByteView data) {
  // At least six bytes are needed, which is three units. Only the low byte of each unit is tested:
  // the bytes 48 00 69 00 21 00 pass, while the ANSI test refuses them at the first zero.
  if (data.size() <= 5) return false;
  const size_t units = std::min<size_t>(data.size() / 2, 1024);
  for (size_t i = 0; i < units; ++i)
    if (!Printable(data[2 * i])) return false;
  return true;
}

const TResourceDetailsClass& TRCDataResourceDetails::Class() {
  // Both tests refuse, so the factory does not pick this class even for type 10; it serves callers
  // that name it, as CreateNew allows.
  static const TResourceDetailsClass cls{"TRCDataResourceDetails", "10", Never, NeverRC,
                                         MakeOf<TRCDataResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TRCDataDescriptionResourceDetails::Class() {
  static const TResourceDetailsClass cls{
      "TRCDataDescriptionResourceDetails", "10", Never,
      [](std::string_view name, TByteView) { return EqualsNoCase(name, "DESCRIPTION"); },
      MakeOf<TRCDataDescriptionResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TRCDataPackagesResourceDetails::Class() {
  static const TResourceDetailsClass cls{
      "TRCDataPackagesResourceDetails", "10", Never,
      [](std::string_view name, TByteView) { return EqualsNoCase(name, "PACKAGEINFO"); },
      MakeOf<TRCDataPackagesResourceDetails>};
  return cls;
}

const TResourceDetailsClass& TRCDataFormResourceDetails::Class() {
  static const TResourceDetailsClass cls{"TRCDataFormResourceDetails", "10", Never,
                                         [](std::string_view, TByteView data) {
                                           return data.size() >= 4 &&
                                                  std::memcmp(data.data(), "TPF0", 4) == 0;
                                         },
                                         MakeOf<TRCDataFormResourceDetails>};
  return cls;
}

// ---- registry and factory ------------------------------------------------

namespace {

// The order is the order of choice: CreateResourceDetails takes the first class that fits. The two
// that go by name come before the form class, so RCDATA named DESCRIPTION stays a description even
// when its data starts with TPF0. The list fills itself on first use, whatever the order of static
// initialization.
std::vector<const TResourceDetailsClass*>& Registry() {
  static std::vector<const TResourceDetailsClass*> classes = [] {
    std::vector<const TResourceDetailsClass*> list;
    list.reserve(10);
    for (const TResourceDetailsClass* cls :
         {&TRCDataDescriptionResourceDetails::Class(), &TRCDataPackagesResourceDetails::Class(),
          &TRCDataFormResourceDetails::Class()})
      list.push_back(cls);
    for (const TResourceDetailsClass* cls : ResourceGraphicsClasses())
      list.push_back(cls);
    return list;
  }();
  return classes;
}

} // namespace

void RegisterResourceDetails(const TResourceDetailsClass& cls) {
  auto& list = Registry();
  // A class already present keeps its place, so registering it twice changes nothing. The list
  // stores a pointer, so cls must outlive its registration; a new class goes last and is asked
  // after the others.
  if (std::find(list.begin(), list.end(), &cls) != list.end()) return;
  if (list.size() == list.capacity()) list.reserve(list.size() + 10);
  list.push_back(&cls);
}

void UnregisterResourceDetails(const TResourceDetailsClass& cls) {
  auto& list = Registry();
  list.erase(std::remove(list.begin(), list.end(), &cls), list.end());
}

const std::vector<const TResourceDetailsClass*>& RegisteredResourceDetails() {
  return Registry();
}

// Chooses the class in three steps: by type, with RCDATA classes also tested on name and data;
// then by data alone, whatever the type; then as ANSI text, UTF-16 text or plain bytes. The
// resource keeps the type passed in even when the chosen class has another base type.
std::unique_ptr<TResourceDetails> CreateResourceDetails(TResourceModule* parent, uint16_t language,
                                                        std::string name, std::string type,
                                                        TByteView data) {
  // Gives Create a non-null pointer for empty data, which it would otherwise take as a request for
  // initial content.
  static const uint8_t none = 0;
  const uint8_t* bytes = data.empty() ? &none : data.data();
  const TResourceDetailsClass* chosen = nullptr;
  for (const TResourceDetailsClass* cls : Registry()) {
    if (type != cls->BaseType) continue;
    if (type == "10" && !cls->SupportsRCData(name, data)) continue;
    chosen = cls;
    break;
  }
  if (!chosen)
    for (const TResourceDetailsClass* cls : Registry())
      if (cls->SupportsData(data)) {
        chosen = cls;
        break;
      }
  if (!chosen) {
    if (TAnsiResourceDetails::SupportsData(data))
      chosen = &TAnsiResourceDetails::Class();
    else if (TUnicodeResourceDetails::SupportsData(data))
      chosen = &TUnicodeResourceDetails::Class();
    else
      chosen = &TResourceDetails::Class();
  }
  return TResourceDetails::Create(*chosen, parent, language, std::move(name), std::move(type),
                                  bytes, data.size());
}

// Gives the number of a numeric name, or -1 for text. The limit is tested after each digit, so the
// value before the next multiplication is at most 65535 and cannot overflow. "007" gives 7;
// "65536", "-1" and the empty name give -1 and count as text.
int32_t ResourceNameToInt(std::string_view name) {
  if (name.empty()) return -1;
  uint32_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return -1;
  }
  return static_cast<int32_t>(value);
}

// Named entries come before numbered ones, as resource directories of the PE format have them.
// Numbers compare by value, so "9" sorts before "10"; names compare without ASCII case, and a name
// that is a prefix of another comes first.
int CompareResourceNames(std::string_view a, std::string_view b) {
  const int32_t ia = ResourceNameToInt(a), ib = ResourceNameToInt(b);
  if (ia < 0 && ib >= 0) return -1;
  if (ia >= 0 && ib < 0) return 1;
  if (ia >= 0) return ia < ib ? -1 : ia > ib ? 1 : 0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    const int ca = up(static_cast<unsigned char>(a[i])), cb = up(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareResourceDetails(const TResourceDetails& a, const TResourceDetails& b) {
  const int byType = CompareResourceNames(a.ResourceType(), b.ResourceType());
  return byType ? byType : CompareResourceNames(a.ResourceName(), b.ResourceName());
}

uint32_t CodePageOfLanguage(uint16_t language) {
  // The low 10 bits are the primary language, the rest the sublanguage: 0x0419 splits into 0x19
  // and 1, giving 1251.
  const unsigned primary = language & 0x3FF, sub = language >> 10;
  switch (primary) {
  case 0x05:
  case 0x0E:
  case 0x15:
  case 0x18:
  case 0x1A:
  case 0x1B:
  case 0x1C:
  case 0x24: return 1250;
  case 0x02:
  case 0x19:
  case 0x22:
  case 0x23:
  case 0x2F:
  case 0x3F:
  case 0x40:
  case 0x44:
  case 0x50: return 1251;
  case 0x08: return 1253;
  case 0x1F:
  case 0x2C:
  case 0x43: return 1254;
  case 0x0D: return 1255;
  case 0x01:
  case 0x20:
  case 0x29: return 1256;
  case 0x25:
  case 0x26:
  case 0x27: return 1257;
  case 0x2A: return 1258;
  case 0x1E: return 874;
  case 0x11: return 932;
  case 0x12: return 949;
  // The one primary value whose code page depends on the sublanguage: 0x0804 has sub 2 and gives
  // 936, 0x0404 has sub 1 and gives 950.
  case 0x04: return sub == 2 || sub == 4 ? 936 : 950;
  default: return 1252;
  }
}

// ---- modules -------------------------------------------------------------

int TResourceModule::AddResource(std::unique_ptr<TResourceDetails>) {
  // Refusal by default: the resource is destroyed with the parameter, and CreateNew turns the -1
  // into an exception.
  return -1;
}

void TResourceModule::DeleteResource(int index) {
  DeleteResource(GetResourceDetails(index));
}

void TResourceModule::DeleteResource(const TResourceDetails* details) {
  if (!details || IndexOfResource(details) < 0) return;
  dirty_ = true;
  // BeforeDelete runs while the resource is still in the module. The pointer Detach returns is
  // discarded, which destroys the resource, so details must not be used afterwards.
  const_cast<TResourceDetails*>(details)->BeforeDelete();
  Detach(details);
}

void TResourceModule::InsertResource(int, std::unique_ptr<TResourceDetails>) {}

int TResourceModule::IndexOfResource(const TResourceDetails* details) const {
  for (int i = 0; i < GetResourceCount(); ++i)
    if (GetResourceDetails(i) == details) return i;
  return -1;
}

std::unique_ptr<TResourceDetails> TResourceModule::Detach(const TResourceDetails*) {
  return nullptr;
}

void TResourceModule::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EResourceError("Cannot open file \"" + fileName + "\"");
  LoadFromStream(in);
}

void TResourceModule::LoadFromStream(std::istream&) {
  throw EResourceError("Module doesn't support streaming");
}

void TResourceModule::SaveToStream(std::ostream&) {
  throw EResourceError("Module doesn't support streaming");
}

std::string BackupFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a directory name does not count: app.exe gives app.~exe, app gives app.~, and
  // dir.d/app gives dir.d/app.~.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot < start) return fileName + ".~";
  return fileName.substr(0, dot) + ".~" + fileName.substr(dot + 1);
}

// The image is built in memory first, so a failing encoder leaves the disk untouched. Then it goes
// to a temporary file, the old file is renamed to its backup name, and the temporary file takes
// its place. A reported failure after the temporary file's creation removes that file and raises.
void TResourceModule::SaveToFile(const std::string& fileName) {
  std::ostringstream image;
  SaveToStream(image);
  const std::string bytes = std::move(image).str();

  // The temporary file lies in the target's directory, because rename works only within one file
  // system.
  const size_t slash = fileName.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1)) +
                     ".resource-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw EResourceError("Cannot create file \"" + fileName + "\"");
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The bytes must be flushed to the disk before the rename makes the file current.
  ok = ok && fsync(fd) == 0;
  struct stat old {};
  const bool existed = ::stat(fileName.c_str(), &old) == 0;
  // A built program must stay executable: the new file takes the old mode.
  if (ok && existed) ok = fchmod(fd, old.st_mode & 07777) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    throw EResourceError("Cannot write file \"" + fileName + "\"");
  }
  const std::string backup = BackupFileName(fileName);
  if (existed) {
    std::error_code ec;
    std::filesystem::remove(backup, ec);
    if (std::rename(fileName.c_str(), backup.c_str()) != 0) {
      unlink(temp.c_str());
      throw EResourceError("Cannot rename file " + fileName);
    }
  }
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
    // Puts the old file back under its name, as it has already moved to the backup.
    if (existed) std::rename(backup.c_str(), fileName.c_str());
    unlink(temp.c_str());
    throw EResourceError("Cannot create file \"" + fileName + "\"");
  }
  // Reached only when the new file is in place, so a failed save keeps the changes marked.
  ClearDirty();
}

bool TResourceModule::Dirty() const {
  // The module's own flag records additions and deletions; a deleted resource is no longer there
  // to report itself. Changes to content are held by the resources.
  if (dirty_) return true;
  for (int i = 0; i < GetResourceCount(); ++i)
    if (GetResourceDetails(i)->Dirty()) return true;
  return false;
}

void TResourceModule::ClearDirty() {
  dirty_ = false;
  for (int i = 0; i < GetResourceCount(); ++i)
    GetResourceDetails(i)->SetDirty(false);
}

// Goes one above the highest number in use, without filling gaps: 3, 7 and a text name give 8.
// Text names count as -1 and so lose against the starting 0; with no numbers the result is 1.
int32_t TResourceModule::GetUniqueResourceName(std::string_view type) const {
  int32_t highest = 0;
  for (int i = 0; i < GetResourceCount(); ++i) {
    const TResourceDetails* details = GetResourceDetails(i);
    if (details->ResourceType() == type)
      highest = std::max(highest, ResourceNameToInt(details->ResourceName()));
  }
  if (highest >= 65535) throw EResourceError("No free resource id of type " + std::string(type));
  return highest + 1;
}

TResourceDetails* TResourceModule::FindResource(std::string_view type,
                                                std::string_view name) const {
  for (int i = 0; i < GetResourceCount(); ++i) {
    TResourceDetails* details = GetResourceDetails(i);
    // An exact, case-sensitive comparison, unlike CompareResourceNames. Language is not
    // considered, so the first of several translations is returned.
    if (details->ResourceType() == type && details->ResourceName() == name) return details;
  }
  return nullptr;
}

TResourceDetails* TResourceListModule::GetResourceDetails(int index) const {
  if (index < 0 || index >= GetResourceCount())
    throw std::out_of_range("Resource index out of range");
  return resources_[static_cast<size_t>(index)].get();
}

int TResourceListModule::AddResource(std::unique_ptr<TResourceDetails> details) {
  details->SetParent(this);
  resources_.push_back(std::move(details));
  SetDirty();
  return GetResourceCount() - 1;
}

void TResourceListModule::InsertResource(int index, std::unique_ptr<TResourceDetails> details) {
  index = std::clamp(index, 0, GetResourceCount());
  details->SetParent(this);
  resources_.insert(resources_.begin() + index, std::move(details));
  SetDirty();
}

void TResourceListModule::SortResources() {
  // Stable, since the comparison ignores language: translations of one resource keep their order.
  std::stable_sort(resources_.begin(), resources_.end(),
                   [](const auto& a, const auto& b) { return CompareResourceDetails(*a, *b) < 0; });
}

std::unique_ptr<TResourceDetails> TResourceListModule::Detach(const TResourceDetails* details) {
  for (auto it = resources_.begin(); it != resources_.end(); ++it)
    if (it->get() == details) {
      // Moved out before the erase, which would otherwise destroy the resource.
      std::unique_ptr<TResourceDetails> out = std::move(*it);
      resources_.erase(it);
      return out;
    }
  return nullptr;
}

void TResourceSectionModule::LoadFromStream(std::istream& stream) {
  const TBytes bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  LoadFromBytes(bytes);
}

void TResourceSectionModule::LoadFromBytes(TByteView bytes) {
  // Decoded into a local first, so an exception leaves the current list as it was. SaveToBytes
  // uses the same baseRva_, so addresses read and written agree.
  auto decoded = DecodeResourceSection(bytes, baseRva_, this);
  resources_ = std::move(decoded);
  ClearDirty();
}

TBytes TResourceSectionModule::SaveToBytes() const {
  return EncodeResourceSection(std::span(resources_), baseRva_);
}

void TResourceSectionModule::SaveToStream(std::ostream& stream) {
  const TBytes bytes = SaveToBytes();
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace torvan
