// The "CODE" blob a built executable carries: the library constants and
// functions the program needs, in the data file's list format, then the
// run record (source, window position and size, flags, title, charset,
// date format). The builder writes it, the companion library reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansistring.h"
#include "workspace/applications.h"
#include "workspace/constants.h"
#include "workspace/expressions.h"
#include "workspace/settings.h"

namespace torvan {

class TWorkspace;

// The run record, with the values a blob that lacks a field runs with.
struct TRunRecord {
  AnsiString Source;
  int32_t Top = 0, Left = 0, Width = 420, Height = 350;
  uint8_t DefVisible = 1, Trm = 1;
  AnsiString Title = "Torvan Application";
  int32_t Charset = 0;
  int32_t DateFormat = 0; // 0 "dd/mm/yyyy", 1 "mm/dd/yyyy"
};

// Compiles the source as the runner will (stand-alone resolution, no
// sheet names), after discarding all compiled code, so that exactly the
// library items the program reaches end up compiled or marked used. The
// program's own code is freed again. False on a compile error.
bool TestCompile(TWorkspace& workspace, std::string_view source);

// The blob, from the state TestCompile left: the whole lists with
// AllConst / AllFunc, else only the used constants and compiled
// functions. Each packed list carries its own sort order; the workspace
// lists' order is left as it was.
std::vector<uint8_t> PackCodeBlob(TWorkspace& workspace, std::string_view source,
                                  const TCXFInfo& exe, const TCFG& settings);

// Reads a blob of exactly `blob.size()` bytes; a damaged one raises
// ("Input past end", "Invalid or corrupted file").
void ReadCodeBlob(std::span<const uint8_t> blob, TConstants& constants, TFunctions& functions,
                  TRunRecord& run);

} // namespace torvan
