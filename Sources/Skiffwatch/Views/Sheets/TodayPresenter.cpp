/*
 * Builds the texts and lines of the today tab from the values passed in, keeping nothing between
 * calls; eventLines does the main work and takes each line's glyph from eventGlyph.
 */
#include "Skiffwatch/Views/Sheets/TodayPresenter.hpp"

#include <map>

#include "Base/Text.hpp"
#include "WayfellCore/EventTexts.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

std::string todayHeader(std::chrono::sys_seconds now) {
  std::string date = Text::uppercased(L10n::dateFormatter("EEEEdMMMM").string(now), L10n::locale());
  return L("HEUTE · ", "TODAY · ") + date;
}

std::string noEventsText() {
  return L("Heute noch keine Ereignisse. Sie erscheinen, sobald Sessions laufen.",
           "No events yet today. They appear once sessions are running.");
}

GlyphKind eventGlyph(WayfellEvent::Kind kind) {
  using enum WayfellEvent::Kind;
  switch (kind) {
    case started:
    case working:
      return GlyphKind::working;
    case permission:
      return GlyphKind::permission;
    case waiting:
      return GlyphKind::waiting;
    case others:
      return GlyphKind::others;
    case ended:
      return GlyphKind::paused;
  }
  // Reached by a value that no case names; as the switch has no default label, a compiler can warn
  // when a new enumerator is left out.
  return GlyphKind::working;
}

std::vector<EventLine> eventLines(const std::vector<WayfellEvent>& events) {
  std::vector<EventLine> lines;
  std::map<std::string, int> seen;
  for (const WayfellEvent& event : events) {
    std::string key = event.id();
    // Counting goes by the bare id, before the suffix is added. The number depends on list order,
    // so a repeat keeps its key while its equal predecessors stay in the list.
    if (int repeat = ++seen[key]; repeat > 1) key += "#" + std::to_string(repeat);
    lines.push_back({std::move(key), Text::formatDate(event.time, "HH:mm", "en_US_POSIX"), eventGlyph(event.kind),
                     event.project,
                     TaskLinkParser::plain(EventTexts::inInterfaceLanguage(event.kind, event.text), event.projectPath),
                     event.projectPath});
  }
  return lines;
}

}  // namespace murvo
