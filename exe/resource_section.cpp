// The resource section: three levels of directory tables (type, name,
// language), counted UTF-16 names, 16-byte data entries and the data.
//
// Reading trusts nothing: every table, name, data entry and data block must
// lie inside the section, the walk stops at the language level, and no table
// or data entry may be reached twice (a table pointing back to a parent
// would walk for ever, shared ones multiply the work).
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "exe/le_bytes.h"
#include "exe/resource_details.h"

namespace torvan {

namespace {

// In an entry's first word the bit says that the rest is the offset of a name; in the second word,
// that the rest is the offset of a further table. Both offsets count from the start of the
// section.
constexpr uint32_t kHighBit = 0x80000000u;

[[noreturn]] void Invalid() {
  throw EPEException("Invalid Windows Image");
}

class TSectionReader {
 public:
  TSectionReader(TByteView section, uint32_t baseRva, TResourceModule* parent)
      : s_(section), base_(baseRva), parent_(parent) {}

  // Level 0 lists types, level 1 the names of one type, level 2 the languages of one name; type
  // and name carry the keys found on the way down. The path 3, 1, 1033 ends in Leaf with type "3",
  // name "1" and language 1033.
  void Table(uint32_t offset, int level, const std::string& type, const std::string& name) {
    Need(offset, 16);
    if (!tables_.insert(offset).second) Invalid();
    const uint8_t* t = s_.data() + offset;
    const uint32_t characteristics = le::Get32(t);
    const uint32_t version = static_cast<uint32_t>(le::Get16(t + 8)) << 16 | le::Get16(t + 10);
    const uint32_t named = le::Get16(t + 12), count = named + le::Get16(t + 14);
    Need(offset + 16ull, 8ull * count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = t + 16 + 8 * i;
      const uint32_t id = le::Get32(e), target = le::Get32(e + 4);
      std::string key;
      if (id & kHighBit) {
        if (level == 2) throw EPEException("Unsupported non-integer language ID in resource");
        key = Name(id & ~kHighBit);
      } else {
        // Bounded here so that the cast to a 16-bit language below loses nothing.
        if (id > 0xFFFF) Invalid();
        key = std::to_string(id);
      }
      const bool directory = (target & kHighBit) != 0;
      if (level < 2) {
        if (!directory) Invalid();
        if (level == 0)
          Table(target & ~kHighBit, 1, key, {});
        else
          Table(target & ~kHighBit, 2, type, key);
      } else {
        if (directory) Invalid();
        Leaf(target, static_cast<uint16_t>(id), type, name, characteristics, version);
      }
    }
  }

  std::vector<std::unique_ptr<TResourceDetails>> Take() { return std::move(out_); }

 private:
  // The size is compared with what remains after the offset, as a sum could wrap. In a section of
  // 100 bytes, 16 bytes at 96 fail because 16 > 4. The first test keeps the subtraction from going
  // below zero.
  void Need(uint64_t offset, uint64_t size) const {
    if (offset > s_.size() || size > s_.size() - offset) Invalid();
  }

  std::string Name(uint32_t offset) {
    Need(offset, 2);
    // The length counts UTF-16 units, not bytes, and no terminator is expected: 3 units take 2 + 6
    // = 8 bytes.
    const uint32_t length = le::Get16(s_.data() + offset);
    Need(offset + 2ull, 2ull * length);
    std::u16string units(length, u'\0');
    for (uint32_t i = 0; i < length; ++i)
      units[i] = le::Get16(s_.data() + offset + 2 + 2 * i);
    return le::Utf16ToText(units);
  }

  void Leaf(uint32_t offset, uint16_t language, const std::string& type, const std::string& name,
            uint32_t characteristics, uint32_t version) {
    Need(offset, 16);
    if (!entries_.insert(offset).second) Invalid();
    const uint8_t* d = s_.data() + offset;
    const uint32_t rva = le::Get32(d), size = le::Get32(d + 4), codePage = le::Get32(d + 8);
    // Data entries hold addresses relative to the image, not to the section. One below the
    // section's base would wrap to a huge offset in the subtractions that follow.
    if (rva < base_) Invalid();
    Need(static_cast<uint64_t>(rva) - base_, size);
    // Data blocks of an image never overlap, so together they fit the section.
    total_ += size;
    // Catches entries that share data, each of which passes Need by itself: in a 1000-byte section
    // two entries for the same 600 bytes add up to 1200.
    if (total_ > s_.size()) Invalid();
    auto details =
        CreateResourceDetails(parent_, language, name, type, s_.subspan(rva - base_, size));
    details->CodePage = codePage;
    details->Characteristics = characteristics;
    details->Version = version;
    details->SetDirty(false);
    out_.push_back(std::move(details));
  }

  TByteView s_;
  uint32_t base_;
  TResourceModule* parent_;
  std::set<uint32_t> tables_, entries_;
  uint64_t total_ = 0;
  std::vector<std::unique_ptr<TResourceDetails>> out_;
};

// A directory key: an id, or a name in UTF-16.
struct TKey {
  bool IsName;
  uint16_t Id;
  std::u16string Name;

