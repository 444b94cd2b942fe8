/*
 * Turns the model's values for one project into plain structs that a card can draw. cardInputs
 * reads the model once and packs the result into a CardInputs; the layout, header, text and
 * action-row functions work from that value alone, and the wrap-up, files and info functions take
 * their own small inputs. Context, wrap-up and reply belong to the first session, while the
 * display state describes the whole project, so several functions check which of the two they
 * mean. expandedTab and isCollapsed settle the card's open or folded form for the others.
 */
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"

#include <algorithm>
#include <cmath>

#include <QUrl>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/UserAccount.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkPresenter.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

const SessionItem* firstSession(const ProjectItem& item) {
  // The pointer leads into the item's own vector, so it holds only while that item lives and its
  // sessions stay unchanged; a project without sessions gives null, which callers must check.
  return item.sessions.empty() ? nullptr : &item.sessions.front();
}

bool hasSessions(const CardInputs& in) { return !in.item.sessions.empty(); }

// Whether the session of the card's first row, which its buttons (the reply among them) reach, asks for an approval.
bool firstRowAsks(const ProjectItem& item) {
  return !item.sessions.empty() && item.sessions.front().state == LiveState::permission;
}

// The project asks for an approval, but not through its first row's session. The model puts an asking session first,
// so this comes only from an order held while the pointer rests on the card: the approval then stays with its own
// session's line, and nothing above the first row invites a reply that would reach the other session.
bool approvalBelowFirstRow(const ProjectItem& item) {
  return item.displayState() == DisplayState::permission && !firstRowAsks(item);
}

// Half away from zero, as the context line rounds.
int roundedPercent(double percent) { return static_cast<int>(std::lround(percent)); }

std::optional<std::string> nextStep(const ProjectItem& item) {
  // A status with an empty step list counts like no status here: the fallback steps get their
  // turn. infoWellLook uses the same order, so the card's line and the first step in the well
  // agree.
  if (item.status && !item.status->nextSteps.empty()) return item.status->nextSteps.front();
  if (!item.fallbackSteps.empty()) return item.fallbackSteps.front();
  return std::nullopt;
}

bool longerThanFold(const std::optional<std::string>& text) {
  // The length is taken after TaskLinkParser::plain, not from the raw string. Exactly 46 still
  // counts as fitting and 47 is too long; an absent text is never too long.
  return text && Text::length(TaskLinkParser::plain(*text, std::nullopt)) > foldLength;
}

// Every state but approval and waiting reads as working here, so a project without sessions must
// be handled before the call, as cardMeta does by returning only the age.
std::string stateWord(const ProjectItem& item) {
  DisplayState state = item.displayState();
  if (state == DisplayState::permission) return L("Freigabe", "Approval");
  if (state == DisplayState::waitingUser) return asksQuestion(item) ? L("Frage", "question") : L("wartet", "waiting");
  return L("arbeitet", "working");
}

ThemeColor stateColor(const ProjectItem& item) {
  // Without sessions the state is not consulted at all: the header's age text stays in the muted
  // color.
  if (item.sessions.empty()) return &Theme::fg3;
  DisplayState state = item.displayState();
  if (state == DisplayState::permission) return &Theme::red;
  if (state == DisplayState::waitingUser) return &Theme::orange;
  return &Theme::fg3;
}

}  // namespace

CardInputs cardInputs(const ModelParts& parts, const ProjectItem& item, bool hover, bool detachedCopy) {
  CardInputs in;
  in.item = item;
  in.expansion = parts.panel.expansion();
  in.collapsedMark = parts.panel.collapsedCards().contains(item.id);
  in.textsMark = parts.panel.expandedTexts().contains(item.id);
  in.replyOpen = parts.panel.replyOpen() == item.id;
  // These four values are tied to the first session. Without one they keep their defaults (no
  // wrap-up, no percent, false), and the functions below read that as nothing to show.
  if (const SessionItem* first = firstSession(item)) {
    in.wrapUp = parts.wrapUps.find(*first);
    in.contextPercent = parts.details.contextPercent(*first);
    in.compactPending = parts.advisor.compactPending(*first);
    in.advisorHint = parts.advisor.hints().contains(first->id);
  }
  in.inboxCount = parts.details.inboxCount(item);
  // When another session's approval is held below the first row, the hint is asked for with the
  // first session instead of the whole project, so that the text above the first row does not
  // speak for the other one.
  in.userHint =
      parts.projects.userHint(approvalBelowFirstRow(item) ? withOnlySession(item, item.sessions.front()) : item);
  in.userLabel = parts.account.label();
  in.hover = hover;
  in.detachedCopy = detachedCopy;
  in.detachOpen = parts.detached.isOpen(item.path);
  in.resumeProfileTitle = profileTitle(parts.session.profileFor(item.path));
  return in;
}

