#pragma once
// Prompts and tokens of each day and project, as the transcript index holds them and as a generated
// transcript tree says they must be: the two are compared by the indexing tests and benchmark.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Support/TranscriptTree.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo::test {

struct DayTotals {
  std::int64_t prompts = 0, input = 0, output = 0, cacheRead = 0, cacheCreate = 0;
  std::map<std::string, std::int64_t> byModel;
  bool operator==(const DayTotals&) const = default;
};
// By day key, then by project path.
using TotalsByDay = std::map<std::string, std::map<std::string, DayTotals>>;

// The exact sums of what a generator wrote, on the local days of the process's time zone.
inline TotalsByDay writtenTotals(const std::vector<TranscriptWriter::Counted>& counted) {
  TotalsByDay days;
  for (const auto& c : counted) {
    const auto second = std::chrono::floor<std::chrono::seconds>(c.time);
    DayTotals& day = days[TranscriptIndex::dayKey(second)][fmt::format("/home/ada/code/proj{}", c.project)];
    if (c.prompt) {
      ++day.prompts;
      continue;
    }
    day.input += c.input;
    day.output += c.output;
    day.cacheRead += c.cacheRead;
    day.cacheCreate += c.cacheCreate;
    day.byModel[LineProcessor::shortModel(c.model)] += c.input + c.output + c.cacheRead + c.cacheCreate;
  }
  return days;
}

// The totals of an index; statistics with activity alone are left out.
inline TotalsByDay indexedTotals(const TranscriptIndexData& index) {
  TotalsByDay days;
  for (const auto& [key, projects] : index.days)
    for (const auto& [path, stat] : projects) {
      const DayTotals totals{stat.prompts,   stat.inputTokens, stat.outputTokens,
                             stat.cacheRead, stat.cacheCreate, stat.byModel};
      if (totals != DayTotals{}) days[key][path] = totals;
    }
  return days;
}

// The days whose totals differ between the two, in either.
inline std::vector<std::string> daysThatDiffer(const TotalsByDay& indexed, const TotalsByDay& written) {
  std::vector<std::string> differ;
  for (const auto& [day, projects] : written) {
    const auto it = indexed.find(day);
    if (it == indexed.end() || it->second != projects) differ.push_back(day);
  }
  for (const auto& [day, projects] : indexed)
    if (!written.count(day)) differ.push_back(day);
  return differ;
}

}  // namespace murvo::test
