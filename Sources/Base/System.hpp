#pragma once
// The process environment and the password database, read safely (unset, empty and missing entries
// all come back as nothing).
#include <optional>
#include <string>
#include <string_view>

namespace murvo::System {

// The value of an environment variable that is set and not empty.
std::optional<std::string> environment(const char* name);

// One entry of the password database.
struct UserEntry {
  std::string name;
  std::string home;
  std::string gecos;  // comma-separated; the first field is the full name
};
// The entry of the user the process runs as.
std::optional<UserEntry> currentUser();
// The entry of the user with this login name.
std::optional<UserEntry> user(const std::string& name);

// `value` as one POSIX shell word taken literally: unchanged when it holds only [A-Za-z0-9._:/-] (and is not
// empty), else as `quotedShellWord` gives it. Brackets are quoted: a shell reads "opus[1m]" as a file pattern.
std::string shellWord(std::string_view value);
// `value` in single quotes with each quote written as '\'': one word that no shell expands.
std::string quotedShellWord(std::string_view value);

}  // namespace murvo::System
