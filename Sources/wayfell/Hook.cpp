#include "wayfell/Hook.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "Base/JSONInput.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/EventTexts.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Models.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/TaskLinks.hpp"
#include "WayfellCore/Todos.hpp"
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

namespace {

using std::chrono::seconds;

// A working turn shorter than this is not worth an event-log entry.
constexpr seconds longTurn{60};

struct HookEvent {
  std::string sessionId;
  std::string name;
  std::string cwd;
  std::string source;
  std::string notificationType;
  std::optional<std::string> message;
};

std::optional<HookEvent> parseEvent(std::string_view bytes) {
  auto input = JSONInput::parse(bytes);
  if (!input.is_object()) return std::nullopt;
  auto sessionId = stringField(input, "session_id");
  if (!sessionId || sessionId->empty()) return std::nullopt;
  HookEvent event;
  event.sessionId = *sessionId;
  event.name = stringField(input, "hook_event_name").value_or("");
  event.cwd = stringField(input, "cwd").value_or(workingDirectory());
  event.source = stringField(input, "source").value_or("startup");
  event.notificationType = stringField(input, "notification_type").value_or("");
  event.message = stringField(input, "message");
  return event;
}

class HookRun {
 public:
  HookRun(HookEvent event, ProjectRef project, Date now)
      : event_(std::move(event)), project_(std::move(project)), now_(now) {}

  void apply(LiveRecord& record, const WayfellConfig& config) {
    const auto& name = event_.name;
    if (name == "SessionStart") sessionStart(record, config);
    else if (name == "UserPromptSubmit") promptSubmitted(record);
    else if (name == "Stop") stopped(record);
    else if (name == "Notification") notified(record);
    else if (name == "SessionEnd") sessionEnded(record);
  }

 private:
  void log(WayfellEvent::Kind kind, const std::string& text) {
    EventLog::append(WayfellEvent(kind, project_, text, event_.sessionId));
  }

  void sessionStart(LiveRecord& record, const WayfellConfig& config) {
    if (event_.source == "startup")
      log(WayfellEvent::Kind::started, EventTexts::text(EventTexts::Phrase::sessionStarted));
    else if (event_.source == "resume")
      log(WayfellEvent::Kind::started, EventTexts::text(EventTexts::Phrase::sessionResumed));
    printStartContext(config);
    record.state = LiveState::waiting;
    if (!record.startedAt) record.startedAt = now_;
    record.endedAt.reset();
    record.wrapUpDoneAt.reset();
    record.message.reset();
  }

  // The notes leave the inbox only after they were written to Claude Code.
  void printStartContext(const WayfellConfig& config) {
    if (!config.integration.startContext) return;
    bool handsOverNotes = event_.source == "startup" || event_.source == "resume" || event_.source == "clear";
    std::vector<InboxNote> handedOver;
    std::optional<std::string> notes;
    // Without a notes file there is nothing to hand over, and the user's name (configuration and password
    // database) is not needed.
    std::error_code ec;
    if (handsOverNotes && std::filesystem::exists(InboxStore::url(project_), ec)) {
      handedOver = InboxStore::load(project_);
      notes = InboxStore::sessionText(handedOver, L10n::userName());
    }
    std::vector<std::string> parts;
    if (notes) parts.push_back(*notes);
    if (config.integration.todos)
      if (auto todos = TodoStore::sessionContext(project_, Installer::cliReference())) parts.push_back(*todos);
    // Claude Code shows the context in the terminal too.
    auto context = Text::withoutControls(join(parts, "\n\n"), Text::KeptControls::tabAndLineFeed);
    if (parts.empty() || !writeAll(STDOUT_FILENO, context + "\n")) return;
    // Only the notes written out leave; one added meanwhile waits for the next session.
    if (notes && InboxStore::remove(handedOver, project_))
      log(WayfellEvent::Kind::started, EventTexts::text(EventTexts::Phrase::inboxHandedOver));
  }

  void promptSubmitted(LiveRecord& record) {
    if (record.state != LiveState::working) record.workingSince = now_;
    record.state = LiveState::working;
    record.message.reset();
  }

  void stopped(LiveRecord& record) {
    bool longWorkingTurn =
        record.state == LiveState::working && record.workingSince && now_ - *record.workingSince > longTurn;
    if (longWorkingTurn) log(WayfellEvent::Kind::waiting, stopText(project_));
    record.state = LiveState::waiting;
    record.workingSince.reset();
    record.message.reset();
  }

