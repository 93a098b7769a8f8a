#include "runtime/memfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faultguard.h"
#include "platform/floattext.h"
#include "platform/paths.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/memory_blocks.h"

namespace torvan {

namespace {

constexpr const char* kBeyondLimits = "Attempt to access beyond file limits";
constexpr const char* kNotBound = "File variable not bound to a file";
constexpr const char* kReadOnly = "Read only File variable";
constexpr const char* kInvalidAccessType = "Invalid access type";
constexpr const char* kCannotResize = "Cannot resize file";

[[noreturn]] void BeyondLimits() {
  RaiseRuntimeError(kBeyondLimits);
}

// Whether [offset, offset + length) lies within a file of `size` bytes.
bool InRange(int64_t offset, int64_t length, int64_t size) noexcept {
  return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

template <typename T> T Load(const unsigned char* at) noexcept {
  T x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

template <typename T> void Put(unsigned char* at, T x) noexcept {
  std::memcpy(at, &x, sizeof x);
}

// Every bound file, so that variables on the same file can follow each
// other and a fault in a view can make them all look again.
std::vector<TMemFile*>& OpenFiles() {
  static std::vector<TMemFile*> files;
  return files;
}

} // namespace

template <typename Fn> void TMemFile::ViewWork(Fn&& work, bool write) {
  TFault fault;
  if (!BusGuarded(work, fault)) RaiseMappedFault(fault.Address, write);
}

bool TMemFile::RecheckAll() noexcept {
  bool changed = false;
  for (TMemFile* file : OpenFiles()) {
    try {
      changed = file->Recheck() || changed;
    } catch (...) {
      // It stays without a view; its next operation says why.
      changed = true;
    }
  }
  return changed;
}

bool TMemFile::Recheck() const {
  if (!bound_ || fd_ < 0) return false;
  struct stat info;
  if (fstat(fd_, &info) != 0) return false;
  const int64_t length = std::min<int64_t>(info.st_size, INT32_MAX);
  if (length == size_) return false;
  // Files are made on the heap only: the object itself is never const.
  const_cast<TMemFile*>(this)->Map(length);
  return true;
}

int32_t TMemFile::CurrentSize() const {
  Recheck();
  return size_;
}

TMemFile* TMemFile::Create(TVar& owner) {
  auto* file = new TMemFile();
  file->AttachTo(owner, vkFile);
  return file;
}

TMemFile::~TMemFile() {
  Close();
}

TMemFile* TMemFile::Of(const TVar& value) noexcept {
  const TVar* v = value.Kind == vkRef && value.Referred() ? value.Referred() : &value;
  return v->Kind == vkFile && v->V1 ? static_cast<TMemFile*>(v->Object()) : nullptr;
}

int64_t TMemFile::ElementSize(int32_t type) noexcept {
  if (type > 0) return type;
  switch (type) {
  case atPointer:
  case atInt64:
  case atDouble: return 8;
  case atUInt32:
  case atInt32: return 4;
  case atInt16:
  case atUInt16: return 2;
  case atUInt8: return 1;
  case atBlock:
  case atZString: return 0;
  default: return -1;
  }
}

// ---- binding -------------------------------------------------------------------

void TMemFile::Open(const AnsiString& name, bool readOnly, int32_t creationSize) {
  RecordSize = 1;
  DefaultAccess = atUInt8;
  Close();
  if (name.view() == kNoFile) return;
  OpenFile(name, readOnly, creationSize);
}

void TMemFile::OpenFile(const AnsiString& name, bool readOnly, int32_t creationSize) {
  const std::string path = ScriptPath(name.view());
  int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  bool created = false;
  if (fd < 0) {
    if (creationSize < 1) RaiseRuntimeError("Cannot open file " + name.str());
    if (readOnly) RaiseRuntimeError("File cannot created as read only");
    // Only a file that does not exist yet is made: one that merely failed
    // to open is never truncated.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) RaiseRuntimeError("Cannot open file " + name.str());
    created = true;
  }
  int64_t length = creationSize;
  if (created) {
    if (ftruncate(fd, creationSize) != 0) {
      close(fd);
      unlink(path.c_str());
      RaiseRuntimeError("Cannot open file " + name.str());
    }
  } else {
    struct stat info;
    if (fstat(fd, &info) != 0) {
      const int error = errno;
      close(fd);
      RaiseRuntimeErrorFmt("Error oppening file (WIN32 Error: %d)", error);
    }
    length = info.st_size;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (length > INT32_MAX) {
      close(fd);
      RaiseRuntimeErrorFmt("Error oppening file (WIN32 Error: %d)", EFBIG);
    }
  }
  if (created) {
    struct stat info;
    if (fstat(fd, &info) == 0) {
      device_ = info.st_dev;
      inode_ = info.st_ino;
    }
  }
  fd_ = fd;
  readOnly_ = readOnly;
  bound_ = true;
  OpenFiles().push_back(this);
  try {
    // An existing empty file cannot be mapped, and is refused as the
    // mapping refuses it.
    if (length == 0) {
      errno = 0;
      void* none = mmap(nullptr, 0, PROT_READ, MAP_SHARED, fd_, 0);
      if (none != MAP_FAILED) munmap(none, 0);
      RaiseRuntimeErrorFmt("Error oppening file (WIN32 Error: %d)", errno ? errno : EINVAL);
    }
    Map(length);
  } catch (...) {
    Close();
    throw;
  }
}

void TMemFile::Close() {
  Unmap();
  if (bound_) std::erase(OpenFiles(), this);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  bound_ = false;
  readOnly_ = false;
}

void TMemFile::Map(int64_t length) {
  Unmap();
  if (length == 0) return; // bound, empty, without a view until it grows
  void* at = mmap(nullptr, static_cast<size_t>(length), PROT_READ | (readOnly_ ? 0 : PROT_WRITE),
                  MAP_SHARED, fd_, 0);
  if (at == MAP_FAILED) RaiseRuntimeErrorFmt("Error oppening file (WIN32 Error: %d)", errno);
  view_ = static_cast<unsigned char*>(at);
  size_ = static_cast<int32_t>(length);
  AcquireBusHandler();
  SetMappedFaultHook(RecheckAll);
  MemoryBlocks().Register(view_, static_cast<size_t>(size_), readOnly_, kBeyondLimits, true);
}

void TMemFile::Unmap() noexcept {
  if (view_) {
    MemoryBlocks().Unregister(view_);
    munmap(view_, static_cast<size_t>(size_));
    ReleaseBusHandler();
  }
  view_ = nullptr;
  size_ = 0;
}

void TMemFile::CheckWritable() const {
  if (!bound_) RaiseRuntimeError(kNotBound);
  if (readOnly_) RaiseRuntimeError(kReadOnly);
}

void TMemFile::Resize(int64_t length) {
  if (length < 0 || length > INT32_MAX) RaiseRuntimeError(kCannotResize);
  if (length == size_) return;
  Unmap();
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    // The file keeps its length: its view comes back as it was.
    struct stat info;
    if (fstat(fd_, &info) == 0 && info.st_size > 0 && info.st_size <= INT32_MAX) Map(info.st_size);
    RaiseRuntimeError(kCannotResize);
  }
  Map(length);
  // The other variables on this file see its new length at once.
  for (TMemFile* other : OpenFiles()) {
    if (other == this || other->device_ != device_ || other->inode_ != inode_) continue;
    try {
      other->Recheck();
    } catch (...) {
      // It stays without a view; its next operation says why.
    }
  }
}

// ---- length ------------------------------------------------------------------------

void TMemFile::Extend(int64_t records) {
  CheckWritable();
  Recheck();
  if (records < 0) BeyondLimits();
  Resize(size_ + records * RecordSize);
}

void TMemFile::SetSize(int64_t records) {
  CheckWritable();
  Recheck();
  if (records < 0) BeyondLimits();
  Resize(records * RecordSize);
}

void TMemFile::InsertBytes(int64_t offset, int64_t count) {
  CheckWritable();
  Recheck();
  if (!InRange(offset, count, size_)) BeyondLimits();
  const int64_t moved = size_ - offset - count;
  ViewWork(
      [&] {
        if (moved > 0)
          std::memmove(view_ + offset + count, view_ + offset, static_cast<size_t>(moved));
        if (count > 0) std::memset(view_ + offset, 0, static_cast<size_t>(count));
      },
      true);
}

void TMemFile::InsertRecords(int64_t record, int64_t count, bool grow) {
  CheckWritable();
  Recheck();
  const int64_t offset = record * RecordSize, bytes = count * RecordSize;
  // Checked against the length the file will have, before it grows.
  if (!InRange(offset, bytes, size_ + (grow ? bytes : 0))) BeyondLimits();
  if (grow) Extend(count);
  InsertBytes(offset, bytes);
}

void TMemFile::DeleteBytes(int64_t offset, int64_t count, bool truncate) {
  CheckWritable();
  Recheck();
  if (!InRange(offset, count, size_)) BeyondLimits();
  const int64_t moved = size_ - offset - count;
  ViewWork(
      [&] {
        if (moved > 0)
          std::memmove(view_ + offset, view_ + offset + count, static_cast<size_t>(moved));
        if (count > 0) std::memset(view_ + size_ - count, 0, static_cast<size_t>(count));
      },
      true);
  if (truncate && count > 0) Resize(size_ - count);
}

// ---- elements ------------------------------------------------------------------------

void TMemFile::ReadToArray(TVar& out, int64_t offset, int32_t type, int64_t count) const {
  Recheck();
  if (offset < 0) BeyondLimits();
  type = TypeOrDefault(type);
  const int64_t size = ElementSize(type);
  if (size <= 0) RaiseRuntimeError(kInvalidAccessType);
  if (count < 0) count = offset > size_ ? 0 : (size_ - offset) / size;
  if (count > INT32_MAX || !InRange(offset, count * size, size_)) BeyondLimits();
  // The bytes are taken out of the view first, so that a fault in it
  // leaves no array half made.
  std::string bytes(static_cast<size_t>(count * size), '\0');
  if (!bytes.empty())
    ViewWork([&] { std::memcpy(bytes.data(), view_ + offset, bytes.size()); }, false);
  TMemArr* array = TMemArr::CreateSized(out, true, 0);
  array->SetCount(static_cast<int32_t>(count), true);
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int32_t i = 1; i <= array->Count(); ++i, at += size) {
    TVar& e = array->Element(i);
    switch (type) {
    case atPointer:
    case atInt64: e.SetFloat(static_cast<long double>(Load<int64_t>(at))); break;
    case atInt16: e.SetFloat(Load<int16_t>(at)); break;
    case atDouble: e.SetFloat(Load<double>(at)); break;
    case atUInt32: e.SetFloat(Load<uint32_t>(at)); break;
    case atInt32: e.SetFloat(Load<int32_t>(at)); break;
    case atUInt16: e.SetFloat(Load<uint16_t>(at)); break;
    case atUInt8: e.SetFloat(*at); break;
    default: {
      const void* zero = std::memchr(at, 0, static_cast<size_t>(size));
      const size_t n = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - at)
                            : static_cast<size_t>(size);
      e.SetString(std::string_view(reinterpret_cast<const char*>(at), n));
      break;
    }
    }
  }
}

