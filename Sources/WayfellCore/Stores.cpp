#include "WayfellCore/Stores.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "WayfellCore/FolderCache.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {

// ---- LiveStore ----

namespace LiveStore {

fs::path url(std::string_view sessionId) { return Paths::live() / (Paths::safeFileName(sessionId) + ".json"); }

std::optional<LiveRecord> load(std::string_view sessionId) { return JSONIO::read<LiveRecord>(url(sessionId)); }

// The folders are made when the write finds them missing, not looked at before every save of every hook event.
void save(const LiveRecord& record, AtomicFile::Sync sync) {
  fs::path file = url(record.sessionId);
  try {
    JSONIO::write(record, file, sync);
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
    Paths::ensureDirs();
    JSONIO::write(record, file, sync);
  }
}

std::vector<LiveRecord> loadAll() {
  std::vector<LiveRecord> out;
  for (auto& [path, record] : FolderCache<LiveRecord>::shared().read(Paths::live())) out.push_back(std::move(record));
  return out;
}

namespace {

// An empty record file is what a crash can leave of a save without sync. It decodes as nothing, so its age is
// that of the file.
void removeEmptyFiles(Date cutoff) {
  std::error_code ec;
  for (fs::directory_iterator it(Paths::live(), ec), end; !ec && it != end; it.increment(ec)) {
    struct stat info {};
    if (it->path().extension() != ".json" || ::lstat(it->path().c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_size != 0 || Date(std::chrono::seconds(info.st_mtim.tv_sec)) >= cutoff)
      continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace

void prune(int olderThanDays, Date now) {
  Date cutoff = now - std::chrono::seconds{static_cast<std::int64_t>(olderThanDays) * 86400};
  for (const auto& [path, record] : JSONIO::readFolder<LiveRecord>(Paths::live())) {
    std::error_code ec;
    if (record.updatedAt < cutoff) fs::remove(path, ec);
  }
  removeEmptyFiles(cutoff);
}

}  // namespace LiveStore

// ---- StatusStore ----

namespace StatusStore {

std::string ForeignStatusError::description() const {
  return L("Die Statusdatei " + file_.string() + " gehört zu " + owner_ + ", nicht zu " + project_ +
               " (gleicher Dateiname); sie wird weder gelesen noch ersetzt.",
           "The status file " + file_.string() + " belongs to " + owner_ + ", not to " + project_ +
               " (same file name); it is neither read nor replaced.");
}

FileLock lock(const ProjectRef& project, LockPatience patience) {
  Paths::ensureDirs();
  return FileLock(url(project), patience);
}

fs::path url(const ProjectRef& project) { return Paths::projects() / (project.key() + ".json"); }

namespace {

// The decoded file of the project's key, whichever folder it belongs to.
std::optional<ProjectStatus> loadFile(const ProjectRef& project) { return JSONIO::read<ProjectStatus>(url(project)); }

void checkOwner(const ProjectStatus& stored, const ProjectRef& project) {
  if (stored.projectPath != project.path) throw ForeignStatusError(url(project), stored.projectPath, project.path);
}

}  // namespace

std::optional<ProjectStatus> load(const ProjectRef& project) {
  auto status = loadFile(project);
  if (status && status->projectPath != project.path) return std::nullopt;
  return status;
}

std::optional<ProjectStatus> loadOwn(const ProjectRef& project) {
  auto status = loadFile(project);
  if (status) checkOwner(*status, project);
  return status;
}

void save(const ProjectStatus& status) {
  ProjectRef project = status.ref();
  auto held = lock(project);
  fs::path file = url(project);
  Json json = status.toJSON();
  if (auto stored = loadFile(project)) checkOwner(*stored, project);
  else JSONIO::keepUndecodable<ProjectStatus>(file);
  JSONIO::write(json, file);
}

std::vector<ProjectStatus> loadAll() {
  std::vector<ProjectStatus> out;
  for (auto& [path, status] : FolderCache<ProjectStatus>::shared().read(Paths::projects()))
    out.push_back(std::move(status));
  return out;
}

ProjectStatus loadOrEmpty(const ProjectRef& project, Date now) {
  if (auto status = loadOwn(project)) return std::move(*status);
  return ProjectStatus(project, now);
}

ProjectStatus update(const ProjectRef& project, const std::function<void(ProjectStatus&)>& change, Date now,
                     LockPatience patience) {
  auto held = lock(project, patience);
  ProjectStatus status = loadOrEmpty(project, now);
  change(status);
  save(status);
  return status;
}

}  // namespace StatusStore

// ---- ClaudeSessionReader ----

namespace ClaudeSessionReader {

namespace {

// The registry's start time is written a moment after the process started; the process's start time is known to
// the second of the boot time.
constexpr auto startSlack = std::chrono::seconds(2);

// The entry's dates reach from the year 1 to 9999, the system clock's only from 1677 to 2262: a date outside it
// tells as little as none.
std::optional<std::chrono::system_clock::time_point> latestStart(const ClaudeSession& entry) {
  using std::chrono::system_clock;
  constexpr auto earliest = std::chrono::ceil<std::chrono::milliseconds>(system_clock::time_point::min());
  constexpr auto last = std::chrono::floor<std::chrono::milliseconds>(system_clock::time_point::max()) - startSlack;
  auto registered = entry.startDate();
  if (!registered || *registered < earliest || *registered > last) return std::nullopt;
  return std::chrono::time_point_cast<system_clock::duration>(*registered) + startSlack;
}

// The process under the entry's pid started after the entry was written: the system has given the pid to another
// process since, and the entry's session is over. An entry without a start time cannot tell.
bool startedAfterEntry(const ClaudeSession& entry, const std::optional<ProcessRecord>& record,
                       const std::optional<std::chrono::system_clock::time_point>& bootTime) {
  auto latest = latestStart(entry);
  return latest && record && bootTime && ProcessUtil::startTime(*record, *bootTime) > *latest;
}

bool looksLikeClaudeProcess(std::int32_t pid, const std::optional<ProcessRecord>& record) {
  if (pid < 1 || !ProcessUtil::isAlive(pid, record)) return false;
  return ProcessUtil::looksLikeClaude(pid, record) || (record && record->command.starts_with("node"));
}

}  // namespace

bool EndedProcesses::endedBefore(const fs::path& file, const ClaudeSession& session) const {
  return lastRead_.contains({file, session.pid, session.sessionId});
}

void EndedProcesses::markEnded(const fs::path& file, const ClaudeSession& session) {
  thisRead_.emplace(file, session.pid, session.sessionId);
}

void EndedProcesses::finishRead() {
  lastRead_ = std::move(thisRead_);
  thisRead_.clear();
}

// The panel reads the registry at every tick; an entry left behind by a process that ended (or, in the demo, one
// that never ran) would otherwise cost a failed look into /proc each time.
std::vector<RunningSession> runningWithProcesses() {
  static std::mutex mutex;
  static EndedProcesses ended;
  std::lock_guard lock(mutex);
  bool demo = Paths::isDemo();
  const auto bootTime = ProcessUtil::bootTime();
  std::vector<RunningSession> out;
  for (auto& [path, session] : FolderCache<ClaudeSession>::shared().read(Paths::claudeSessions())) {
    if (session.kind && *session.kind != "interactive") continue;
    if (ended.endedBefore(path, session)) {
      ended.markEnded(path, session);
      if (demo) out.push_back({std::move(session), std::nullopt});
      continue;
    }
    auto record = ProcessUtil::kinfo(session.pid);
    if (!ProcessUtil::isAlive(session.pid, record)) ended.markEnded(path, session);
    if (demo || (!startedAfterEntry(session, record, bootTime) && looksLikeClaudeProcess(session.pid, record)))
      out.push_back({std::move(session), std::move(record)});
  }
  ended.finishRead();
  return out;
}

std::vector<ClaudeSession> running() {
  std::vector<ClaudeSession> out;
  for (RunningSession& entry : runningWithProcesses()) out.push_back(std::move(entry.session));
  return out;
}

bool isItsProcess(const ClaudeSession& entry) {
  auto latest = latestStart(entry);
  auto started = ProcessUtil::startTime(entry.pid);
  return entry.pid > 0 && latest && started && *started <= *latest;
}

ProcessUtil::SignalResult terminate(const ClaudeSession& entry) {
  // Process 0 or below would be a whole process group, or every process.
  if (entry.pid <= 0) return {ProcessUtil::SignalResult::Outcome::ended};
  auto latest = latestStart(entry);
  if (!latest) return {ProcessUtil::SignalResult::Outcome::otherProcess};
  return ProcessUtil::signalIfStartedBy(entry.pid, *latest, SIGTERM);
}

std::optional<ClaudeSession> session(std::int32_t pid) {
  return JSONIO::read<ClaudeSession>(Paths::claudeSessions() / (std::to_string(pid) + ".json"));
}

}  // namespace ClaudeSessionReader

}  // namespace murvo
