#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "wayfell/CommandTable.hpp"

int main(int argc, char** argv) {
  // A reader that went away must not kill the helper; every write checks its own result.
  std::signal(SIGPIPE, SIG_IGN);
  // Nor must a file-size limit: the write then fails with EFBIG and is handled like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = murvo::helper::runMain(murvo::helper::Args(argv + 1, argv + argc));
#ifdef __SANITIZE_ADDRESS__
  // The leak check runs at the normal exit.
  return status;
#else
  // The helper ends without destroying its static objects, which hold nothing but memory: each destructor would
  // touch a page of code that a hook or status line loads for nothing. Output goes out with write(2) as it is made;
  // the flush is for anything a library left in stdio's buffers.
  std::fflush(nullptr);
  ::_exit(status);
#endif
}