void TMemFile::WriteFromArray(const TMemArr& array, int64_t offset, int32_t type) {
  CheckWritable();
  Recheck();
  type = TypeOrDefault(type);
  const int64_t size = ElementSize(type);
  if (size <= 0) RaiseRuntimeError(kInvalidAccessType);
  const int64_t count = array.Count();
  if (!InRange(offset, count * size, size_)) BeyondLimits();
  // Every element is converted before a byte changes: a value that cannot
  // be converted leaves the file as it was.
  std::string bytes(static_cast<size_t>(count * size), '\0');
  auto* at = reinterpret_cast<unsigned char*>(bytes.data());
  for (int32_t i = 1; i <= array.Count(); ++i, at += size) {
    const TVar& e = array.Element(i);
    switch (type) {
    case atPointer:
    case atInt64: Put<int64_t>(at, e.GetInt64()); break;
    case atInt16:
    case atUInt16: Put<uint16_t>(at, static_cast<uint16_t>(e.GetInt())); break;
    case atDouble: Put<double>(at, static_cast<double>(e.GetFloat())); break;
    case atUInt32:
      // Through a 64-bit integer, so that values up to 4294967295 fit.
      Put<uint32_t>(at, static_cast<uint32_t>(RoundToInt64(e.GetFloat())));
      break;
    case atInt32: Put<int32_t>(at, e.GetInt()); break;
    case atUInt8: *at = static_cast<unsigned char>(e.GetInt()); break;
    default: {
      const AnsiString text = e.GetString();
      std::memcpy(at, text.c_str(), std::min<size_t>(text.size(), static_cast<size_t>(size)));
      break;
    }
    }
  }
  if (!bytes.empty())
    ViewWork([&] { std::memcpy(view_ + offset, bytes.data(), bytes.size()); }, true);
}