  bool isPermissionNotification() const {
    return Text::asciiLowercased(event_.notificationType).find("permission") != std::string::npos ||
           (event_.message && Text::asciiLowercased(*event_.message).find("permission") != std::string::npos);
  }

  void notified(LiveRecord& record) {
    if (isPermissionNotification()) {
      if (record.state != LiveState::permission) {
        log(WayfellEvent::Kind::permission,
            event_.message ? EventTexts::text(EventTexts::Phrase::needsApprovalFor, *event_.message)
                           : EventTexts::text(EventTexts::Phrase::needsApproval));
      }
      record.state = LiveState::permission;
      record.message = event_.message;
    } else if (Text::asciiLowercased(event_.notificationType).find("idle") != std::string::npos) {
      record.state = LiveState::waiting;
    }
  }

  void sessionEnded(LiveRecord& record) {
    bool documented = record.wrapUpDoneAt && now_ - *record.wrapUpDoneAt < documentedEndWindow;
    log(WayfellEvent::Kind::ended,
        EventTexts::text(documented ? EventTexts::Phrase::documentedAndEnded : EventTexts::Phrase::sessionEnded));
    record.state = LiveState::ended;
    record.endedAt = now_;
  }

  HookEvent event_;
  ProjectRef project_;
  Date now_;
};

// The event's folder is where the session's shell is now, which a `cd` in the session moves, to a folder that may
// resolve to a project of its own; Claude Code names the folder the session was started for to its hooks.
std::string projectFolder(const HookEvent& event) {
  const char* started = std::getenv("CLAUDE_PROJECT_DIR");
  return started && *started ? std::string(started) : event.cwd;
}

void discoverClaudeProcess(LiveRecord& record, bool sessionStarts) {
  if (record.claudePid && !sessionStarts) return;
  auto claude = ProcessUtil::findClaudeAncestor(ProcessUtil::ownParent());
  if (!claude) return;
  record.claudePid = *claude;
  record.tty = ProcessUtil::tty(*claude);
}

}  // namespace

std::string stopText(const ProjectRef& project) {
  auto status = StatusStore::load(project);
  using EventTexts::Phrase;
  if (!status) return EventTexts::text(Phrase::doneWithoutStatus);
  if (status->waitingFor)
    return EventTexts::text(Phrase::doneWaitingFor, TaskLinkParser::plain(*status->waitingFor, std::nullopt));
  if (status->userAction)
    return EventTexts::text(Phrase::doneForYou, TaskLinkParser::plain(*status->userAction, std::nullopt));
  if (!status->nextSteps.empty())
    return EventTexts::text(Phrase::doneNextStep, TaskLinkParser::plain(status->nextSteps.front(), std::nullopt));
  return EventTexts::text(Phrase::doneWaitingForYou);
}

// An input past the bound is no event of Claude Code's: it is left alone, and the hook still succeeds.
void runHook() {
  if (auto input = readClaudeInput()) handleHookInput(*input, currentTime());
}

void handleHookInput(std::string_view input, Date now) {
  auto event = parseEvent(input);
  if (!event) return;
  auto config = WayfellConfig::load();
  // The texts of the event log are in the configured language; the configuration is read only once.
  L10n::setSetting(config.language);
  auto project = ProjectResolver::resolve(projectFolder(*event), config.projectRoots);
  auto stored = LiveStore::load(event->sessionId);
  // A record in the session's place that names another session is none of this one's: the event starts afresh.
  if (stored && stored->sessionId != event->sessionId) stored.reset();
  auto record = stored.value_or(LiveRecord(event->sessionId, event->cwd, project, LiveState::waiting, now));
  record.cwd = event->cwd;
  record.projectPath = project.path;
  record.projectName = project.name;
  record.updatedAt = now;
  discoverClaudeProcess(record, event->name == "SessionStart");
  HookRun(*event, project, now).apply(record, config);
  // An event that changes nothing (the same state within the same second) leaves the file alone.
  if (stored && stored->toJSON() == record.toJSON()) return;
  try {
    // Not synced: the record is only the session's latest state, which the next event replaces anyway. A crash
    // loses at most that state (the file may then be empty, which reads as no record); no other file is touched.
    LiveStore::save(record, AtomicFile::Sync::none);
  } catch (const std::exception&) {
    // The hook never fails visibly; the next event writes the record again.
  }
}

}  // namespace murvo::helper