std::optional<ExpansionTab> expandedTab(const CardInputs& in) {
  // The panel's expansion names one card by id, so a well open on another card leaves this one
  // without a tab.
  if (in.expansion && in.expansion->id == in.item.id) return in.expansion->tab;
  return std::nullopt;
}

// An open well only overrides the mark and does not clear it: a card that is still marked folds
// again once its well closes.
bool isCollapsed(const CardInputs& in) { return hasSessions(in) && !expandedTab(in) && in.collapsedMark; }

std::optional<ProgressLook> progressLook(const ProjectItem& item) {
  if (!item.status) return std::nullopt;
  std::optional<std::int64_t> percent = item.status->todoPercent();
  if (!percent) percent = item.status->progress;
  if (!percent) return std::nullopt;
  ProgressLook look;
  // The clamp runs on the 64-bit value before the cast, so the narrowing to int cannot lose
  // anything.
  look.percent = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
  if (!item.status->todos.empty()) {
    look.label = std::to_string(item.status->todosDone()) + "/" + std::to_string(item.status->todos.size());
  } else {
    look.label = std::to_string(*percent) + "%";
  }
  return look;
}

CardLayout cardLayout(const CardInputs& in) {
  CardLayout layout;
  layout.collapsed = isCollapsed(in);
  layout.well = expandedTab(in);
  DisplayState state = in.item.displayState();
  // The order decides: an open well outranks the red tint of an approval, and both outrank hover,
  // which changes only a card that has neither.
  if (layout.well) {
    layout.background = &Theme::card;
  } else if (state == DisplayState::permission) {
    layout.background = &Theme::redTint;
  } else {
    layout.background = in.hover ? &Theme::fill : &Theme::well;
  }
  layout.border = layout.well.has_value();
  // Unlike the tint above, the bar also needs a session. The two states exclude each other, so at
  // most one of these lines sets it.
  if (hasSessions(in) && state == DisplayState::permission) layout.urgencyBar = &Theme::red;
  if (hasSessions(in) && state == DisplayState::waitingUser) layout.urgencyBar = &Theme::orange;

  bool full = !layout.collapsed;
  layout.texts = full;
  // The limit is tested on the exact value and only the text is rounded: 79.6 gives no warning
  // although it would round to 80, while 84.5 warns with "85 %".
  if (full && hasSessions(in) && in.contextPercent && *in.contextPercent >= nearlyFullContext) {
    layout.contextWarning = ContextWarningLook{
        L("Kontext ", "Context ") + std::to_string(roundedPercent(*in.contextPercent)) + " %", in.compactPending};
  }
  layout.advisor = full && hasSessions(in) && in.advisorHint;
  if (full && in.inboxCount >= 1) {
    layout.notesLine = L(static_cast<std::int64_t>(in.inboxCount),
                         {"{} Notiz für die nächste Session", "{} Notizen für die nächste Session"},
                         {"{} note for the next session", "{} notes for the next session"});
  }
  layout.todoLine = full;
  layout.progress = progressLook(in.item);
  layout.workItems = full;
  // True in every phase, also while confirming; there wrapUpLineLook returns an invisible look,
  // and the line hides itself.
  layout.wrapUpLine = in.wrapUp.has_value();
  using Kind = WrapUp::Phase::Kind;
  // The buttons give way only while the wrap-up is documenting or exiting. Confirming keeps them
  // because the end control asks its question there, and a failed wrap-up leaves the session to be
  // used again.
  layout.actionRow = !in.wrapUp || in.wrapUp->phase.kind == Kind::confirming || in.wrapUp->phase.kind == Kind::failed;
  layout.reply = in.replyOpen && hasSessions(in);
  // The first session is the card's own row, so the further lines start at the second: three
  // sessions give two lines.
  if (full && in.item.sessions.size() >= 2)
    layout.extraSessions.assign(in.item.sessions.begin() + 1, in.item.sessions.end());
  return layout;
}

