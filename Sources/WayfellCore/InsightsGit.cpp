/*
 * Lists the changed or recent files of a project folder together with its branch. load runs git
 * status and hands the text to parseStatus, which turns each file line into an entry. When run
 * gives nothing, for whatever reason, load falls back to recentFiles, a bounded walk of the
 * folder. Both ways take their dates from modificationDate and end in sortNewestFirst, so the
 * order is the same either way. No state is kept between calls.
 */
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "Base/Subprocess.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo::GitReader {

namespace {

namespace fs = std::filesystem;

std::optional<Dates::Milliseconds> modificationDate(const std::string& path) {
  struct stat info {};
  // lstat dates a link itself, not its target. A deleted file, which git status still lists, fails
  // here and so has no date.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  // Rounds down to whole milliseconds: 12 s and 345678900 ns become 12345 ms.
  return Dates::Milliseconds(std::chrono::floor<std::chrono::milliseconds>(since));
}

// Newest first; files without a date last, each group in its given order.
void sortNewestFirst(std::vector<GitFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const GitFile& a, const GitFile& b) {
    // Two undated files compare as equal, which keeps the ordering strict and leaves their order
    // to the stable sort.
    if (!b.modified) return a.modified.has_value();
    return a.modified && *a.modified > *b.modified;
  });
}

std::string trimmed(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

std::string branchName(std::string_view text) {
  // Git forbids two dots in a row in branch names, so "..." can only start the upstream part:
  // "main...origin/main [ahead 1]" gives "main".
  std::string branch(text.substr(0, text.find("...")));
  constexpr std::string_view noCommits = "No commits yet on ";
  for (auto pos = branch.find(noCommits); pos != std::string::npos; pos = branch.find(noCommits, pos))
    branch.erase(pos, noCommits.size());
  return branch;
}

// Needs at least four characters: two status columns, a space and the path. "R  old.txt ->
// new.txt" gives status "R" and path "new.txt", as the new name is the one that can be dated.
GitFile fileEntry(std::string_view line, const std::string& projectPath) {
  const std::string code = trimmed(line.substr(0, 2), " \t");
  std::string_view path = line.substr(3);
  if (auto arrow = path.find(" -> "); arrow != std::string_view::npos) path = path.substr(arrow + 4);
  GitFile file;
  file.path = trimmed(path, "\"");
  file.status = code == "??" ? "?" : code.substr(0, code.empty() ? 0 : 1);
  file.modified = modificationDate(projectPath + "/" + file.path);
  return file;
}

}  // namespace

std::optional<std::string> run(const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
  std::vector<std::string> argv{"/usr/bin/git"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Subprocess::Options options;
  options.timeout = timeout;
  const auto result = Subprocess::run(argv, options);
  if (!result.ok() || !Text::isValidUTF8(result.out)) return std::nullopt;
  return result.out;
}

GitInfo parseStatus(std::string_view output, const std::string& projectPath) {
  GitInfo info;
  info.isRepo = true;
  while (!output.empty()) {
    const auto end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.starts_with("## ")) info.branch = branchName(line.substr(3));
    else if (line.size() >= 4) info.files.push_back(fileEntry(line, projectPath));
  }
  sortNewestFirst(info.files);
  info.loadedAt = currentTime();
  return info;
}

GitInfo load(const std::string& projectPath) {
  // No safe.directory override: a repository git refuses to read counts as no repository. Optional
  // locks and the file-system monitor stay off so that reading never writes or starts a daemon.
  const auto output = run({"--no-optional-locks", "-c", "core.fsmonitor=false", "-C", projectPath, "status",
                           "--porcelain=v1", "-b", "-uall"},
                          std::chrono::seconds(20));
  if (output) return parseStatus(*output, projectPath);
  return GitInfo{false, std::nullopt, recentFiles(projectPath, 8), currentTime()};
}

std::vector<GitFile> recentFiles(const std::string& folder, std::size_t limit) {
  static const std::array<std::string_view, 8> skipped = {"node_modules", "vendor", ".git",        ".build",
                                                          "dist",         "build",  "DerivedData", "__pycache__"};
  std::vector<GitFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool hidden = name.starts_with(".");
    // depth() is 0 directly in the folder, so a/b/c/d/e.txt at depth 4 is taken and anything
    // deeper is not.
    if (hidden || std::find(skipped.begin(), skipped.end(), name) != skipped.end() || it.depth() + 1 > 5) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    // A link to a directory is listed as an entry; the iterator does not descend into it.
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) continue;
    files.push_back({"", it->path().lexically_relative(folder).string(), modificationDate(it->path().string())});
    if (files.size() > 3000) break;
  }
  sortNewestFirst(files);
  if (files.size() > limit) files.resize(limit);
  return files;
}

}  // namespace murvo::GitReader
