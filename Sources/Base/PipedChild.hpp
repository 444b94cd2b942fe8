#pragma once
// A long-running program (argv, no shell) in a process group of its own, with pipes to its standard input,
// output and error that the caller reads and writes itself; `Subprocess` is the run-to-the-end form.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace murvo {

class PipedChild {
 public:
  // Starts `argv` (argv[0] searched in PATH unless it contains "/"); `launchError()` tells whether it started.
  explicit PipedChild(const std::vector<std::string>& argv);
  // Closes the parent's pipe ends; a child still running is killed with its group and reaped.
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // errno of a failed start (e.g. ENOENT), else 0.
  int launchError() const { return launchError_; }
  pid_t pid() const { return pid_; }
  // The parent's ends: standard input to write (blocking), standard output and error to read (blocking); -1 when
  // the child did not start.
  int input() const { return input_; }
  int output() const { return output_; }
  int errors() const { return errors_; }
  void closeInput();

  // Sends `signal` to the child's process group, unless the child was reaped.
  void signalGroup(int signal);
  // Blocks until the child ends and returns its exit status, or the number of the signal that ended it; a second
  // call returns the same value. Safe to call from one thread while another signals the group.
  int wait();

 private:
  pid_t pid_ = -1;
  int launchError_ = 0;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::mutex reaping_;   // signalGroup never meets a reaped (so possibly reused) process group
  bool reaped_ = false;  // guarded by reaping_
  int status_ = -1;
};

}  // namespace murvo
