/*
 * Keeps a day's active minutes as a bitmap and counts them by its set bits. For a whole day the
 * projects' bitmaps are OR-ed together before counting, so a minute shared by two projects adds
 * one, not two.
 */
#include "WayfellCore/TranscriptRecords.hpp"

#include <bit>

#include "WayfellCore/Saturating.hpp"

namespace murvo {

// ---- ProjectDayStat ----

void ProjectDayStat::setMinute(int minute) {
  // Minute 75 sets bit 3 of byte 9. A minute outside the day is ignored, which keeps the index
  // inside the array.
  if (minute >= 0 && minute < 1440) minuteBits[minute / 8] |= static_cast<std::uint8_t>(1u << (minute % 8));
}

bool ProjectDayStat::isMinuteSet(int minute) const {
  return minute >= 0 && minute < 1440 && (minuteBits[minute / 8] >> (minute % 8)) & 1u;
}

int ProjectDayStat::activeMinutes() const {
  int count = 0;
  for (auto byte : minuteBits) count += std::popcount(byte);
  return count;
}

std::int64_t ProjectDayStat::totalTokens() const {
  std::int64_t total = 0;
  for (auto count : {inputTokens, outputTokens, cacheRead, cacheCreate}) addSaturating(total, count);
  return total;
}

// ---- TranscriptIndexData ----

std::chrono::sys_seconds TranscriptIndexData::distantPast() {
  return std::chrono::sys_days(std::chrono::year(1) / 1 / 1);
}

int TranscriptIndexData::activeMinutes(std::string_view day) const {
  auto it = days.find(std::string(day));
  // A day without an entry has no active minutes.
  if (it == days.end()) return 0;
  std::array<std::uint8_t, ProjectDayStat::minuteBytes> all{};
  for (const auto& [path, stat] : it->second)
    for (std::size_t i = 0; i < all.size(); ++i) all[i] |= stat.minuteBits[i];
  int count = 0;
  for (auto byte : all) count += std::popcount(byte);
  return count;
}

}  // namespace murvo
