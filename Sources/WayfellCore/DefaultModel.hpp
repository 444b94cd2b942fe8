#pragma once
// The default model of new Claude Code sessions, the "model" entry of ~/.claude/settings.json. Claude Code saves
// the model that a session switches to as this default; a switch that the application makes for one session puts
// the user's own default back.
#include <optional>
#include <string>
#include <string_view>

namespace murvo::DefaultModel {

// The settings as they stand: the file's text, and the entry's JSON text (none when there is no such entry).
struct Saved {
  std::optional<std::string> file;  // none when it could not be read
  std::optional<std::string> model;
};
Saved read();

enum class Restore {
  done,              // the entry stands as it was (put back, or never changed)
  keptOtherDefault,  // the entry names neither the saved model nor the switched-to one: a default set since stays
  unreadable,        // the settings are missing, too large, nested too deep or no JSON object: left untouched
  notWritten,        // the file could not be written, or another program kept changing it
};
// Puts the entry back as it was (removes it when there was none) while it names the model `switchedTo` (any
// entry whose text holds that name, in any letter case), atomically and with the file's permissions; nothing is
// written when it already stands so. When nothing else changed since `saved` was read, the file gets its text of
// then back (Claude Code lays out the whole file anew when it saves the model); else every other entry stays as it
// is, in its order. A change that another program makes to the file meanwhile is never overwritten: the file is
// replaced only while it holds the text this read, else read again.
Restore restore(const Saved& saved, std::string_view switchedTo);

}  // namespace murvo::DefaultModel
