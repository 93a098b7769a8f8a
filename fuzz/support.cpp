#include "fuzz/support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "compiler/standard_symbols.h"
#include "platform/ansistring.h"
#include "workspace/user_messages.h"

namespace torvan::fuzz {

namespace {

class TSilentMessages : public IUserMessages {
 public:
  void ShowInformation(std::string_view) override {}
  bool ConfirmYesNo(std::string_view) override { return false; }
};

} // namespace

void Setup() {
  static bool done = [] {
    InitStandardSymbols();
    static TSilentMessages messages;
    SetUserMessages(&messages);
    // Values of one input stay far below the fuzzer's memory limit: a
    // runaway program ends in "Out of memory" instead.
    SetValueMemoryBudget(256u << 20);
    return true;
  }();
  (void)done;
}

const std::string& ScratchFolder() {
  // Never destroyed: the exit handler that removes the folder runs after
  // the statics are gone.
  static const std::string* folder = [] {
    struct stat info;
    std::string base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/torvan-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
    auto* path = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return path;
  }();
  return *folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace torvan::fuzz
