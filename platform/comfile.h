// TCOMFile: the one serializer of the system. It writes and reads the
// workspace data file, the token lists inside it and the code blob that the
// executable builder packs into a runner. Besides raw blocks, 16-bit words,
// 32-bit integers and length-prefixed strings it offers the tagged record: a
// self-describing list of (tag, text) pairs, so later versions can add or
// drop fields without breaking older files.
//
// It lives in the platform layer because it depends on nothing else and both
// the run-time (symbol tables) and the workspace stream through it.
//
// Every reader knows its length: a read that runs past the end raises
// "Input past end", a negative count "Invalid or corrupted file", and no
// allocation is ever made from a count that was not checked against what
// is left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/ansistring.h"

namespace torvan {

enum class TCOMFileMode : uint8_t {
  ReadFile = 0,
  ReadMemory = 1,
  WriteFile = 2,
  WriteMemory = 3,
};

// One field of a tagged record: its tag, its kind letter and the variable
// that holds it. Kinds: 'S' AnsiString, 'I' int32_t, 'i' int16_t,
// 'B' uint8_t (also booleans), 'D' double. One list per record type serves
// both saving and loading.
struct TRecordField {
  uint16_t Tag;
  char Kind;
  void* Value;
};

class TCOMFile {
 public:
  // Modes ReadFile and WriteFile: a file name. The file is opened (read) or
  // created/truncated (write); failure raises EInOutError.
  TCOMFile(TCOMFileMode mode, const std::string& fileName);
  // Mode ReadMemory: a caller's buffer of `length` bytes, not owned.
  TCOMFile(const void* buffer, size_t length);
  // Mode WriteMemory: an owned buffer of 1000 bytes to start with.
  TCOMFile();
  ~TCOMFile();
  TCOMFile(const TCOMFile&) = delete;
  TCOMFile& operator=(const TCOMFile&) = delete;

  TCOMFileMode Mode() const noexcept { return mode_; }
  bool IsLoading() const noexcept {
    return mode_ == TCOMFileMode::ReadFile || mode_ == TCOMFileMode::ReadMemory;
  }

  // Raw bytes; n = 0 does nothing, as does a read in a write mode or a write
  // in a read mode.
  void ReadBuf(void* dest, size_t n);
  void WriteBuf(const void* src, size_t n);
  uint16_t ReadWord();
  void WriteWord(uint16_t value);
  int32_t ReadInt();
  void WriteInt(int32_t value);
  // A string is an Int32 byte count and the bytes; in the memory modes the
  // bytes are stored nibble-swapped.
  void ReadStr(AnsiString& text);
  AnsiString ReadStr();
  void WriteStr(const AnsiString& text);

  // Writes or reads one tagged record of the given fields. A field list with
  // an unknown kind, a missing variable or the tag 2 (the end mark) is a
  // fault of the program and raises std::invalid_argument before any byte
  // is written or any field changed. Loading in a write mode, or saving in a
  // read mode, does nothing.
  void RecordIO(std::span<const TRecordField> fields, bool isLoad);

  // Writes buffered data to the file and to the disk (fsync); WriteFile only.
  void Flush();

  // WriteMemory: the blob written so far (the buffer's first Position bytes).
  const uint8_t* Buffer() const noexcept { return buffer_.data(); }
  uint32_t Position() const noexcept { return position_; }
  uint32_t Capacity() const noexcept { return static_cast<uint32_t>(buffer_.size()); }
  // Bytes left to read (read modes).
  uint64_t Remaining() const noexcept;

 private:
  void Write(const void* src, size_t n);
  void Read(void* dest, size_t n);
  void ReadFromFile(void* dest, size_t n);
  void WriteBufferOut();
  // A string's count and bytes, the bytes swapped in the memory modes.
  void WriteText(const char* text, size_t n);
  // Reads a string's count and checks it against what is left.
  size_t ReadCount();
  // The next n bytes where they already lie (the block or the caller's
  // memory), or nullptr; Advance passes over them.
  const uint8_t* Peek(size_t n) const noexcept;
  void Advance(size_t n) noexcept;
  void Skip(size_t n);
  void GrowFor(size_t n);
  void WriteRecord(std::span<const TRecordField> fields);
  void ReadRecord(std::span<const TRecordField> fields);
  [[noreturn]] void RaiseFileError(const char* action, int error) const;

  TCOMFileMode mode_;
  std::FILE* file_ = nullptr;
  std::string fileName_;
  uint64_t fileSize_ = 0; // ReadFile: size when opened
  uint64_t filePos_ = 0;  // ReadFile: bytes consumed
  // The file modes move the file's bytes through a block of their own:
  // the records are many small pieces.
  std::vector<uint8_t> io_;
  size_t ioPos_ = 0, ioLen_ = 0;
  std::vector<uint8_t> buffer_;     // WriteMemory
  const uint8_t* source_ = nullptr; // ReadMemory
  size_t sourceLength_ = 0;
  uint32_t position_ = 0;
};

// Each byte b becomes ((b shl 4) or (b shr 4)) and 255; applying it twice
// restores the text.
void SwapNibbles(char* data, size_t n) noexcept;

} // namespace torvan