// The session whose state the header names: the first in the card's order in the project's state. That is the first
// row's, unless an order held while the pointer rests on the card put a more urgent session below it.
const SessionItem* namedSession(const ProjectItem& item) {
  DisplayState state = item.displayState();
  auto named = std::find_if(item.sessions.begin(), item.sessions.end(),
                            [&](const SessionItem& session) { return displayState(session.state) == state; });
  // If no session matches the project's state, the first row stands in. With no sessions both
  // iterators are equal and firstSession returns null, which cardMeta relies on.
  return named == item.sessions.end() ? firstSession(item) : &*named;
}

std::string cardMeta(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  const SessionItem* named = namedSession(item);
  // A named session without a start time borrows the project's last activity, which may be missing
  // too; Fmt::ago takes the optional as it is.
  std::optional<Instant> date = named && named->since ? named->since : item.lastActivity;
  std::string age = Fmt::ago(date, now);
  if (!named) return age;
  return stateWord(item) + " \u00b7 " + shortAge(std::move(age));
}

bool opensRemoteControl(const std::string& url) {
  // StrictMode makes QUrl reject malformed text instead of repairing it. The host must match as a
  // whole, so a subdomain is refused, and so is an address with a user name or password in front
  // of the host.
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
         parsed.host() == QLatin1String(remoteControlHost.data(), static_cast<int>(remoteControlHost.size())) &&
         parsed.userInfo().isEmpty();
}

CardHeaderLook cardHeaderLook(const CardInputs& in, std::chrono::system_clock::time_point now) {
  CardHeaderLook look;
  DisplayState state = in.item.displayState();
  look.glyph = glyphKind(state);
  look.name = in.item.name;
  look.strongName = hasSessions(in) && (state == DisplayState::permission || state == DisplayState::waitingUser);
  if (hasSessions(in)) look.contextPercent = in.contextPercent;
  const SessionItem* first = firstSession(in.item);
  // The link is the first row's, even when the meta text names a more urgent session below it. An
  // address that fails the check leaves the field empty.
  if (first && first->remoteURL && opensRemoteControl(*first->remoteURL)) look.remoteURL = first->remoteURL;
  std::string host(remoteControlHost);
  look.remoteHelp =
      L("Mit Remote Control verbunden – in " + host + " öffnen", "Connected via Remote Control – open in " + host);
  look.meta = cardMeta(in.item, now);
  look.metaColor = stateColor(in.item);
  bool collapsed = isCollapsed(in);
  // With a well open the card cannot be collapsed, so the button would have no visible effect and
  // is left out.
  look.collapseButton = hasSessions(in) && !expandedTab(in);
  look.collapseSymbol = collapsed ? "chevron.down" : "chevron.up";
  look.collapseOpacity = collapsed || in.hover ? 1 : 0.35;
  look.collapseHelp = collapsed ? L("Text ausklappen", "Expand text") : L("Text einklappen", "Collapse text");
  return look;
}

