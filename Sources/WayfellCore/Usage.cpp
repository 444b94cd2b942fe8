/*
 * Turns the rate limits of a status line into stored values, display texts and a forecast. Limits
 * arrive as JSON through parse; merge folds them into the stored snapshot by key and, when
 * something changed, rewrites the file and adds history points. Readers go through current, which
 * hides reset or stale limits without touching the file. The history holds one JSON point per line
 * and is read from its end; forecast gets its points from the caller and weighs the time to 100 %
 * against the reset time.
 */
#include "WayfellCore/Usage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/LineFile.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Saturating.hpp"
#include "WayfellCore/ShortDates.hpp"

namespace murvo {

namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

bool isMonthlyKey(std::string_view key) {
  return key == "thirty_day" || key == "monthly" || key == "month" || key == "30d";
}

// A status-line number: JSON numbers, and booleans as 1 or 0.
std::optional<double> statusNumber(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

// The used percentage of a limit object, when the value is one.
std::optional<double> limitPercent(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("used_percentage");
  if (it == value.end()) return std::nullopt;
  return statusNumber(*it);
}

// Seconds since 1970 as a date; fractions are dropped, values out of range give nothing.
std::optional<sys_seconds> unixDate(const Json& value) {
  auto number = statusNumber(value);
  if (!number) return std::nullopt;
  auto date = Dates::fromUnixSeconds(*number);
  if (!date) return std::nullopt;
  return std::chrono::floor<seconds>(*date);
}

UsageLimit limitFrom(const std::string& key, const Json& object, double percent, sys_seconds now) {
  // A missing or unusable reset time does not reject the limit; it is kept without one.
  std::optional<sys_seconds> resetsAt;
  if (auto it = object.find("resets_at"); it != object.end()) resetsAt = unixDate(*it);
  return UsageLimit{key, UsageStore::label(key), percent, resetsAt, now};
}

std::optional<UsageSnapshot> readSnapshot() { return JSONIO::read<UsageSnapshot>(UsageStore::url()); }

bool sameLocalDay(sys_seconds a, sys_seconds b) {
  auto x = Dates::localTime(a), y = Dates::localTime(b);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Rounded to the nearest whole number, halves away from zero.
std::int64_t roundedPercent(double percent) { return shownPercent(clampedInteger(std::round(percent))); }

// Keeps the `count` limits seen last (the earlier of equally old ones) in their order.
void keepNewest(std::vector<UsageLimit>& limits, std::size_t count) {
  if (limits.size() <= count) return;
  std::vector<std::size_t> newestFirst(limits.size());
  std::iota(newestFirst.begin(), newestFirst.end(), 0);
  // Indices are sorted instead of the limits, so the survivors can be picked in their original
  // order. With seenAt 5, 9, 5 and a count of 2 the indices become 1, 0, 2, and limits 0 and 1
  // stay.
  std::stable_sort(newestFirst.begin(), newestFirst.end(),
                   [&](std::size_t a, std::size_t b) { return limits[a].seenAt > limits[b].seenAt; });
  std::vector<bool> kept(limits.size(), false);
  for (std::size_t i = 0; i < count; ++i) kept[newestFirst[i]] = true;
  std::vector<UsageLimit> rest;
  for (std::size_t i = 0; i < limits.size(); ++i)
    if (kept[i]) rest.push_back(std::move(limits[i]));
  limits = std::move(rest);
}

}  // namespace

// ---- records ----

int UsageLimit::order() const {
  if (key == "five_hour") return 0;
  if (key == "seven_day") return 1;
  if (isMonthlyKey(key)) return 2;
  return 10;
}

Json UsageLimit::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "key", key);
  JSONIO::put(out, "label", label);
  JSONIO::put(out, "usedPercent", usedPercent);
  JSONIO::put(out, "resetsAt", resetsAt);
  JSONIO::put(out, "seenAt", seenAt);
  return out;
}

UsageLimit UsageLimit::fromJSON(const Json& value) {
  return UsageLimit{
      JSONIO::requiredField<std::string>(value, "key"), JSONIO::requiredField<std::string>(value, "label"),
      JSONIO::requiredField<double>(value, "usedPercent"), JSONIO::optionalField<sys_seconds>(value, "resetsAt"),
      JSONIO::requiredField<sys_seconds>(value, "seenAt")};
}

