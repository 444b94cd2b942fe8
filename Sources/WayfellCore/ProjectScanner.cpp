/*
 * Lists project folders on disk, matches them with Claude Code's transcript folders to date their
 * latest activity, and extracts open steps from Markdown plans. Folder paths are built as
 * normalised root plus name, the same form resolve gives, so results of both can be compared. A
 * plan path from docFiles can go to nextStepsFromFile, which hands the text to a line-by-line
 * walker. Folders and files that cannot be read count as absent instead of raising an error.
 */
#include "WayfellCore/ProjectScanner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace ProjectScanner {

std::vector<ProjectRef> projectFolders(const std::vector<std::string>& roots) {
  std::vector<ProjectRef> folders;
  for (auto& configured : roots) {
    std::string root = ProjectResolver::normalize(configured);
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code typeError;
      // is_directory follows links, so a link to a folder passes it and needs the second test; an
      // entry whose type cannot be read is left out.
      if (!it->is_directory(typeError) || it->is_symlink(typeError) || typeError) continue;
      folders.push_back(ProjectRef{name, root + "/" + name});
    }
  }
  auto locale = L10n::locale();
  // The sort is stable, so names that compare equal, such as "App" and "app", stay in the order of
  // the roots they came from.
  std::stable_sort(folders.begin(), folders.end(), [&](const ProjectRef& a, const ProjectRef& b) {
    return Text::localizedCaseInsensitiveCompare(a.name, b.name, locale) < 0;
  });
  return folders;
}

namespace {

std::optional<std::chrono::system_clock::time_point> modificationTime(const fs::path& file) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

std::optional<std::chrono::system_clock::time_point> newestTranscript(const fs::path& folder) {
  std::optional<std::chrono::system_clock::time_point> newest;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".jsonl") continue;
    auto time = modificationTime(it->path());
    if (time && (!newest || *time > *newest)) newest = time;
  }
  return newest;
}

}  // namespace

std::map<std::string, std::chrono::system_clock::time_point> recentActivity(const std::vector<ProjectRef>& folders,
                                                                            int days,
                                                                            std::chrono::system_clock::time_point now) {
  std::map<std::string, std::string> pathByDirName;
  // The directory name cannot be turned back into a path, since "/srv/my.app" and "/srv/my-app"
  // both give "-srv-my-app". The known folders are encoded instead and looked up by that name;
  // when two share one, the later folder takes it.
  for (auto& folder : folders) pathByDirName[ProjectResolver::claudeProjectDirName(folder.path)] = folder.path;
  // Widened before multiplying, because 25000 days of 86400 seconds already exceed a 32-bit int.
  auto cutOff = now - std::chrono::seconds(static_cast<long long>(days) * 86400);

  std::map<std::string, std::chrono::system_clock::time_point> result;
  std::error_code error;
  for (fs::directory_iterator it(Paths::claudeProjects(), error), end; !error && it != end; it.increment(error)) {
    auto mapped = pathByDirName.find(it->path().filename().string());
    if (mapped == pathByDirName.end()) continue;
    auto newest = newestTranscript(it->path());
    if (newest && *newest > cutOff) result[mapped->second] = *newest;
  }
  return result;
}

DocFiles docFiles(const std::string& projectPath) {
  auto existing = [&](std::string_view name) -> std::optional<std::string> {
    std::string path = projectPath + "/" + std::string(name);
    std::error_code error;
    if (fs::exists(path, error)) return path;
    return std::nullopt;
  };
  return {existing(planFileName), existing(changelogFileName)};
}

}  // namespace ProjectScanner

