// The data file: a whole workspace loaded from a file. A load that fails
// leaves the file as it was; one that succeeds saves, and the saved file
// loads and saves again to the same bytes.
#include <fstream>
#include <string>

#include "fuzz/support.h"
#include "runtime/vmstack.h"
#include "workspace/UGlobals.h"
#include "workspace/workspace.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ScratchFolder() + "/torvan.cdt";
  const std::string saved = fuzz::ScratchFolder() + "/saved.cdt";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
  TWorkspace w;
  bool loaded = false;
  try {
    w.LoadFromFile(path);
    loaded = true;
  } catch (const std::exception&) {
  }
  if (!loaded) {
    fuzz::Check(fuzz::ReadAll(path) == input, "a refused file was changed");
    VMStack.Reset();
    return 0;
  }
  w.SaveToFile(saved);
  const std::string first = fuzz::ReadAll(saved);
  TWorkspace again;
  try {
    again.LoadFromFile(saved);
  } catch (const std::exception& e) {
    fuzz::Fail("a saved workspace does not load again", e.what());
  }
  again.SaveToFile(saved);
  fuzz::Check(fuzz::ReadAll(saved) == first,
              "a loaded workspace saves to other bytes the second time");
  VMStack.Reset();
  return 0;
}
