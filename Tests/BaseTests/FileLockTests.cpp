#include "Base/FileLock.hpp"

#include "Support/TempHome.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Whether another process could take the lock of `guarded` right now.
bool freeForAnotherProcess(const fs::path& guarded) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open((guarded.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    EXPECT_FALSE(freeForAnotherProcess(guarded)) << "the outer holder still has it";
  }
  EXPECT_TRUE(freeForAnotherProcess(guarded));
}

TEST(FileLock, AnotherThreadWaitsForTheHolder) {
  test::TempHome home;
  fs::path guarded = home.path() / "status.json";
  std::atomic<bool> released = false;
  std::atomic<bool> waitedForRelease = false;
  std::thread other;
  {
    FileLock held(guarded);
    other = std::thread([&] {
      FileLock mine(guarded);
      waitedForRelease = released.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
  }
  other.join();
  EXPECT_TRUE(waitedForRelease);
}

TEST(FileLock, MissingFolderIsAnError) {
  test::TempHome home;
  EXPECT_THROW(FileLock(home.path() / "missing" / "status.json"), std::system_error);
  FileLock after(home.path() / "status.json");  // a failed lock leaves nothing held
}

}  // namespace
