/*
 * Appends a section of resources to an executable image and finds it again. The layout is the
 * runner's bytes, the section, then a footer with magic, format, CRC, offset and size.
 * TResourceUpdate splits an image into runner and resource list, edits the list in memory, and
 * writes nothing until Commit puts a rebuilt image in place of the target. ReadTrailerSection
 * fetches just the footer and section from disk, while LocateTrailer works on an image already in
 * memory; both judge the footer through ReadFooter and then check the CRC.
 */
#include "exe/exe_trailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "exe/le_bytes.h"

namespace torvan {

namespace {

// Eight bytes without a terminator, compared and written as a block. After a change here, files
// built earlier would read as having no section.
constexpr char kMagic[8] = {'T', 'O', 'R', 'V', 'A', 'N', 'R', 'S'};

// One entry per byte value for the reflected CRC-32, low bit first. For n = 128, seven shifts
// leave 1 and the eighth step gives 0xEDB88320.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint64_t Get64(const uint8_t* p) {
  return uint64_t{le::Get32(p)} | uint64_t{le::Get32(p + 4)} << 32;
}

// Update and Delete share this test, so they agree on which resource is meant: language and type
// must match exactly, names as CompareResourceNames decides.
bool SameKey(const TResourceDetails& r, std::string_view type, std::string_view name,
             uint16_t language) {
  return r.ResourceLanguage() == language && r.ResourceType() == type &&
         CompareResourceNames(r.ResourceName(), name) == 0;
}

[[noreturn]] void RaiseFile(const std::string& action, const std::string& file, int error) {
  throw EResourceError(action + " " + file + ": " + std::strerror(error));
}

} // namespace

