#pragma once
// What the flyout card beside the narrow strip shows, as pure functions of the model's values: which content
// (a project's card or the group of paused projects), the card's texts and colours, and the paused rows.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

// The group of paused projects, a project's card, or nothing (no flyout, or its project is gone).
struct FlyoutContent {
  bool paused = false;
  std::optional<ProjectItem> item;
};
// "__paused" always names the group; any other name the project of that id among all projects. With the session of
// the tile that opened it, the card is that session's: the project with that session alone, and no card once the
// session is gone, so that no action reaches another session of the project.
FlyoutContent flyoutContent(const std::optional<std::string>& flyout, const std::optional<std::string>& session,
                            const std::vector<ProjectItem>& items);

struct CardLook {
  GlyphKind glyph = GlyphKind::paused;
  std::string name;
  std::string stateLine;  // "needs approval · 5 min ago"
  ThemeColor stateColor;
  std::optional<std::string> title;
  std::optional<std::string> nextStep;  // the first step: the status's, else the plan's
  bool noStatusYet = false;             // sessions run, no status and no steps
  std::optional<std::string> approval;  // what the permission is for, in approval only
  std::optional<std::string> waitingFor;
  std::optional<std::string> hint;  // what the user has to do
  bool strongHint = false;
  std::vector<TaskLink> links;         // the chips: the status's links for the user, then its waiting text's
  std::string base;                    // the project's folder: relative links start there
  std::optional<SessionItem> session;  // the item's first session: the card's actions act on it
  bool confirmingEnd = false;
  std::string endTitle;  // "End", while confirming "Really end?"
};
// The card of `item`; `hint` is the model's user hint for it and `confirmingEnd` whether its first session's
// end waits for the second tap.
CardLook cardLook(const ProjectItem& item, const std::optional<std::string>& hint, bool confirmingEnd,
                  std::chrono::system_clock::time_point now);

inline constexpr std::size_t pausedRowLimit = 6;

struct PausedRowLook {
  std::string id;
  std::string name;
  std::string age;  // "2 hr." without "ago"
  friend bool operator==(const PausedRowLook&, const PausedRowLook&) = default;
};
struct PausedGroupLook {
  std::string title;  // "4 projects with open steps"
  std::vector<PausedRowLook> rows;
};
// The shown projects without sessions that are paused or done: all counted, the first six listed. While the rows
// hold their order, `heldRows` names the rows shown before: those still paused keep their places, the others
// follow in the order of `shown`.
PausedGroupLook pausedGroupLook(const std::vector<ProjectItem>& shown, std::chrono::system_clock::time_point now,
                                const std::optional<std::vector<std::string>>& heldRows = std::nullopt);

}  // namespace murvo
