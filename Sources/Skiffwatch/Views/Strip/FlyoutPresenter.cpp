/*
 * Chooses and words the flyout's content from the model's values. flyoutContent decides between
 * the paused group, one project and nothing; cardLook then describes the project and
 * pausedGroupLook the group. The time and the held order come in as arguments, so nothing is kept
 * between calls.
 */
#include "Skiffwatch/Views/Strip/FlyoutPresenter.hpp"

#include <algorithm>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkPresenter.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

ThemeColor stateColor(DisplayState state) {
  if (state == DisplayState::permission) return &Theme::red;
  if (state == DisplayState::waitingUser) return &Theme::orange;
  return &Theme::fg3;
}

// An empty list in the status counts as none and gives way to the fallback steps. The result
// refers into `item`, which must outlive it.
const std::vector<std::string>& steps(const ProjectItem& item) {
  if (item.status && !item.status->nextSteps.empty()) return item.status->nextSteps;
  return item.fallbackSteps;
}

}  // namespace

// The content holds its own copy of the project, so it does not depend on `items` afterwards.
FlyoutContent flyoutContent(const std::optional<std::string>& flyout, const std::optional<std::string>& session,
                            const std::vector<ProjectItem>& items) {
  if (!flyout) return {};
  if (*flyout == pausedFlyout) return {true, std::nullopt};
  auto found = std::find_if(items.begin(), items.end(), [&](const ProjectItem& item) { return item.id == *flyout; });
  if (found == items.end()) return {};
  if (!session) return {false, *found};
  const auto& sessions = found->sessions;
  auto own = std::find_if(sessions.begin(), sessions.end(), [&](const SessionItem& s) { return s.id == *session; });
  if (own == sessions.end()) return {};
  return {false, withOnlySession(*found, *own)};
}

CardLook cardLook(const ProjectItem& item, const std::optional<std::string>& hint, bool confirmingEnd,
                  std::chrono::system_clock::time_point now) {
  CardLook look;
  DisplayState state = item.displayState();
  look.glyph = glyphKind(state);
  look.name = item.name;
  if (!item.sessions.empty()) look.session = item.sessions.front();
  // The first session's own time goes first; without a session, or with one that has no time, the
  // project's last activity stands in.
  std::optional<Instant> since = look.session && look.session->since ? look.session->since : item.lastActivity;
  look.stateLine = label(state) + " \u00b7 " + Fmt::ago(since, now);
  look.stateColor = stateColor(state);
  if (item.status) {
    look.title = item.status->title;
    look.waitingFor = item.status->waitingFor;
  }
  const auto& projectSteps = steps(item);
  if (!projectSteps.empty()) {
    look.nextStep = projectSteps.front();
  } else {
    // Claude Code waits for an answer in its terminal, not for a status.
    bool asking = state == DisplayState::permission || asksQuestion(item);
    // Reached only without any step. A status without steps leaves it false, and so does a session
    // that waits for an approval or an answer.
    look.noStatusYet = look.session && !item.status && !asking;
  }
  if (state == DisplayState::permission && look.session) look.approval = look.session->message;
  look.hint = hint;
  look.strongHint = state == DisplayState::permission;
  look.base = item.path;
  if (item.status) look.links = chipLinks(item.status->userAction, item.status->waitingFor, item.path);
  look.confirmingEnd = look.session && confirmingEnd;
  look.endTitle = look.confirmingEnd ? L("Wirklich beenden?", "Really end?") : L("Beenden", "End");
  return look;
}

PausedGroupLook pausedGroupLook(const std::vector<ProjectItem>& shown, std::chrono::system_clock::time_point now,
                                const std::optional<std::vector<std::string>>& heldRows) {
  std::vector<const ProjectItem*> paused;
  // Projects that wait for something external have no session either, but are neither listed nor
  // counted.
  for (const ProjectItem& item : shown)
    if (item.sessions.empty() && item.displayState() != DisplayState::waitingExternal) paused.push_back(&item);
  // The held order is applied before the cut to six rows, so that a row shown before is not cut
  // off by one that moved ahead of it.
  if (heldRows) paused = inHeldOrder(paused, *heldRows, [](const ProjectItem* item) { return item->id; });
  PausedGroupLook look;
  for (std::size_t i = 0; i < paused.size() && i < pausedRowLimit; ++i)
    look.rows.push_back({paused[i]->id, paused[i]->name, shortAge(Fmt::ago(paused[i]->lastActivity, now))});
  // Counts all of them: with nine paused projects the title says 9 above six rows.
  look.title =
      L(static_cast<int>(paused.size()), {"{} Projekt mit offenen Schritten", "{} Projekte mit offenen Schritten"},
        {"{} project with open steps", "{} projects with open steps"});
  return look;
}

}  // namespace murvo
