/*
 * Turns usage limits, their recorded history and the transcript index into the values the usage
 * views draw: limit rows, chart series, project bars and session cards. The functions keep no
 * state and take the current time as an argument, so one redraw should pass the same now to them.
 * Token counts are added with addSaturating, so a huge sum stops at the type's limit instead of
 * overflowing. Lists that get cut are sorted first, with stable sorts so that equal entries hold
 * their order.
 */
#include "Skiffwatch/Views/Sheets/UsagePresenter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Saturating.hpp"

namespace murvo {

namespace {

// One day and seven days in seconds, both counted back from now; the token chart and the project
// list go by calendar days instead.
constexpr std::chrono::seconds historyWindow{86400};
constexpr std::chrono::seconds sessionWindow{604800};
constexpr int chartDays = 14;
constexpr std::size_t shownProjects = 8;
constexpr std::size_t shownSessions = 5;

std::optional<std::string> forecastText(const UsageLimit& limit, std::optional<Date> eta, Date now) {
  if (eta)
    return fmt::format(fmt::runtime(L("Bei diesem Tempo {} erreicht", "At this pace reached {}")),
                       Fmt::atTime(*eta, now));
  // Without a forecast time, just the five-hour limit gets a reassuring text; other limits show no
  // forecast.
  if (limit.key == "five_hour") return L("Reicht bis zum Reset", "Lasts until the reset");
  return std::nullopt;
}

LimitRowLook limitRow(const UsageLimit& limit, const std::vector<UsagePoint>& history, Date now) {
  LimitRowLook row;
  row.key = limit.key;
  row.label = limit.label;
  row.percent = Fmt::percent(limit.usedPercent);
  if (auto reset = UsageStore::resetText(limit.resetsAt, now)) row.reset = "Reset " + *reset;
  // The bar stops at full while the text above gets the raw value: 120 percent gives a fraction of
  // 1.
  row.fraction = std::clamp(limit.usedPercent / 100, 0.0, 1.0);
  row.color = limitColor(limit.usedPercent);
  const std::optional<Date> eta = UsageHistory::forecast(limit, history, now);
  row.forecast = forecastText(limit, eta, now);
  row.forecastColor = eta ? &Theme::orange : &Theme::fg3;
  return row;
}

std::string joinedModels(const std::map<std::string, std::int64_t>& models) {
  std::string joined;
  for (const auto& [name, tokens] : models) {  // the map's order is plain text order
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

SessionCardLook sessionCard(const SessionStat& session) {
  SessionCardLook card;
  card.id = session.sessionId;
  // A missing or empty title falls back to the session's name, which the card also shows as its
  // project.
  card.title = session.title && !session.title->empty() ? *session.title : session.name;
  card.tokens = Fmt::tokens(session.tokens);
  card.project = session.name;
  // The cast drops the rest, so 119 seconds count as 1 minute; a last time before the first would
  // be negative and becomes 0.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(session.last - session.first).count();
  card.duration = Fmt::minutes(std::max<std::int64_t>(minutes, 0));
  card.models = joinedModels(session.models);
  if (session.costUSD) card.cost = costText(*session.costUSD);
  return card;
}

}  // namespace

std::string limitsHint() {
  return L("Limits erscheinen, sobald die Statuszeile ergänzt ist und eine Session läuft.",
           "Limits appear once the status line is extended and a session is running.");
}

// The bounds belong to the higher step: 59.9 is green, 60 orange, 85 red.
ThemeColor limitColor(double usedPercent) {
  if (usedPercent < 60) return &Theme::green;
  if (usedPercent < 85) return &Theme::orange;
  return &Theme::red;
}

std::vector<LimitRowLook> limitRows(const UsageSnapshot& usage, const std::vector<UsagePoint>& history, Date now) {
  std::vector<LimitRowLook> rows;
  for (const UsageLimit& limit : usage.sortedLimits()) rows.push_back(limitRow(limit, history, now));
  return rows;
}

std::string seriesName(const std::string& key) {
  if (key == "five_hour") return "5h";
  if (key == "seven_day") return "7d";
  return key;
}

std::string historyEmptyText() { return L("Der Verlauf füllt sich mit der Zeit.", "The history fills up over time."); }

std::vector<ChartSeries> historySeries(const std::vector<UsagePoint>& history, Date now) {
  std::vector<ChartSeries> series;
  std::size_t recent = 0;
  for (const UsagePoint& point : history) {
    if (point.time < now - historyWindow) continue;
    ++recent;
    const std::string name = seriesName(point.key);
    auto line = std::find_if(series.begin(), series.end(), [&](const ChartSeries& s) { return s.name == name; });
    // The push may move the vector's storage, so the search's iterator is replaced by the one
    // insert returns.
    if (line == series.end()) line = series.insert(series.end(), ChartSeries{name, {}});
    line->points.push_back({point.time, point.percent});
  }
  // The count runs over all series together: one recent point in each of two series keeps both,
  // while a single point in total leaves nothing to draw.
  if (recent < 2) series.clear();
  // A line runs forward in time even where the file holds a point out of order.
  for (ChartSeries& line : series)
    std::stable_sort(line.points.begin(), line.points.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
  return series;
}

TokenChartLook tokenChart(const TranscriptIndexData& index, Date now) {
  TokenChartLook look;
  std::map<std::string, ChartSeries> byModel;
  std::int64_t cacheRead = 0, input = 0;
  // Runs from 13 days ago up to today, oldest first, so the points of each model come out in day
  // order without sorting.
  for (int offset = 1 - chartDays; offset <= 0; ++offset) {
    const Date day = CalendarMath::addDays(now, offset);
    look.days.push_back(day);
    auto stats = index.days.find(TranscriptIndex::dayKey(day));
    // The day is already in look.days, so a day without data keeps its place on the axis but adds
    // no point.
    if (stats == index.days.end()) continue;
    // Summed over the projects first, so that a model gets one point per day however many projects
    // used it.
    std::map<std::string, std::int64_t> perModel;
    for (const auto& [path, stat] : stats->second) {
      for (const auto& [model, tokens] : stat.byModel) addSaturating(perModel[model], tokens);
      addSaturating(cacheRead, stat.cacheRead);
      // Cache reads count as input too, which makes them a share of the whole: 100 plain, 800 read
      // and 100 created tokens give 80 percent.
      for (auto count : {stat.inputTokens, stat.cacheRead, stat.cacheCreate}) addSaturating(input, count);
    }
    for (const auto& [model, tokens] : perModel)
      byModel.try_emplace(model, ChartSeries{model, {}}).first->second.points.push_back({day, tokens / 1e6});
  }
  for (auto& [model, series] : byModel) look.models.push_back(std::move(series));
  if (input >= 1) look.cacheShare = static_cast<int>(std::llround(100.0 * static_cast<double>(cacheRead) / input));
  return look;
}

std::string cacheShareText(int percent) { return L("Cache-Anteil ", "Cache share ") + Fmt::percent(percent); }

std::string millionsUnit() { return L("Mio.", "M"); }

std::string tokenTooltip(const std::string& model, Date day, double millions) {
  // Turns the chart's millions back into a whole count; rounding absorbs the error of the
  // division, so 1.234567 gives 1234567.
  const std::string digits = std::to_string(std::llround(millions * 1e6));
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes where a multiple of three digits is left: in 1234567 before the 2 and the
    // 5. The check on i keeps one from leading a six-digit number.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += L(".", ",");
    grouped += digits[i];
  }
  // L picks the format while the program runs, so fmt cannot check it at compile time; both
  // languages must keep placeholders that fit the arguments.
  return fmt::format(fmt::runtime(L("{} · {} · {} Tokens", "{} · {} · {} tokens")), model,
                     L10n::dateFormatter("ddMM").string(day), grouped);
}

std::vector<ProjectTokens> weekProjects(const TranscriptIndexData& index, Date now) {
  std::map<std::string, ProjectTokens> byPath;
  for (Date day : CalendarMath::weekDays(now)) {
    auto stats = index.days.find(TranscriptIndex::dayKey(day));
    if (stats == index.days.end()) continue;
    // Keyed by path, so two projects of the same name stay apart; the name shown is the one from
    // the first day of the week that has the project.
    for (const auto& [path, stat] : stats->second)
      addSaturating(byPath.try_emplace(path, ProjectTokens{path, stat.name}).first->second.tokens, stat.totalTokens());
  }
  std::vector<ProjectTokens> projects;
  for (auto& [path, total] : byPath) projects.push_back(std::move(total));
  // Equal totals keep the order by path, so the list does not jump between redraws.
  std::stable_sort(projects.begin(), projects.end(),
                   [](const ProjectTokens& a, const ProjectTokens& b) { return a.tokens > b.tokens; });
  if (projects.size() > shownProjects) projects.resize(shownProjects);
  // The first project is the largest after sorting and fills its bar: totals of 400 and 100 give 1
  // and 0.25. The floor of 1 prevents a division by zero when the totals are all 0.
  const double scale = projects.empty() ? 1 : static_cast<double>(std::max<std::int64_t>(projects.front().tokens, 1));
  for (ProjectTokens& project : projects) project.fraction = std::clamp(project.tokens / scale, 0.0, 1.0);
  return projects;
}

std::vector<SessionCardLook> largestSessions(const TranscriptIndexData& index, Date now) {
  std::vector<const SessionStat*> candidates;
  for (const auto& [id, session] : index.sessions)
    if (session.last >= now - sessionWindow) candidates.push_back(&session);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SessionStat* a, const SessionStat* b) { return a->tokens > b->tokens; });
  std::vector<SessionCardLook> cards;
  for (std::size_t i = 0; i < candidates.size() && i < shownSessions; ++i) cards.push_back(sessionCard(*candidates[i]));
  return cards;
}

std::string costText(double dollars) {
  return fmt::format(fmt::runtime(L("≈ {} API-Wert", "≈ {} API value")), Fmt::dollars(dollars));
}

}  // namespace murvo
