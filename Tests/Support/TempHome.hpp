#pragma once
// A throw-away WAYFELL_HOME for one test: created empty, set in the environment, removed afterwards.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murvo::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The data directory below the home (".murvo").
  std::filesystem::path dataDir() const { return path_ / ".murvo"; }
  // Writes a file below the home, creating its folders.
  void write(const std::filesystem::path& relative, const std::string& content) const;
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// Runs a program with arguments, feeding `input` to its standard input; gives exit status and outputs.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  bool timedOut = false;  // runProgramWithin killed it at its time limit
  long peakKiB = 0;       // the largest resident memory the program had (its own, not its children's)
};
RunResult runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                     const std::vector<std::string>& extraEnv = {});
// runProgram for a program that might never end: killed (status 128 + SIGKILL, `timedOut`) once `limit` passed.
RunResult runProgramWithin(std::chrono::milliseconds limit, const std::vector<std::string>& argv,
                           const std::string& input = "", const std::vector<std::string>& extraEnv = {});

}  // namespace murvo::test
