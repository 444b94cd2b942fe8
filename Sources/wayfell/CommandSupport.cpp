/*
 * Gives the helper's commands their common input, output and argument handling. Input is read from
 * a descriptor up to a limit, and output passes through a control-character filter before it is
 * written. currentProject ties the argument and directory functions together to find the project a
 * command is about.
 */
#include "wayfell/CommandSupport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <limits>

#include "Base/Text.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo::helper {

bool isOneOf(std::string_view word, const Words& words) {
  // An empty word never matches, even if the list contains one.
  return !word.empty() && std::find(words.begin(), words.end(), word) != words.end();
}

ReadOutcome readAtMost(int fd, std::size_t limit, std::string& text) {
  // Small: the inputs are mostly hook and status-line events of a few hundred bytes, and every page of stack
  // that a large buffer pushes the calls below it into costs a page fault at start-up.
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // The limit is checked before appending, so `text` never grows past it; on tooLarge it holds
      // only the chunks that still fitted.
      if (text.size() + static_cast<size_t>(n) > limit) return ReadOutcome::tooLarge;
      text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n == 0 ? ReadOutcome::whole : ReadOutcome::failed;
    }
  }
}

std::string readAll(int fd) {
  std::string data;
  // The outcome is dropped: after a read error the caller gets what had arrived until then.
  readAtMost(fd, std::numeric_limits<std::size_t>::max(), data);
  return data;
}

std::optional<std::string> readClaudeInput() {
  std::string input;
  if (readAtMost(STDIN_FILENO, claudeInputLimit, input) != ReadOutcome::whole) return std::nullopt;
  return input;
}

bool printLine(std::string_view text) {
  std::string line = Text::withoutControls(text, Text::KeptControls::tabAndLineFeed);
  line += '\n';
  return writeAll(STDOUT_FILENO, line);
}

void printError(std::string_view text) {
  std::string line = Text::withoutControls(text, Text::KeptControls::tabAndLineFeed);
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

std::string workingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return "/";
  // Cuts the buffer at the terminating zero; otherwise the path would carry its padding along.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    // Compares addresses, not contents, so a later part equal to the first still gets its
    // separator.
    if (&part != &parts.front()) text += separator;
    text += part;
  }
  return text;
}

std::vector<std::string> option(std::string_view name, const Args& args) {
  std::vector<std::string> values;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      values.push_back(args[i + 1]);
      // Skips the value, so a value that equals the option's name is not read as another option. A
      // name at the very end has no value and is ignored.
      ++i;
    }
  }
  return values;
}

namespace {

// A relative --project folder names the folder below the working directory, so "." and its full path are one project.
std::string absoluteFolder(const std::string& folder) {
  if (folder.empty() || folder.starts_with('/') || folder.starts_with('~')) return folder;
  auto path = (std::filesystem::path(workingDirectory()) / folder).lexically_normal().string();
  // Normalizing "." below /a/b leaves "/a/b/"; without this cut it would differ from the full
  // path.
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

ProjectRef currentProject(const Args& args) {
  auto config = WayfellConfig::load();
  std::string folder;
  // An explicit folder comes first, then that of the Claude session this process runs under, then
  // the working directory. An empty --project value skips the session and goes straight to the
  // working directory.
  if (auto given = option("--project", args); !given.empty()) {
    folder = absoluteFolder(given.front());
  } else if (auto claude = ProcessUtil::findClaudeAncestor(ProcessUtil::ownParent())) {
    if (auto session = ClaudeSessionReader::session(*claude)) folder = session->cwd;
  }
  if (folder.empty()) folder = workingDirectory();
  return ProjectResolver::resolve(folder, config.projectRoots);
}

}  // namespace murvo::helper
