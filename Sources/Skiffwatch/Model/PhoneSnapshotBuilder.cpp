/*
 * Reads the model's parts and maps them into one document for the phone. build drives the helpers:
 * it maps the projects first, since the folder list leaves out what is already among them, and
 * then adds profiles, usage, today's figures and machines. Projects, folders and machines get a
 * server's id from the same helper, so that the phone can match them. The const methods leave the
 * model pointer and the stored id alone; the forecasts are mutable and may change during a build.
 */
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <QSettings>
#include <QUuid>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Saturating.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

namespace {

using std::chrono::seconds;

constexpr std::size_t todayProjects = 10;
constexpr int weekDays = 7;
constexpr const char* macIdKey = "mobileMacId";

// Takes the stored value only when it is a non-empty string; anything else is replaced by a new
// upper-case UUID without braces, which later starts then find under the same key.
std::string storedMacId(const QString& file) {
  auto settings = openPreferences(file);
  QVariant stored = settings->value(macIdKey);
  if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) return stored.toString().toStdString();
  QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  settings->setValue(macIdKey, fresh);
  // Writes the new id out now, before it is handed to anyone; if it were lost in a crash, the next
  // start would make a different one.
  settings->sync();
  return fresh.toStdString();
}

MobileState mobileState(DisplayState state) {
  switch (state) {
    case DisplayState::permission:
      return MobileState::permission;
    case DisplayState::waitingUser:
      return MobileState::waitingUser;
    case DisplayState::working:
      return MobileState::working;
    case DisplayState::waitingExternal:
      return MobileState::waitingExternal;
    case DisplayState::paused:
      return MobileState::paused;
    case DisplayState::done:
      return MobileState::done;
  }
  // Reached just for a value that no case names. The switch has no default, so the compiler can
  // warn when a state is added.
  return MobileState::paused;
}

// A wrap-up that is still confirming has no name here, so session() leaves the ending unset for it
// as if there were no wrap-up.
std::optional<std::string> endingName(const WrapUp::Phase& phase) {
  switch (phase.kind) {
    case WrapUp::Phase::Kind::documenting:
      return "documenting";
    case WrapUp::Phase::Kind::exiting:
      return "exiting";
    case WrapUp::Phase::Kind::failed:
      return "failed";
    case WrapUp::Phase::Kind::confirming:
      break;
  }
  return std::nullopt;
}

// Extraction skips leading white space and stops at the next, so "  one two" gives "one" and blank
// text gives an empty string.
std::string firstWord(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  words >> word;
  return word;
}

}  // namespace

PhoneSnapshotBuilder::PhoneSnapshotBuilder(const QString& preferencesFile) : macId_(storedMacId(preferencesFile)) {}

void PhoneSnapshotBuilder::setModel(AppModel* model) { model_ = model; }

std::optional<MobileSnapshot> PhoneSnapshotBuilder::build(const std::vector<MobileResult>& results) const {
  AppModel* model = model_.data();
  if (!model) return std::nullopt;
  const WayfellConfig& config = model->settings().config();
  // Read once, so that the snapshot's stamp, the usage forecasts and the choice of recent results
  // share one moment; today() reads the clock itself.
  Instant now = model->currentTime();
  bool demo = Paths::isDemo();
  // The demo goes by a fixed id, and this local value is what the projects and machines below must
  // use, not macId_.
  std::string macId = demo ? "demo" : macId_;
  MobileSnapshot out(macId, demo ? demoMachineName : model->machines().localName(), std::string(Brand::version), now,
                     MobilePermissions{config.mobile.allowStartStop, config.mobile.allowReplies});
  out.userName = userName(*model);
  for (const ProjectItem& item : model->projects().items()) {
    MobileProject mapped = project(item, *model);
    // An id that does not split into server and path belongs to this computer.
    auto remote = RemotePath::split(item.id);
    mapped.machine = remote ? machineId(remote->server, *model) : macId;
    out.projects.push_back(std::move(mapped));
  }
  // Needs the finished project list and the id in out, so it cannot move above the loop.
  out.folders = folders(*model, out);
  out.profiles = profiles(*model);
  out.defaultProfile = config.defaultProfile;
  // Without usage data both fields keep their defaults.
  if (const auto& usage = model->history().usage()) {
    out.usage = forecasts_.limits(*usage, now);
    out.usageUpdatedAt = usage->updatedAt;
  }
  out.today = today(*model);
  out.results = MobileMapping::recentResults(results, now);
  out.machines = machines(*model, macId);
  return out;
}

