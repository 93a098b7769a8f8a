// Reading, laying out and writing 32-bit PE images.
#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>

#include "exe/le_bytes.h"
#include "exe/pe_file.h"

namespace torvan {

namespace {

// Offsets in the PE32 optional header.
enum : uint32_t {
  ohSizeOfCode = 4,
  ohSizeOfInitializedData = 8,
  ohSizeOfUninitializedData = 12,
  ohBaseOfCode = 20,
  ohSectionAlignment = 32,
  ohFileAlignment = 36,
  ohSizeOfImage = 56,
  ohSizeOfHeaders = 60,
  ohCheckSum = 64,
  ohNumberOfRvaAndSizes = 92,
  ohDataDirectories = 96,
};

constexpr uint32_t kScnCode = 0x20, kScnInitialized = 0x40, kScnUninitialized = 0x80,
                   kScnExecute = 0x20000000, kScnRead = 0x40000000;

[[noreturn]] void Invalid() {
  throw EPEException("Invalid Windows Image");
}

bool PowerOfTwo(uint32_t v) {
  // Zero has no bit set and would pass the mask test alone, so it is ruled out first; AlignUp
  // divides by these values.
  return v && !(v & (v - 1));
}
uint64_t AlignUp(uint64_t v, uint32_t a) {
  // Rounds up in 64 bits so that sizes near 4 GB do not wrap: 0x1234 with 0x200 gives 0x1433 /
  // 0x200 = 10, times 0x200 = 0x1400. The alignment must not be zero.
  return (v + a - 1) / a * a;
}

const char* const kGrowError = "Resource section cannot grow past the next section";

} // namespace

uint32_t CheckSumMappedFile(TByteView image, uint32_t* headerSum) {
  // The field is found only in an image whose headers read as PE32; its
  // four bytes count as zero wherever they fall.
  uint64_t field = UINT64_MAX;
  if (image.size() >= 64 && le::Get16(image.data()) == 0x5A4D) {
    const uint64_t pe = le::Get32(image.data() + 60);
    if (pe + 24 + ohCheckSum + 4 <= image.size() && le::Get32(image.data() + pe) == 0x00004550 &&
        le::Get16(image.data() + pe + 24) == 0x010B)
      field = pe + 24 + ohCheckSum;
  }
  if (headerSum) *headerSum = field == UINT64_MAX ? 0 : le::Get32(image.data() + field);
  auto byte = [&](size_t i) -> uint32_t {
    if (i >= image.size() || (i >= field && i < field + 4)) return 0;
    return image[i];
  };
  uint64_t sum = 0;
  const size_t whole = image.size() & ~size_t(1);
  for (size_t i = 0; i < whole; i += 2) {
    // The field starts at an odd offset when the PE offset is odd; a word may then lie half inside
    // it. Words that touch the field are built byte by byte, with the field's bytes as zero, and
    // the rest take the direct read.
    if (i + 1 >= field && i < field + 4)
      sum += byte(i) | byte(i + 1) << 8;
    else
      sum += le::Get16(image.data() + i);
    // Folding the carry back in after each word keeps the sum within 16 bits: 0xFFFF + 0x0002 =
    // 0x10001 becomes 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (whole < image.size()) sum += byte(whole);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

// ---- sections --------------------------------------------------------------

std::string TImageSection::Name() const {
  const auto* p = reinterpret_cast<const char*>(Header.data());
  return std::string(p, std::find(p, p + 8, '\0'));
}
uint32_t TImageSection::VirtualSize() const {
  return le::Get32(Header.data() + 8);
}
uint32_t TImageSection::VirtualAddress() const {
  return le::Get32(Header.data() + 12);
}
uint32_t TImageSection::SizeOfRawData() const {
  return le::Get32(Header.data() + 16);
}
uint32_t TImageSection::PointerToRawData() const {
  return le::Get32(Header.data() + 20);
}
uint32_t TImageSection::Characteristics() const {
  return le::Get32(Header.data() + 36);
}
uint64_t TImageSection::VirtualEnd() const {
  // A virtual size of zero means the raw size. Data may also be longer than the header states once
  // it has been replaced, so the larger of the two counts.
  const uint64_t size = VirtualSize() ? VirtualSize() : SizeOfRawData();
  return VirtualAddress() + std::max<uint64_t>(size, Data.size());
}

// ---- the image -------------------------------------------------------------

TResourceDetails* TPEModule::GetResourceDetails(int) const {
  throw std::out_of_range("Resource index out of range");
}

void TPEModule::LoadFromStream(std::istream& stream) {
  const TBytes bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  Decode(bytes);
  ClearDirty();
}

void TPEModule::SaveToStream(std::ostream& stream) {
  const TBytes bytes = SaveToBytes();
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Works in two stages: the headers and sections are checked against the file's size and collected
// in locals, and the members are assigned only after the last check. A rejected image therefore
// leaves the previous one in these members. Offsets are summed in 64 bits, so a 32-bit value near
// its limit cannot wrap past a bound.
void TPEModule::Decode(TByteView image) {
  const uint64_t size = image.size();
  const uint8_t* p = image.data();
  if (size < 2 || le::Get16(p) != 0x5A4D) throw EPEException("Invalid DOS signature");
  if (size < 64) throw EPEException("Invalid COFF signature");
  const uint64_t pe = le::Get32(p + 60);
  if (pe < 64 || pe + 4 > size || le::Get32(p + pe) != 0x00004550)
    throw EPEException("Invalid COFF signature");
  if (pe + 24 > size) Invalid();
  const uint64_t optAt = pe + 24;
  const uint32_t optSize = le::Get16(p + pe + 4 + 16), count = le::Get16(p + pe + 4 + 2);
  if (optSize < 2 || optAt + optSize > size || le::Get16(p + optAt) != 0x010B) Invalid();
  // The size must reach the directory array before the count at offset 92 is read. With 16
  // directories the header needs 96 + 8 * 16 = 224 bytes.
  if (optSize < ohDataDirectories ||
      ohDataDirectories + 8ull * le::Get32(p + optAt + ohNumberOfRvaAndSizes) > optSize)
    Invalid();
  // Alignments beyond 64K would blow a small file up to gigabytes on writing.
  const uint32_t fileAlign = le::Get32(p + optAt + ohFileAlignment);
  const uint32_t sectionAlign = le::Get32(p + optAt + ohSectionAlignment);
  if (!PowerOfTwo(fileAlign) || fileAlign > 0x10000 || !PowerOfTwo(sectionAlign)) Invalid();
  const uint64_t tableAt = optAt + optSize, tableEnd = tableAt + 40ull * count;
  if (tableEnd > size) Invalid();

  std::vector<TImageSection> sections(count);
  uint64_t first = UINT64_MAX, last = 0, total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TImageSection& s = sections[i];
    std::copy_n(p + tableAt + 40ull * i, 40, s.Header.begin());
    const uint64_t raw = s.SizeOfRawData(), at = s.PointerToRawData();
    const uint64_t virtualSize = s.VirtualSize() ? s.VirtualSize() : raw;
    if (raw) {
      if (at > size || raw > size - at) Invalid();
      // first and last bound the raw data of all sections whatever their order in the table; what
      // lies before and after goes to beforeFirst_ and trailing_.
      first = std::min(first, at);
      last = std::max(last, at + raw);
    }
    // The section, as mapped and as written back with padding, stays
    // inside the 32-bit address space.
    if (s.VirtualAddress() +
            AlignUp(std::max(virtualSize, raw), std::max(fileAlign, sectionAlign)) >
        UINT64_C(1) << 32)
      Invalid();
    // Raw data past the virtual size is padding and is dropped; a shortfall becomes the tail. Raw
    // 0x400 with virtual 0x3A0 keeps 0x3A0 bytes, raw 0x200 with virtual 0x1000 keeps 0x200 and
    // leaves a tail of 0xE00.
    const uint64_t kept = std::min(raw, virtualSize);
    // Sections of an image never share file bytes, so together they fit it.
    total += kept;
    if (total > size) Invalid();
    if (kept) s.Data.assign(p + at, p + at + kept);
    s.UninitializedTail = static_cast<uint32_t>(virtualSize - kept);
  }
  if (first == UINT64_MAX) {
    // No section has data in the file: the headers run to their stated size.
    first = std::clamp<uint64_t>(le::Get32(p + optAt + ohSizeOfHeaders), tableEnd, size);
    last = first;
  }
  if (first < tableEnd) Invalid();

  std::copy_n(p, 64, dos_.begin());
  stub_.assign(p + 64, p + pe);
  std::copy_n(p + pe + 4, 20, coff_.begin());
  optional_.assign(p + optAt, p + optAt + optSize);
  sections_ = std::move(sections);
  beforeFirst_.assign(p + tableEnd, p + first);
  trailing_.assign(p + last, p + size);
  trailingAt_ = last;
}

int TPEModule::DataDirectoryCount() const {
  if (optional_.size() < ohDataDirectories) return 0;
  return static_cast<int>(le::Get32(optional_.data() + ohNumberOfRvaAndSizes));
}

TImageDataDirectory TPEModule::GetDataDirectory(int index) const {
  if (index < 0 || index >= DataDirectoryCount())
    throw EPEException("Index exceeds data dictionary count");
  const uint8_t* d = optional_.data() + ohDataDirectories + 8 * index;
  return {le::Get32(d), le::Get32(d + 4)};
}

void TPEModule::SetDataDirectory(int index, TImageDataDirectory value) {
  GetDataDirectory(index);
  uint8_t* d = optional_.data() + ohDataDirectories + 8 * index;
  le::Put32(d, value.VirtualAddress);
  le::Put32(d + 4, value.Size);
}

TImageSection& TPEModule::GetImageSection(int index) {
  if (index < 0 || index >= ImageSectionCount())
    throw std::out_of_range("Section index out of range");
  return sections_[static_cast<size_t>(index)];
}

const TImageSection& TPEModule::GetImageSection(int index) const {
  return const_cast<TPEModule*>(this)->GetImageSection(index);
}

int TPEModule::SectionIndexOfDirectory(int index) const {
  // Takes the first section in table order whose range holds the address. VirtualEnd is exclusive,
  // so an address equal to it lies outside the section. A directory index past the count raises.
  const uint32_t rva = GetDataDirectory(index).VirtualAddress;
  for (int i = 0; i < ImageSectionCount(); ++i) {
    const TImageSection& s = sections_[static_cast<size_t>(i)];
    if (rva >= s.VirtualAddress() && rva < s.VirtualEnd()) return i;
  }
  return -1;
}

// Tests the count first, so a short directory array gives nullptr here rather than the exception.
// The pointer goes into sections_ and can dangle once that vector grows, as it does when
// TPEResourceModule::Encode adds a section.
TImageSection* TPEModule::GetResourceSection() {
  if (DataDirectoryCount() <= 2 || GetDataDirectory(2).VirtualAddress == 0) return nullptr;
  const int i = SectionIndexOfDirectory(2);
  return i < 0 ? nullptr : &sections_[static_cast<size_t>(i)];
}

uint32_t TPEModule::FileAlignment() const {
  return le::Get32(optional_.data() + ohFileAlignment);
}
uint32_t TPEModule::SectionAlignment() const {
  return le::Get32(optional_.data() + ohSectionAlignment);
}
uint32_t TPEModule::CheckSum() const {
  return le::Get32(optional_.data() + ohCheckSum);
}

bool TPEModule::AddSectionHeader() {
  // The new header takes space that must be free: zeros before the first
  // section's data, which the headers' stated size already covers.
  if (beforeFirst_.size() < 40 ||
      std::any_of(beforeFirst_.begin(), beforeFirst_.begin() + 40, [](uint8_t b) { return b; }))
    return false;
  // The 40 bytes move from the gap to the section table, so the caller must append exactly one
  // section after a true result; the total header size then stays the same.
  beforeFirst_.erase(beforeFirst_.begin(), beforeFirst_.begin() + 40);
  return true;
}

void TPEModule::Encode() {
  if (optional_.empty()) throw EResourceError("No image loaded");
  const uint32_t fileAlign = FileAlignment(), sectionAlign = SectionAlignment();
  const uint64_t headers =
      64 + stub_.size() + 24 + optional_.size() + 40 * sections_.size() + beforeFirst_.size();
  // From here on, at is the file offset of the next section's data, placed in table order. With
  // headers ending at 0x400 and an alignment of 0x200, data of 0x1234 bytes takes 0x1400 and the
  // next section starts at 0x1800.
  uint64_t at = AlignUp(headers, fileAlign);
  const uint64_t sizeOfHeaders = at;
  le::Put32(optional_.data() + ohSizeOfHeaders, static_cast<uint32_t>(at));
  uint64_t code = 0, initialized = 0, uninitialized = 0, imageEnd = 0;
  uint32_t baseOfCode = UINT32_MAX;
  for (TImageSection& s : sections_) {
    // A virtual size of 0 means "the raw size", which grows with the
    // alignment padding: state the size the section had instead.
    if (s.VirtualSize() == 0 && !s.Data.empty())
      le::Put32(s.Header.data() + 8, static_cast<uint32_t>(s.Data.size() + s.UninitializedTail));
    const uint64_t raw = s.Data.empty() ? 0 : AlignUp(s.Data.size(), fileAlign);
    le::Put32(s.Header.data() + 20, s.Data.empty() ? 0 : static_cast<uint32_t>(at));
    le::Put32(s.Header.data() + 16, static_cast<uint32_t>(raw));
    at += raw;
    const uint32_t flags = s.Characteristics();
    if (flags & (kScnExecute | kScnCode)) {
      code += raw;
      baseOfCode = std::min(baseOfCode, s.VirtualAddress());
    }
    if (flags & kScnInitialized) initialized += raw;
    if (flags & kScnUninitialized) uninitialized += AlignUp(s.VirtualSize(), fileAlign);
    imageEnd = std::max(imageEnd, s.VirtualEnd());
  }
  le::Put32(optional_.data() + ohSizeOfCode, static_cast<uint32_t>(code));
  le::Put32(optional_.data() + ohSizeOfInitializedData, static_cast<uint32_t>(initialized));
  le::Put32(optional_.data() + ohSizeOfUninitializedData, static_cast<uint32_t>(uninitialized));
  if (baseOfCode != UINT32_MAX) le::Put32(optional_.data() + ohBaseOfCode, baseOfCode);
  le::Put32(optional_.data() + ohSizeOfImage,
            static_cast<uint32_t>(AlignUp(std::max(imageEnd, sizeOfHeaders), sectionAlign)));
  le::Put32(optional_.data() + ohCheckSum, 0);
  le::Put16(coff_.data() + 2, static_cast<uint32_t>(sections_.size()));
  // A COFF symbol table kept among the trailing bytes moves with them.
  const uint32_t symbols = le::Get32(coff_.data() + 8);
  // A pointer outside the trailing bytes is left alone. Inside them it keeps its distance from
  // their start: 0x1810 with the bytes moved from 0x1800 to 0x1A00 becomes 0x1A10.
  if (symbols && symbols >= trailingAt_ && symbols - trailingAt_ < trailing_.size())
    le::Put32(coff_.data() + 8, static_cast<uint32_t>(symbols - trailingAt_ + at));
  // Kept in step with the pointer just written, so that a second save moves it from the right
  // base.
  trailingAt_ = at;
}

TBytes TPEModule::SaveToBytes() {
  // Must come first: it is virtual, so a resource module rebuilds its section here, and the
  // offsets, sizes and trailing position used below are its results.
  Encode();
  TBytes out(dos_.begin(), dos_.end());
  out.insert(out.end(), stub_.begin(), stub_.end());
  le::Append32(out, 0x00004550);
  out.insert(out.end(), coff_.begin(), coff_.end());
  const size_t optAt = out.size();
  out.insert(out.end(), optional_.begin(), optional_.end());
  for (const TImageSection& s : sections_)
    out.insert(out.end(), s.Header.begin(), s.Header.end());
  out.insert(out.end(), beforeFirst_.begin(), beforeFirst_.end());
  for (const TImageSection& s : sections_) {
    if (s.Data.empty()) continue;
    if (out.size() < s.PointerToRawData()) out.resize(s.PointerToRawData(), 0);
    out.insert(out.end(), s.Data.begin(), s.Data.end());
    out.resize(static_cast<size_t>(s.PointerToRawData()) + s.SizeOfRawData(), 0);
  }
  if (out.size() < trailingAt_) out.resize(trailingAt_, 0);
  out.insert(out.end(), trailing_.begin(), trailing_.end());
  // The sum covers the finished bytes, so it is taken last. It goes into the output and into
  // optional_, which lets CheckSum return the value written.
  const uint32_t sum = CheckSumMappedFile(out);
  le::Put32(out.data() + optAt + ohCheckSum, sum);
  le::Put32(optional_.data() + ohCheckSum, sum);
  return out;
}

// ---- the image's resources -------------------------------------------------

int TPEResourceModule::AddResource(std::unique_ptr<TResourceDetails> details) {
  // Raises before the list changes when the image has no entry 2, as Encode would have nowhere to
  // record the section.
  GetDataDirectory(2);
  const int index = list_.AddResource(std::move(details));
  // The list has just made itself the parent; the module takes that place, so the order of the two
  // calls matters.
  list_.GetResourceDetails(index)->SetParent(this);
  SetDirty();
  return index;
}

void TPEResourceModule::InsertResource(int index, std::unique_ptr<TResourceDetails> details) {
  GetDataDirectory(2);
  TResourceDetails* raw = details.get();
  list_.InsertResource(index, std::move(details));
  raw->SetParent(this);
  SetDirty();
}

std::unique_ptr<TResourceDetails> TPEResourceModule::Detach(const TResourceDetails* details) {
  return list_.Detach(details);
}

void TPEResourceModule::Decode(TByteView image) {
  // Cleared first so that the early returns below leave no resources of an earlier image.
  list_.Items().clear();
  rootOffset_ = 0;
  TPEModule::Decode(image);
  if (DataDirectoryCount() <= 2) return;
  const TImageDataDirectory directory = GetDataDirectory(2);
  if (directory.VirtualAddress == 0) return;
  const int index = SectionIndexOfDirectory(2);
  if (index < 0) Invalid();
  const TImageSection& section = sections_[static_cast<size_t>(index)];
  // The directory may start inside its section: address 0x5010 in a section at 0x5000 gives 0x10.
  // Encode keeps the bytes before that point.
  rootOffset_ = directory.VirtualAddress - section.VirtualAddress();
  auto resources = DecodeResourceSection(section.Data, section.VirtualAddress(), this, rootOffset_);
  list_.Items() = std::move(resources);
}

// Turns the list back into section bytes, checks that they fit the address space, and only then
// replaces the section's data; the base class lays out the file afterwards. The steps depend on
// that order, since raw sizes and file offsets follow from the new data.
void TPEResourceModule::Encode() {
  const bool none = list_.GetResourceCount() == 0;
  if (DataDirectoryCount() <= 2) {
    if (!none) GetDataDirectory(2);
    TPEModule::Encode();
    return;
  }
  int index = GetDataDirectory(2).VirtualAddress ? SectionIndexOfDirectory(2) : -1;
  // No section and nothing to store: the image gets no resource section. An existing section is
  // rebuilt even for an empty list, so that deleted resources leave it.
  if (index < 0 && none) {
    TPEModule::Encode();
    return;
  }
  if (index < 0) {
    uint64_t end = 0;
    for (const TImageSection& s : sections_)
      end = std::max(end, s.VirtualEnd());
    // The new section goes after the highest address in use, rounded up to the section alignment.
    // The address is tested first, so AddSectionHeader takes header space only when the address
    // fits.
    const uint64_t address = AlignUp(end, SectionAlignment());
    if (address > UINT32_MAX || !AddSectionHeader()) throw EPEException(kGrowError);
    TImageSection added;
    std::copy_n(".rsrc", 5, added.Header.begin());
    le::Put32(added.Header.data() + 12, static_cast<uint32_t>(address));
    le::Put32(added.Header.data() + 36, kScnInitialized | kScnRead);
    sections_.push_back(std::move(added));
    index = static_cast<int>(sections_.size()) - 1;
    rootOffset_ = 0;
  }
  TImageSection& section = sections_[static_cast<size_t>(index)];
  const uint32_t base = section.VirtualAddress() + rootOffset_;
  const TBytes encoded = EncodeResourceSection(std::span(list_.Resources()), base);
  const uint64_t newSize = rootOffset_ + encoded.size();
  // Sections above this one must stay put. With this one at 0x5000 and the next at 0x7000, 0x2000
  // bytes just fit and one more raises.
  for (const TImageSection& s : sections_)
    if (&s != &section && s.VirtualAddress() > section.VirtualAddress() &&
        section.VirtualAddress() + newSize > s.VirtualAddress())
      throw EPEException(kGrowError);
  if (section.VirtualAddress() + newSize > UINT32_MAX) throw EPEException(kGrowError);
  // Drops the old directory and whatever followed it, and keeps only the bytes before the root.
  section.Data.resize(rootOffset_);
  section.Data.insert(section.Data.end(), encoded.begin(), encoded.end());
  section.UninitializedTail = 0;
  le::Put32(section.Header.data() + 8, static_cast<uint32_t>(section.Data.size()));
  SetDataDirectory(2, {base, static_cast<uint32_t>(encoded.size())});
  TPEModule::Encode();
}

} // namespace torvan
