// The runners' own failures before the companion library runs anything:
// no library, a library without the export, no "CODE", damaged "CODE".
// Each is one message captioned "Error" and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "exe/exe_trailer.h"
#include "builder/runner_images.h"
#include "runner/runner_start.h"

namespace torvan::test {
namespace {

// Files go into a folder named after the process id, so test processes running side by side do not
// overwrite each other's.
class RunnerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = ::testing::TempDir() + "runner_start_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Write(const std::string& name, const TBytes& bytes) {
    const std::string path = folder + name;
    // The stream closes at the end of this statement, so the file is complete when its path is
    // returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A runner image with a trailer holding these resources.
  std::string WithResources(const std::string& name,
                            const std::vector<std::pair<std::string, TBytes>>& resources) {
    const auto runner = RunnerImage(false);
    TResourceUpdate update(folder + name, TBytes(runner.begin(), runner.end()));
    // Only CODE goes in under type 10; any other name is filed under 3, which makes it possible to
    // build an image that has resources but no CODE.
    for (const auto& [resource, data] : resources)
      update.Update(resource == "CODE" ? "10" : "3", resource, 0, data);
    update.Commit();
    return folder + name;
  }
  // Runs the start with `self` as the runner's file; the messages as
  // "caption: text".
  std::vector<std::string> Start(const std::string& self, const std::string& dllpath, int& status,
                                 const char* exportName = "ExecTorvanCode") {
    std::vector<std::string> said;
    TRunnerStart start;
    start.Export = exportName;
    start.SelfPath = self;
    start.DllPath = dllpath;
    start.Say = [&said](const char* text, const char* caption) {
      said.push_back(std::string(caption) + ": " + text);
    };
    status = StartRunner(start);
    return said;
  }

  std::string folder;
};

TEST_F(RunnerStart, TheRunnersOwnFailuresAreOneMessageAndExitOne) {
  // The begin and end come from two separate calls, so this needs RunnerImage to hand out the same
  // storage each time.
  const std::string bare =
      Write("bare", TBytes(RunnerImage(false).begin(), RunnerImage(false).end()));
  const std::string noCode = WithResources("no_code", {{"100", TBytes(40, 1)}});
  const std::string good = WithResources("good", {{"CODE", TBytes(64, 7)}});
  TBytes flipped = ReadWholeFile(good);
  // Flips one bit in the fifth byte before the footer. The file's length and its footer stay as
  // they were; only the content in front of the footer is wrong.
  flipped[flipped.size() - kTrailerFooterSize - 5] ^= 1;
  const std::string damaged = Write("damaged", flipped);
  TBytes cut = ReadWholeFile(good);
  // Without its last byte the file no longer ends in a whole footer.
  cut.pop_back();
  const std::string truncated = Write("cut", cut);

  // The companion library cut inside its loadable segments, where the
  // loader would fault on the missing pages, and cut by its last byte.
  const TBytes library = ReadWholeFile(TORVAN_VELOLIB);
  Elf64_Ehdr elf;
  ASSERT_GE(library.size(), sizeof elf);
  // Copied rather than cast, because a byte buffer promises no alignment for the ELF structures.
  std::memcpy(&elf, library.data(), sizeof elf);
  uint64_t loaded = 0;
  // Finds where the last loadable byte ends in the file. Segments at offset 0 with 4096 bytes and
  // at 8192 with 1280 give max(4096, 9472) = 9472; the half cut then keeps 4736 bytes and loses
  // the second segment entirely.
  for (uint16_t i = 0; i < elf.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, library.data() + elf.e_phoff + i * elf.e_phentsize, sizeof segment);
    if (segment.p_type == PT_LOAD)
      loaded = std::max<uint64_t>(loaded, segment.p_offset + segment.p_filesz);
  }
  const std::string cutLibrary =
      Write("cut_half.so",
            TBytes(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(loaded / 2)));
  // Here the loss is a single byte at the very end, which a look at the start of the file alone
  // would not show.
  const std::string shortLibrary = Write("cut_one.so", TBytes(library.begin(), library.end() - 1));

  const std::string lost = "Error: velolib.so cannot be found/loaded";
  const std::string badCode = "Error: Error loading Torvan code";
  // Each row breaks one thing. The rows expecting lost use the good runner, so only the library
  // can be at fault; those expecting badCode use the real library, so only the runner's file can.
  // libc.so.6 loads by name but has neither export, and the message is the same for the console
  // one.
  const struct {
    const char* Name;
    std::string Self, DllPath;
    const char* Export;
    std::string Said;
  } cases[] = {
      {"no library anywhere", good, "", "ExecTorvanCode", lost},
      {"dllpath names no library", good, bare, "ExecTorvanCode", lost},
      {"a library without the export", good, "libc.so.6", "ExecTorvanCode", lost},
      {"the console export missing too", good, "libc.so.6", "ExecTorvanCodeConsole", lost},
      {"dllpath names a library cut short", good, cutLibrary, "ExecTorvanCode", lost},
      {"dllpath names a library without its last byte", good, shortLibrary, "ExecTorvanCode", lost},
      {"a runner without resources", bare, TORVAN_VELOLIB, "ExecTorvanCode", badCode},
      {"resources without CODE", noCode, TORVAN_VELOLIB, "ExecTorvanCode", badCode},
      {"a flipped payload byte", damaged, TORVAN_VELOLIB, "ExecTorvanCode", badCode},
      {"a cut trailer", truncated, TORVAN_VELOLIB, "ExecTorvanCode", badCode},
      {"no file at all", folder + "missing", TORVAN_VELOLIB, "ExecTorvanCode", badCode},
  };
  for (const auto& c : cases) {
    int status = -1;
    // Comparing the whole list also fails on a second message.
    EXPECT_EQ(Start(c.Self, c.DllPath, status, c.Export), std::vector<std::string>{c.Said})
        << c.Name;
    EXPECT_EQ(status, 1) << c.Name;
  }
}

} // namespace
} // namespace torvan::test
