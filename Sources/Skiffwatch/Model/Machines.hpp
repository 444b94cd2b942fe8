#pragma once
// Telling this computer and the servers apart: the machine filter's list, the display name of the
// machine a project lives on, machine badges, the list after the filter, short display paths and the
// folders offered for starting a session. Pure functions of the model's values and the server hub.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

// What the demonstration home calls this machine: a laptop as Linux users have them.
inline constexpr const char* demoMachineName = "ThinkPad";

// The machine's name as the user gave it, shortened to the device part: "X von Y" keeps X, "Y’s X" and
// "Y's X" keep X. `demoMachineName` in demo mode; "Linux" when the system gives no name.
std::string machineDisplayName(const std::optional<std::string>& givenName, bool demo);
// The pretty host name of a machine-info file (PRETTY_HOSTNAME, optionally quoted); nothing when absent.
std::optional<std::string> prettyHostName(std::string_view machineInfo);
// This machine's user-given name: /etc/machine-info's pretty host name, else the host name.
std::optional<std::string> givenHostName();

// This computer first, then the enabled servers in configured order.
std::vector<Machine> machines(const std::string& localName, const std::vector<ServerConfig>& servers,
                              const RemoteHub& hub);
// At least one configured server is enabled.
bool multipleMachines(const std::vector<ServerConfig>& servers);
// "local" or the server id of a project path.
std::string machineOf(std::string_view path);
// The display name of the machine a project path lives on ("?" for a server the hub does not know).
std::string machineName(std::string_view path, const std::string& localName, const RemoteHub& hub);
bool showsMachineBadges(const std::vector<ServerConfig>& servers, const std::optional<std::string>& filter,
                        const std::vector<Machine>& machineList);
// The machine whose items alone are shown: the filter's, when there are several machines and it names a current one.
std::optional<std::string> filteredMachine(const std::vector<ServerConfig>& servers,
                                           const std::optional<std::string>& filter,
                                           const std::vector<Machine>& machineList);
// The items of `machine`.
std::vector<ProjectItem> itemsOfMachine(const std::vector<ProjectItem>& items, const std::string& machine);
// The items of the filtered machine, or all when the filter names no current machine.
std::vector<ProjectItem> shownItems(const std::vector<ProjectItem>& items, const std::vector<ServerConfig>& servers,
                                    const std::optional<std::string>& filter, const std::vector<Machine>& machineList);
// "~/x" for a local path below the home; "<server>:~/x" for a server path below that server's home.
std::string displayPath(std::string_view path, const RemoteHub& hub);
// This computer's project folders, then every server's folders (servers by id, folders as sent).
std::vector<ProjectRef> startFolders(const std::vector<ProjectRef>& localFolders, const RemoteHub& hub);

}  // namespace murvo
