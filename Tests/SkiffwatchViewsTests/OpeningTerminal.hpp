#pragma once
// A terminal backend for view tests that opens every tab it is asked for and remembers each start's command
// and folder; everything else it refuses like the model tests' fixed terminal.
#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.hpp"

namespace murvo::test {

struct OpeningTerminal : FixedTerminal {
  using FixedTerminal::FixedTerminal;
  std::vector<std::pair<std::string, std::string>> opened;  // command, folder
  TerminalResult<std::string> open(const std::string& command, const std::optional<std::string>& folder,
                                   const std::string&) override {
    opened.emplace_back(command, folder.value_or(""));
    return {"tab", std::nullopt};
  }
};

}  // namespace murvo::test
