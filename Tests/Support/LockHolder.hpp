#pragma once
// Another process holding the lock of a file (the flock program), as a command that hangs while it saves would.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "Support/ChildProcess.hpp"

namespace murvo::test {

class LockHolder {
 public:
  // Holds "<guarded>.lock", the lock file FileLock takes, until `release` or the end of this object.
  explicit LockHolder(const std::filesystem::path& guarded)
      : holder_({"/usr/bin/flock", guarded.string() + ".lock", "/bin/sh", "-c", "echo held; exec sleep 300"},
                environmentWith({})) {
    if (holder_.readLine(std::chrono::seconds(30)) != "held") throw std::runtime_error("flock took no lock");
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Ends flock and the command it runs (its process group): the lock is free again.
  void release() {
    if (released_) return;
    released_ = true;
    ::kill(-holder_.pid(), SIGKILL);
    holder_.waitExit(std::chrono::seconds(30));
  }

 private:
  ChildProcess holder_;
  bool released_ = false;
};

}  // namespace murvo::test
