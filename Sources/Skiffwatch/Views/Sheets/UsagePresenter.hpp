#pragma once
// What the usage tab shows, as pure functions of the usage snapshot, its history, the transcript index and now:
// the limit rows with bar, reset and forecast, the lines of the last 24 hours, the tokens per day and model of
// the last 14 days with the cache share, this week's projects and the largest sessions of the last 7 days.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Sheets/CalendarMath.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

using Date = std::chrono::sys_seconds;

std::string limitsHint();
// Green below 60 %, orange below 85 %, red from 85 %: on the unrounded value.
ThemeColor limitColor(double usedPercent);

struct LimitRowLook {
  std::string key;
  std::string label;
  std::string percent;
  std::optional<std::string> reset;  // "Reset 14:30"
  double fraction = 0;               // of the full bar, 0…1
  ThemeColor color;
  std::optional<std::string> forecast;  // "At this pace reached at 14:30" or "Lasts until the reset"
  ThemeColor forecastColor;
};
std::vector<LimitRowLook> limitRows(const UsageSnapshot& usage, const std::vector<UsagePoint>& history, Date now);

// "5h", "7d", else the key itself.
std::string seriesName(const std::string& key);
std::string historyEmptyText();

// One line of a line chart or one stack of a bar chart: a name and its values at their times.
struct ChartPoint {
  Date x{};
  double y = 0;
  bool operator==(const ChartPoint&) const = default;
};
struct ChartSeries {
  std::string name;
  std::vector<ChartPoint> points;
  bool operator==(const ChartSeries&) const = default;
};
// The points of the last 24 hours grouped into one series per limit (in the order each limit first appears), each
// in time order; empty when fewer than two points are recent.
std::vector<ChartSeries> historySeries(const std::vector<UsagePoint>& history, Date now);

struct TokenChartLook {
  std::vector<Date> days;           // the 14 days, oldest first, at now's clock time
  std::vector<ChartSeries> models;  // per model its millions of tokens on the days it has any
  int cacheShare = 0;               // percent of the input that came from the cache
};
TokenChartLook tokenChart(const TranscriptIndexData& index, Date now);
std::string cacheShareText(int percent);
// The unit after a value mark of the token chart: "M" (German "Mio.").
std::string millionsUnit();
// "Opus · 03/04 · 1,234,567 tokens": one segment's exact count.
std::string tokenTooltip(const std::string& model, Date day, double millions);

struct ProjectTokens {
  std::string path;
  std::string name;
  std::int64_t tokens = 0;
  double fraction = 0;  // of the largest, 0…1
};
// This week's projects (Monday 00:00 to Sunday), most tokens first, at most 8.
std::vector<ProjectTokens> weekProjects(const TranscriptIndexData& index, Date now);

struct SessionCardLook {
  std::string id;
  std::string title;  // the title, else the project name
  std::string tokens;
  std::string project;
  std::string duration;
  std::string models;  // "Opus, Sonnet"
  std::optional<std::string> cost;
};
// The five sessions with most tokens whose last activity lies at most 7 days back.
std::vector<SessionCardLook> largestSessions(const TranscriptIndexData& index, Date now);
// "≈ $12,50 API value" / "≈ 12,50 $ API-Wert".
std::string costText(double dollars);

}  // namespace murvo