  static TKey Of(const std::string& text) {
    const int32_t id = ResourceNameToInt(text);
    if (id >= 0) return {false, static_cast<uint16_t>(id), {}};
    return {true, 0, le::TextToUtf16(text)};
  }
  // Exact, unlike the order below: names that differ only in case stay two entries.
  bool operator==(const TKey& o) const {
    return IsName == o.IsName && (IsName ? Name == o.Name : Id == o.Id);
  }
};

// Folds the letters a to z and leaves other units, such as accented letters, as they are.
char16_t UpperUnit(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// Named entries first, without regard to case (then by exact units so the
// order is total), then ids ascending.
bool KeyLess(const TKey& a, const TKey& b) {
  if (a.IsName != b.IsName) return a.IsName;
  if (!a.IsName) return a.Id < b.Id;
  const size_t n = std::min(a.Name.size(), b.Name.size());
  for (size_t i = 0; i < n; ++i)
    if (UpperUnit(a.Name[i]) != UpperUnit(b.Name[i]))
      return UpperUnit(a.Name[i]) < UpperUnit(b.Name[i]);
  if (a.Name.size() != b.Name.size()) return a.Name.size() < b.Name.size();
  // Reached only by names that differ in case alone: "ICON" comes before "Icon", as 'C' is less
  // than 'c'.
  return a.Name < b.Name;
}

} // namespace

// Gives the complete list or throws; nothing read before an error gets out. The root offset counts
// from the start of the section, and baseRva is the address of the section's first byte in the
// image.
std::vector<std::unique_ptr<TResourceDetails>> DecodeResourceSection(TByteView section,
                                                                     uint32_t baseRva,
                                                                     TResourceModule* parent,
                                                                     uint32_t rootOffset) {
  TSectionReader reader(section, baseRva, parent);
  reader.Table(rootOffset, 0, {}, {});
  return reader.Take();
}

// Groups the resources into a tree, sorts it, gives every part an offset and only then writes,
// since tables point forward to parts placed later. With one type, name and language, all ids, and
// 5 data bytes: root table at 0, type table at 24, name table at 48, data entry at 72, data at 88,
// 93 bytes in all. An empty list gives a root table of 16 bytes.
TBytes EncodeResourceSection(std::span<TResourceDetails* const> resources, uint32_t baseRva) {
  struct TLanguage {
    uint16_t Id;
    const TResourceDetails* Details;
  };
  struct TNameNode {
    TKey Key;
    std::vector<TLanguage> Languages;
  };
  struct TTypeNode {
    TKey Key;
    std::vector<TNameNode> Names;
  };
  std::vector<TTypeNode> types;
  for (const TResourceDetails* r : resources) {
    const TKey typeKey = TKey::Of(r->ResourceType()), nameKey = TKey::Of(r->ResourceName());
    auto t = std::find_if(types.begin(), types.end(), [&](auto& n) { return n.Key == typeKey; });
    if (t == types.end()) t = types.insert(types.end(), {typeKey, {}});
    auto n =
        std::find_if(t->Names.begin(), t->Names.end(), [&](auto& m) { return m.Key == nameKey; });
    if (n == t->Names.end()) n = t->Names.insert(t->Names.end(), {nameKey, {}});
    auto l = std::find_if(n->Languages.begin(), n->Languages.end(),
                          [&](auto& x) { return x.Id == r->ResourceLanguage(); });
    // When type, name and language are all the same, the later resource in the list replaces the
    // earlier one.
    if (l == n->Languages.end())
      n->Languages.push_back({r->ResourceLanguage(), r});
    else
      l->Details = r;
  }
  auto byKey = [](const auto& a, const auto& b) { return KeyLess(a.Key, b.Key); };
  // Sorting has to come before the layout: the offsets follow the sorted order, and a later move
  // of the nodes would leave nameAt with wrong addresses.
  std::sort(types.begin(), types.end(), byKey);
  for (TTypeNode& t : types) {
    std::sort(t.Names.begin(), t.Names.end(), byKey);
    for (TNameNode& n : t.Names)
      std::sort(n.Languages.begin(), n.Languages.end(),
                [](const TLanguage& a, const TLanguage& b) { return a.Id < b.Id; });
  }

  // Layout: the root table, the type-level tables, the name-level tables,
  // the names, the data entries (4-aligned), the data (each 8-aligned).
  auto tableSize = [](size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); };
  uint32_t at = tableSize(types.size());
  std::vector<uint32_t> typeTable, nameTable;
  for (const TTypeNode& t : types) {
    typeTable.push_back(at);
    at += tableSize(t.Names.size());
  }
  // One flat list over all types; nameIndex below runs through it, so both loops must visit the
  // nodes in the same order.
  for (const TTypeNode& t : types)
    for (const TNameNode& n : t.Names) {
      nameTable.push_back(at);
      at += tableSize(n.Languages.size());
    }
  // Keyed by the address of a node's own string, so equal names under two types each get their own
  // copy in the section.
  std::map<const std::u16string*, uint32_t> nameAt;
  auto placeName = [&](const TKey& k) {
    if (!k.IsName) return;
    nameAt[&k.Name] = at;
    at += static_cast<uint32_t>(2 + 2 * k.Name.size());
  };
  for (const TTypeNode& t : types)
    placeName(t.Key);
  for (const TTypeNode& t : types)
    for (const TNameNode& n : t.Names)
      placeName(n.Key);
  at = (at + 3) & ~3u;
  const uint32_t entriesAt = at;
  size_t leaves = 0;
  for (const TTypeNode& t : types)
    for (const TNameNode& n : t.Names)
      leaves += n.Languages.size();
  at += static_cast<uint32_t>(16 * leaves);
  std::vector<uint32_t> dataAt;
  for (const TTypeNode& t : types)
    for (const TNameNode& n : t.Names)
      for (const TLanguage& l : n.Languages) {
        // Padding goes before a block, never after the last: 5 bytes at 88 end at 93 and the next
        // block starts at 96.
        at = (at + 7) & ~7u;
        dataAt.push_back(at);
        at += static_cast<uint32_t>(l.Details->Data().size());
      }

