/*
 * Builds the paths in two families: those of the data directory hang from base(), which chooses
 * between the current and the legacy directory by what exists on disk, and those of Claude Code
 * hang from home(). Nothing is cached, so a move by migrateDataDir shows in the next call of
 * base(), while a path taken earlier still leads to the same place through the link, if that could
 * be made.
 */
#include "WayfellCore/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>

#include "Base/System.hpp"
#include "WayfellCore/Brand.hpp"

namespace murvo::Paths {

namespace {

bool itemExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A data directory made before it was private (0755) is closed once; when the user opens it again later, it
// stays as the user set it. The marker file inside says that the step is done.
void makePrivateOnce(const fs::path& root) {
  fs::path marker = root / ".private";
  // chmod follows symbolic links, so a root that is a link is left alone and the mode of its
  // target stays.
  if (itemExists(marker) || !isRealDirectory(root)) return;
  // Leaving before the marker is written lets the next call try again.
  if (::chmod(root.c_str(), privateFolderMode) != 0) return;
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

fs::path systemHome() {
  if (auto home = System::environment("HOME")) return *home;
  if (auto user = System::currentUser(); user && !user->home.empty()) return user->home;
  return "/";
}

fs::path home() {
  if (auto home = System::environment("WAYFELL_HOME")) return *home;
  return systemHome();
}

fs::path newBase() { return home() / Brand::dataDir; }
fs::path legacyBase() { return home() / Brand::legacyDataDir; }

fs::path base() {
  fs::path current = newBase();
  if (itemExists(current)) return current;
  fs::path legacy = legacyBase();
  // After a migration the old name is a link, which does not count here; without the current
  // directory the answer is then the current name, not the link.
  if (isRealDirectory(legacy)) return legacy;
  return current;
}

fs::path bin() { return base() / "bin"; }
fs::path cli() { return bin() / Brand::cli; }
fs::path legacyCLI() { return bin() / Brand::legacyCLI; }
fs::path live() { return base() / "live"; }
fs::path projects() { return base() / "projects"; }
fs::path config() { return base() / "config.json"; }
fs::path machineId() { return base() / "machine-id"; }
fs::path claudeDir() { return home() / ".claude"; }
fs::path claudeProjects() { return claudeDir() / "projects"; }
fs::path claudeSkills() { return claudeDir() / "skills"; }
fs::path claudeSettings() { return claudeDir() / "settings.json"; }
fs::path claudeSessions() { return claudeDir() / "sessions"; }

bool isDemo() { return System::environment("WAYFELL_DEMO") == "1"; }

void ensureDirs() {
  fs::path root = base();
  std::error_code ec;
  fs::create_directories(root.parent_path(), ec);
  // mkdir sets the private mode at creation and makes one level only, hence the parents first. A
  // new directory also gets its marker here, so a mode the user sets later is kept.
  if (::mkdir(root.c_str(), privateFolderMode) == 0 || errno == EEXIST) makePrivateOnce(root);
  for (const fs::path& dir : {root / "bin", root / "live", root / "projects"}) fs::create_directories(dir, ec);
}

std::optional<std::string> migrateDataDir() {
  fs::path current = newBase();
  fs::path legacy = legacyBase();
  if (itemExists(current) || !isRealDirectory(legacy)) return std::nullopt;
  std::error_code ec;
  fs::rename(legacy, current, ec);
  if (ec) return std::nullopt;
  // The target is absolute because a relative one would be resolved from the link's own folder.
  fs::create_directory_symlink(fs::absolute(current, ec), legacy, ec);
  return "Daten übernommen: " + legacy.string() + " → " + current.string();
}

std::string lastComponent(const std::string& path) {
  if (path == "/") return path;
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is returned;
  // "a/b/" gives an empty text.
  return path.substr(path.rfind('/') + 1);
}

std::string abbreviate(std::string_view path) {
  std::string h = withoutTrailingSlashes(home().string());
  if (path == h) return "~";
  // The slash must follow directly: with the home "/home/ann", "/home/ann/x" becomes "~/x" but
  // "/home/anna" stays.
  if (path.size() > h.size() && path.substr(0, h.size()) == h && path[h.size()] == '/')
    return "~" + std::string(path.substr(h.size()));
  return std::string(path);
}

std::string safeFileName(std::string_view name) {
  constexpr size_t maxLength = 80;
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  int32_t length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length && out.size() < maxLength;) {
    UChar32 c;
    // Moves i past one scalar and yields a negative value for malformed bytes, which fails the
    // ranges below. Each round adds one character, so "a é/b" becomes "a___b".
    U8_NEXT(bytes, i, length, c);
    bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out.empty() ? "_" : out;
}

bool isRealDirectory(const fs::path& url) {
  std::error_code ec;
  fs::file_status link = fs::symlink_status(url, ec);
  if (ec) return false;
  if (fs::is_symlink(link)) return false;
  return fs::is_directory(link);
}

}  // namespace murvo::Paths
