/*
 * Builds small PE images, resource sections, bitmaps and icon files in byte vectors, and runs
 * outside tools with their output caught in temporary files. The builders lay down their fields
 * through the little-endian Put helpers, over zeros, so a field that is not written reads as 0. A
 * tree from BuildHandTree goes into a TestSection whose VirtualAddress equals the baseRva it was
 * built with, and BuildImage then aims directory 2 at it. BuildIconFile reads its sizes back from
 * the bitmap headers, so its input must start with the 40-byte header that BuildDib writes.
 */
#include "tests/exe/pe_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace torvan::test {

// Stores the low 16 bits of v, low byte first, and drops the rest. The buffer grows when the field
// would pass its end: a write at 10 into an empty vector leaves 12 bytes, the first ten zero.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Unlike Put16 this neither grows nor checks the buffer, so at + 1 must lie inside it.
uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Get32(const Bytes& b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

// Follows the optional header size stored in the image, which varies with the directory count: 16
// directories give 0x98 + 224 = 0x178.
size_t SectionTableAt(const Bytes& image) {
  return kOptionalAt + Get16(image, kPeAt + 20);
}

Bytes BuildImage(const std::vector<TestSection>& sections, int resourceSection,
                 uint32_t directories, uint32_t rootOffset) {
  Bytes b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, kPeAt);
  const std::string stub = "This program cannot be run in DOS mode.";
  std::copy(stub.begin(), stub.end(), b.begin() + 64);
  Put32(b, kPeAt, 0x00004550);
  Put16(b, kPeAt + 4, 0x14C);
  Put16(b, kPeAt + 6, static_cast<uint32_t>(sections.size()));
  Put32(b, kPeAt + 8, 0x5EEDF00D);
  // The fixed part of a PE32 optional header takes 96 bytes and each directory 8. The 40-byte
  // section headers follow and must end before 0x400, where raw data begins; with 16 directories
  // that leaves room for 16 sections.
  const uint32_t optSize = 96 + 8 * directories;
  Put16(b, kPeAt + 20, optSize);
  Put16(b, kPeAt + 22, 0x102);
  const size_t o = kOptionalAt;
  Put16(b, o, 0x10B);
  Put32(b, o + 16, 0x1000);   // entry point
  Put32(b, o + 28, 0x400000); // image base
  Put32(b, o + 32, 0x1000);   // section alignment
  Put32(b, o + 36, 0x200);    // file alignment
  Put16(b, o + 40, 4);
  Put16(b, o + 48, 4);
  Put32(b, o + 60, 0x400); // size of headers
  Put16(b, o + 68, 2);     // GUI
  Put32(b, o + 92, directories);
  uint32_t imageEnd = 0x1000;
  size_t raw = 0x400;
  const size_t table = o + optSize;
  for (size_t i = 0; i < sections.size(); ++i) {
    const TestSection& s = sections[i];
    const size_t h = table + 40 * i;
    std::copy(s.Name.begin(), s.Name.end(), b.begin() + static_cast<long>(h));
    const uint32_t vsize = s.VirtualSize ? s.VirtualSize : static_cast<uint32_t>(s.Data.size());
    Put32(b, h + 8, vsize);
    Put32(b, h + 12, s.VirtualAddress);
    // Raw data is padded to the file alignment, so 300 bytes occupy 512. A section without data
    // gets size 0 and file offset 0 and adds nothing to the file.
    const uint32_t rawSize = static_cast<uint32_t>((s.Data.size() + 0x1FF) & ~size_t(0x1FF));
    Put32(b, h + 16, rawSize);
    Put32(b, h + 20, rawSize ? static_cast<uint32_t>(raw) : 0);
    Put32(b, h + 36, s.Characteristics);
    if (rawSize) {
      b.resize(raw + rawSize, 0);
      std::copy(s.Data.begin(), s.Data.end(), b.begin() + static_cast<long>(raw));
      raw += rawSize;
    }
    // The image ends at the next page after the furthest section: address 0x2000 with 300 bytes
    // gives 0x3000.
    imageEnd = std::max(imageEnd, (s.VirtualAddress + vsize + 0xFFF) & ~0xFFFu);
    // Directory 2 has a slot only when at least three are declared; with fewer, these offsets
    // would land in the section table. rootOffset must not exceed the data size, or the
    // subtraction wraps.
    if (static_cast<int>(i) == resourceSection && directories > 2) {
      Put32(b, o + 96 + 16, s.VirtualAddress + rootOffset);
      Put32(b, o + 96 + 20, static_cast<uint32_t>(s.Data.size()) - rootOffset);
    }
  }
  Put32(b, o + 56, imageEnd);
  return b;
}

