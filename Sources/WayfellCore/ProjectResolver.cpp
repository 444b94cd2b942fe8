/*
 * Turns a working folder into a project identity and finds the history Claude Code keeps for it.
 * The folder and the roots pass through normalize before resolve compares them as plain text, so
 * both sides must be spelt alike. The resulting path feeds the hash behind the key, while a
 * second, lossy encoding of a path gives the folder name under which transcripts are looked up.
 */
#include "WayfellCore/ProjectResolver.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<std::string> homeOfUser(const std::string& name) {
  auto user = System::user(name);
  if (!user || user->home.empty()) return std::nullopt;
  return user->home;
}

// "~" and "~/…" stand for the system home folder, "~name/…" for that user's; an unknown user stays as written.
std::string expandTilde(std::string_view path) {
  if (!path.starts_with('~')) return std::string(path);
  size_t slash = path.find('/');
  // "~build/src" has its slash at 6, so the user is the 5 characters "build" and the rest keeps
  // its slash: "/src".
  std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  std::string rest(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
  auto home = user.empty() ? std::optional(Paths::systemHome().string()) : homeOfUser(user);
  if (!home) return std::string(path);
  std::string expanded = withoutTrailingSlashes(*home);
  // A home of "/" would otherwise turn "~/x" into "//x".
  if (expanded == "/" && !rest.empty()) return rest;
  return expanded + rest;
}

ProjectRef folderItself(const std::string& path) { return {Paths::lastComponent(path), path}; }

}  // namespace

std::string ProjectRef::key() const { return Paths::safeFileName(name) + "-" + ProjectResolver::shortHash(path); }

namespace ProjectResolver {

// Works on the text alone: relative parts, links and doubled inner slashes stay as they are.
std::string normalize(std::string_view path) { return withoutTrailingSlashes(expandTilde(path)); }

ProjectRef resolve(std::string_view workingFolder, const std::vector<std::string>& roots) {
  std::string p = normalize(workingFolder);
  for (const std::string& rawRoot : roots) {
    std::string root = normalize(rawRoot);
    // An empty root would pass the prefix test below for every absolute path and make "/srv/app"
    // the project "srv".
    if (root.empty() || root == "/") continue;
    if (p == root) return folderItself(p);
    // The slash check keeps "/work2/app" out of the root "/work".
    if (p.size() > root.size() && p.starts_with(root) && p[root.size()] == '/') {
      std::string_view rest = std::string_view(p).substr(root.size() + 1);
      size_t start = rest.find_first_not_of('/');
      if (start == std::string_view::npos) continue;
      std::string first(rest.substr(start, rest.find('/', start) - start));
      return {first, root + "/" + first};
    }
  }
  return folderItself(p);
}

std::string shortHash(std::string_view text) {
  std::uint32_t hash = 0x811c9dc5u;
  // The bytes must be unsigned: a sign-extended byte above 0x7f would also flip the upper 24 bits
  // of the hash.
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 16777619u;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, hash >>= 4) out[i] = digits[hash & 0xf];
  return out;
}

std::string claudeProjectDirName(std::string_view path) {
  std::string out;
  for (const std::string& character : Text::characters(path)) {
    // A multi-byte character becomes '\0', which lies in none of the ranges below, so it gives one
    // dash however many bytes it has.
    char c = character.size() == 1 ? character[0] : '\0';
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    out += keep ? character : "-";
  }
  return out;
}

bool hasClaudeHistory(const std::string& folder) {
  auto transcripts = Paths::claudeProjects() / claudeProjectDirName(folder);
  std::error_code error;
  for (std::filesystem::directory_iterator it(transcripts, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().ends_with(".jsonl")) return true;
  }
  return false;
}

}  // namespace ProjectResolver
}  // namespace murvo
