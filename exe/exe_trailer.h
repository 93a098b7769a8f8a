// A built executable: the runner's bytes, then a resource section in the
// PE resource-directory format (data addressed from 0), then a 32-byte
// little-endian footer: "TORVANRS", the format (1), the CRC-32 of the
// section, the section's offset and its size. `strip` drops all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exe/resource_details.h"

namespace torvan {

inline constexpr size_t kTrailerFooterSize = 32;
inline constexpr uint32_t kTrailerFormat = 1;

// The CRC-32 of zlib and of the PNG and ZIP formats.
uint32_t Crc32(TByteView data, uint32_t crc = 0);

TBytes EncodeTrailerFooter(uint32_t crc, uint64_t offset, uint64_t size);

// Where an image's resource section lies.
enum class TTrailerState {
  None,    // no footer: a bare runner or some other file
  Damaged, // a footer whose section is out of range or fails its CRC
  Found,
};
struct TTrailer {
  TTrailerState State = TTrailerState::None;
  uint64_t Offset = 0, Size = 0; // Found; Offset is also where the runner ends
};
TTrailer LocateTrailer(TByteView image);

// The "CODE" payload of a trailer's resources: RCDATA "CODE" of language 0,
// else the first "CODE" of any language; nullptr when there is none.
const TResourceDetails*
FindCodeResource(const std::vector<std::unique_ptr<TResourceDetails>>& resources);

// The resource update of an executable with a trailer, in the manner of
// the system's BeginUpdateResource family: the existing resources stay,
// Update adds or replaces by type, name and language, Delete removes,
// and nothing reaches the target before Commit, which writes a temporary
// file beside it (mode 0777 less the umask) and renames it into place.
class TResourceUpdate {
 public:
  // Reads the target; a file that cannot be read, or whose trailer is
  // damaged, raises EResourceError.
  explicit TResourceUpdate(std::string target, bool deleteExisting = false);
  // From an image in memory (the runner's bytes) to be written to target.
  TResourceUpdate(std::string target, TBytes image);

  void Update(std::string_view type, std::string_view name, uint16_t language, TByteView data);
  void Delete(std::string_view type, std::string_view name, uint16_t language);
  const std::vector<std::unique_ptr<TResourceDetails>>& Resources() const { return resources_; }
  // The whole new file's bytes.
  TBytes Image() const;
  void Commit();

 private:
  void Split(TBytes image);

  std::string target_;
  TBytes runner_; // the image up to its trailer
  std::vector<std::unique_ptr<TResourceDetails>> resources_;
};

// Reads `size` bytes at `offset` of an open file, again after an
// interruption; false when the file ends first (errno 0) or a read fails
// (errno tells why).
bool ReadFileAt(int fd, void* into, size_t size, uint64_t offset);

// Reads a whole file; raises EResourceError naming it when it cannot.
TBytes ReadWholeFile(const std::string& fileName);

// A file's trailer read from its end: the footer, then the resource section
// alone, so that a runner starts without reading the runner's own bytes (or
// a huge padded file). Raises EResourceError naming the file when it cannot
// be read; `Section` holds the section's bytes when State is Found.
struct TTrailerSection {
  TTrailerState State = TTrailerState::None;
  TBytes Section;
};
TTrailerSection ReadTrailerSection(const std::string& fileName);

} // namespace torvan
