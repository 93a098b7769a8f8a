// The in-memory "CODE" blob: a whole workspace read from memory (texts
// stored with their nibbles swapped), written back to memory and read
// again to the same bytes.
#include <string>

#include "fuzz/support.h"
#include "platform/comfile.h"
#include "runtime/vmstack.h"
#include "workspace/UGlobals.h"
#include "workspace/workspace.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TWorkspace w;
  try {
    TCOMFile reader(data, size);
    w.SaveLoad(reader, true);
  } catch (const std::exception&) {
    VMStack.Reset();
    return 0;
  }
  TCOMFile writer;
  w.SaveLoad(writer, false);
  const std::string first(reinterpret_cast<const char*>(writer.Buffer()), writer.Position());
  TWorkspace again;
  try {
    TCOMFile reader(first.data(), first.size());
    again.SaveLoad(reader, true);
  } catch (const std::exception& e) {
    fuzz::Fail("a written blob does not read again", e.what());
  }
  TCOMFile second;
  again.SaveLoad(second, false);
  fuzz::Check(std::string(reinterpret_cast<const char*>(second.Buffer()), second.Position()) ==
                  first,
              "a blob read back writes other bytes");
  VMStack.Reset();
  return 0;
}