namespace {

void Table(Bytes& b, size_t at, uint32_t characteristics, uint16_t major, uint16_t minor,
           uint16_t named, uint16_t ids) {
  Put32(b, at, characteristics);
  Put16(b, at + 8, major);
  Put16(b, at + 10, minor);
  Put16(b, at + 12, named);
  Put16(b, at + 14, ids);
}

// Entries of 8 bytes follow the 16-byte table header. The counts in that header are not touched
// here, so the caller keeps them in step and puts named entries before numbered ones.
void Entry(Bytes& b, size_t table, int index, uint32_t name, uint32_t target) {
  Put32(b, table + 16 + 8 * index, name);
  Put32(b, table + 16 + 8 * index + 4, target);
}

// Writes the number of UTF-16 units, then the units, without a terminator. "MYTYPE" takes 2 + 12
// bytes, so from 168 it ends at 182, where kNameCode starts.
void Name(Bytes& b, size_t at, const std::string& ascii) {
  Put16(b, at, static_cast<uint32_t>(ascii.size()));
  for (size_t i = 0; i < ascii.size(); ++i)
    Put16(b, at + 2 + 2 * i, static_cast<uint8_t>(ascii[i]));
}

} // namespace

HandTree BuildHandTree(uint32_t baseRva) {
  HandTree t;
  Bytes& b = t.Section;
  b.assign(300, 0);
  // The high bit marks a name offset in the first field of an entry and a subtable in the second.
  // Without it they are a numeric id and a data entry.
  constexpr uint32_t dir = 0x80000000;
  Table(b, HandTree::kRoot, 0, 0, 0, 1, 1);
  Entry(b, HandTree::kRoot, 0, dir | HandTree::kNameMyType, dir | HandTree::kTypeMyType);
  Entry(b, HandTree::kRoot, 1, 10, dir | HandTree::kTypeRcdata);
  Table(b, HandTree::kTypeMyType, 0, 0, 0, 0, 1);
  Entry(b, HandTree::kTypeMyType, 0, 1, dir | HandTree::kLangMyType);
  Table(b, HandTree::kTypeRcdata, 0, 0, 0, 1, 1);
  Entry(b, HandTree::kTypeRcdata, 0, dir | HandTree::kNameCode, dir | HandTree::kLangCode);
  Entry(b, HandTree::kTypeRcdata, 1, 7, dir | HandTree::kLang7);
  Table(b, HandTree::kLangMyType, 0, 0, 0, 0, 1);
  Entry(b, HandTree::kLangMyType, 0, 0x409, HandTree::kDataEntries);
  Table(b, HandTree::kLangCode, 0x11, 2, 5, 0, 2);
  Entry(b, HandTree::kLangCode, 0, 0x407, HandTree::kDataEntries + 16);
  Entry(b, HandTree::kLangCode, 1, 0x409, HandTree::kDataEntries + 32);
  Table(b, HandTree::kLang7, 0, 0, 0, 0, 1);
  Entry(b, HandTree::kLang7, 0, 0x411, HandTree::kDataEntries + 48);
  Name(b, HandTree::kNameMyType, "MYTYPE");
  Name(b, HandTree::kNameCode, "CODE");
  struct Leaf {
    uint32_t At;
    std::string Data;
    uint32_t CodePage;
  };
  // The order must match the data entries the language tables point at: kDataEntries + 32 is the
  // third leaf, "abc". Data with zero bytes needs an explicit length, since a plain literal would
  // stop at the first one.
  const Leaf leaves[] = {{256, "hello text", 1252},
                         {272, std::string("\x01\x02\x03", 3), 1252},
                         {280, "abc", 0},
                         {288, std::string("x\0y\0z\0", 6), 932}};
  for (int i = 0; i < 4; ++i) {
    const size_t e = HandTree::kDataEntries + 16 * i;
    Put32(b, e, baseRva + leaves[i].At);
    Put32(b, e + 4, static_cast<uint32_t>(leaves[i].Data.size()));
    Put32(b, e + 8, leaves[i].CodePage);
    std::copy(leaves[i].Data.begin(), leaves[i].Data.end(), b.begin() + leaves[i].At);
  }
  return t;
}