// ---- searching, comparing, copying -------------------------------------------------------

void TMemFile::FindBytes(TMemArr& result, const TVar& patternValue, int64_t length,
                         int64_t start) const {
  Recheck();
  if (start < 0) BeyondLimits();
  if (length < 0) length = size_ - start;
  if (!InRange(start, length, size_)) BeyondLimits();
  std::string pattern;
  if (const TMemArr* bytes = TMemArr::Of(patternValue)) {
    for (int32_t i = 1; i <= bytes->Count(); ++i) {
      const int32_t b = bytes->Element(i).GetInt();
      if (b < 0 || b > 255) RaiseRuntimeError("Values in the range 0-255 needed");
      pattern += static_cast<char>(b);
    }
  } else {
    pattern = patternValue.GetString().str();
  }
  if (pattern.empty() || length == 0) return;
  // Searched in windows, so that finding the next place reads no further
  // than needed (the address sanitizer checks the whole range given to a
  // search, which over the rest of a large view at each of many places is
  // quadratic): a window starts small after each place found and doubles
  // while none is found. Windows overlap by the pattern's length less one.
  constexpr size_t kFirstWindow = 4096, kLargestWindow = size_t{1} << 30;
  const size_t n = pattern.size();
  size_t window = kFirstWindow;
  const unsigned char* from = view_ + start;
  const unsigned char* end = from + length;
  while (static_cast<size_t>(end - from) >= n) {
    const size_t span = std::min(static_cast<size_t>(end - from), window + n - 1);
    const void* found = nullptr;
    ViewWork([&] { found = memmem(from, span, pattern.data(), n); }, false);
    if (!found) {
      from += span - (n - 1);
      window = std::min(window * 2, kLargestWindow);
      continue;
    }
    const auto* at = static_cast<const unsigned char*>(found);
    TVar offset = TVar::FromInt(static_cast<int32_t>(at - view_));
    result.AddValue(offset);
    from = at + n;
    window = kFirstWindow;
  }
}