std::vector<UsageLimit> UsageSnapshot::sortedLimits() const {
  auto sorted = limits;
  std::stable_sort(sorted.begin(), sorted.end(), [](const UsageLimit& a, const UsageLimit& b) {
    if (a.order() != b.order()) return a.order() < b.order();
    return a.label < b.label;
  });
  return sorted;
}

std::optional<UsageLimit> UsageSnapshot::primary() const {
  auto sorted = sortedLimits();
  if (sorted.empty()) return std::nullopt;
  return sorted.front();
}

Json UsageSnapshot::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "limits", limits);
  JSONIO::put(out, "updatedAt", updatedAt);
  return out;
}

UsageSnapshot UsageSnapshot::fromJSON(const Json& value) {
  return UsageSnapshot{JSONIO::requiredField<std::vector<UsageLimit>>(value, "limits"),
                       JSONIO::requiredField<sys_seconds>(value, "updatedAt")};
}

Json UsagePoint::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "time", time);
  JSONIO::put(out, "key", key);
  JSONIO::put(out, "percent", percent);
  JSONIO::put(out, "resetsAt", resetsAt);
  return out;
}

UsagePoint UsagePoint::fromJSON(const Json& value) {
  return UsagePoint{JSONIO::requiredField<sys_seconds>(value, "time"), JSONIO::requiredField<std::string>(value, "key"),
                    JSONIO::requiredField<double>(value, "percent"),
                    JSONIO::optionalField<sys_seconds>(value, "resetsAt")};
}

// ---- UsageStore ----

