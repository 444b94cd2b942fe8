#pragma once
// What the surfaces show derived from the model: the one-line summary, the attention count, the user's
// label and hint, the visible usage limits, effort and profile titles, the display selection, search
// and small lookups. Pure functions; texts in the interface language.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

// "2 working · 1 waiting for you · 3 paused", or "No active projects".
std::string summaryText(const std::vector<ProjectItem>& items);
// Sessions that are not working, over all projects.
int attentionCount(const std::vector<ProjectItem>& items);
// The configured user name (trimmed), else the first word of the full name, else the login name; upper case.
std::string userLabel(const std::optional<std::string>& configured, const std::optional<std::string>& fullName,
                      const std::string& loginName);
// Whether the surface that shows a hint offers a field to reply to the session (the card does, the flyout does not).
enum class ReplyHere { offered, absent };
// What the user has to do for a project, when anything; an approval is also granted with a reply where the
// surface offers a field for it.
std::optional<std::string> userHint(const ProjectItem& item, ReplyHere reply = ReplyHere::offered);
// A waiting session of the project holds one of Claude Code's questions open in its terminal.
bool asksQuestion(const ProjectItem& item);
// The snapshot's limits in display order without the hidden keys.
std::vector<UsageLimit> visibleUsage(const std::optional<UsageSnapshot>& usage,
                                     const std::vector<std::string>& hiddenKeys);

std::string effortTitle(std::string_view effort);
std::string profileTitle(const std::optional<StartProfile>& profile);
std::string profileShortName(const StartProfile& profile);
// Each blank-separated word with its first character in upper case and the rest in lower case.
std::string capitalizedWords(std::string_view text);

// The chosen displays that are attached, else the default selection.
std::set<std::string> arrangeSelection(const std::vector<std::string>& chosen,
                                       const std::vector<std::string>& attachedIds,
                                       const std::set<std::string>& defaultSelection);

// Projects whose name, title, waited-for text, user action or next steps (else plan steps) contain the
// trimmed query, ignoring case; nothing for a blank query.
std::vector<ProjectItem> searchItems(const std::vector<ProjectItem>& items, std::string_view query);
// Start folders whose name contains the trimmed query and that are no project of the list.
std::vector<ProjectRef> searchFolders(const std::vector<ProjectRef>& folders, const std::vector<ProjectItem>& items,
                                      std::string_view query);

// The project key that names a project's notes file: for a server project the key the server uses.
std::string inboxKey(const ProjectItem& item);
// The texts of the status's done entries on a local day ("yyyy-MM-dd"), in stored order.
std::vector<std::string> doneEntries(const std::optional<ProjectStatus>& status, std::string_view dayKey);
// Sessions that have a terminal device.
int claudeTerminalCount(const std::vector<ProjectItem>& items);

}  // namespace murvo
