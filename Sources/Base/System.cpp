/*
 * Reads environment variables and password entries, and quotes text for a POSIX shell. Both user
 * queries pass a reentrant getpw call to one helper, which owns the buffer, retries when it is too
 * small and copies the strings out. shellWord only decides whether quoting is needed and leaves
 * the quoting to quotedShellWord.
 */
#include "Base/System.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace murvo::System {

namespace {

template <class Lookup>
std::optional<UserEntry> lookUp(Lookup lookup) {
  std::vector<char> buffer(4096);
  while (true) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer was too small: it grows from 4096 bytes by factors of four up to
    // 1048576, where retrying ends.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    // A missing user is reported as rc 0 with a null `found`.
    if (rc != 0 || !found) return std::nullopt;
    // The entry's strings point into `buffer`, so they are copied before it goes.
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    return UserEntry{text(found->pw_name), text(found->pw_dir), text(found->pw_gecos)};
  }
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<UserEntry> currentUser() {
  uid_t uid = getuid();
  return lookUp([uid](passwd* entry, char* buffer, size_t size, passwd** found) {
    return getpwuid_r(uid, entry, buffer, size, found);
  });
}

std::optional<UserEntry> user(const std::string& name) {
  return lookUp([&name](passwd* entry, char* buffer, size_t size, passwd** found) {
    return getpwnam_r(name.c_str(), entry, buffer, size, found);
  });
}

std::string shellWord(std::string_view value) {
  auto plain = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '/' || c == '-';
  };
  // An empty value must be quoted, or the shell would see no word.
  bool allPlain = !value.empty();
  for (unsigned char c : value) allPlain = allPlain && plain(c);
  if (allPlain) return std::string(value);
  return quotedShellWord(value);
}

std::string quotedShellWord(std::string_view value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace murvo::System
