#pragma once
// The state marks in the terminal's tab titles: which tabs get which prefix, how a prefix joins what a tab showed
// before, and one pass that reads the tabs' titles and writes the ones that change.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo::TabTitles {

// The marks this program puts in front of a title, in the order a title is tested for them.
inline constexpr std::string_view markers[] = {"\U0001F7E0", "\U0001F534", "\U0001F7E2"};  // 🟠 🔴 🟢
// Between the state prefix and the rest of a title.
inline constexpr std::string_view separator = " \u2014 ";

struct Planned {
  std::string prefix;
  std::optional<std::string> title;  // the status's title, shown instead of the tab's own when set
  bool working = false;
  friend bool operator==(const Planned&, const Planned&) = default;
};
// Terminal device to what its tab should show.
using Plan = std::map<std::string, Planned>;

// The tabs of the local sessions with their prefixes; working sessions only with the title control installed.
Plan plan(const std::vector<ProjectItem>& items, bool titleControlInstalled);
// True for the characters Claude Code puts at the start of its title while it works.
bool isClaudeTitleSymbol(std::string_view character);
// A prefix joined to the tab's current title, without an earlier prefix of this program.
std::string compose(const std::string& prefix, const std::string& current);
// The titles to write: for planned tabs that exist, the new title when it differs from the current one. Control
// and escape characters never reach the terminal.
std::map<std::string, std::string> changes(const Plan& plan, const std::map<std::string, std::string>& current);

// Reads every tab's title and writes the changed ones. True when the terminal refuses to be driven, so that
// titles stay off for the rest of the run; a scan that fails otherwise writes nothing this time.
bool run(const Plan& plan, TerminalController& terminal);

}  // namespace murvo::TabTitles
