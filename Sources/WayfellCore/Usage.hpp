#pragma once
// Claude's rate-limit usage as the status line reports it: the latest value of every limit (usage.json),
// its history (usage-history.jsonl), the short texts that show it and the forecast of when a limit is full.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/JSONIO.hpp"

namespace murvo {

struct UsageLimit {
  std::string key;    // the status line's name, e.g. "five_hour"
  std::string label;  // shown text, from UsageStore::label
  double usedPercent = 0;
  std::optional<std::chrono::sys_seconds> resetsAt;
  std::chrono::sys_seconds seenAt{};

  // Display rank: five_hour 0, seven_day 1, the monthly keys 2, anything else 10.
  int order() const;

  Json toJSON() const;
  static UsageLimit fromJSON(const Json& value);
  bool operator==(const UsageLimit&) const = default;
};

struct UsageSnapshot {
  std::vector<UsageLimit> limits;
  std::chrono::sys_seconds updatedAt{};

  // Stable sort by order, then by label.
  std::vector<UsageLimit> sortedLimits() const;
  // The first of sortedLimits.
  std::optional<UsageLimit> primary() const;

  Json toJSON() const;
  static UsageSnapshot fromJSON(const Json& value);
  bool operator==(const UsageSnapshot&) const = default;
};

namespace UsageStore {

// The most limits read from one status line and kept in usage.json; Claude Code reports two or three.
inline constexpr std::size_t maxLimits = 20;

std::filesystem::path url();
// The stored snapshot without limits that reset before `now` or were last seen more than 12 hours ago;
// nothing when the file is missing or undecodable or no limit is left. The file is not changed.
std::optional<UsageSnapshot> load(std::chrono::sys_seconds now = currentTime());
// What load gives for a snapshot already read from usage.json (e.g. the one merge returns).
std::optional<UsageSnapshot> current(std::optional<UsageSnapshot> snapshot,
                                     std::chrono::sys_seconds now = currentTime());
// The limits of the status line's `rate_limits` object (limit objects and one level of groups), the first
// maxLimits of them. Pure.
std::vector<UsageLimit> parse(const Json& rateLimits, std::chrono::sys_seconds now);
// Stores the limits that changed (or were seen 30 s ago or more) and appends their history points; of more
// than maxLimits, those seen longest ago are dropped. usage.json is replaced atomically but not synced to disk.
// Never throws. Returns what usage.json holds afterwards, unfiltered (nothing when it is missing or undecodable), so
// a caller that shows the limits need not read the file again.
std::optional<UsageSnapshot> merge(const std::vector<UsageLimit>& limits, std::chrono::sys_seconds now = currentTime());
// "5h", "7d", "30d" for the known keys; otherwise the key without "claude_", "_" as blanks, first
// character upper-cased.
std::string label(std::string_view key);
// The reset time as shown: "HH:mm" today, short weekday and time within 6 days, else the localized
// day, month and time; nothing when there is no reset time.
std::optional<std::string> resetText(std::optional<std::chrono::sys_seconds> resetsAt, std::chrono::sys_seconds now);
// One line for the status line, e.g. "5h 43% (14:30) · 7d 10%", in the given order.
std::string shortText(const std::vector<UsageLimit>& limits, std::chrono::sys_seconds now = currentTime());

}  // namespace UsageStore

struct UsagePoint {
  std::chrono::sys_seconds time{};
  std::string key;
  double percent = 0;
  std::optional<std::chrono::sys_seconds> resetsAt;

  Json toJSON() const;
  static UsagePoint fromJSON(const Json& value);
  bool operator==(const UsagePoint&) const = default;
};

namespace UsageHistory {

std::filesystem::path url();
// Appends the points as lines with one write (the file is created when missing). Never throws.
void append(const std::vector<UsagePoint>& points);
// Every decodable point at or after `since`, in file order; a damaged line is skipped on its own. The file is read
// from its end back to the points well before `since` (at most LineFile::maxTailBytes).
std::vector<UsagePoint> load(std::chrono::sys_seconds since);
// When the file is larger than 300000 bytes, replaces it atomically by its points of the last 14 days, under the
// appenders' lock (a point appended meanwhile is kept). A file that cannot be read or holds no decodable point is
// left alone.
void prune(std::chrono::sys_seconds now = currentTime());
// When the limit reaches 100 % at its current rate; nothing without a rate, when it is full already or
// when it resets first.
std::optional<std::chrono::sys_seconds> forecast(const UsageLimit& limit, const std::vector<UsagePoint>& history,
                                                 std::chrono::sys_seconds now);

}  // namespace UsageHistory

}  // namespace murvo
