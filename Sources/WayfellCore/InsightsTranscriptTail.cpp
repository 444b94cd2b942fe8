/*
 * Reads the end of a session's transcript, one JSON object per line, to tell which tool was used
 * last and how long only reading tools have been in use. lastAction and readOnlyStreak both go
 * through sessionTail, which finds the file by session id and working directory and cuts its tail
 * into lines, then through toolLineContent, which picks out the lines with tool uses. Since only
 * the tail is read, the answers cover recent lines and not a whole long session. Nothing is
 * cached; each call reads the file again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::TranscriptReader {

namespace {

// The quotes are part of the search. Inside a JSON string they would be escaped, so text that
// merely quotes this word does not match.
constexpr std::string_view toolUseWord = R"("tool_use")";

// The complete lines among the last `bytes` of the file. A tail that starts inside the file drops its
// first, cut line (which may begin inside a character); nothing when the rest is not valid UTF-8.
std::optional<std::vector<std::string>> tailLines(const std::filesystem::path& file, std::size_t bytes) {
  const int fd = AtomicFile::openRegularFile(file);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
  // A file of 100000 bytes with a tail of 96000 starts at 4000; a shorter file is read from 0, and
  // no line is cut from it.
  const off_t start = size > static_cast<off_t>(bytes) ? size - static_cast<off_t>(bytes) : 0;
  ::lseek(fd, start, SEEK_SET);
  std::string content;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  std::string_view rest = content;
  // The start may fall anywhere in a line, so everything up to the first break goes. Without a
  // break the tail lies inside one long line and yields no lines, which is not a failure.
  if (start > 0) {
    const auto firstBreak = rest.find('\n');
    rest = firstBreak == std::string_view::npos ? std::string_view{} : rest.substr(firstBreak + 1);
  }
  if (!Text::isValidUTF8(rest)) return std::nullopt;
  std::vector<std::string> lines;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) lines.emplace_back(line);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::string>> sessionTail(std::string_view sessionId, std::string_view cwd,
                                                    std::size_t bytes) {
  auto path = transcriptPath(sessionId, cwd);
  if (!path) return std::nullopt;
  return tailLines(*path, bytes);
}

// The message content of a line that mentions a tool use: its list of objects, when it has one. The
// line's value is kept in `object` and the content is looked at in place there: a copy would recurse
// as deep as the line is nested.
const Json* toolLineContent(const std::string& line, Json& object) {
  // The text search spares decoding lines that cannot hold a tool use.
  if (line.find(toolUseWord) == std::string::npos) return nullptr;
  auto value = JSONIO::decode(line);
  if (!value || !value->is_object()) return nullptr;
  // Moved before the lookups, because the returned pointer refers into object and is valid only as
  // long as the caller keeps it unchanged.
  object = std::move(*value);
  auto message = object.find("message");
  if (message == object.end() || !message->is_object()) return nullptr;
  auto content = message->find("content");
  if (content == message->end() || !content->is_array()) return nullptr;
  if (!std::all_of(content->begin(), content->end(), [](const Json& e) { return e.is_object(); })) return nullptr;
  return &*content;
}

bool isToolUse(const Json& element) {
  auto type = element.find("type");
  return type != element.end() && type->is_string() && *type == "tool_use";
}

std::optional<std::string> stringOf(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// "src/lib/" gives "lib", a name without a slash is returned whole, and a path of slashes alone
// gives "/".
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == "/") return "/";
  return std::string(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
}

std::string firstNonEmptyLine(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end != 0) return std::string(text.substr(0, end));
    text.remove_prefix(1);
  }
  return {};
}

// The first key present as a string wins, even with an empty value; describe then shows the bare
// tool name.
std::string detailOf(const Json& input, std::string_view cwd) {
  if (auto command = stringOf(input, "command")) return firstNonEmptyLine(*command);
  if (auto file = stringOf(input, "file_path")) {
    // The slash keeps sibling folders apart: with cwd /w/app, /w/app/src/a.cpp becomes src/a.cpp,
    // while /w/app2/b.cpp becomes b.cpp.
    const std::string prefix = std::string(cwd) + "/";
    return file->starts_with(prefix) ? file->substr(prefix.size()) : lastPathComponent(*file);
  }
  for (auto key : {"pattern", "url", "description"})
    if (auto value = stringOf(input, key)) return *value;
  return {};
}

// A time stamp with a fraction of a second, as the streak accepts it.
std::optional<Dates::Milliseconds> fractionalTimestamp(const Json& line) {
  auto text = stringOf(line, "timestamp");
  // Date and time to the second fill indexes 0 to 18, so a fraction must begin at 19; the size
  // test keeps that index in range.
  if (!text || text->size() < 20 || (*text)[19] != '.') return std::nullopt;
  return Dates::parseISO8601Fractional(*text);
}

}  // namespace

// Matches whole names, case included. A tool not listed here ends a streak in readOnlyStreak, so a
// new reading tool has to be added to count.
bool isReadOnlyTool(std::string_view name) {
  static const std::array<std::string_view, 13> tools = {"Read",
                                                         "Grep",
                                                         "Glob",
                                                         "LS",
                                                         "WebSearch",
                                                         "WebFetch",
                                                         "NotebookRead",
                                                         "ToolSearch",
                                                         "TaskList",
                                                         "TaskGet",
                                                         "TaskOutput",
                                                         "ListMcpResourcesTool",
                                                         "ReadMcpResourceTool"};
  return std::find(tools.begin(), tools.end(), name) != tools.end();
}

std::optional<std::filesystem::path> transcriptPath(std::string_view sessionId, std::string_view cwd) {
  // Only an id that is already a plain file name may become part of the path.
  if (Paths::safeFileName(sessionId) != sessionId) return std::nullopt;
  return Paths::claudeProjects() / ProjectResolver::claudeProjectDirName(cwd) / (std::string(sessionId) + ".jsonl");
}

std::string describe(std::string_view name, const Json& input, std::string_view cwd) {
  std::string detail = input.is_object() ? detailOf(input, cwd) : std::string();
  if (detail.empty()) return std::string(name);
  // Cuts a length of 71 or more to 69 plus the ellipsis; a detail of exactly 70 stays whole.
  if (Text::length(detail) > 70) detail = Text::prefix(detail, 69) + "\u2026";
  return std::string(name) + ": " + detail;
}

std::optional<std::string> lastAction(std::string_view sessionId, std::string_view cwd) {
  auto lines = sessionTail(sessionId, cwd, 96000);
  if (!lines) return std::nullopt;
  static const Json noInput = Json::object();
  // Goes from the newest line back, and inside a line from its last element, so the first hit is
  // the latest use.
  for (auto line = lines->rbegin(); line != lines->rend(); ++line) {
    Json object;
    const Json* content = toolLineContent(*line, object);
    if (!content) continue;
    for (auto element = content->rbegin(); element != content->rend(); ++element) {
      if (!isToolUse(*element)) continue;
      const std::string name = stringOf(*element, "name").value_or(L("Werkzeug", "Tool"));
      auto input = element->find("input");
      const Json& arguments = input != element->end() && input->is_object() ? *input : noInput;
      return describe(name, arguments, cwd);
    }
  }
  return std::nullopt;
}

std::optional<ReadOnlyStreak> readOnlyStreak(std::string_view sessionId, std::string_view cwd) {
  auto lines = sessionTail(sessionId, cwd, 400000);
  if (!lines) return std::nullopt;
  std::vector<std::pair<Dates::Milliseconds, std::string>> uses;
  for (const auto& line : *lines) {
    Json object;
    const Json* content = toolLineContent(line, object);
    if (!content) continue;
    auto time = fractionalTimestamp(object);
    if (!time) continue;
    for (const auto& element : *content)
      if (isToolUse(element)) uses.emplace_back(*time, stringOf(element, "name").value_or(""));
  }
  if (uses.empty()) return std::nullopt;
  // Both times start at the newest use. For Edit, Read, Grep the loop counts Grep and Read, stops
  // at Edit, and since ends as the time of Read.
  ReadOnlyStreak streak{uses.back().first, uses.back().first, 0};
  for (auto use = uses.rbegin(); use != uses.rend() && isReadOnlyTool(use->second); ++use) {
    ++streak.count;
    streak.since = use->first;
  }
  if (streak.count == 0) return std::nullopt;
  return streak;
}

}  // namespace murvo::TranscriptReader
