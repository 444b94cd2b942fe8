#include <csignal>

#include "wayfell/CommandTable.hpp"

int main(int argc, char** argv) {
  // A reader that went away must not kill the helper; every write checks its own result.
  std::signal(SIGPIPE, SIG_IGN);
  // Nor must a file-size limit: the write then fails with EFBIG and is handled like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  return murvo::helper::runMain(murvo::helper::Args(argv + 1, argv + argc));
}
