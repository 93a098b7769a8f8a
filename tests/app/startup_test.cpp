// The program's start without a window: the guard, the data file, the
// switches and the update check, and how each way of ending exits.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <fstream>
#include <gtest/gtest.h>

#include "app/program_start.h"
#include "platform/paths.h"
#include "workspace/workspace.h"

namespace torvan {
namespace {

// Runs TStartup against a temporary folder with its outside services replaced by lambdas.
// Services() builds the set, and those with an effect append a line to `calls`, so comparing that
// list checks both which steps ran and their order: guard, library, windows, then the update
// check. The data file is a real one on disk, so loading, refusing and cleaning up are tested on
// actual files. Each test then compares the returned state, the exit code and what is left in the
// folder.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, also when several test
    // programs run at once.
    folder = ::testing::TempDir() + "startup_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // An address inherited from the caller's environment would start a check that the tests don't
    // expect.
    unsetenv("TORVAN_UPDATE_URL");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    unsetenv("TORVAN_UPDATE_URL");
  }

  // The lambdas capture the fixture, so `guardFree` and `network` are read when Start asks for
  // them and not when the set is built.
  TStartupServices Services() {
    TStartupServices s;
    s.DataFolder = folder;
    s.AcquireGuard = [this] {
      calls.push_back("guard");
      return guardFree;
    };
    s.NotifyOwner = [this] { calls.push_back("notify"); };
    s.RegisterLibrary = [this] { calls.push_back("register"); };
    s.CreateWindows = [this](TWorkspace& w, bool fresh) {
      calls.push_back(std::string("windows ") + (fresh ? "new" : "loaded"));
      // Copies the text out during the call, so that a test can compare it without holding on to
      // the workspace.
      problem = w.Problems.CurrentName.str() + " " + w.Problems.GetCurrent()->Description.str();
    };
    s.ShowStartError = [this](std::string_view caption, std::string_view text) {
      calls.push_back("error " + std::string(caption) + ": " + std::string(text));
    };
    // Day and tick count are fixed, so the tests can look for exactly 45000 in LastCheck and 1234
    // in the install number and the address.
    s.Today = [] { return 45000.0; };
    s.NetworkAlive = [this] { return network; };
    s.TickCount = [] { return 1234; };
    s.StartVersionCheck = [this](const std::string& url) { calls.push_back("check " + url); };
    return s;
  }
  void WriteFile(const std::string& content) {
    // The stream is a temporary, closed at the end of the statement, so the content is in the file
    // before a start reads it.
    std::ofstream(folder + "torvan.cdt", std::ios::binary) << content;
  }
  std::string ReadFile() {
    std::string data;
    ReadWholeFile(folder + "torvan.cdt", data);
    return data;
  }

  std::string folder;
  std::vector<std::string> calls;
  std::string problem;
  bool guardFree = true;
  bool network = true;
};

TEST_F(StartupTest, AMissingFileStartsTheWorkspaceWithItsDefaultProblem) {
  TStartup startup(Services());
  EXPECT_EQ(startup.Start(), TStartState::Running);
  EXPECT_EQ(startup.ExitCode(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"guard", "register", "windows new"}));
  EXPECT_EQ(problem, "VAR Various Calculations");
  EXPECT_EQ(CFG().Starts, 1);
  // Starting alone writes no data file; the default problem exists only in memory.
  EXPECT_FALSE(std::filesystem::exists(folder + "torvan.cdt"));
}

TEST_F(StartupTest, AnotherInstanceOnTheFolderEndsTheStartWithoutAWindow) {
  guardFree = false;
  TStartup startup(Services());
  EXPECT_EQ(startup.Start(), TStartState::Refused);
  // Giving way to the other instance is not an error, so the exit code is 0. The list shows that
  // the start stopped before registering the library.
  EXPECT_EQ(startup.ExitCode(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"guard", "notify"}));
  EXPECT_EQ(startup.Workspace(), nullptr);
}

