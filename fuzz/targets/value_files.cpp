// The text and XML value-file readers, over a file holding the input: the
// first byte chooses. What loads saves as XML, and that file loads and
// saves again to the same bytes.
#include <fstream>
#include <string>

#include "fuzz/support.h"
#include "platform/exceptions.h"
#include "runtime/arrays.h"
#include "runtime/vmstack.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  const std::string path = fuzz::ScratchFolder() + "/values.in";
  const std::string saved = fuzz::ScratchFolder() + "/values.xml";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  TVar holder;
  TMemArr* values = TMemArr::Create(holder, false);
  bool loaded = false;
  try {
    if (data[0] & 1)
      values->LoadFromXMLFile(path);
    else
      values->LoadFromTextFile(path);
    loaded = true;
  } catch (const Exception&) {
  }
  if (loaded && values->Count() > 0) {
    values->SaveToXMLFile(saved, 1, values->Count());
    const std::string first = fuzz::ReadAll(saved);
    TVar other;
    TMemArr* again = TMemArr::Create(other, false);
    try {
      again->LoadFromXMLFile(saved);
    } catch (const Exception& e) {
      fuzz::Fail("a saved value file does not load again", e.Message());
    }
    fuzz::Check(again->Count() == values->Count(), "a value file reloads to another count");
    if (again->Count() > 0) again->SaveToXMLFile(saved, 1, again->Count());
    fuzz::Check(fuzz::ReadAll(saved) == first, "a value file saves to other bytes the second time");
    other.Clear();
  }
  holder.Clear();
  VMStack.Reset();
  return 0;
}
