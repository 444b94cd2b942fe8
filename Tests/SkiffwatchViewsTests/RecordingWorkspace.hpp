#pragma once
// A desktop that only records what the views ask of it: open, reveal and copy, in order.
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"

namespace murvo::test {

struct RecordedCall {
  std::string what;
  std::string path;
  bool operator==(const RecordedCall&) const = default;
};

class RecordingWorkspace : public Workspace {
 public:
  void open(const std::string& path) override { calls.push_back({"open", path}); }
  void reveal(const std::string& path) override { calls.push_back({"reveal", path}); }
  void copyText(const std::string& text) override { calls.push_back({"copy", text}); }
  std::vector<RecordedCall> calls;
};

}  // namespace murvo::test