TEST_F(StartupTest, ABadFileStopsTheStartWithExitOneAndStaysAsItWas) {
  std::string good;
  {
    // Saves a real workspace first, so that each spoiled copy differs from a valid file in the
    // header word alone.
    TWorkspace w;
    w.SaveToFile(folder + "torvan.cdt");
    good = ReadFile();
  }
  const size_t header = good.find("TORVAN");
  ASSERT_NE(header, std::string::npos);
  std::string otherWord = good, otherCase = good;
  // Changes the last letter, giving TORVAX. The lower-case copy beside it shows that the word is
  // compared with its case.
  otherWord[header + 5] = 'X';
  otherCase.replace(header, 6, "torvan");
  struct Case {
    std::string Content;
    const char* Message;
  };
  const Case cases[] = {
      {otherWord, "The torvan.cdt file is not valid"},
      {otherCase, "The torvan.cdt file is not valid"},
      {"bad", "Input past end"},
  };
  for (const Case& c : cases) {
    calls.clear();
    // The third content is just three bytes long, so reading runs out of input and reports that
    // instead of a wrong header.
    WriteFile(c.Content);
    {
      // The block ends the startup object before the file is compared, so a write made while it is
      // destroyed would be noticed too.
      TStartup startup(Services());
      EXPECT_EQ(startup.Start(), TStartState::Failed);
      EXPECT_EQ(startup.ExitCode(), 1);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"guard", "register",
                                        std::string("error Torvan Cannot Start: ") + c.Message}));
    EXPECT_EQ(ReadFile(), c.Content);
  }
}

TEST_F(StartupTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder under the data file's name exists but cannot be read as a file, whatever rights the
  // test runs with.
  std::filesystem::create_directories(folder + "torvan.cdt");
  TStartup startup(Services());
  EXPECT_EQ(startup.Start(), TStartState::Failed);
  ASSERT_EQ(calls.size(), 3u);
  // Only the start of the message is compared; the rest of its wording is left open.
  EXPECT_EQ(calls[2].rfind("error Torvan Cannot Start: ", 0), 0u) << calls[2];
  EXPECT_TRUE(std::filesystem::is_directory(folder + "torvan.cdt"));
}

TEST_F(StartupTest, AnErrorWhileMakingTheWindowsEndsTheStart) {
  TStartupServices s = Services();
  // The exception must not leave Start: its text becomes the message shown, and the state becomes
  // Failed.
  s.CreateWindows = [](TWorkspace&, bool) { throw std::runtime_error("No display"); };
  TStartup startup(std::move(s));
  EXPECT_EQ(startup.Start(), TStartState::Failed);
  EXPECT_EQ(startup.ExitCode(), 1);
  EXPECT_EQ(calls.back(), "error Torvan Cannot Start: No display");
}

TEST_F(StartupTest, TheUpdateCheckNeedsAnAddressANetworkAndANewDay) {
  // No address: no check, and the day of the last check stays.
  {
    TStartup startup(Services());
    startup.Start();
    EXPECT_EQ(calls.back(), "windows new");
    EXPECT_NE(CFG().LastCheck, 45000.0);
  }
  setenv("TORVAN_UPDATE_URL", "http://updates.example/", 1);
  calls.clear();
  {
    TStartup startup(Services());
    startup.Start();
    // The page name is joined to the address, and v carries the number taken from TickCount. What
    // follows is not compared.
    ASSERT_EQ(calls.back().rfind("check http://updates.example/checkversion.php?v=1234", 0), 0u)
        << calls.back();
    EXPECT_EQ(CFG().LastCheck, 45000.0);
    EXPECT_EQ(CFG().InstallNumber, 1234);
  }
  network = false;
  calls.clear();
  {
    TStartup startup(Services());
    startup.Start();
    EXPECT_EQ(calls.back(), "windows new");
  }
}

TEST_F(StartupTest, TheSingleArgumentSwitchesTheCheck) {
  setenv("TORVAN_UPDATE_URL", "http://updates.example/", 1);
  struct Case {
    std::vector<std::string> Args;
    bool Checked;
    int32_t Starts;
    uint8_t CheckOn;
  };
  // A switch standing alone suppresses the check and leaves the start uncounted, and UIDNO also
  // turns the setting off. With a second argument the start is an ordinary one. Starts stays at 1
  // in the later rows because no case saves the workspace.
  const Case cases[] = {
      {{"uidinit"}, false, 0, 1},
      {{"UIDNO"}, false, 0, 0},
      {{"UIDINIT", "x"}, true, 1, 1},
      {{}, true, 1, 1},
  };
  for (const Case& c : cases) {
    calls.clear();
    TStartupServices s = Services();
    s.Args = c.Args;
    TStartup startup(std::move(s));
    ASSERT_EQ(startup.Start(), TStartState::Running);
    EXPECT_EQ(calls.back().rfind("check ", 0) == 0, c.Checked) << calls.back();
    EXPECT_EQ(CFG().UpdateCheck, c.CheckOn);
    EXPECT_EQ(CFG().Starts, c.Starts);
  }
}