// A configured name is used whole; otherwise the first word of the account's full name, and the
// login when that name is missing or blank.
std::optional<std::string> PhoneSnapshotBuilder::userName(const AppModel& model) const {
  const auto& configured = model.settings().config().userName;
  if (configured && !configured->empty()) return configured;
  std::string word = firstWord(model.account().fullName().value_or(""));
  return word.empty() ? model.account().login() : word;
}

MobileSession PhoneSnapshotBuilder::session(const SessionItem& item, const AppModel& model) const {
  MobileSession out(item.id, MobileMapping::sessionState(item.state));
  if (item.since) out.since = *item.since;
  if (item.started) out.started = *item.started;
  // Sent as a whole number: 41.6 becomes 42. Without a known percentage the field stays unset.
  if (auto percent = model.details().contextPercent(item)) out.contextPercent = std::round(*percent);
  if (auto metrics = model.details().metrics().find(item.id); metrics != model.details().metrics().end())
    out.model = metrics->second.model;
  out.remoteURL = item.remoteURL;
  out.message = item.message;
  if (auto wrapUp = model.wrapUps().find(item)) out.ending = endingName(wrapUp->phase);
  if (model.advisor().compactPending(item)) out.compactQueued = true;
  return out;
}

MobileProject PhoneSnapshotBuilder::project(const ProjectItem& item, const AppModel& model) const {
  // Holds pointers into item, null for a missing status, so item has to outlive the mapping call
  // below.
  MobileMapping::ProjectInput input{item.path,
                                    item.name,
                                    mobileState(item.displayState()),
                                    item.status ? &*item.status : nullptr,
                                    &item.fallbackSteps,
                                    model.projects().userHint(item),
                                    std::nullopt,
                                    {}};
  // The phone says "needs a status" by its own flag; the same words as a hint would say it twice.
  if (input.hint == L("/murvo aufrufen, damit hier ein Status steht", "Run /murvo so a status shows up here")) {
    // The comparison is exact and in the current interface language: a hint that differs by one
    // character is still sent.
    input.hint.reset();
  }
  for (const SessionItem& each : item.sessions) input.sessions.push_back(session(each, model));
  MobileProject out = MobileMapping::project(input);
  if (item.lastActivity) out.lastActivity = *item.lastActivity;
  // Profiles are looked up by path, not by id; a project without an entry leaves the field unset.
  if (auto profile = model.settings().config().projectProfiles.find(item.path);
      profile != model.settings().config().projectProfiles.end()) {
    out.profile = profile->second;
  }
  return out;
}

// A server "a1" goes as "srv-a1" until its hello brings a machine id, so the id can differ between
// two snapshots. Within one, callers must all come through here to agree.
std::string PhoneSnapshotBuilder::machineId(const std::string& serverId, const AppModel& model) const {
  const auto& hellos = model.remote().hellos();
  if (auto hello = hellos.find(serverId); hello != hellos.end() && hello->second.machineId) {
    return *hello->second.machineId;
  }
  return "srv-" + serverId;
}

