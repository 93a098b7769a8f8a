#include "platform/comfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/floattext.h"

namespace torvan {

namespace {

constexpr uint32_t kInitialCapacity = 1000;
// Growth adds the block plus this much, so a run of small writes after a
// large one does not reallocate at once.
constexpr uint32_t kGrowthSlack = 1000;
// The block the file modes read and write through.
constexpr size_t kFileBlock = 64 * 1024;
constexpr uint16_t kRecordStart = 1;
constexpr uint16_t kRecordEnd = 2;

const char kPastEnd[] = "Input past end";
const char kCorrupted[] = "Invalid or corrupted file";

[[noreturn]] void RaisePastEnd() {
  throw EInOutError(kPastEnd);
}

bool IsKnownKind(char kind) {
  return kind == 'S' || kind == 'I' || kind == 'i' || kind == 'B' || kind == 'D';
}

// A bad field list is a fault of the program, not of the file: it is
// reported before a single byte is written or a field is changed.
void CheckFields(std::span<const TRecordField> fields) {
  for (const TRecordField& field : fields) {
    if (!IsKnownKind(field.Kind))
      throw std::invalid_argument(
          Format("Record field %u has the unknown kind '%c'", field.Tag, field.Kind));
    if (field.Value == nullptr)
      throw std::invalid_argument(Format("Record field %u has no variable", field.Tag));
    // The end mark and a tag share one word: a field tagged 2 would end the
    // record for every reader and shift the rest of the file.
    if (field.Tag == kRecordEnd) throw std::invalid_argument("Record field tag 2 is the end mark");
  }
}

double TextToDouble(const AnsiString& text) {
  // The float format writes the non-finite values as these words; read them
  // back so that a saved record always loads again.
  if (text == "NAN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  // The parser works in extended precision; a text beyond the double range
  // is as unusable in the field as one that is no number at all.
  double value = static_cast<double>(TextToFloat(text.view()));
  if (std::isinf(value))
    RaiseConvertError(Format("'%.60s%s' is not a valid floating point value", text.c_str(),
                             text.size() > 60 ? "..." : ""));
  return value;
}

// The text of an integer field. What the writer makes, an optional minus
// and up to nine digits, is read here; anything else by the general reader.
int32_t IntegerFieldValue(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const size_t digits = text.size() - (negative ? 1 : 0);
  if (digits >= 1 && digits <= 9) {
    int32_t value = 0;
    for (size_t k = negative ? 1 : 0; k < text.size(); ++k) {
      const unsigned d = static_cast<unsigned char>(text[k]) - unsigned{'0'};
      if (d > 9) return TextToInt(text);
      value = value * 10 + static_cast<int32_t>(d);
    }
    return negative ? -value : value;
  }
  return TextToInt(text);
}

// The integer kinds 'I', 'i' and 'B'.
void StoreIntegerText(const TRecordField& field, std::string_view text) {
  switch (field.Kind) {
  case 'I': *static_cast<int32_t*>(field.Value) = IntegerFieldValue(text); break;
  case 'i':
    // Low 16 bits, as a 16-bit store of the parsed integer keeps them.
    *static_cast<int16_t*>(field.Value) =
        static_cast<int16_t>(static_cast<uint16_t>(IntegerFieldValue(text)));
    break;
  default: // 'B'
    *static_cast<uint8_t*>(field.Value) = static_cast<uint8_t>(IntegerFieldValue(text));
    break;
  }
}

} // namespace

void SwapNibbles(char* data, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    data[i] = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
  }
}

TCOMFile::TCOMFile(TCOMFileMode mode, const std::string& fileName)
    : mode_(mode), fileName_(fileName) {
  switch (mode) {
  case TCOMFileMode::ReadFile: {
    // Read-only: loading the data file must not need write access to it.
    file_ = std::fopen(fileName.c_str(), "rbe");
    if (!file_) RaiseFileError("open", errno);
    // The bytes pass through this object's own block only.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    struct stat info {};
    int error = 0;
    if (fstat(fileno(file_), &info) != 0)
      error = errno;
    else if (S_ISDIR(info.st_mode))
      error = EISDIR;
    if (error != 0) {
      std::fclose(file_);
      file_ = nullptr;
      RaiseFileError("open", error);
    }
    // Every length check is made against the size the file had when it
    // was opened.
    fileSize_ = static_cast<uint64_t>(info.st_size);
    io_.resize(static_cast<size_t>(std::min<uint64_t>(fileSize_, kFileBlock)));
    break;
  }
  case TCOMFileMode::WriteFile:
    file_ = std::fopen(fileName.c_str(), "wbe");
    if (!file_) RaiseFileError("create", errno);
    std::setvbuf(file_, nullptr, _IONBF, 0);
    io_.resize(kFileBlock);
    break;
  case TCOMFileMode::WriteMemory:
    // The name means nothing to an in-memory writer.
    fileName_.clear();
    buffer_.resize(kInitialCapacity);
    break;
  case TCOMFileMode::ReadMemory:
    throw std::invalid_argument("A memory reader is created from a buffer and its length");
  }
}

TCOMFile::TCOMFile(const void* buffer, size_t length)
    : mode_(TCOMFileMode::ReadMemory), source_(static_cast<const uint8_t*>(buffer)),
      // Blobs come from the memory writer, whose positions are 32-bit; the
      // reader's position is too, so nothing past that is ever reached.
      sourceLength_(buffer ? std::min<size_t>(length, std::numeric_limits<uint32_t>::max()) : 0) {}

TCOMFile::TCOMFile() : mode_(TCOMFileMode::WriteMemory) {
  buffer_.resize(kInitialCapacity);
}

TCOMFile::~TCOMFile() {
  // Callers that need to know the data reached the disk call Flush first;
  // a destructor has no way left to report a failed write or close.
  if (!file_) return;
  if (mode_ == TCOMFileMode::WriteFile && ioPos_ > 0)
    (void)!std::fwrite(io_.data(), 1, ioPos_, file_);
  std::fclose(file_);
}

void TCOMFile::RaiseFileError(const char* action, int error) const {
  throw EInOutError(Format("Cannot %s file \"%s\": %s", action, fileName_.c_str(),
                           std::generic_category().message(error).c_str()));
}

uint64_t TCOMFile::Remaining() const noexcept {
  switch (mode_) {
  case TCOMFileMode::ReadFile: return fileSize_ - filePos_;
  case TCOMFileMode::ReadMemory: return sourceLength_ - position_;
  default: return 0;
  }
}

void TCOMFile::GrowFor(size_t n) {
  uint64_t needed = uint64_t{position_} + n;
  if (needed <= buffer_.size()) return;
  uint64_t grown = uint64_t{Capacity()} + n + kGrowthSlack;
  if (n > std::numeric_limits<uint32_t>::max() || grown > std::numeric_limits<uint32_t>::max())
    throw EOutOfMemory("Out of memory");
  try {
    // Capacity() keeps the serializer's own growth figure (the buffer's
    // size); the storage behind it grows geometrically, so a large blob
    // is not copied over and over.
    buffer_.resize(static_cast<size_t>(grown));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
}

void TCOMFile::WriteBufferOut() {
  if (ioPos_ == 0) return;
  const size_t n = ioPos_;
  ioPos_ = 0;
  if (std::fwrite(io_.data(), 1, n, file_) != n) RaiseFileError("write", errno);
}

void TCOMFile::Write(const void* src, size_t n) {
  if (n == 0) return;
  if (mode_ == TCOMFileMode::WriteFile) {
    if (n <= io_.size() - ioPos_) {
      std::memcpy(io_.data() + ioPos_, src, n);
      ioPos_ += n;
      return;
    }
    WriteBufferOut();
    if (n >= io_.size()) {
      if (std::fwrite(src, 1, n, file_) != n) RaiseFileError("write", errno);
      return;
    }
    std::memcpy(io_.data(), src, n);
    ioPos_ = n;
  } else if (mode_ == TCOMFileMode::WriteMemory) {
    GrowFor(n);
    std::memcpy(buffer_.data() + position_, src, n);
    position_ += static_cast<uint32_t>(n);
  }
}

void TCOMFile::Read(void* dest, size_t n) {
  if (n == 0 || !IsLoading()) return;
  if (n > Remaining()) RaisePastEnd();
  if (mode_ == TCOMFileMode::ReadFile) {
    if (n <= ioLen_ - ioPos_) {
      std::memcpy(dest, io_.data() + ioPos_, n);
      ioPos_ += n;
    } else {
      ReadFromFile(dest, n);
    }
    filePos_ += n;
  } else {
    std::memcpy(dest, source_ + position_, n);
    position_ += static_cast<uint32_t>(n);
  }
}

// The part of a read that the block does not hold. The caller has checked
// `n` against the size the file had when it was opened.
void TCOMFile::ReadFromFile(void* dest, size_t n) {
  auto* out = static_cast<uint8_t*>(dest);
  const size_t held = ioLen_ - ioPos_;
  if (held > 0) std::memcpy(out, io_.data() + ioPos_, held);
  out += held;
  n -= held;
  ioPos_ = ioLen_ = 0;
  auto take = [this](void* into, size_t wanted, size_t needed) {
    const size_t got = std::fread(into, 1, wanted, file_);
    if (got < needed) {
      if (std::ferror(file_)) RaiseFileError("read", errno);
      // The file was cut short by someone else after we opened it.
      RaisePastEnd();
    }
    return got;
  };
  if (n >= io_.size()) {
    take(out, n, n);
    return;
  }
  // Never past the size the file had: the block holds only what the
  // reader may still ask for.
  const uint64_t left = fileSize_ - filePos_ - held;
  ioLen_ = take(io_.data(), static_cast<size_t>(std::min<uint64_t>(io_.size(), left)), n);
  std::memcpy(out, io_.data(), n);
  ioPos_ = n;
}

const uint8_t* TCOMFile::Peek(size_t n) const noexcept {
  if (mode_ == TCOMFileMode::ReadFile) return n <= ioLen_ - ioPos_ ? io_.data() + ioPos_ : nullptr;
  if (mode_ == TCOMFileMode::ReadMemory && source_)
    return n <= sourceLength_ - position_ ? source_ + position_ : nullptr;
  return nullptr;
}

void TCOMFile::Advance(size_t n) noexcept {
  if (mode_ == TCOMFileMode::ReadFile) {
    ioPos_ += n;
    filePos_ += n;
  } else {
    position_ += static_cast<uint32_t>(n);
  }
}

void TCOMFile::Skip(size_t n) {
  if (mode_ == TCOMFileMode::ReadMemory) {
    if (n > Remaining()) RaisePastEnd();
    position_ += static_cast<uint32_t>(n);
    return;
  }
  uint8_t scratch[4096];
  while (n > 0) {
    const size_t part = std::min(n, sizeof scratch);
    Read(scratch, part);
    n -= part;
  }
}

void TCOMFile::ReadBuf(void* dest, size_t n) {
  Read(dest, n);
}

void TCOMFile::WriteBuf(const void* src, size_t n) {
  Write(src, n);
}

uint16_t TCOMFile::ReadWord() {
  uint8_t bytes[2] = {0, 0};
  Read(bytes, sizeof bytes);
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void TCOMFile::WriteWord(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Write(bytes, sizeof bytes);
}

int32_t TCOMFile::ReadInt() {
  uint8_t bytes[4] = {0, 0, 0, 0};
  Read(bytes, sizeof bytes);
  uint32_t value = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                   (uint32_t{bytes[3]} << 24);
  return static_cast<int32_t>(value);
}

void TCOMFile::WriteInt(int32_t value) {
  auto u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                            static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  Write(bytes, sizeof bytes);
}

size_t TCOMFile::ReadCount() {
  // In a write mode the count reads as 0.
  const int32_t count = ReadInt();
  if (count < 0) throw Exception(kCorrupted);
  // A damaged count must not turn into a huge allocation.
  if (static_cast<uint64_t>(count) > Remaining()) RaisePastEnd();
  return static_cast<size_t>(count);
}

void TCOMFile::ReadStr(AnsiString& text) {
  // In a write mode the text comes back empty.
  const size_t count = ReadCount();
  AnsiString result(count, '\0');
  if (count > 0) {
    char* data = result.MutableData();
    Read(data, static_cast<size_t>(count));
    if (mode_ == TCOMFileMode::ReadMemory) SwapNibbles(data, static_cast<size_t>(count));
  }
  // The caller's text changes only once the whole string has been read.
  text = std::move(result);
}

AnsiString TCOMFile::ReadStr() {
  AnsiString text;
  ReadStr(text);
  return text;
}

void TCOMFile::WriteText(const char* text, size_t n) {
  WriteInt(static_cast<int32_t>(n));
  if (mode_ == TCOMFileMode::WriteMemory) {
    // Swap the copy in our own buffer; the caller's string stays as it is.
    uint32_t start = position_;
    Write(text, n);
    SwapNibbles(reinterpret_cast<char*>(buffer_.data() + start), n);
  } else {
    Write(text, n);
  }
}

void TCOMFile::WriteStr(const AnsiString& text) {
  if (IsLoading()) return;
  WriteText(text.data(), text.size());
}

void TCOMFile::RecordIO(std::span<const TRecordField> fields, bool isLoad) {
  CheckFields(fields);
  if (isLoad != IsLoading()) return;
  if (isLoad)
    ReadRecord(fields);
  else
    WriteRecord(fields);
}

void TCOMFile::WriteRecord(std::span<const TRecordField> fields) {
  WriteWord(kRecordStart);
  for (const TRecordField& field : fields) {
    WriteWord(field.Tag);
    // Each value's text goes out as it is made, without a string of its own.
    int64_t integer = 0;
    switch (field.Kind) {
    case 'S': {
      const auto& text = *static_cast<const AnsiString*>(field.Value);
      WriteText(text.data(), text.size());
      continue;
    }
    case 'D': {
      const AnsiString text = FloatToText(*static_cast<const double*>(field.Value));
      WriteText(text.data(), text.size());
      continue;
    }
    case 'I': integer = *static_cast<const int32_t*>(field.Value); break;
    case 'i': integer = *static_cast<const int16_t*>(field.Value); break;
    default: integer = *static_cast<const uint8_t*>(field.Value); break; // 'B'
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
    WriteText(digits, static_cast<size_t>(end - digits));
  }
  WriteWord(kRecordEnd);
}

void TCOMFile::ReadRecord(std::span<const TRecordField> fields) {
  if (ReadWord() != kRecordStart) throw Exception(kCorrupted);
  for (;;) {
    uint16_t tag = 0;
    size_t count = 0;
    // A field's tag and count where the block holds them: no call for each.
    const uint8_t* head = Peek(6);
    if (head && static_cast<uint16_t>(head[0] | (head[1] << 8)) != kRecordEnd) {
      tag = static_cast<uint16_t>(head[0] | (head[1] << 8));
      const auto n = static_cast<int32_t>(uint32_t{head[2]} | (uint32_t{head[3]} << 8) |
                                          (uint32_t{head[4]} << 16) | (uint32_t{head[5]} << 24));
      Advance(6);
      if (n < 0) throw Exception(kCorrupted);
      if (static_cast<uint64_t>(n) > Remaining()) RaisePastEnd();
      count = static_cast<size_t>(n);
    } else {
      tag = ReadWord();
      if (tag == kRecordEnd) break;
      count = ReadCount();
    }
    // Tags this version does not list belong to an older or newer layout
    // and are passed over; each occurrence is stored as it is met, so a
    // repeated tag leaves its last value.
    auto field = std::find_if(fields.begin(), fields.end(),
                              [tag](const TRecordField& f) { return f.Tag == tag; });
    if (field == fields.end()) {
      Skip(count);
      continue;
    }
    const uint8_t* bytes = count > 0 ? Peek(count) : nullptr;
    if (field->Kind == 'S' || field->Kind == 'D' || count > 32) {
      AnsiString text(count, '\0');
      if (count > 0) {
        if (bytes) {
          std::memcpy(text.MutableData(), bytes, count);
          Advance(count);
        } else {
          Read(text.MutableData(), count);
        }
        if (mode_ == TCOMFileMode::ReadMemory) SwapNibbles(text.MutableData(), count);
      }
      if (field->Kind == 'S')
        *static_cast<AnsiString*>(field->Value) = std::move(text);
      else if (field->Kind == 'D')
        *static_cast<double*>(field->Value) = TextToDouble(text);
      else
        StoreIntegerText(*field, text.view());
      continue;
    }
    // A number's few digits are parsed where they lie.
    if (bytes && mode_ == TCOMFileMode::ReadFile) {
      Advance(count);
      StoreIntegerText(*field, std::string_view(reinterpret_cast<const char*>(bytes), count));
      continue;
    }
    char digits[32];
    Read(digits, count);
    if (mode_ == TCOMFileMode::ReadMemory) SwapNibbles(digits, count);
    StoreIntegerText(*field, std::string_view(digits, count));
  }
}

void TCOMFile::Flush() {
  if (mode_ != TCOMFileMode::WriteFile) return;
  WriteBufferOut();
  if (std::fflush(file_) != 0) RaiseFileError("write", errno);
  // Devices and pipes cannot be synchronized and have nothing to lose.
  if (fsync(fileno(file_)) != 0 && errno != EINVAL) RaiseFileError("write", errno);
}

} // namespace torvan