void TMemFile::CompareBytes(TMemArr& result, const TMemFile& other, int64_t length,
                            int64_t otherOffset, int64_t ownOffset, char separator) const {
  Recheck();
  other.Recheck();
  if (otherOffset < 0 || ownOffset < 0) BeyondLimits();
  if (length < 0) length = std::min<int64_t>(other.size_ - otherOffset, size_ - ownOffset);
  if (!InRange(ownOffset, length, size_) || !InRange(otherOffset, length, other.size_))
    BeyondLimits();
  // Compared in steps taken out of the views, so that a fault in one
  // leaves the result as far as it got.
  constexpr int64_t kStep = 64 * 1024;
  std::string own, theirs;
  for (int64_t done = 0; done < length; done += kStep) {
    const auto n = static_cast<size_t>(std::min(kStep, length - done));
    own.resize(n);
    theirs.resize(n);
    ViewWork(
        [&] {
          std::memcpy(own.data(), view_ + ownOffset + done, n);
          std::memcpy(theirs.data(), other.view_ + otherOffset + done, n);
        },
        false);
    for (size_t k = 0; k < n; ++k) {
      if (own[k] == theirs[k]) continue;
      std::string text = std::to_string(done + static_cast<int64_t>(k));
      text += separator;
      text += std::to_string(static_cast<unsigned char>(own[k]));
      text += separator;
      text += std::to_string(static_cast<unsigned char>(theirs[k]));
      result.AddString(text);
    }
  }
}

