// TMemFile: the object behind a value of kind 11 (FILE). A script binds a
// FILE variable to a file on disk and reads and writes it as a block of
// bytes: the whole file is mapped into memory (one shared view), so every
// access is a memory copy at a byte offset, and growing or cutting the file
// unmaps it, changes its length and maps it again. Values are read and
// written in runs of equal elements laid out by an access type.
//
// Each view is registered as a run-time memory block (read-only when the
// file was opened so), so typed memory references into it are checked
// against the file's limits. Sizes are 32-bit: files of 2 GiB or more are
// refused.
//
// The file may change length under a view: through another FILE variable
// on the same file (every variable on it then maps it again at once),
// through another statement or another process (each operation looks at
// the length first, and a typed memory reference that reaches a page the
// file lost faults). Every access to a view is guarded: such a fault, or
// one of a full disk under a sparse file, becomes a run-time error.
#pragma once

#include <cstdint>

#include "platform/ansistring.h"
#include "runtime/calc_objects.h"
#include "runtime/live_counters.h"
#include "runtime/tvar.h"

namespace torvan {

class TMemArr;

class TMemFile : public TCalcType {
 public:
  // Opening this name leaves the variable unbound.
  static constexpr const char* kNoFile = "%FILE%";

  // A new unbound file held by `owner` (kind 11), whose previous contents
  // the caller has already released.
  static TMemFile* Create(TVar& owner);
  ~TMemFile() override;
  // The file a value holds (one level of reference followed), or nullptr.
  static TMemFile* Of(const TVar& value) noexcept;

  // Closes, resets the record size (1) and the default access type (-1),
  // then binds the file `name` unless it is "%FILE%". A missing file is
  // created with `creationSize` zero bytes when that is 1 or more (never
  // read-only); an existing one is never truncated.
  void Open(const AnsiString& name, bool readOnly, int32_t creationSize);
  // Unmaps and closes; unbound afterwards.
  void Close();
  void Clear() override { Close(); }

  // The length as last seen (references into the view are checked
  // against it), and the length on disk now (the view follows it).
  int32_t Size() const noexcept { return size_; }
  int32_t CurrentSize() const;
  bool Bound() const noexcept { return bound_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  unsigned char* View() const noexcept { return view_; }

  // `out` (which holds nothing) becomes a new temporary array of `count`
  // elements of access type `type` read from `offset` (count below 0: as
  // many whole elements as fit). Numbers come as floats, a fixed text up to
  // its first zero byte.
  void ReadToArray(TVar& out, int64_t offset, int32_t type, int64_t count) const;
  // Writes every element of `array` from `offset` on. All elements are
  // converted before any byte is written.
  void WriteFromArray(const TMemArr& array, int64_t offset, int32_t type);
  // Grows the file by `records` records of zero bytes.
  void Extend(int64_t records);
  // Makes the file `records` records long (growing with zero bytes or cutting).
  void SetSize(int64_t records);
  // Shifts the bytes from `offset` up by `count`, the last `count` bytes
  // dropped, and zeroes the gap; the length stays.
  void InsertBytes(int64_t offset, int64_t count);
  // Opens `count` records of zero bytes at record `record`: the file grows
  // by them first with `grow`, else its last records are dropped. Checked
  // whole before anything changes.
  void InsertRecords(int64_t record, int64_t count, bool grow);
  // Shifts the bytes after the range down over it and zeroes the freed
  // tail; with `truncate` the file is then cut by `count` bytes.
  void DeleteBytes(int64_t offset, int64_t count, bool truncate);
  // Appends to `result` the offset of each occurrence of the pattern (an
  // array of byte values, or a text) in the range, without overlaps.
  void FindBytes(TMemArr& result, const TVar& pattern, int64_t length, int64_t start) const;
  // Appends one text "i|own byte|other byte" per differing byte (with
  // `separator`).
  void CompareBytes(TMemArr& result, const TMemFile& other, int64_t length, int64_t otherOffset,
                    int64_t ownOffset, char separator) const;
  // The bytes at `offset` as a text; a negative length reads to the end.
  AnsiString ReadString(int64_t offset, int64_t length) const;
  // Copies `length` bytes (below 0: the rest of the source) from `source`
  // at `sourceOffset` to this file at `offset`.
  void CopyFrom(const TMemFile& source, int64_t length, int64_t offset, int64_t sourceOffset);

  // The unbound and read-only checks every change makes first.
  void CheckWritable() const;

  // Bytes of one element of an access type; 0 for -7 and -6; -1 for codes
  // that are no access type.
  static int64_t ElementSize(int32_t type) noexcept;

  int32_t RecordSize = 1;
  int32_t DefaultAccess = atUInt8;

 private:
  TMemFile() = default;
  // The resolved access type of an operation (0: the default).
  int32_t TypeOrDefault(int32_t type) const noexcept { return type == 0 ? DefaultAccess : type; }
  void Map(int64_t length);
  void Unmap() noexcept;
  void Resize(int64_t length);
  // Maps the file again when its length on disk is not the view's.
  // True when it did.
  bool Recheck() const;
  // Runs `work` (which touches the views and owns nothing) guarded.
  template <typename Fn> static void ViewWork(Fn&& work, bool write);
  // Every open file looks at its length again (after a fault in a view).
  // True when one of them changed.
  static bool RecheckAll() noexcept;
  void OpenFile(const AnsiString& name, bool readOnly, int32_t creationSize);

  int fd_ = -1;
  // The file's identity: variables bound to the same file follow each
  // other's length changes.
  uint64_t device_ = 0, inode_ = 0;
  unsigned char* view_ = nullptr;
  int32_t size_ = 0;
  bool bound_ = false;
  bool readOnly_ = false;
  TLiveCounted<lkFile> live_;
};

// A FILE record descriptor (kind 24: word 2 the 0-based record, word 3 the
// access type, 0 for the file's own) resolved against the FILE value
// `target`: its result record (the value right after it) becomes a typed
// memory reference into the view, checked against the file's limits.
TVar* ResolveFileRecord(TVar* descriptor, const TVar& target);

} // namespace torvan
