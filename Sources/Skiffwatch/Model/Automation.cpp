#include "Skiffwatch/Model/Automation.hpp"

#include <cstdlib>
#include <memory>

#include "Skiffwatch/Model/TabTitles.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A session that worked and has waited this long is asked for its project's missing status.
constexpr auto settledWait = 120s;

std::string statusCommand() { return "/" + std::string(Brand::skill); }

std::vector<PhoneAlert> phoneAlerts(const std::vector<Alert>& alerts, bool byPath) {
  std::vector<PhoneAlert> list;
  for (const Alert& alert : alerts)
    list.push_back({alert.title, alert.body, byPath ? alert.projectPath : alert.projectName});
  return list;
}

}  // namespace

Automation::Automation(ModelContext& context, Hands hands)
    // Every run may notify, wherever the program lives; only the snapshot harness's runs stay quiet.
    : context_(context), hands_(std::move(hands)), notificationsAllowed_(!std::getenv("WAYFELL_SNAPSHOT")) {}

// ---- Alerts ----

bool Automation::notifying() const { return context_.config().notifications && notificationsAllowed_; }

void Automation::startNotifications() {
  if (!notifying() || notifierActive_) return;
  notifierActive_ = true;
  // Notifications start on first use; what keeps them from being shown is logged once.
  hands_.notifier().activate([log = context_.log](const std::string& error) {
    log(std::string(Brand::name) + " \u2013 " + L("Mitteilungen: ", "Notifications: ") + error);
  });
}

void Automation::checkNotifications() {
  const WayfellConfig& config = context_.config();
  const MobileSettings& mobile = config.mobile;
  PhoneEngine& cloud = hands_.cloud();
  PhoneEngine& relay = hands_.relay();
  bool toCloud = mobile.enabled && mobile.push && cloud.isConnected();
  bool toRelay = mobile.push && relay.isConnected() && relay.hasDevices();
  if (!config.notifications && !toCloud && !toRelay) return;
  auto alerts =
      collectAlerts(context_.items(), context_.metrics(), config.notifyWaitingMinutes, context_.now(), alerts_);
  if (!alerts_.primed) {
    alerts_.primed = true;
    return;
  }
  if (notifying()) {
    startNotifications();
    for (const Alert& alert : alerts) hands_.notifier().post({alert.title, alert.body, alert.session});
  }
  if (toCloud) cloud.post(phoneAlerts(alerts, false));
  if (toRelay) relay.post(phoneAlerts(alerts, true));
}

// ---- Status requests ----

void Automation::noteWorkingSessions() {
  for (const ProjectItem& project : context_.items())
    for (const SessionItem& session : project.sessions)
      if (session.state == LiveState::working) seenWorking_.insert(session.id);
}

void Automation::checkAutoStatus() {
  const std::vector<ProjectItem>& items = context_.items();
  if (!context_.config().integration.autoStatus || Paths::isDemo()) return;
  Instant at = context_.now();
  std::vector<std::pair<std::string, SessionItem>> asks;
  for (const ProjectItem& project : items) {
    if (project.sessions.empty() || project.status) continue;
    for (const SessionItem& session : project.sessions) {
      if (session.state != LiveState::waiting || !session.tty || !seenWorking_.count(session.id) ||
          statusRequested_.count(session.id) || !session.since || at - *session.since < settledWait)
        continue;
      asks.emplace_back(project.name, session);
      break;
    }
  }
  for (const auto& [name, session] : asks) {
    statusRequested_.insert(session.id);  // before typing: a failed request is not repeated
    context_.typeCommand(
        statusCommand(), session,
        [this, toast = context_.toast, name = name, id = session.id](const std::optional<std::string>& problem) {
          // A question of Claude Code's or the user's draft held the keys: nothing was typed, a later pass asks.
          if (ClaudeScreen::waitsForUser(problem)) statusRequested_.erase(id);
          if (problem) return;
          toast(L("\u201E" + statusCommand() + "\u201C an " + name + " gesendet (noch kein Status)",
                  "\u201C" + statusCommand() + "\u201D sent to " + name + " (no status yet)"));
        });
  }
}

std::vector<std::pair<ProjectItem, SessionItem>> Automation::sessionsWithoutStatus() const {
  std::vector<std::pair<ProjectItem, SessionItem>> pairs;
  for (const ProjectItem& project : context_.items()) {
    if (project.sessions.empty() || project.status) continue;
    for (const SessionItem& session : project.sessions) {
      bool idle = session.state == LiveState::waiting || session.state == LiveState::ended;
      if (idle && session.tty) pairs.emplace_back(project, session);
    }
  }
  return pairs;
}

void Automation::requestStatusFromAll() {
  // The count is told once every request has been typed or has failed.
  struct Round {
    std::size_t waiting = 0;
    int sent = 0;
  };
  auto sessions = sessionsWithoutStatus();
  auto round = std::make_shared<Round>(Round{sessions.size() + 1, 0});
  auto answered = [toast = context_.toast, round](bool sent) {
    round->sent += sent ? 1 : 0;
    if (--round->waiting > 0) return;
    // The command goes beside the counted phrase, not into its pattern.
    std::string command = L("\u201E" + statusCommand() + "\u201C", "\u201C" + statusCommand() + "\u201D");
    toast(command + L(round->sent, {" an {} Session gesendet", " an {} Sessions gesendet"},
                      {" sent to {} session", " sent to {} sessions"}));
  };
  for (const auto& [project, session] : sessions)
    context_.typeCommand(statusCommand(), session,
                         [answered](const std::optional<std::string>& problem) { answered(!problem); });
  answered(false);  // all are asked: the last answer tells the count
}

// ---- Tab titles ----

void Automation::syncTerminalTitles() {
  if (!context_.config().terminalTitles || titlesDisabledByError_ || context_.terminal.missing()) return;
  auto plan = TabTitles::plan(context_.items(), hands_.titleControlInstalled());
  auto takeBack = TabTitles::marksToTakeBack(plan, markedTabs_);
  if ((plan.empty() && takeBack.empty()) || titleSyncRunning_) return;
  titleSyncRunning_ = true;
  std::set<std::string> planned;
  for (const auto& [tty, entry] : plan) planned.insert(tty);
  auto end = std::make_shared<TabTitles::PassEnd>(TabTitles::PassEnd::failed);
  context_.terminal.scan(
      [plan = std::move(plan), takeBack, end](TerminalController& terminal) -> std::optional<TerminalError> {
        *end = TabTitles::run(plan, takeBack, terminal);
        return std::nullopt;
      },
      [this, end, planned = std::move(planned)](const std::optional<TerminalError>&) {
        titleSyncRunning_ = false;
        if (*end == TabTitles::PassEnd::refused) titlesDisabledByError_ = true;
        // Marks not taken back are tried again by the next pass.
        if (*end == TabTitles::PassEnd::done) markedTabs_ = planned;
        else markedTabs_.insert(planned.begin(), planned.end());
      });
}

}  // namespace murvo