Bytes BuildDib(int width, int height, int bits, const std::vector<uint32_t>& palette,
               const std::vector<uint32_t>& pixels, const std::vector<bool>& transparent) {
  // Rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits and take 12 bytes.
  const size_t xorStride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t andStride = (static_cast<size_t>(width) + 31) / 32 * 4;
  Bytes b(40 + 4 * palette.size() + (xorStride + andStride) * height, 0);
  Put32(b, 0, 40);
  Put32(b, 4, static_cast<uint32_t>(width));
  // The height counts the colour rows and the mask rows together, as icon bitmaps require.
  Put32(b, 8, static_cast<uint32_t>(2 * height));
  Put16(b, 12, 1);
  Put16(b, 14, static_cast<uint32_t>(bits));
  // A count of 0 stands for a full palette, so only a shorter one is written: 5 colours at 4 bits
  // give 5, 16 give 0. Testing bits first keeps the shift below 32.
  Put32(b, 32,
        bits <= 8 && palette.size() < (1u << bits) ? static_cast<uint32_t>(palette.size()) : 0);
  for (size_t i = 0; i < palette.size(); ++i)
    Put32(b, 40 + 4 * i, palette[i]);
  const size_t xorAt = 40 + 4 * palette.size(), andAt = xorAt + xorStride * height;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom up, while the input starts at the top.
    const size_t row = xorAt + xorStride * (height - 1 - y);
    const size_t mask = andAt + andStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by
        // 0. An index wider than the bit count would spill into its neighbour.
        b[row + bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      } else {
        for (int k = 0; k < bits / 8; ++k)
          b[row + x * (bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
      }
      if (transparent[static_cast<size_t>(y) * width + x])
        b[mask + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

Bytes BuildIconFile(uint16_t type, const std::vector<Bytes>& dibs) {
  Bytes b(6 + 16 * dibs.size(), 0);
  Put16(b, 2, type);
  Put16(b, 4, static_cast<uint32_t>(dibs.size()));
  uint32_t offset = static_cast<uint32_t>(b.size());
  for (size_t i = 0; i < dibs.size(); ++i) {
    const Bytes& d = dibs[i];
    const size_t e = 6 + 16 * i;
    const uint32_t w = Get32(d, 4), h = Get32(d, 8) / 2, bits = Get16(d, 14);
    // One byte cannot hold 256, so that size is written as 0.
    b[e] = static_cast<uint8_t>(w >= 256 ? 0 : w);
    b[e + 1] = static_cast<uint8_t>(h >= 256 ? 0 : h);
    b[e + 2] = static_cast<uint8_t>(bits < 8 ? 1u << bits : 0);
    if (type == 1) {
      Put16(b, e + 4, 1);
      Put16(b, e + 6, bits);
    } else {
      // The hot spot differs per image, (3, 5) and then (4, 6).
      Put16(b, e + 4, static_cast<uint32_t>(i + 3)); // hot spot
      Put16(b, e + 6, static_cast<uint32_t>(i + 5));
    }
    Put32(b, e + 8, static_cast<uint32_t>(d.size()));
    Put32(b, e + 12, offset);
    offset += static_cast<uint32_t>(d.size());
  }
  for (const Bytes& d : dibs)
    b.insert(b.end(), d.begin(), d.end());
  return b;
}

std::string MinGWTool(const std::string& name) {
  const std::string path = "/usr/bin/i686-w64-mingw32-" + name;
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool HaveMinGW() {
  for (const char* tool : {"as", "ld", "windres", "objdump"})
    if (MinGWTool(tool).empty()) return false;
  return true;
}

// Returns the exit code of the shell, or -1 when it did not exit normally. mkstemp fills in the
// name in place, and the file is removed after its content has been copied to output.
int Run(const std::string& command, std::string* output) {
  std::string log = ::testing::TempDir() + "torvan-pe-run-XXXXXX";
  const int fd = mkstemp(log.data());
  if (fd >= 0) close(fd);
  const int status = std::system((command + " >" + log + " 2>&1").c_str());
  if (output) {
    const Bytes bytes = ReadFile(log);
    output->assign(bytes.begin(), bytes.end());
  }
  unlink(log.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Scratch::Scratch() {
  Path = ::testing::TempDir() + "torvan-pe-XXXXXX";
  if (!mkdtemp(Path.data())) ADD_FAILURE() << "cannot make a scratch folder";
}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(Path, ec);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

} // namespace torvan::test