// Inverting on entry and exit lets a result be passed back in as crc to continue over the next
// piece of data. Starting from 0, empty data gives 0.
uint32_t Crc32(TByteView data, uint32_t crc) {
  const auto& table = CrcTable();
  crc = ~crc;
  for (uint8_t b : data)
    crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Field positions are magic 0, format 8, CRC 12, offset 16, size 24, for 32 bytes in all.
// ReadFooter and the CRC checks read at these same positions.
TBytes EncodeTrailerFooter(uint32_t crc, uint64_t offset, uint64_t size) {
  TBytes out(kMagic, kMagic + 8);
  le::Append32(out, kTrailerFormat);
  le::Append32(out, crc);
  le::Append32(out, static_cast<uint32_t>(offset));
  le::Append32(out, static_cast<uint32_t>(offset >> 32));
  le::Append32(out, static_cast<uint32_t>(size));
  le::Append32(out, static_cast<uint32_t>(size >> 32));
  return out;
}

namespace {

// The section a footer names in a file of `fileSize` bytes: None without
// the magic, Damaged when out of range, else Found (the CRC still to check).
TTrailer ReadFooter(const uint8_t* footer, uint64_t fileSize) {
  TTrailer t;
  if (std::memcmp(footer, kMagic, 8) != 0) return t;
  t.State = TTrailerState::Damaged;
  // Callers must have checked that the file holds a footer, or this subtraction wraps.
  const uint64_t end = fileSize - kTrailerFooterSize;
  const uint64_t offset = Get64(footer + 16), size = Get64(footer + 24);
  // The section must end exactly where the footer starts: in a file of 1000 bytes with a 32-byte
  // footer, offset 900 requires size 68. Testing offset against end first keeps the subtraction
  // from wrapping.
  if (le::Get32(footer + 8) != kTrailerFormat || offset > end || size != end - offset) return t;
  t.State = TTrailerState::Found;
  t.Offset = offset;
  t.Size = size;
  return t;
}

} // namespace

TTrailer LocateTrailer(TByteView image) {
  if (image.size() < kTrailerFooterSize) return {};
  const uint8_t* footer = image.data() + image.size() - kTrailerFooterSize;
  TTrailer t = ReadFooter(footer, image.size());
  // The CRC is taken only after ReadFooter has accepted the range, so subspan stays inside the
  // image.
  if (t.State == TTrailerState::Found &&
      Crc32(image.subspan(t.Offset, t.Size)) != le::Get32(footer + 12))
    return {TTrailerState::Damaged};
  return t;
}

const TResourceDetails*
FindCodeResource(const std::vector<std::unique_ptr<TResourceDetails>>& resources) {
  const TResourceDetails* any = nullptr;
  for (const auto& r : resources) {
    if (r->ResourceType() != "10" || CompareResourceNames(r->ResourceName(), "CODE") != 0) continue;
    // Language 0 wins wherever it stands in the list; failing that, the first match is returned,
    // or null without one. The list keeps ownership.
    if (r->ResourceLanguage() == 0) return r.get();
    if (!any) any = r.get();
  }
  return any;
}

namespace {

// An open file descriptor, closed on every way out.
struct TFd {
  int fd;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Fills st and hands the open descriptor to the caller, who must close it. Refuses anything but a
// regular file, since callers size their buffers by st_size.
int OpenForReading(const std::string& fileName, struct stat& st) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFile("Cannot open", fileName, errno);
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    RaiseFile("Cannot read", fileName, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseFile("Cannot read", fileName, EISDIR);
  }
  return fd;
}

} // namespace

bool ReadFileAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* out = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Lets the caller tell a file that ended early, errno 0, from a failed read.
    if (n == 0) errno = 0;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

TBytes ReadWholeFile(const std::string& fileName) {
  struct stat st {};
  const TFd file{OpenForReading(fileName, st)};
  TBytes bytes(static_cast<size_t>(st.st_size));
  // A file that shrank while being read ends where it now ends.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseFile("Cannot read", fileName, errno);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

TTrailerSection ReadTrailerSection(const std::string& fileName) {
  struct stat st {};
  const TFd file{OpenForReading(fileName, st)};
  TTrailerSection out;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  if (fileSize < kTrailerFooterSize) return out;
  uint8_t footer[kTrailerFooterSize];
  // The size was just read: an end before it is a file cut meanwhile.
  const auto raise = [&fileName] { RaiseFile("Cannot read", fileName, errno ? errno : EIO); };
  if (!ReadFileAt(file.fd, footer, sizeof footer, fileSize - kTrailerFooterSize)) raise();
  const TTrailer t = ReadFooter(footer, fileSize);
  out.State = t.State;
  if (t.State != TTrailerState::Found) return out;
  // Allocated only now, when ReadFooter has shown that the size fits within the file.
  out.Section.resize(static_cast<size_t>(t.Size));
  if (!ReadFileAt(file.fd, out.Section.data(), out.Section.size(), t.Offset)) raise();
  if (Crc32(out.Section) != le::Get32(footer + 12)) {
    out.State = TTrailerState::Damaged;
    out.Section.clear();
  }
  return out;
}

TResourceUpdate::TResourceUpdate(std::string target, bool deleteExisting)
    : target_(std::move(target)) {
  // Split runs even if the resources are to be dropped: it cuts the old section off the runner,
  // and it raises on a damaged one.
  Split(ReadWholeFile(target_));
  if (deleteExisting) resources_.clear();
}

TResourceUpdate::TResourceUpdate(std::string target, TBytes image) : target_(std::move(target)) {
  Split(std::move(image));
}

void TResourceUpdate::Split(TBytes image) {
  const TTrailer t = LocateTrailer(image);
  // Raises instead of taking the whole image as runner, which would bury the old section beneath
  // the new one.
  if (t.State == TTrailerState::Damaged)
    throw EResourceError("The resource section of " + target_ + " is damaged");
  if (t.State == TTrailerState::Found) {
    // Decoding has to precede the resize below, which cuts these bytes off the image.
    resources_ = DecodeResourceSection(TByteView(image).subspan(t.Offset, t.Size), 0);
    for (auto& r : resources_)
      r->SetParent(nullptr);
    image.resize(t.Offset);
  }
  runner_ = std::move(image);
}

// A match is changed in place and keeps its position in the list; a new resource goes to the end.
void TResourceUpdate::Update(std::string_view type, std::string_view name, uint16_t language,
                             TByteView data) {
  for (auto& r : resources_) {
    if (!SameKey(*r, type, name, language)) continue;
    r->ChangeData(data);
    return;
  }
  resources_.push_back(
      CreateResourceDetails(nullptr, language, std::string(name), std::string(type), data));
}

void TResourceUpdate::Delete(std::string_view type, std::string_view name, uint16_t language) {
  std::erase_if(resources_, [&](const auto& r) { return SameKey(*r, type, name, language); });
}

TBytes TResourceUpdate::Image() const {
  const TBytes section = EncodeResourceSection(resources_, 0);
  TBytes out = runner_;
  out.insert(out.end(), section.begin(), section.end());
  // The offset is the runner's length, so the section ends at the footer as ReadFooter demands. An
  // empty list still gets a section and a footer.
  const TBytes footer = EncodeTrailerFooter(Crc32(section), runner_.size(), section.size());
  out.insert(out.end(), footer.begin(), footer.end());
  return out;
}

// Builds the image before touching the disk, writes it to a temporary beside the target and
// renames that over it. Until the rename the old file is intact, and a failed write removes the
// temporary.
void TResourceUpdate::Commit() {
  const TBytes image = Image();
  // A link is followed: the file it names is replaced, the link stays.
  std::string target = target_;
  // Fails for a target that does not exist yet, which leaves the given name in use.
  if (char* real = ::realpath(target_.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  // A rebuilt executable keeps the mode its old file had, and is always
  // executable by its owner (a plain file built over must run); a new one
  // is executable by everyone the umask allows.
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // The temporary is a file of our own: one of that name that is someone
  // else's is left alone and the next name taken.
  std::string temp = target + ".tmp~";
  int fd = -1;
  for (int n = 1;; ++n) {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (fd >= 0 || errno != EEXIST || n > 100) break;
    temp = target + ".tmp~" + std::to_string(n);
  }
  if (fd < 0) RaiseFile("Cannot create", temp, errno);
  // Set explicitly because the umask trims the mode given to open. An old mode of 0644 becomes
  // 0744.
  if (exists && ::fchmod(fd, (old.st_mode & 07777) | S_IXUSR) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    RaiseFile("Cannot write", target_, error);
  }
  size_t done = 0;
  int error = 0;
  while (done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that a crash does not leave the target's name on data that never
  // reached the disk.
  if (!error && ::fsync(fd) != 0) error = errno;
  // Closing can report a late write error, so it too must succeed before the rename.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    RaiseFile("Cannot write", target_, error);
  }
}

} // namespace torvan