AnsiString TMemFile::ReadString(int64_t offset, int64_t length) const {
  Recheck();
  if (offset < 0 || offset > size_) BeyondLimits();
  if (length < 0) length = size_ - offset;
  if (!InRange(offset, length, size_)) BeyondLimits();
  if (length == 0) return AnsiString();
  std::string bytes(static_cast<size_t>(length), '\0');
  ViewWork([&] { std::memcpy(bytes.data(), view_ + offset, bytes.size()); }, false);
  return AnsiString(bytes.data(), bytes.size());
}

void TMemFile::CopyFrom(const TMemFile& source, int64_t length, int64_t offset,
                        int64_t sourceOffset) {
  CheckWritable();
  Recheck();
  source.Recheck();
  if (offset < 0 || sourceOffset < 0) BeyondLimits();
  if (length < 0) length = source.size_ - sourceOffset;
  if (!(sourceOffset < source.size_ && length <= source.size_ - sourceOffset))
    RaiseRuntimeError("Attempt to access beyond file limits (from file)");
  if (!(offset < size_ && length <= size_ - offset))
    RaiseRuntimeError("Attempt to access beyond file limits (to file)");
  if (length <= 0) return;
  const unsigned char* from = source.view_ + sourceOffset;
  // Two variables bound to the same file see it through two views: the
  // ranges may overlap in the file without overlapping in memory.
  struct stat a, b;
  if (&source != this && fstat(fd_, &a) == 0 && fstat(source.fd_, &b) == 0 &&
      a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    std::string bytes(static_cast<size_t>(length), '\0');
    ViewWork(
        [&] {
          std::memcpy(bytes.data(), from, bytes.size());
          std::memcpy(view_ + offset, bytes.data(), bytes.size());
        },
        true);
    return;
  }
  ViewWork([&] { std::memmove(view_ + offset, from, static_cast<size_t>(length)); }, true);
}

// ---- records through descriptors -------------------------------------------------------

TVar* ResolveFileRecord(TVar* descriptor, const TVar& target) {
  const TMemFile* file = TMemFile::Of(target);
  if (!file) RaiseRuntimeError("File variable is not initialized");
  if (!file->Bound()) RaiseRuntimeError(kNotBound);
  int32_t type = static_cast<int32_t>(descriptor->V3);
  if (type == 0) type = file->DefaultAccess;
  int64_t size = TMemFile::ElementSize(type);
  if (size < 0) RaiseRuntimeError(kInvalidAccessType);
  const int64_t record = static_cast<int32_t>(descriptor->V2);
  const int64_t offset = record * size;
  // A fixed text of n bytes is a zero-terminated text of at most n; a
  // block or a zero-terminated text reaches to the end of the file, less
  // the byte that keeps a terminating zero inside it.
  const int32_t access = type > 0 ? static_cast<int32_t>(atZString) : type;
  if (size == 0) size = file->Size() - offset - 1;
  if (offset < 0 || size < 0 || !InRange(offset, size, file->Size())) BeyondLimits();
  TVar* result = descriptor + 1;
  *result = TVar::MemRef(file->View() + offset, static_cast<uint32_t>(size), access);
  return result;
}

} // namespace torvan
