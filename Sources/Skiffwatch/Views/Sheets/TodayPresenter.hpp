#pragma once
// What the today tab shows of the day's events, as pure functions of the model's list and now: the header with
// the date, the empty-day text, and one line per event with a key that stays unique for equal events.
#include <chrono>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

// "TODAY · SUNDAY, DECEMBER 13" (German "HEUTE · SONNTAG, 13. DEZEMBER") in the interface language's locale.
std::string todayHeader(std::chrono::sys_seconds now);
std::string noEventsText();

GlyphKind eventGlyph(WayfellEvent::Kind kind);

struct EventLine {
  std::string key;   // the event's id; a repeated id gets "#2", "#3" … in the list's order
  std::string time;  // "HH:mm", local time
  GlyphKind glyph;
  std::string project;
  std::string text;  // in the interface language where the log's phrase is known; links and code marks as they show
  std::string path;  // the project's folder, opened by a click
  friend bool operator==(const EventLine&, const EventLine&) = default;
};
// One line per event, in the list's order.
std::vector<EventLine> eventLines(const std::vector<WayfellEvent>& events);

}  // namespace murvo
