/*
 * Works out how machines and project paths are named, listed and filtered. RemotePath::split
 * decides where a path belongs: with a server part it is that server's, otherwise this computer's.
 * The configuration says which servers count, while the hub adds their link state, names and home
 * folders. The filter takes effect only while it names a machine in the list passed in, and badges
 * and the shown items both follow that rule.
 */
#include "Skiffwatch/Model/Machines.hpp"

#include <fstream>
#include <sstream>

#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {

namespace {

// The name a server is shown by, "?" when the hub does not know it.
std::string serverName(std::string_view id, const RemoteHub& hub) {
  auto server = hub.server(id);
  return server ? server->name() : "?";
}

// A filter left over from a server that was removed or disabled matches nothing here, so callers
// treat it like no filter.
bool filterNamesMachine(const std::optional<std::string>& filter, const std::vector<Machine>& machineList) {
  if (!filter) return false;
  for (const Machine& machine : machineList)
    if (machine.id == *filter) return true;
  return false;
}

// The folder itself or a path below it; an empty folder names none.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || !path.starts_with(folder)) return false;
  // The next character must be a slash: "/home/ann" covers "/home/ann/x" but not "/home/anna". The
  // folder has to come without a trailing slash.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// A shell-style value as machine-info writes it: unquoted, or in single or double quotes.
std::string unquoted(std::string_view value) {
  // Quotes are removed only as a matching pair; a lone or unbalanced quote stays part of the
  // value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    std::string out;
    bool escaped = false;
    for (char c : value.substr(1, value.size() - 2)) {
      if (value.front() == '"' && c == '\\' && !escaped) {
        escaped = true;
        continue;
      }
      out += c;
      escaped = false;
    }
    return out;
  }
  return std::string(value);
}

}  // namespace

std::string machineDisplayName(const std::optional<std::string>& givenName, bool demo) {
  if (demo) return demoMachineName;
  std::string name = givenName.value_or("Linux");
  if (size_t at = name.find(" von "); at != std::string::npos) return name.substr(0, at);
  // Positions and mark sizes are both in bytes, so the typographic apostrophe needs no special
  // care: in "Ann's Laptop" the mark starts at 3 and is 3 long, leaving the text from 6.
  for (std::string_view mark : {std::string_view("\u2019s "), std::string_view("'s ")})
    if (size_t at = name.find(mark); at != std::string::npos) return name.substr(at + mark.size());
  return name;
}

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
  std::istringstream lines{std::string(machineInfo)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("PRETTY_HOSTNAME=")) continue;
    // 16 is the length of "PRETTY_HOSTNAME=". The inner trim lets the closing quote be the last
    // character, the outer one removes blanks inside the quotes.
    std::string value = Text::trimWhitespace(unquoted(Text::trimWhitespace(line.substr(16))));
    // An empty or invalid value doesn't end the search; a later line may still supply the name.
    if (!value.empty() && Text::isValidUTF8(value)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> givenHostName() {
  std::ifstream in("/etc/machine-info");
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (auto pretty = prettyHostName(text.str())) return pretty;
  }
  std::string host = ProcessUtil::hostName();
  if (host.empty()) return std::nullopt;
  return host;
}

std::vector<Machine> machines(const std::string& localName, const std::vector<ServerConfig>& servers,
                              const RemoteHub& hub) {
  std::vector<Machine> list{{std::string(localMachineId), localName, false, true}};
  for (const ServerConfig& server : servers) {
    if (!server.enabled) continue;
    // A server with no status entry yet is still listed, as not connected.
    auto status = hub.status().find(server.id);
    bool connected = status != hub.status().end() && status->second.isConnected();
    list.push_back({server.id, server.name(), true, connected});
  }
  return list;
}

bool multipleMachines(const std::vector<ServerConfig>& servers) {
  for (const ServerConfig& server : servers)
    if (server.enabled) return true;
  return false;
}

// The local id matches the first entry of machines(), so itemsOfMachine can compare the two
// directly.
std::string machineOf(std::string_view path) {
  auto remote = RemotePath::split(path);
  return remote ? remote->server : std::string(localMachineId);
}

std::string machineName(std::string_view path, const std::string& localName, const RemoteHub& hub) {
  auto remote = RemotePath::split(path);
  return remote ? serverName(remote->server, hub) : localName;
}

bool showsMachineBadges(const std::vector<ServerConfig>& servers, const std::optional<std::string>& filter,
                        const std::vector<Machine>& machineList) {
  if (!multipleMachines(servers)) return false;
  // With a valid filter, shownItems leaves one machine's projects, so badges would tell nothing
  // apart.
  return !filterNamesMachine(filter, machineList);
}

std::optional<std::string> filteredMachine(const std::vector<ServerConfig>& servers,
                                           const std::optional<std::string>& filter,
                                           const std::vector<Machine>& machineList) {
  if (!multipleMachines(servers) || !filterNamesMachine(filter, machineList)) return std::nullopt;
  return filter;
}

std::vector<ProjectItem> itemsOfMachine(const std::vector<ProjectItem>& items, const std::string& machine) {
  std::vector<ProjectItem> shown;
  for (const ProjectItem& item : items)
    if (machineOf(item.path) == machine) shown.push_back(item);
  return shown;
}

std::vector<ProjectItem> shownItems(const std::vector<ProjectItem>& items, const std::vector<ServerConfig>& servers,
                                    const std::optional<std::string>& filter, const std::vector<Machine>& machineList) {
  std::optional<std::string> machine = filteredMachine(servers, filter, machineList);
  return machine ? itemsOfMachine(items, *machine) : items;
}

std::string displayPath(std::string_view path, const RemoteHub& hub) {
  auto remote = RemotePath::split(path);
  if (!remote) return Paths::abbreviate(path);
  std::string shown = remote->path;
  // With home "/home/ann", "/home/ann/x" on server "box" becomes "box:~/x" and the home itself
  // "box:~". Without a hello from the server, or with an empty home, the full path stays.
  if (auto hello = hub.hellos().find(remote->server);
      hello != hub.hellos().end() && isAtOrBelow(shown, hello->second.home))
    shown = "~" + shown.substr(hello->second.home.size());
  return serverName(remote->server, hub) + ":" + shown;
}

std::vector<ProjectRef> startFolders(const std::vector<ProjectRef>& localFolders, const RemoteHub& hub) {
  std::vector<ProjectRef> folders = localFolders;
  for (const auto& [server, state] : hub.states())  // a std::map walks the server ids in ascending order
    for (const FeedFolder& folder : state->folders)
      folders.push_back({folder.name, RemotePath::join(server, folder.path)});
  return folders;
}

}  // namespace murvo