CardTextsLook cardTextsLook(const CardInputs& in) {
  CardTextsLook look;
  const ProjectItem& item = in.item;
  DisplayState state = item.displayState();
  if (item.status) {
    look.title = item.status->title;
    look.waitingFor = item.status->waitingFor;
  }
  look.nextStep = nextStep(item);
  // Only the first row's message appears here, because the reply and the buttons reach that
  // session; strongHint below follows the same rule.
  if (firstRowAsks(item)) look.permissionMessage = item.sessions.front().message;
  // Claude Code waits for an answer in its terminal, not for a status.
  bool asking = state == DisplayState::permission || asksQuestion(item);
  // The remark appears only when sessions run but neither a status nor a fallback step exists. An
  // approval or question suppresses it, also one from a session below the first row.
  look.noStatusYet = !look.nextStep && hasSessions(in) && !item.status && !asking;
  look.hint = in.userHint;
  look.strongHint = firstRowAsks(item);
  look.foldable = longerThanFold(look.title) || longerThanFold(look.nextStep) || longerThanFold(look.waitingFor) ||
                  longerThanFold(look.hint);
  // The info well unfolds the texts without touching the mark, so closing it returns them to the
  // state the user chose.
  look.open = in.textsMark || expandedTab(in) == ExpansionTab::info;
  if (!look.open) look.lineLimit = 1;
  // The tooltip carries the next step alone, yet any of the four texts being too long is enough to
  // bring it up.
  if (look.foldable && !look.open && look.nextStep) look.tooltip = TaskLinkParser::plain(*look.nextStep, std::nullopt);
  look.base = item.path;
  if (item.status) look.links = chipLinks(item.status->userAction, item.status->waitingFor, item.path);
  return look;
}

CardActionsLook cardActionsLook(const CardInputs& in) {
  CardActionsLook look;
  const SessionItem* first = firstSession(in.item);
  if (!first) {
    look.leading = ActionCase::noSession;
  } else if (first->server && !first->tty) {
    look.leading = ActionCase::viewOnly;
  } else {
    look.leading = ActionCase::controllable;
  }
  look.resumeHelp = L("Session fortsetzen", "Resume session") + " \u00b7 " + in.resumeProfileTitle;
  look.jumpRed = firstRowAsks(in.item);
  look.replyActive = in.replyOpen;
  look.compactActive = in.compactPending;
  look.compactHelp = in.compactPending
                         ? L("Wird zusammengefasst, sobald die Session wartet – Klick bricht ab",
                             "Compacts once the session waits – click to cancel")
                         : L("Kontext zusammenfassen (/compact), sobald die Session wartet. Kostet einmal etwa die "
                             "Kontextgröße an Tokens, danach wird jede Runde günstiger.",
                             "Compact the context (/compact) once the session waits. Costs about the context size "
                             "in tokens once, then every turn gets cheaper.");
  // Projects whose id begins with "srv-" get no folder and changed-files buttons.
  look.localButtons = !in.item.id.starts_with("srv-");
  look.filesActive = expandedTab(in) == ExpansionTab::files;
  look.infoActive = expandedTab(in) == ExpansionTab::info;
  look.detachButton = !in.detachedCopy;
  look.detachActive = in.detachOpen;
  return look;
}

bool endConfirming(const std::optional<WrapUp>& wrapUp) {
  return wrapUp && wrapUp->phase.kind == WrapUp::Phase::Kind::confirming;
}

WrapUpLineLook wrapUpLineLook(const WrapUp& wrapUp) {
  using Kind = WrapUp::Phase::Kind;
  // The results are filled by position: visible, failed, text, bar, cancel. Reordering the
  // struct's fields would silently change their meaning. Exiting is the one visible phase without
  // a cancel button, and failed the one without a bar.
  switch (wrapUp.phase.kind) {
    case Kind::confirming:
      return {};
    case Kind::documenting:
      return {true, false, L("Dokumentiert … Changelog, Plan, Status", "Documenting … changelog, plan, status"), 0.45,
              true};
    case Kind::exiting:
      return {true, false, L("Beendet …", "Ending …"), 0.92, false};
    case Kind::failed:
      return {true, true, wrapUp.phase.text, std::nullopt, true};
  }
  return {};
}

ExtraSessionLook extraSessionLook(const SessionItem& session) {
  DisplayState state = displayState(session.state);
  return {glyphKind(state), label(state)};
}

ThemeColor fileStatusColor(const std::string& status) {
  // Whole strings are compared, so a status of several letters such as "AM" falls through to
  // orange, as "M" does.
  if (status == "A" || status == "?") return &Theme::green;
  if (status == "D") return &Theme::red;
  if (!status.empty()) return &Theme::orange;
  return &Theme::fg3;
}