namespace UsageStore {

std::filesystem::path url() { return Paths::base() / "usage.json"; }

std::optional<UsageSnapshot> load(sys_seconds now) { return current(readSnapshot(), now); }

std::optional<UsageSnapshot> current(std::optional<UsageSnapshot> snapshot, sys_seconds now) {
  if (!snapshot) return std::nullopt;
  // Both bounds are exclusive: a limit that resets exactly at `now`, or was seen exactly 12 hours
  // (43200 s) ago, still stays.
  std::erase_if(snapshot->limits, [&](const UsageLimit& limit) {
    return (limit.resetsAt && *limit.resetsAt < now) || now - limit.seenAt > seconds(43200);
  });
  if (snapshot->limits.empty()) return std::nullopt;
  return snapshot;
}

std::vector<UsageLimit> parse(const Json& rateLimits, sys_seconds now) {
  std::vector<UsageLimit> result;
  if (!rateLimits.is_object()) return result;
  auto add = [&](const std::string& key, const Json& value) {
    // The size is checked here as well as in the outer loop because a single group can pass the
    // maximum on its own.
    if (auto percent = limitPercent(value); percent && result.size() < maxLimits)
      result.push_back(limitFrom(key, value, *percent, now));
  };
  for (const auto& [name, value] : rateLimits.items()) {
    if (result.size() == maxLimits) break;
    if (!value.is_object()) continue;
    // An object with this field counts as a limit even when the field holds no number. It is then
    // dropped, and its members are not searched as a group.
    if (value.contains("used_percentage")) {
      add(name, value);
      continue;
    }
    for (const auto& [innerName, inner] : value.items()) add(innerName, inner);
  }
  return result;
}

std::optional<UsageSnapshot> merge(const std::vector<UsageLimit>& limits, sys_seconds now) {
  auto file = readSnapshot();
  // With nothing to store, the snapshot is returned as read, without a write or a history point.
  if (limits.empty()) return file;
  // A missing or undecodable file starts from an empty list, so the next changed limit creates it
  // anew.
  std::vector<UsageLimit> stored = file.value_or(UsageSnapshot{}).limits;
  // The first stored limit of a key wins; the file's order is kept and new keys follow.
  std::vector<UsageLimit> merged;
  auto find = [&](const std::string& key) {
    return std::find_if(merged.begin(), merged.end(), [&](const UsageLimit& l) { return l.key == key; });
  };
  std::set<std::string> storedKeys;
  for (const auto& limit : stored)
    if (storedKeys.insert(limit.key).second) merged.push_back(limit);

  bool changed = false;
  for (const auto& limit : limits) {
    auto it = find(limit.key);
    // An unchanged limit is skipped only while its stored seenAt is under 30 s old. Later it is
    // stored again for the fresh seenAt alone, since otherwise a steady percentage would look
    // stale to current after 12 hours.
    if (it != merged.end() && it->usedPercent == limit.usedPercent && it->resetsAt == limit.resetsAt &&
        now - it->seenAt < seconds(30))
      continue;
    // Replacing in place keeps the limit's position. Because find searches the merged list, a key
    // that occurs twice in `limits` ends up there once, with its last value.
    if (it != merged.end()) *it = limit;
    else merged.push_back(limit);
    changed = true;
  }
  if (!changed) return file;
  keepNewest(merged, maxLimits);

  Paths::ensureDirs();
  std::optional<UsageSnapshot> written = UsageSnapshot{merged, now};
  try {
    // Not synced: the file only repeats what every status line reports, and the next one rewrites it.
    JSONIO::write(*written, url(), AtomicFile::Sync::none);
  } catch (const std::exception&) {
    written = std::move(file);  // the file keeps what it held
  }
  // Once one limit has changed, every limit of this call gets a point, the unchanged ones too.
  // This also happens when writing the snapshot failed.
  std::vector<UsagePoint> points;
  for (const auto& limit : limits) points.push_back(UsagePoint{now, limit.key, limit.usedPercent, limit.resetsAt});
  UsageHistory::append(points);
  return written;
}

std::string label(std::string_view key) {
  if (key == "five_hour") return "5h";
  if (key == "seven_day") return "7d";
  if (isMonthlyKey(key)) return "30d";
  std::string text(key);
  // The search resumes where the text was cut, so repeated occurrences go too. For example,
  // "claude_big_model" becomes "big_model" here and "Big model" at the end.
  for (auto pos = text.find("claude_"); pos != std::string::npos; pos = text.find("claude_", pos)) text.erase(pos, 7);
  std::replace(text.begin(), text.end(), '_', ' ');
  std::string first = Text::prefix(text, 1);
  // The remainder is cut by the byte length of the prefix, so a first character of several bytes
  // is not split.
  return Text::uppercased(first) + text.substr(first.size());
}

std::optional<std::string> resetText(std::optional<sys_seconds> resetsAt, sys_seconds now) {
  if (!resetsAt) return std::nullopt;
  if (sameLocalDay(*resetsAt, now)) return ShortDates::clockTime(*resetsAt);
  // 518400 s are 6 days. A later day within that span cannot fall on today's weekday, so the
  // weekday name alone is unambiguous. A reset on an earlier day gives a negative difference and
  // takes this branch too.
  if (*resetsAt - now < seconds(518400)) return ShortDates::weekdayAndTime(*resetsAt, L10n::lang());
  return ShortDates::dayMonthAndTime(*resetsAt, L10n::lang());
}

std::string shortText(const std::vector<UsageLimit>& limits, sys_seconds now) {
  std::string text;
  for (const auto& limit : limits) {
    if (!text.empty()) text += " \u00B7 ";
    text += fmt::format("{} {}%", limit.label, roundedPercent(limit.usedPercent));
    if (auto reset = resetText(limit.resetsAt, now)) text += fmt::format(" ({})", *reset);
  }
  return text;
}

}  // namespace UsageStore

// ---- UsageHistory ----