// This computer comes first and counts as connected; each enabled server follows in configured
// order and carries this computer's id.
std::vector<MobileMachine> PhoneSnapshotBuilder::machines(const AppModel& model, const std::string& macId) const {
  std::vector<MobileMachine> out{MobileMachine{macId, Paths::isDemo() ? demoMachineName : model.machines().localName(),
                                               MobileMachine::Kind::mac, std::nullopt, true, std::nullopt}};
  for (const ServerConfig& server : model.settings().config().servers) {
    if (!server.enabled) continue;
    // A server without a label is shown by its host.
    MobileMachine entry{machineId(server.id, model),
                        server.label.empty() ? server.host : server.label,
                        MobileMachine::Kind::server,
                        macId,
                        model.remote().statusOf(server.id).isConnected(),
                        std::nullopt};
    // What is known of tmux comes from the hello; before one arrives the field stays empty.
    if (auto hello = model.remote().hellos().find(server.id); hello != model.remote().hellos().end()) {
      entry.tmux = hello->second.tmux;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<MobileFolder> PhoneSnapshotBuilder::folders(const AppModel& model, const MobileSnapshot& snapshot) const {
  std::vector<MobileFolder> out;
  for (const ProjectRef& folder : model.projects().startFolders()) {
    // A start folder whose path is a project's id is already in the snapshot and would otherwise
    // appear twice.
    bool isProject = std::any_of(snapshot.projects.begin(), snapshot.projects.end(),
                                 [&](const MobileProject& p) { return p.id == folder.path; });
    if (isProject) continue;
    // Only a path with the server prefix is split; any other, and one that does not split, is
    // given to this computer.
    auto remote = folder.path.starts_with("srv-") ? RemotePath::split(folder.path) : std::nullopt;
    out.push_back(MobileFolder{folder.name, folder.path, remote ? machineId(remote->server, model) : snapshot.macId});
  }
  std::string locale = L10n::locale();
  // Stable, so folders whose names compare equal, such as two that differ only in case, keep the
  // model's order.
  std::stable_sort(out.begin(), out.end(), [&](const MobileFolder& a, const MobileFolder& b) {
    return Text::localizedCaseInsensitiveCompare(a.name, b.name, locale) < 0;
  });
  return out;
}

std::vector<MobileProfile> PhoneSnapshotBuilder::profiles(const AppModel& model) const {
  // The plain start is put in ahead of the configured profiles, so the list is never empty.
  std::vector<MobileProfile> out{MobileMapping::plainStart()};
  for (const StartProfile& profile : model.settings().config().profiles)
    out.push_back(MobileProfile{profile.id, profileTitle(profile)});
  return out;
}

std::optional<MobileToday> PhoneSnapshotBuilder::today(const AppModel& model) const {
  const auto& index = model.history().index();
  // No index gives no figures at all, which differs from an index without an entry for today: that
  // gives zero tokens and an empty project list.
  if (!index) return std::nullopt;
  auto now = std::chrono::floor<seconds>(model.currentTime());
  std::string todayKey = TranscriptIndex::dayKey(now);
  // The day's minutes come from the index, not from adding up the projects below.
  MobileToday out{index->activeMinutes(todayKey), 0, {}, {}};
  if (auto day = index->days.find(todayKey); day != index->days.end()) {
    for (const auto& [path, stat] : day->second) {
      out.projects.push_back(MobileDayProject{stat.name, stat.activeMinutes(), stat.totalTokens(), stat.prompts});
      // Stops at the type's limit instead of overflowing.
      addSaturating(out.tokens, stat.totalTokens());
    }
  }
  std::stable_sort(out.projects.begin(), out.projects.end(),
                   [](const MobileDayProject& a, const MobileDayProject& b) { return a.minutes > b.minutes; });
  // Cut only after sorting, so the ten projects with the most minutes stay. The token total was
  // added up before and still covers the dropped ones.
  if (out.projects.size() > todayProjects) out.projects.resize(todayProjects);
  // Runs from 6 down to 0, so the week is listed oldest first and ends with today.
  for (int back = weekDays - 1; back >= 0; --back) {
    std::string key = TranscriptIndex::dayKey(now - seconds(back * 86400));
    std::int64_t tokens = 0;
    if (auto day = index->days.find(key); day != index->days.end()) {
      for (const auto& [path, stat] : day->second) addSaturating(tokens, stat.totalTokens());
    }
    // Added for a day without an entry too, with zero tokens, so the week has seven entries
    // whatever the index holds.
    out.week.push_back(MobileDay{key, index->activeMinutes(key), tokens});
  }
  return out;
}

}  // namespace murvo
