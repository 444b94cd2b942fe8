// Automatic status requests: a project without a status gets the status command typed into one of its sessions
// once that session has worked and then waited two minutes; the projects tab can ask every such session at once.
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto settledWait = 120s;

std::string statusCommand() { return "/" + std::string(Brand::skill); }

}  // namespace

void AppModel::checkAutoStatus() {
  for (const ProjectItem& project : items())
    for (const SessionItem& session : project.sessions)
      if (session.state == LiveState::working) sessionsSeenWorking_.insert(session.id);
  if (!config_.integration.autoStatus || Paths::isDemo()) return;
  Instant at = now();
  std::vector<std::pair<std::string, SessionItem>> asks;
  for (const ProjectItem& project : items()) {
    if (project.sessions.empty() || project.status) continue;
    for (const SessionItem& session : project.sessions) {
      if (session.state != LiveState::waiting || !session.tty || !sessionsSeenWorking_.count(session.id) ||
          autoStatusSent_.count(session.id) || !session.since || at - *session.since < settledWait)
        continue;
      asks.emplace_back(project.name, session);
      break;
    }
  }
  QPointer<AppModel> self(this);
  for (const auto& [name, session] : asks) {
    autoStatusSent_.insert(session.id);  // before typing: a failed request is not repeated
    typeCommand(statusCommand(), session, [self, name = name](const std::optional<std::string>& problem) {
      if (!self || problem) return;
      self->showToast(L("\u201E" + statusCommand() + "\u201C an " + name + " gesendet (noch kein Status)",
                        "\u201C" + statusCommand() + "\u201D sent to " + name + " (no status yet)"));
    });
  }
}

std::vector<std::pair<ProjectItem, SessionItem>> AppModel::sessionsWithoutStatus() const {
  std::vector<std::pair<ProjectItem, SessionItem>> pairs;
  for (const ProjectItem& project : items()) {
    if (project.sessions.empty() || project.status) continue;
    for (const SessionItem& session : project.sessions) {
      bool idle = session.state == LiveState::waiting || session.state == LiveState::ended;
      if (idle && session.tty) pairs.emplace_back(project, session);
    }
  }
  return pairs;
}

void AppModel::requestStatusFromAll() {
  // The count is told once every request has been typed or has failed.
  struct Round {
    std::size_t waiting = 0;
    int sent = 0;
  };
  auto sessions = sessionsWithoutStatus();
  auto round = std::make_shared<Round>(Round{sessions.size() + 1, 0});
  QPointer<AppModel> self(this);
  auto answered = [self, round](bool sent) {
    round->sent += sent ? 1 : 0;
    if (--round->waiting > 0 || !self) return;
    // The command goes beside the counted phrase, not into its pattern.
    std::string command = L("\u201E" + statusCommand() + "\u201C", "\u201C" + statusCommand() + "\u201D");
    self->showToast(command + L(round->sent, {" an {} Session gesendet", " an {} Sessions gesendet"},
                                {" sent to {} session", " sent to {} sessions"}));
  };
  for (const auto& [project, session] : sessions)
    typeCommand(statusCommand(), session,
                [answered](const std::optional<std::string>& problem) { answered(!problem); });
  answered(false);  // all are asked: the last answer tells the count
}

}  // namespace murvo