FilesWellLook filesWellLook(const std::optional<GitInfo>& info, const std::string& root,
                            std::chrono::system_clock::time_point now) {
  FilesWellLook look;
  // While nothing is read yet the title already takes the repository form, with an ellipsis for
  // the branch; a repository without a branch name looks the same.
  if (!info || info->isRepo) {
    look.title = L("GEÄNDERT", "CHANGED") + " \u00b7 " + (info && info->branch ? *info->branch : "\u2026");
  } else {
    look.title = L("ZULETZT GEÄNDERT", "RECENTLY CHANGED");
  }
  if (!info) {
    look.loading = true;
    return look;
  }
  // The count covers all files, the lines stop at the limit: 30 files give "30 FILES" above twelve
  // lines.
  look.count = L(static_cast<std::int64_t>(info->files.size()), {"{} DATEI", "{} DATEIEN"}, {"{} FILE", "{} FILES"});
  look.noChanges = info->files.empty();
  std::size_t shown = std::min(info->files.size(), filesWellLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    const GitFile& file = info->files[i];
    FileLineLook line;
    line.status = file.status.empty() ? "\u00b7" : file.status;
    line.color = fileStatusColor(file.status);
    line.path = file.path;
    line.full = root + "/" + file.path;
    if (file.modified) line.age = Fmt::ago(*file.modified, now);
    look.lines.push_back(std::move(line));
  }
  return look;
}

InfoWellLook infoWellLook(const ProjectItem& item, const std::string& displayPath) {
  InfoWellLook look;
  const std::optional<ProjectStatus>& status = item.status;
  // stepsFromPlan is set only when the fallback steps are really used, so the source note never
  // stands below steps from the status.
  if (status && !status->nextSteps.empty()) {
    look.steps = status->nextSteps;
  } else if (!item.fallbackSteps.empty()) {
    look.steps = item.fallbackSteps;
    look.stepsFromPlan = true;
  }
  if (status) {
    auto day = L10n::dateFormatter("ddMM");
    for (std::size_t i = 0; i < std::min(status->done.size(), doneEntryLimit); ++i)
      look.done.emplace_back(day.string(status->done[i].date), status->done[i].text);
    look.note = status->note;
  }
  auto moment = L10n::dateFormatter("ddMMyyyyHHmm");
  // Flooring drops the fraction of a second, so 12:30:59.9 stays 12:30 and does not move to the
  // next minute.
  if (item.lastActivity)
    look.details.emplace_back(L("Zuletzt aktiv", "Last active"),
                              moment.string(std::chrono::floor<std::chrono::seconds>(*item.lastActivity)));
  if (status) look.details.emplace_back(L("Status vom", "Status from"), moment.string(status->updatedAt));
  look.details.emplace_back(L("Pfad", "Path"), displayPath);
  if (item.planFile) look.pills.push_back(InfoPill::openPlan);
  if (item.changelogFile) look.pills.push_back(InfoPill::openChangelog);
  look.pills.push_back(InfoPill::newSession);
  // Hide and show exclude each other. A project that is not done can be hidden only without
  // sessions, whereas a done one offers show even while sessions run.
  bool done = status && status->phase == ProjectPhase::done;
  if (!done && item.sessions.empty()) look.pills.push_back(InfoPill::hide);
  if (done) look.pills.push_back(InfoPill::show);
  return look;
}

std::string pillTitle(InfoPill pill) {
  switch (pill) {
    case InfoPill::openPlan:
      return L("Plan öffnen", "Open plan");
    case InfoPill::openChangelog:
      return L("Changelog öffnen", "Open changelog");
    case InfoPill::newSession:
      return L("Neue Session", "New session");
    case InfoPill::hide:
      return L("Ausblenden", "Hide");
    case InfoPill::show:
      return L("Einblenden", "Show");
  }
  // Reached only by a value outside the enumerators; a new pill needs its own case above, or its
  // title is empty.
  return {};
}

}  // namespace murvo