namespace PlanParser {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Deletes each occurrence and searches on from the cut. The searched text must not be empty, or
// the loop would never end.
std::string replaceAll(std::string text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

// Reduces inline Markdown to its visible text: "**[Setup](a.md)** with `make`" becomes "Setup with
// make".
std::string cleaned(std::string_view text) {
  static const Regex markdownLink("\\[([^\\]]+)\\]\\([^)]+\\)");
  std::string out = replaceAll(replaceAll(std::string(text), "**"), "`");
  return Text::trimWhitespace(markdownLink.replace(out, "$1"));
}

// The body of a list item, when the trimmed line is one.
std::optional<std::string> itemBody(const std::string& trimmed) {
  static const Regex numbered("^\\d+[.)]\\s+");
  if (startsWith(trimmed, "- ") || startsWith(trimmed, "* ")) return Text::trimWhitespace(trimmed.substr(2));
  if (auto match = numbered.firstMatch(trimmed)) return Text::trimWhitespace(trimmed.substr(match->end));
  return std::nullopt;
}

size_t indentation(std::string_view line) {
  size_t count = 0;
  while (count < line.size() && (line[count] == ' ' || line[count] == '\t')) ++count;
  return count;
}

bool isOpenSectionTitle(const std::string& title) {
  return std::any_of(std::begin(openSectionWords), std::end(openSectionWords),
                     [&](std::string_view word) { return title.find(word) != std::string::npos; });
}

// Takes the lines in order until line() returns false; finish() then hands over the steps and may
// be called only once, as it moves them out.
class Walker {
 public:
  explicit Walker(size_t max) : max_(max) {}

  // False once the walk stops.
  bool line(const std::string& raw) {
    std::string trimmed = Text::trimWhitespace(raw);
    if (startsWith(trimmed, "#")) return heading(trimmed);
    if (!collecting_) return true;
    if (trimmed.empty()) {
      justAdded_ = false;
      return true;
    }
    if (auto body = itemBody(trimmed)) return item(*body, indentation(raw));
    // Joins a wrapped line to the step above it. The length is tested before appending, so a step
    // can grow past 199 characters here; finish() shortens it.
    if (justAdded_ && Text::length(steps_.back()) <= 199) steps_.back() += " " + cleaned(trimmed);
    return true;
  }

  // A step of 180 characters stays whole; one of 181 becomes 177 characters and an ellipsis.
  std::vector<std::string> finish() {
    for (auto& step : steps_)
      if (Text::length(step) > 180) step = Text::prefix(step, 177) + "…";
    return std::move(steps_);
  }

 private:
  bool heading(const std::string& trimmed) {
    size_t hashes = trimmed.find_first_not_of('#');
    if (hashes == std::string::npos) hashes = trimmed.size();
    justAdded_ = false;
    // A deeper heading belongs to the open section: "### API" below "## Next" keeps collecting.
    if (matched_ && hashes > level_) return true;
    // A heading of the same or a higher level ends the walk only when steps were found; after an
    // empty section the search goes on.
    if (matched_ && !steps_.empty()) return false;
    matched_ = collecting_ = isOpenSectionTitle(Text::lowercased(trimmed.substr(hashes)));
    if (matched_) level_ = hashes;
    return true;
  }

  bool item(const std::string& body, size_t indent) {
    // Sub-items are skipped, and clearing the flag keeps their wrapped lines from being joined to
    // the parent step.
    if (indent >= 2) {
      justAdded_ = false;
      return true;
    }
    // Tested when a further item arrives, not right after the last push, so the last step can
    // still take its wrapped lines.
    if (steps_.size() >= max_) return false;
    if (startsWith(body, "[x]") || startsWith(body, "[X]")) {
      justAdded_ = false;
      return true;
    }
    std::string text = cleaned(startsWith(body, "[ ]") ? Text::trimWhitespace(body.substr(3)) : body);
    if (!text.empty()) {
      steps_.push_back(std::move(text));
      justAdded_ = true;
    }
    return true;
  }

  size_t max_;
  std::vector<std::string> steps_;
  // justAdded_ is true only after a push, which guarantees that steps_.back() exists where line()
  // uses it.
  bool collecting_ = false, matched_ = false, justAdded_ = false;
  size_t level_ = 0;
};

}  // namespace

std::vector<std::string> nextSteps(std::string_view text, size_t max) {
  Walker walker(max);
  for (auto& line : Text::splitLines(text))
    if (!walker.line(line)) break;
  return walker.finish();
}

std::vector<std::string> nextStepsFromFile(const fs::path& file, size_t max) {
  auto text = AtomicFile::read(file);
  if (!text || !Text::isValidUTF8(*text)) return {};
  return nextSteps(*text, max);
}

}  // namespace PlanParser
}  // namespace murvo
