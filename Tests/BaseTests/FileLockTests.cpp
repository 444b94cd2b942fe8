/*
 * Checks that a lock on a file keeps out other processes and other threads, while the thread that
 * holds it may take it again. The lock is an flock on a neighbour file with ".lock" added to the
 * name, which lets the helpers observe it from outside: one tries it from a forked child, the
 * other looks for waiters in the kernel's list.
 */
#include "Base/FileLock.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/LockHolder.hpp"
#include "Support/TempHome.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Whether another process could take the lock of `guarded` right now.
bool freeForAnotherProcess(const fs::path& guarded) {
  // The attempt needs its own process, since the holding thread would be let in again. The child
  // opens the file anew, so its flock competes with the holder's; LOCK_NB makes it answer at once,
  // and its exit drops whatever it took.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open((guarded.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another lock of `guarded` waits for its holder: the kernel lists waiting locks with "->" in /proc/locks, with
// the inode of their file.
bool someoneWaitsFor(const fs::path& guarded) {
  struct stat info {};
  if (::stat((guarded.string() + ".lock").c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  // The colon and space fence the number in, so inode 12 matches neither 112 nor 123.
  std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

TEST(FileLock, HeldAcrossProcessesAndNestedWithinAThread) {
  test::TempHome home;
  fs::path guarded = home.path() / "status.json";
  {
    FileLock outer(guarded);
    EXPECT_TRUE(fs::exists(home.path() / "status.json.lock"));
    {
      FileLock nested(guarded);  // the same thread again: no wait
      EXPECT_FALSE(freeForAnotherProcess(guarded));
    }
    // The end of the nested lock must not release the file while the outer one lives.
    EXPECT_FALSE(freeForAnotherProcess(guarded)) << "the outer holder still has it";
  }
  EXPECT_TRUE(freeForAnotherProcess(guarded));
}

TEST(FileLock, AnotherThreadWaitsForTheHolder) {
  test::TempHome home;
  fs::path guarded = home.path() / "status.json";
  std::atomic<bool> released = false;
  std::atomic<bool> waitedForRelease = false;
  // Declared outside the block so that it is joined after `held` is gone; joining inside would
  // wait for a thread that itself waits for the lock.
  std::thread other;
  {
    FileLock held(guarded);
    other = std::thread([&] {
      FileLock mine(guarded);
      waitedForRelease = released.load();
    });
    // Holds on until the kernel shows the thread waiting; otherwise it might start after the
    // release and prove nothing. The flag is set while the lock is still held, so a thread let in
    // too early reads false.
    EXPECT_TRUE(test::eventually([&] { return someoneWaitsFor(guarded); }, std::chrono::seconds(30)));
    released = true;
  }
  other.join();
  EXPECT_TRUE(waitedForRelease);
}

TEST(FileLock, ABoundedWaitGivesUpOnAnotherProcessesHoldAndLeavesNothingHeld) {
  test::TempHome home;
  fs::path guarded = home.path() / "status.json";
  test::LockHolder holder(guarded);
  EXPECT_THROW(FileLock(guarded, std::chrono::milliseconds(200)), FileLockBusy);
  // If the first attempt had left the thread marked as holder, this one would count as nested and
  // succeed.
  EXPECT_THROW(FileLock(guarded, std::chrono::milliseconds(0)), FileLockBusy) << "given up, nothing kept for later";
  holder.release();
  {
    FileLock taken(guarded, std::chrono::milliseconds(200));
    EXPECT_FALSE(freeForAnotherProcess(guarded));
  }
  EXPECT_TRUE(freeForAnotherProcess(guarded));
}

TEST(FileLock, MissingFolderIsAnError) {
  test::TempHome home;
  // The lock file lies beside the guarded file, so it cannot be created without the folder; the
  // guarded file itself need not exist.
  EXPECT_THROW(FileLock(home.path() / "missing" / "status.json"), std::system_error);
  FileLock after(home.path() / "status.json");  // a failed lock leaves nothing held
}

}  // namespace
