// One instance per data folder: the instance name and the guard.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/multinst.h"

namespace torvan {
namespace {

// Checks how a data folder is kept to one running program. A folder path is brought to one
// spelling and turned into an instance name, and a TInstanceGuard with that name competes for a
// lock in a runtime folder. The guard whose Acquire() succeeds is the owner; one that fails calls
// NotifyOwner(), which makes the owner emit ActivationRequested. The guard tests play both sides
// within one process.
TEST(MakeInstanceName, SumsTheUpperCasedCharactersByPosition) {
  struct Case {
    const char* Path;
    const char* Name;
  };
  const Case cases[] = {
      {"", "TORVAN0"},
      {"/home/user/tv1/", "TORVAN8097"},
      {"/home/user/TV1/", "TORVAN8097"},
      {"a", "TORVAN65"},
      {"ab", "TORVAN197"},   // 65 + 66 * 2
      {"\xe9", "TORVAN201"}, // e acute upper-cases to 0xC9
      {"/opt/torvan/", "TORVAN5575"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeInstanceName(c.Path), c.Name) << c.Path;
  // Only the digit at position 14 differs, and its code goes from 49 to 50, so the second sum is
  // 14 higher: 8111 against 8097.
  EXPECT_NE(MakeInstanceName("/home/user/tv1/"), MakeInstanceName("/home/user/tv2/"));
}

TEST(MakeInstanceName, TheGuardNamesTheCanonicalFolderWithItsSlash) {
  const std::string base = ::testing::TempDir() + "canonical_folder_" + std::to_string(getpid());
  std::filesystem::create_directories(base + "/inner");
  // The expected value is itself made canonical, because the temporary folder may be reached
  // through a symbolic link.
  EXPECT_EQ(CanonicalFolder(base + "/inner/../inner"),
            std::filesystem::canonical(base).string() + "/inner/");
  // A path that does not exist cannot be resolved and comes back as given, with the slash added.
  EXPECT_EQ(CanonicalFolder("/no/such/folder"), "/no/such/folder/");
  std::filesystem::remove_all(base);
}

class GuardTest : public ::testing::Test {
 protected:
  // A folder left by an earlier run with the same process number is removed first, so no old lock
  // or socket is found.
  void SetUp() override {
    runtime =
        QString::fromStdString(::testing::TempDir() + "guard_runtime_" + std::to_string(getpid()));
    QDir(runtime).removeRecursively();
    QDir().mkpath(runtime);
  }
  void TearDown() override { QDir(runtime).removeRecursively(); }
  QString runtime;
};

TEST_F(GuardTest, TheFirstHoldsTheFolderAndASecondBringsItToTheFront) {
  TInstanceGuard first("TORVAN8097", runtime);
  ASSERT_TRUE(first.Acquire());
  QSignalSpy activated(&first, &TInstanceGuard::ActivationRequested);
  TInstanceGuard second("TORVAN8097", runtime);
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.NotifyOwner());
  // wait() runs the event loop and counts only a signal that arrives during the wait.
  // NotifyOwner() has therefore returned true before the owner, in this same thread, reacts.
  EXPECT_TRUE(activated.wait(2000));
  EXPECT_EQ(activated.count(), 1);
  // Another folder runs beside it.
  TInstanceGuard other("TORVAN8098", runtime);
  EXPECT_TRUE(other.Acquire());
}

TEST_F(GuardTest, NoOwnerToTellGivesUpAfterTheWait) {
  TInstanceGuard lonely("TORVAN1", runtime);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(lonely.NotifyOwner(300));
  // The lower bound leaves 50 ms for timer rounding below the 300 asked for.
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(GuardTest, ALockAndASocketLeftByAnEndedProcessAreTakenOver) {
  // The lock file of a process that has ended.
  const pid_t child = fork();
  // _exit ends the child without running the exit handlers and buffers it shares with the test
  // program. After waitpid its number belongs to no process.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  TInstanceGuard guard("TORVAN42", runtime);
  QFile lock(guard.LockPath());
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  // The lock names the process, the program and the host on three lines. It has to be this host,
  // since a process number means something only on its own machine.
  lock.write(QByteArray::number(child) + "\ntorvan\n" + QSysInfo::machineHostName().toUtf8() +
             "\n");
  lock.close();
  // A plain file where the socket would be.
  QFile socket(guard.SocketPath());
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  socket.close();
  ASSERT_TRUE(guard.Acquire());
  QSignalSpy activated(&guard, &TInstanceGuard::ActivationRequested);
  TInstanceGuard second("TORVAN42", runtime);
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.NotifyOwner());
  EXPECT_TRUE(activated.wait(2000));
}

TEST_F(GuardTest, ARuntimeFolderThatCannotBeWrittenDoesNotKeepTheProgramFromStarting) {
  QFile blocker(runtime + QStringLiteral("/file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The runtime path runs through a plain file, so nothing can be created below it, whatever
  // rights the user has. Acquire() still reports success.
  TInstanceGuard guard("TORVAN7", runtime + QStringLiteral("/file"));
  EXPECT_TRUE(guard.Acquire());
}

} // namespace
} // namespace torvan
