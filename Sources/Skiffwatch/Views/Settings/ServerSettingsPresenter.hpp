#pragma once
// What the servers section of the settings shows and accepts, as pure functions of the configuration and the
// server hub: the host a new server gets (or why none), the project folders a set-up is given, and each server
// row's status line, colour, button and log.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {
class RemoteHub;
}

namespace murvo::ServerSettings {

// The ssh target typed into the add field, trimmed of blanks; none when it is empty, holds white space or begins
// with "-" (ssh would read it as an option).
std::optional<std::string> hostToAdd(std::string_view typed);
// The add button is usable while the field, trimmed of blanks, is not empty.
bool canAdd(std::string_view typed);
// The project folders of the folder field: split at commas, each trimmed of blanks, empty ones dropped.
std::vector<std::string> roots(std::string_view typed);

// The configuration with a new server for `host` appended; with the server `id` removed (every entry with it).
void addServer(WayfellConfig& config, const std::string& host);
void removeServer(WayfellConfig& config, const std::string& id);

enum class StatusTone { secondary, green, orange };

struct RowLook {
  ServerLinkStatus status;
  bool needsSetup = true;     // the helper is missing, or no hello came since the start
  bool setupRunning = false;  // a spinner in place of the button
  std::string buttonTitle;    // "Set up" or "Update"
  std::string statusText;     // one line, or two with the update hint
  StatusTone tone = StatusTone::secondary;
  std::vector<std::string> log;  // the lines of the server's last set-up

  friend bool operator==(const RowLook&, const RowLook&) = default;
};

RowLook rowLook(const RemoteHub& hub, const ServerConfig& server);
// The palette colour of a tone.
ThemeColor toneColor(StatusTone tone);

}  // namespace murvo::ServerSettings
