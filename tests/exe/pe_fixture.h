// Fixtures of the resource tests: PE32 images and resource trees written
// byte by byte here (never through the library's own coder), ICO files, and
// the 32-bit MinGW binutils as an independent linker and reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvan::test {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
uint16_t Get16(const Bytes& b, size_t at);
uint32_t Get32(const Bytes& b, size_t at);

struct TestSection {
  std::string Name;
  uint32_t VirtualAddress;
  Bytes Data;
  uint32_t VirtualSize = 0; // 0: the data's size
  uint32_t Characteristics = 0x40000040;
};

// A PE32 image: 64-byte DOS header, a stub of text up to the PE header at
// 0x80, section alignment 0x1000, file alignment 0x200, headers of 0x400
// bytes, `directories` data directories; directory 2 points at the section
// `resourceSection` (+ rootOffset) when that is not -1.
Bytes BuildImage(const std::vector<TestSection>& sections, int resourceSection,
                 uint32_t directories = 16, uint32_t rootOffset = 0);

// Offsets of the header fields in images made by BuildImage.
constexpr size_t kPeAt = 0x80;
constexpr size_t kOptionalAt = kPeAt + 24;
constexpr size_t kChecksumAt = kOptionalAt + 64;
size_t SectionTableAt(const Bytes& image);

// A resource tree written by hand (data addressed from baseRva):
//   "MYTYPE" / 1 / 0x409: "hello text", code page 1252
//   10 / "CODE" / 0x407: 01 02 03, code page 1252  (table: characteristics
//   10 / "CODE" / 0x409: "abc", code page 0          0x11, version 2.5)
//   10 / 7 / 0x411: "x\0y\0z\0", code page 932
// The named offsets let tests break one piece of it.
struct HandTree {
  Bytes Section;
  static constexpr size_t kRoot = 0, kTypeMyType = 32, kTypeRcdata = 56, kLangMyType = 88,
                          kLangCode = 112, kLang7 = 144, kNameMyType = 168, kNameCode = 182,
                          kDataEntries = 192;
};
HandTree BuildHandTree(uint32_t baseRva);

// A bitmap of an icon image: width x height, bit count, its palette
// entries (0xRRGGBB) and rows of pixel indexes or colours (top row first),
// and the transparent pixels.
Bytes BuildDib(int width, int height, int bits, const std::vector<uint32_t>& palette,
               const std::vector<uint32_t>& pixels, const std::vector<bool>& transparent);
// An ICO (type 1) or CUR (type 2) file of the given bitmaps.
Bytes BuildIconFile(uint16_t type, const std::vector<Bytes>& dibs);

// The MinGW tools ("as", "ld", "windres", "objdump"); empty when absent.
std::string MinGWTool(const std::string& name);
bool HaveMinGW();
// Runs a shell command; its output (both streams) into `output`.
int Run(const std::string& command, std::string* output = nullptr);

// A fresh folder for one test, removed with everything in it at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
  std::string Path;
};
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);

} // namespace torvan::test
