#include "wayfell/CommandTable.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "Base/Text.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Reports.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/DevCommands.hpp"
#include "wayfell/Feed.hpp"
#include "wayfell/Hook.hpp"
#include "wayfell/InstallCommands.hpp"
#include "wayfell/RelayAgent.hpp"
#include "wayfell/RelayDebugPhone.hpp"
#include "wayfell/RelayPair.hpp"
#include "wayfell/StatusCommands.hpp"
#include "wayfell/Statusline.hpp"
#include "wayfell/TodoCommands.hpp"
#include "wayfell/Usage.hpp"

namespace murvo::helper {

std::string readAll(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) data.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  return data;
}

bool printLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  return writeAll(STDOUT_FILENO, line);
}

void printError(std::string_view text) {
  std::string line(text);
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

std::string workingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return "/";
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
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

ProjectRef currentProject(const Args& args) {
  auto config = WayfellConfig::load();
  std::string folder;
  if (auto given = option("--project", args); !given.empty()) {
    folder = absoluteFolder(given.front());
  } else if (auto claude = ProcessUtil::findClaudeAncestor(ProcessUtil::ownParent())) {
    if (auto session = ClaudeSessionReader::session(*claude)) folder = session->cwd;
  }
  if (folder.empty()) folder = workingDirectory();
  return ProjectResolver::resolve(folder, config.projectRoots);
}

namespace {

int runInbox(const Args& args) {
  auto project = currentProject(args);
  if (args.size() >= 2 && args[0] == "add") {
    if (!InboxStore::add(args[1], project)) {
      printError(L("Fehler: Notiz nicht gespeichert: ", "Error: note not saved: ") + InboxStore::url(project).string());
      return exitFailure;
    }
    auto count = std::to_string(InboxStore::load(project).size());
    printLine(L("Notiz für " + project.name + " gespeichert (" + count + " offen).",
                "Note for " + project.name + " saved (" + count + " open)."));
    return exitOK;
  }
  auto notes = InboxStore::load(project);
  if (notes.empty()) {
    printLine(L("Keine Notizen für ", "No notes for ") + project.name + ".");
    return exitOK;
  }
  std::vector<std::string> lines;
  for (const auto& note : notes) lines.push_back("- " + note.text);
  printLine(join(lines, "\n"));
  return exitOK;
}

std::string readFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

int runReport(const Args& args) {
  auto project = currentProject(args);
  auto projectValues = option("--project", args);
  auto fileValues = option("--file", args);
  auto isOptionValue = [&](const std::string& word) {
    for (const auto* values : {&projectValues, &fileValues})
      for (const auto& value : *values)
        if (value == word) return true;
    return false;
  };
  std::string title;
  for (const auto& word : args) {
    if (word.starts_with("--") || isOptionValue(word)) continue;
    title = word;
    break;
  }
  if (title.empty()) {
    printError(L("Fehler: Titel fehlt", "Error: title missing") + " – murvo report \"Titel\" <<'MD' … MD");
    return exitUsage;
  }
  std::string markdown = fileValues.empty() ? readAll(STDIN_FILENO) : readFileText(fileValues.front());
  if (!Text::isValidUTF8(markdown)) markdown.clear();
  if (Text::trimWhitespaceAndNewlines(markdown).empty()) {
    printError(L("Fehler: Bericht ist leer", "Error: report is empty"));
    return exitUsage;
  }
  try {
    auto saved = ReportStore::save(project, title, markdown);
    printLine(L("Bericht gespeichert: ", "Report saved: ") + saved.title);
    return exitOK;
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
}

int runVersion() {
  printLine(Brand::version);
  return exitOK;
}

using Handler = int (*)(const Args&);

struct Command {
  std::initializer_list<std::string_view> words;
  Handler handler;
};

// Compared in this order; the first exact match runs. The entry point ends hook, show and statusline with 0.
const Command commandTable[] = {
    {{"hook"}, [](const Args&) { runHook(); return exitOK; }},
    {{"status"}, runStatus},
    {{"show"}, [](const Args& a) { runShow(a); return exitOK; }},
    {{"abschluss", "wrap-up-done"}, runWrapUpDone},
    {{"statusline"}, [](const Args& a) { runStatusline(a); return exitOK; }},
    {{"inbox"}, runInbox},
    {{"todo", "todos"}, runTodo},
    {{"report", "bericht"}, runReport},
    {{"job", "jobs", "lauf"}, runJob},
    {{"debug-index", "index"}, [](const Args&) { runDebugIndex(); return exitOK; }},
    {{"debug-git"}, [](const Args& a) { runDebugGit(a); return exitOK; }},
    {{"debug-console-send"}, WindowsConsole::main},
    {{"debug-console-read"}, WindowsConsole::readMain},
    {{"debug-console-key"}, WindowsConsole::keyMain},
    {{"install"}, runInstall},
    {{"feed"}, [](const Args&) -> int { Feed::run(); }},
    {{"version", "--version"}, [](const Args&) { return runVersion(); }},
    {{"uninstall"}, [](const Args&) { return runUninstall(); }},
    {{"setup"}, runSetup},
    {{"agent"}, RelayAgent::main},
    {{"pair"}, RelayPair::main},
    {{"debug-phone"}, RelayDebugPhone::main},
};

}  // namespace

int runMain(const Args& args) {
  std::string_view word = args.empty() ? std::string_view() : std::string_view(args.front());
  Args rest = args.empty() ? Args() : Args(args.begin() + 1, args.end());
  for (const auto& command : commandTable)
    for (auto candidate : command.words)
      if (candidate == word) return command.handler(rest);
  printLine(usageText());
  bool askedForHelp = args.empty() || word == "help" || word == "--help";
  return askedForHelp ? exitOK : exitUsage;
}

}  // namespace murvo::helper