// A save killed mid-way (kill -9) leaves its full-size temporary beside the
// data file. The start that owns the folder removes such leftovers, keeps
// a temporary that a live save still holds, and touches nothing else.
TEST_F(StartupTest, TemporariesOfKilledSavesGoAtTheStart) {
  {
    TWorkspace w;
    w.SaveToFile(folder + "torvan.cdt");
  }
  auto make = [this](const std::string& name) {
    std::ofstream(folder + name, std::ios::binary) << "half a workspace";
    return folder + name;
  };
  // A leftover is the data file's name, a dot and six letters or digits. The names in `kept` each
  // miss that form: three or seven characters, other signs among the six, another file name, or no
  // dot.
  const std::string stale1 = make("torvan.cdt.a1B2c3");
  const std::string stale2 = make("torvan.cdt.ZZZZZZ");
  const std::string kept[] = {make("torvan.cdt.bak"),     make("torvan.cdt.abc"),
                              make("torvan.cdt.abcdefg"), make("torvan.cdt.ab-cd_"),
                              make("other.cdt.a1B2c3"),   make("torvan.cdtXa1B2c3")};
  // One that a save of another process still writes: it holds the lock.
  const std::string live = make("torvan.cdt.L1ve00");
  const int holder = open(live.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // The lock belongs to this open of the file, so a second open conflicts with it even within one
  // process. That lets the test play the other saving process.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // A folder and a link of that form are not files a save made.
  std::filesystem::create_directory(folder + "torvan.cdt.d1r000");
  // The link's target does not exist, so the check further down asks is_symlink; exists would
  // follow the link and say no.
  std::filesystem::create_symlink(stale1 + ".target", folder + "torvan.cdt.L1nk00");

  // Another instance owns the folder: nothing is touched.
  guardFree = false;
  {
    TStartup refused(Services());
    EXPECT_EQ(refused.Start(), TStartState::Refused);
  }
  EXPECT_TRUE(std::filesystem::exists(stale1));
  EXPECT_TRUE(std::filesystem::exists(stale2));

  guardFree = true;
  TStartup startup(Services());
  EXPECT_EQ(startup.Start(), TStartState::Running);
  EXPECT_FALSE(std::filesystem::exists(stale1));
  EXPECT_FALSE(std::filesystem::exists(stale2));
  for (const std::string& name : kept)
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "torvan.cdt.d1r000"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "torvan.cdt.L1nk00"));
  EXPECT_TRUE(std::filesystem::exists(folder + "torvan.cdt"));
  close(holder);
  // Once that save has ended (its lock gone), the next start removes it.
  EXPECT_EQ(TWorkspace::RemoveStaleSaveTemporaries(folder + "torvan.cdt"), 1);
  EXPECT_FALSE(std::filesystem::exists(live));
}

// A data file that is a link is saved through to the file it names, so its
// temporaries lie beside that file and are found there.
TEST_F(StartupTest, TemporariesBesideALinkedDataFileGoToo) {
  // Lies inside the test's folder, so TearDown removes it as well.
  const std::string elsewhere = folder + "elsewhere/";
  std::filesystem::create_directories(elsewhere);
  {
    TWorkspace w;
    w.SaveToFile(elsewhere + "real.cdt");
  }
  std::filesystem::create_symlink(elsewhere + "real.cdt", folder + "torvan.cdt");
  // Named after the file the link points to and not after the link, since that is where a save
  // through the link puts its temporary.
  std::ofstream(elsewhere + "real.cdt.Q9w8E7", std::ios::binary) << "half";
  TStartup startup(Services());
  EXPECT_EQ(startup.Start(), TStartState::Running);
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "real.cdt.Q9w8E7"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere + "real.cdt"));
  // A save leaves no temporary behind.
  startup.Workspace()->SaveToFile(folder + "torvan.cdt");
  EXPECT_EQ(TWorkspace::RemoveStaleSaveTemporaries(folder + "torvan.cdt"), 0);
  // The save replaced the content of real.cdt and left the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "torvan.cdt"));
}

} // namespace
} // namespace torvan