namespace UsageHistory {

namespace {

// Writers that race append a point a little after a later one, so reading back from the end goes this far past
// the first point before the cut-off.
constexpr seconds racingWriters{600};

struct PointsRead {
  std::vector<UsagePoint> points;  // at or after the cut-off, in file order
  bool decodable = false;          // some line held a point (maybe an older one)
};

// The decodable points at or after `since`, read from the file's end back to the first point well before it;
// nothing when the file cannot be read.
std::optional<PointsRead> readPointsSince(sys_seconds since) {
  PointsRead read;
  // The callback returns true to go on to the line before. An undecodable line gives no time to
  // judge by, so reading goes on past it.
  bool readable = LineFile::forEachLineFromEnd(url(), [&](std::string_view line) {
    auto value = JSONIO::decode(line);
    if (!value) return true;
    try {
      read.points.push_back(UsagePoint::fromJSON(*value));
    } catch (const std::exception&) {
      return true;
    }
    read.decodable = true;
    // With a cut-off at 12:00, reading goes on through points from 11:50 or later and stops at the
    // first older one. That point is already in the list by then; the filter below removes it with
    // the others before the cut-off.
    return read.points.back().time >= since - racingWriters;
  });
  if (!readable) return std::nullopt;
  std::reverse(read.points.begin(), read.points.end());
  std::erase_if(read.points, [&](const UsagePoint& p) { return p.time < since; });
  return read;
}

std::vector<std::string> encodeAll(const std::vector<UsagePoint>& points) {
  std::vector<std::string> lines;
  for (const auto& point : points) {
    try {
      lines.push_back(LineFile::encode(point.toJSON()));
    } catch (const std::exception&) {
    }
  }
  return lines;
}

}  // namespace

std::filesystem::path url() { return Paths::base() / "usage-history.jsonl"; }

void append(const std::vector<UsagePoint>& points) { LineFile::append(url(), encodeAll(points)); }

std::vector<UsagePoint> load(sys_seconds since) {
  auto read = readPointsSince(since);
  return read ? std::move(read->points) : std::vector<UsagePoint>{};
}

void prune(sys_seconds now) {
  auto bytes = LineFile::size(url());
  if (!bytes || *bytes <= 300000) return;
  // The file is read inside the callback, not before the call, so that points appended before the
  // replacement took hold are not lost.
  LineFile::replace(url(), [&]() -> std::optional<std::vector<std::string>> {
    auto read = readPointsSince(now - seconds(1209600));
    // Returning nothing leaves the file as it is. A file whose points are all too old still counts
    // as decodable and is replaced by an empty list of lines.
    if (!read || !read->decodable) return std::nullopt;
    return encodeAll(read->points);
  });
}

// The rate comes from one of two sources: the average since the window began for long windows, or
// the rise within the last hour for short ones. Both then share the same projection to 100 %.
std::optional<sys_seconds> forecast(const UsageLimit& limit, const std::vector<UsagePoint>& history, sys_seconds now) {
  const double percent = limit.usedPercent;
  // Written as a negation so that a NaN percentage also gives no forecast.
  if (!(percent < 100)) return std::nullopt;
  const auto& key = limit.key;
  const auto& reset = limit.resetsAt;
  double rate = 0;  // percent per second
  if (reset && (*reset - now > seconds(21600) || key.starts_with("seven_day"))) {
    const seconds window = (key.starts_with("thirty") || key.starts_with("month")) ? seconds(2592000) : seconds(604800);
    // The window's start is derived from its end. For a seven_day limit at 60 % that resets in 4
    // days, 3 days have elapsed; the remaining 40 % take 2 more days, so the forecast is 2 days
    // from now. At 30 % the rest would take 7 days, past the reset, and there is none.
    const double elapsed = static_cast<double>((now - (*reset - window)).count());
    // Too little use or less than a day of the window makes the average meaningless. The second
    // test also catches a zero or negative elapsed time, which must not reach the division.
    if (percent < 10 || elapsed < 86400) return std::nullopt;
    rate = percent / elapsed;
  } else {
    const UsagePoint* first = nullptr;
    const UsagePoint* last = nullptr;
    for (const auto& point : history) {
      // Points with another reset time belong to another window; mixing them in would turn the
      // drop at a reset into a false rate.
      if (point.key != key || point.time < now - seconds(3600) || point.resetsAt != reset) continue;
      // First and last go by position, so the history must be in time order. From 40 % to 52 % in
      // 30 minutes is 1 % per 150 s; with the limit at 52 %, the remaining 48 % take 7200 s.
      if (!first) first = &point;
      last = &point;
    }
    if (!first) return std::nullopt;
    const double span = static_cast<double>((last->time - first->time).count());
    // A span under 10 minutes is too short to measure. This also covers a single point, whose span
    // is 0, and so prevents a division by zero.
    if (span < 600) return std::nullopt;
    rate = (last->percent - first->percent) / span;
  }
  if (!(rate > 0)) return std::nullopt;
  const double secondsToFull = (100 - percent) / rate;
  // The bound must come before the conversion: it keeps the rounding and the sum with `now` within
  // range when the rate is tiny.
  if (!std::isfinite(secondsToFull) || secondsToFull > 1e11) return std::nullopt;
  if (reset && secondsToFull >= static_cast<double>((*reset - now).count())) return std::nullopt;
  return now + seconds(std::llround(secondsToFull));
}

}  // namespace UsageHistory

}  // namespace murvo
