/*
 * Runs the transcript indexer and the git reader once, timed, and prints what they return as text.
 * The index run reports its progress while it works, then the totals, then today's projects. The
 * console commands share one function that checks their arguments before it answers that they need
 * Windows, so wrong usage gets the usage text instead.
 */
#include "wayfell/DevCommands.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "WayfellCore/Config.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo::helper {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string modelList(const std::map<std::string, std::int64_t>& byModel) {
  std::string text = "[";
  for (const auto& [model, tokens] : byModel) {
    // A size above 1 means that an entry already follows the bracket: a=5 and b=7 give ["a": 5,
    // "b": 7], an empty map [].
    if (text.size() > 1) text += ", ";
    text += "\"" + model + "\": " + std::to_string(tokens);
  }
  return text + "]";
}

void printToday(const TranscriptIndexData& index) {
  auto today = TranscriptIndex::dayKey(currentTime());
  printLine(fmt::format(fmt::runtime(L("Heute aktiv: {} Min.", "Active today: {} min")), index.activeMinutes(today)));
  auto day = index.days.find(today);
  if (day == index.days.end()) return;
  // The pointers refer into `index`, which must outlive them; sorting them leaves the index
  // untouched, and projects with equal minutes keep their order.
  std::vector<const ProjectDayStat*> projects;
  for (const auto& [path, stat] : day->second) projects.push_back(&stat);
  std::stable_sort(projects.begin(), projects.end(),
                   [](const auto* a, const auto* b) { return a->activeMinutes() > b->activeMinutes(); });
  for (const auto* stat : projects)
    printLine(fmt::format(
        fmt::runtime(L("  {}: {} Min. · {} Prompts · {} Tokens · {}", "  {}: {} min · {} prompts · {} tokens · {}")),
        stat->name, stat->activeMinutes(), stat->prompts, stat->totalTokens(), modelList(stat->byModel)));
}

// A non-empty decimal 32-bit signed integer with an optional sign.
bool isProcessId(const std::string& text) {
  std::string_view digits = text;
  if (digits.starts_with("+-")) return false;  // one sign only
  // std::from_chars takes a minus but no plus, so the plus is removed first; "+-5" would otherwise
  // pass as -5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed: "12a" stops early and fails, and 2147483648 is out of range.
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

int consoleCommand(const Args& args, size_t minimumArguments, std::string_view usage) {
  // The count is checked first, so `args[0]` is read only when it exists; this needs a minimum of
  // at least 1.
  if (args.size() < minimumArguments || !isProcessId(args[0])) {
    printError(usage);
    return exitUsage;
  }
  printError(L("Nur unter Windows", "Windows only"));
  return exitUsage;
}

}  // namespace

std::optional<std::string> IndexProgress::step(double fraction) {
  // NaN and infinities count as 0, because converting NaN to int is undefined.
  double bounded = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  int percent = static_cast<int>(bounded * 100);
  // Compares tens: 0.05 prints nothing, since 5 / 10 and the initial -1 / 10 both give 0. Then
  // 0.25 prints 25 %, and 0.28 stays silent.
  if (percent / 10 == remembered_ / 10) return std::nullopt;
  remembered_ = percent;
  return "… " + std::to_string(percent) + " %";
}

void runDebugIndex() {
  // Taken before the configuration loads, so the printed duration includes that.
  auto start = Clock::now();
  auto config = WayfellConfig::load();
  IndexProgress progress;
  auto index = TranscriptIndex::update(config.projectRoots, [&](double fraction) {
    if (auto line = progress.step(fraction)) printLine(*line);
  });
  printLine(fmt::format(
      fmt::runtime(L("Dauer: {:.1f} s · Tage: {} · Sessions: {}", "Duration: {:.1f} s · Days: {} · Sessions: {}")),
      secondsSince(start), index.days.size(), index.sessions.size()));
  printToday(index);
}

void runDebugGit(const Args& args) {
  auto start = Clock::now();
  std::string folder = args.empty() ? workingDirectory() : args[0];
  auto info = GitReader::load(folder);
  printLine(fmt::format("repo={} branch={} files={} dauer={:.2f}s", info.isRepo ? "true" : "false",
                        info.branch.value_or("-"), info.files.size(), secondsSince(start)));
}

namespace WindowsConsole {

int main(const Args& args) {
  return consoleCommand(args, 2, "murvo debug-console-send PID \"Text\" [--no-enter] [--delay MS] [--esc]");
}

int readMain(const Args& args) { return consoleCommand(args, 1, "murvo debug-console-read PID"); }

int keyMain(const Args& args) {
  return consoleCommand(args, 2,
                        "murvo debug-console-key PID up|down|left|right|enter|esc|tab|backspace|ctrl-c|ctrl-u …");
}

}  // namespace WindowsConsole

}  // namespace murvo::helper
