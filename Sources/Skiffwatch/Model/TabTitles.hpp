#pragma once
// The state marks in the terminal's tab titles: which tabs get which prefix, how a prefix joins what a tab showed
// before, and one pass that reads the tabs' titles and writes the ones that change.
#include <map>
#include <optional>
#include <set>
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

// The tabs that this run marked and that the plan no longer marks (their session works again without the title
// control, or is gone): their marks are taken back.
std::set<std::string> marksToTakeBack(const Plan& plan, const std::set<std::string>& marked);

// How a pass went.
enum class PassEnd {
  done,
  failed,   // the scan failed: nothing was written, the next pass tries again
  refused,  // the terminal refuses to be driven: titles stay off for the rest of the run
};
// Reads every tab's title, writes the changed ones and gives the tabs of `takeBack` their own titles back.
PassEnd run(const Plan& plan, const std::set<std::string>& takeBack, TerminalController& terminal);

}  // namespace murvo::TabTitles
