#include "wayfell/Statusline.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "Base/JSONInput.hpp"
#include "Base/Subprocess.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/PreviousStatusLine.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo::helper {

namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view faint = "\x1b[2m";
constexpr std::string_view magenta = "\x1b[35m";
constexpr std::string_view cyan = "\x1b[36m";
constexpr std::string_view yellow = "\x1b[33m";

// Tests on a loaded machine give the previous command more time: a sanitized helper as the previous command may not
// even start within the 3 s.
constexpr const char* previousCommandTimeoutForTests = "WAYFELL_TEST_PREVIOUS_STATUSLINE_SECONDS";

// The segment's texts come from stored records, folder names and rate-limit keys: without any control character
// they can neither drive the terminal nor break the status line into several lines.
std::string coloured(std::string_view colour, const std::string& text) {
  return std::string(colour) + Text::withoutControls(text) + std::string(reset);
}

// At most `limit` user-perceived characters: longer texts keep limit-1 and get an ellipsis.
std::string shortened(const std::string& text, size_t limit) {
  if (Text::length(text) <= limit) return text;
  return Text::prefix(text, limit - 1) + "…";
}

const nlohmann::json* objectField(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

std::string sessionFolder(const nlohmann::json& input) {
  if (const auto* workspace = objectField(input, "workspace")) {
    if (auto dir = stringField(*workspace, "project_dir")) return *dir;
    if (auto dir = stringField(*workspace, "current_dir")) return *dir;
  }
  if (auto cwd = stringField(input, "cwd")) return *cwd;
  return workingDirectory();
}

// Stores the input's limits and metrics; gives the limits usage.json holds, when it had to be read for that.
std::optional<std::optional<UsageSnapshot>> recordUsageAndMetrics(const nlohmann::json& input) {
  std::optional<std::optional<UsageSnapshot>> stored;
  if (const auto* rateLimits = objectField(input, "rate_limits"))
    stored = UsageStore::merge(UsageStore::parse(*rateLimits, currentTime()));
  if (auto metrics = MetricsStore::parse(input)) MetricsStore::save(*metrics);
  return stored;
}

bool showUsageInStatusLine(const WayfellConfig& config) {
  if (config.statusLineUsage) return *config.statusLineUsage;
  return !config.statusLineOriginal.has_value();
}

// What tells a session apart from others of its project: its name in Claude Code, else the start of its id.
std::string sessionLabel(const ClaudeSession& session) {
  constexpr std::size_t shortIdLength = 8;
  if (session.name && !Text::trimWhitespace(*session.name).empty()) return *session.name;
  return session.sessionId.substr(0, shortIdLength);
}

// The project's name of each session; a name that several sessions share is followed by the session's label.
std::vector<std::string> distinctNames(const std::vector<const ClaudeSession*>& sessions, const WayfellConfig& config) {
  std::vector<std::string> names;
  std::map<std::string, int> uses;
  for (const ClaudeSession* session : sessions) {
    names.push_back(ProjectResolver::resolve(session->cwd, config.projectRoots).name);
    ++uses[names.back()];
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (uses[names[i]] > 1) names[i] += " (" + sessionLabel(*sessions[i]) + ")";
  return names;
}

std::optional<std::string> waitingSessionsText(const std::optional<std::string>& ownSession,
                                               const WayfellConfig& config) {
  std::vector<ClaudeSession> running = ClaudeSessionReader::running();
  std::vector<const ClaudeSession*> waiting;
  for (const auto& session : running) {
    if (ownSession && session.sessionId == *ownSession) continue;
    if (session.isBusy()) continue;
    waiting.push_back(&session);
  }
  std::vector<std::string> names = distinctNames(waiting, config);
  if (names.empty()) return std::nullopt;
  if (names.size() == 1) return "⚠ " + names.front() + " " + L("wartet auf dich", "is waiting for you");
  std::string text = "⚠ " + std::to_string(names.size()) + " " + L("warten auf dich: ", "waiting for you: ");
  text += join(std::vector<std::string>(names.begin(), names.begin() + std::min<size_t>(3, names.size())), ", ");
  if (names.size() >= 4) text += " …";
  return text;
}

// The first line that a line break ends, after any leading ones; nothing when none ends within the text.
std::string firstLine(std::string_view text) {
  auto scalars = Text::toUTF32(text);
  size_t begin = 0;
  while (begin < scalars.size() && Text::isNewline(scalars[begin])) ++begin;
  size_t end = begin;
  while (end < scalars.size() && !Text::isNewline(scalars[end])) ++end;
  if (end == scalars.size()) return {};
  return Text::fromUTF32(std::u32string_view(scalars).substr(begin, end - begin));
}

// Removes line breaks (not spaces or tabs) from both ends.
std::string trimmedLineBreaks(std::string_view text) {
  auto scalars = Text::toUTF32(text);
  size_t begin = 0, end = scalars.size();
  while (begin < end && Text::isNewline(scalars[begin])) ++begin;
  while (end > begin && Text::isNewline(scalars[end - 1])) --end;
  return Text::fromUTF32(std::u32string_view(scalars).substr(begin, end - begin));
}

double previousCommandSeconds() {
  const double limit = std::chrono::duration<double>(PreviousStatusLine::timeLimit).count();
  const char* seconds = std::getenv(previousCommandTimeoutForTests);
  if (!seconds) return limit;
  char* end = nullptr;
  double value = std::strtod(seconds, &end);
  return end != seconds && *end == '\0' && std::isfinite(value) && value > 0 ? value : limit;
}

std::optional<std::string> previousLine(const std::string& input, const WayfellConfig& config) {
  if (std::getenv(PreviousStatusLine::wrappedMarker)) return std::nullopt;
  if (!config.statusLineOriginal || config.statusLineOriginal->empty()) return std::nullopt;
  auto line = trimmedLineBreaks(runShell(*config.statusLineOriginal, input, previousCommandSeconds()));
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

std::string runShell(const std::string& command, std::string_view input, double timeoutSeconds) {
  Subprocess::Options options;
  options.input = std::string(input);
  options.timeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(timeoutSeconds));
  options.killGrace = PreviousStatusLine::killGrace;
  options.setEnv[PreviousStatusLine::wrappedMarker] = "1";
  options.outputLimit = PreviousStatusLine::outputLimit;
  auto result = Subprocess::run({"/bin/sh", "-c", command}, options);
  if (result.spawnError != 0 || result.timedOut) return {};
  std::string out = result.outCut ? firstLine(result.out) : std::move(result.out);
  return Text::isValidUTF8(out) ? out : std::string();
}

std::string statusSegment(std::string_view bytes, const WayfellConfig& config) {
  auto input = JSONInput::parse(bytes);
  if (!input.is_object()) input = nlohmann::json::object();
  auto ownSession = stringField(input, "session_id");
  std::optional<std::optional<UsageSnapshot>> storedUsage;
  if (!input.empty()) storedUsage = recordUsageAndMetrics(input);
  auto project = ProjectResolver::resolve(sessionFolder(input), config.projectRoots);
  std::vector<std::string> parts;
  if (auto status = StatusStore::load(project)) {
    if (!status->nextSteps.empty()) parts.push_back(coloured(faint, "→ " + shortened(status->nextSteps.front(), 60)));
    if (status->waitingFor) parts.push_back(coloured(magenta, "⏳ " + shortened(*status->waitingFor, 40)));
  }
  if (showUsageInStatusLine(config)) {
    // usage.json as the merge left it, without reading it again
    auto usage = storedUsage ? UsageStore::current(*storedUsage) : UsageStore::load();
    if (usage) parts.push_back(coloured(cyan, UsageStore::shortText(usage->sortedLimits())));
  }
  if (auto waiting = waitingSessionsText(ownSession, config)) parts.push_back(coloured(yellow, *waiting));
  return join(parts, "   ");
}

void runStatusline(const Args& args) {
  // An input past the bound is read as none: the line still shows what the stores hold.
  std::string input = readClaudeInput().value_or("");
  auto config = WayfellConfig::load();
  L10n::setSetting(config.language);
  std::vector<std::string> lines;
  if (std::find(args.begin(), args.end(), "--wrap") != args.end())
    if (auto line = previousLine(input, config)) lines.push_back(*line);
  if (auto segment = statusSegment(input, config); !segment.empty()) lines.push_back(segment);
  writeAll(STDOUT_FILENO, join(lines, "\n"));
}

}  // namespace murvo::helper