  // Zero-filled, so time stamps, the data entries' reserved words and the padding need no writing.
  TBytes out(at, 0);
  auto table = [&](uint32_t offset, uint32_t characteristics, uint32_t version, size_t named,
                   size_t ids) {
    le::Put32(&out[offset], characteristics);
    le::Put16(&out[offset + 8], version >> 16);
    le::Put16(&out[offset + 10], version & 0xFFFF);
    le::Put16(&out[offset + 12], static_cast<uint32_t>(named));
    le::Put16(&out[offset + 14], static_cast<uint32_t>(ids));
  };
  auto entry = [&](uint32_t tableAt, size_t i, const TKey& key, uint32_t target) {
    uint8_t* e = &out[tableAt + 16 + 8 * i];
    // Looks the name up by address: the key must be the one in the node, as a copy would not be
    // found and at() would throw.
    le::Put32(e, key.IsName ? (nameAt.at(&key.Name) | kHighBit) : key.Id);
    le::Put32(e + 4, target);
  };
  auto countNamed = [](const auto& nodes) {
    return static_cast<size_t>(
        std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.Key.IsName; }));
  };
  for (const auto& [units, offset] : nameAt) {
    le::Put16(&out[offset], static_cast<uint32_t>(units->size()));
    for (size_t i = 0; i < units->size(); ++i)
      le::Put16(&out[offset + 2 + 2 * i], (*units)[i]);
  }
  table(0, 0, 0, countNamed(types), types.size() - countNamed(types));
  size_t nameIndex = 0, leafIndex = 0;
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const TTypeNode& t = types[ti];
    entry(0, ti, t.Key, typeTable[ti] | kHighBit);
    table(typeTable[ti], 0, 0, countNamed(t.Names), t.Names.size() - countNamed(t.Names));
    for (size_t ni = 0; ni < t.Names.size(); ++ni, ++nameIndex) {
      const TNameNode& n = t.Names[ni];
      const uint32_t here = nameTable[nameIndex];
      entry(typeTable[ti], ni, n.Key, here | kHighBit);
      // Never empty, as a name node is made only along with a language. The lowest language
      // supplies the values for the shared table.
      const TResourceDetails* first = n.Languages.front().Details;
      table(here, first->Characteristics, first->Version, 0, n.Languages.size());
      for (size_t li = 0; li < n.Languages.size(); ++li, ++leafIndex) {
        const TLanguage& l = n.Languages[li];
        const uint32_t dataEntry = entriesAt + static_cast<uint32_t>(16 * leafIndex);
        entry(here, li, TKey{false, l.Id, {}}, dataEntry);
        const TBytes& data = l.Details->Data();
        // An image address, which Leaf turns back into an offset: with base 0x4000, data at 88 is
        // stored as 0x4058.
        le::Put32(&out[dataEntry], baseRva + dataAt[leafIndex]);
        le::Put32(&out[dataEntry + 4], static_cast<uint32_t>(data.size()));
        le::Put32(&out[dataEntry + 8], l.Details->CodePage);
        std::copy(data.begin(), data.end(), out.begin() + dataAt[leafIndex]);
      }
    }
  }
  return out;
}

TBytes EncodeResourceSection(std::span<const std::unique_ptr<TResourceDetails>> resources,
                             uint32_t baseRva) {
  std::vector<TResourceDetails*> list;
  list.reserve(resources.size());
  for (const auto& r : resources)
    list.push_back(r.get());
  return EncodeResourceSection(std::span<TResourceDetails* const>(list), baseRva);
}

} // namespace torvan
