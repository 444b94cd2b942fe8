#pragma once
// Project identity: which project folder a working folder belongs to, the key that names its files,
// and the name of Claude Code's transcript folder for a path.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

struct ProjectRef {
  std::string name;  // the project folder's last path component
  std::string path;  // absolute, normalised

  // safeFileName(name) + "-" + shortHash(path): names the project's status, notes and report files.
  std::string key() const;

  bool operator==(const ProjectRef&) const = default;
};

namespace ProjectResolver {

// Expands a leading "~" or "~user" (system home, not WAYFELL_HOME) and drops trailing "/" (keeping "/").
std::string normalize(std::string_view path);
// The first-level folder below the first matching root, else the working folder itself.
ProjectRef resolve(std::string_view workingFolder, const std::vector<std::string>& roots);
// 32-bit FNV-1a of the UTF-8 bytes as eight lower-case hex digits.
std::string shortHash(std::string_view text);
// Every user-perceived character that is not a single ASCII letter or digit becomes one "-".
std::string claudeProjectDirName(std::string_view path);
// True when Claude Code keeps a conversation of the folder: a ".jsonl" transcript in its project folder.
bool hasClaudeHistory(const std::string& folder);

}  // namespace ProjectResolver
}  // namespace murvo

template <>
struct std::hash<murvo::ProjectRef> {
  std::size_t operator()(const murvo::ProjectRef& ref) const noexcept {
    std::size_t h = std::hash<std::string>{}(ref.name);
    return h ^ (std::hash<std::string>{}(ref.path) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
