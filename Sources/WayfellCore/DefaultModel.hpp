#pragma once
// The default model of new Claude Code sessions, the "model" entry of ~/.claude/settings.json. Claude Code saves
// the model that a session switches to as this default; a switch that the application makes for one session puts
// the user's own default back.
#include <optional>
#include <string>

namespace murvo::DefaultModel {

// The settings as they stand: the file's text, and the entry's JSON text (none when there is no such entry).
struct Saved {
  std::optional<std::string> file;  // none when it could not be read
  std::optional<std::string> model;
};
Saved read();
// Puts the entry back as it was (removes it when there was none), atomically and with the file's permissions;
// nothing is written when it already stands so. When nothing else changed since `saved` was read, the file gets
// its text of then back (Claude Code lays out the whole file anew when it saves the model); else every other entry
// stays as it is, in its order. False when the settings could not be read or written.
bool restore(const Saved& saved);

}  // namespace murvo::DefaultModel
