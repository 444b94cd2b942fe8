#pragma once
// Developer commands: the transcript indexer and the git reader from the command line, and the Windows console tool,
// which on this platform only answers that it runs on Windows.
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Runs the transcript indexer and prints today's activity per project.
void runDebugIndex();
// Prints what the git reader sees in a folder (the first argument, else the working directory).
void runDebugGit(const Args& args);

// The indexer's progress lines: a line per step of ten percent, from 10 on.
class IndexProgress {
 public:
  // The line to print for a fraction from 0 to 1, or nothing.
  std::optional<std::string> step(double fraction);

 private:
  int remembered_ = -1;
};

namespace WindowsConsole {
int main(const Args& args);
int readMain(const Args& args);
int keyMain(const Args& args);
}  // namespace WindowsConsole

}  // namespace murvo::helper
