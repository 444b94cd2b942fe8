#pragma once
// Stores over the data directory's live records and project statuses (reading all decodes only changed files),
// the status input that sessions report, and the reader of Claude Code's session registry.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Base/AtomicFile.hpp"
#include "Base/FileLock.hpp"
#include "WayfellCore/Models.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace LiveStore {
fs::path url(std::string_view sessionId);
std::optional<LiveRecord> load(std::string_view sessionId);
// Throws on an encoding or write failure; the file is replaced atomically. Saved without sync (the hook's
// updates, each replaced by the next event), a crash can leave the file empty, which reads as no record.
void save(const LiveRecord& record, AtomicFile::Sync sync = AtomicFile::Sync::durable);
std::vector<LiveRecord> loadAll();
// Deletes the record files whose updatedAt lies more than `olderThanDays` days before `now`, and the empty
// files last changed before then. Each deletion removes exactly the file that was read. Never throws.
void prune(int olderThanDays, Date now = currentTime());
}  // namespace LiveStore

namespace StatusStore {

// A value of the status input that is refused; the text names the field's canonical key.
class InputError : public LocalizedError {
 public:
  explicit InputError(std::string key) : key_(std::move(key)) {}
  const std::string& key() const { return key_; }
  // "Ungültiger Wert für "key"" / "Invalid value for "key"", in the interface language.
  std::string description() const override;

 private:
  std::string key_;
};

// The status file names a project by its folder's name and a 32-bit hash of its path, so two folders of one
// name can share a file. Such a file belongs to the folder in its "projectPath" and is refused to the other.
class ForeignStatusError : public LocalizedError {
 public:
  ForeignStatusError(fs::path file, std::string owner, std::string project)
      : file_(std::move(file)), owner_(std::move(owner)), project_(std::move(project)) {}
  std::string description() const override;

 private:
  fs::path file_;
  std::string owner_;
  std::string project_;
};

// The lock of the project's status file, held for one load-modify-save so that concurrent writers
// (commands, sessions, the feed, the phone link) never lose each other's changes. Re-entrant within a thread.
// Waits at most `patience` when one is given (throws FileLockBusy then).
[[nodiscard]] FileLock lock(const ProjectRef& project, LockPatience patience = std::nullopt);

fs::path url(const ProjectRef& project);
// The project's status; none when missing or undecodable, and none when the file holds another folder's
// status, for readers that must not fail (the status line, hooks). Never throws.
std::optional<ProjectStatus> load(const ProjectRef& project);
// The project's status; none when missing or undecodable. Throws ForeignStatusError when the file holds
// another folder's status.
std::optional<ProjectStatus> loadOwn(const ProjectRef& project);
// Writes the status to the file of its own name and path. A file there that does not decode is kept
// first as "<name>.bad-<UTC time>" beside it. Throws ForeignStatusError when the file holds another
// folder's status, and on an encoding or write failure.
void save(const ProjectStatus& status);
std::vector<ProjectStatus> loadAll();
// The project's status, or an empty one for the project when it has none that decodes. Throws
// ForeignStatusError like loadOwn.
ProjectStatus loadOrEmpty(const ProjectRef& project, Date now = currentTime());
// One load-modify-save under the project's lock: the stored status (or an empty one) is changed and saved,
// and the saved status returned. Throws what loadOrEmpty, `change` and save throw, and FileLockBusy when the lock
// stayed taken for the whole `patience`; nothing is saved then.
ProjectStatus update(const ProjectRef& project, const std::function<void(ProjectStatus&)>& change,
                     Date now = currentTime(), LockPatience patience = std::nullopt);

// Merges a status report (a JSON object from a session) into `status`. Throws InputError, or the todo
// parser's error for a bad todo list; the changes before the failing field stay applied.
void apply(const Json& input, ProjectStatus& status, Date now = currentTime());

}  // namespace StatusStore

namespace ClaudeSessionReader {
// The registry entries of interactive sessions whose process is alive and is Claude Code (or node).
std::vector<ClaudeSession> running();
// The same entries, each with its process's record as the one read of /proc for the test gave it (none when it
// could not be read).
struct RunningSession {
  ClaudeSession session;
  std::optional<ProcessRecord> process;
};
std::vector<RunningSession> runningWithProcesses();
// The entries whose process was found ended at the last read. A process that ended does not come back: a later
// process with the same pid is another one, which writes its own entry. So a read need not look at such an
// entry's process again while the entry stays in the registry.
class EndedProcesses {
 public:
  bool endedBefore(const fs::path& file, const ClaudeSession& session) const;
  void markEnded(const fs::path& file, const ClaudeSession& session);
  // Ends a read: what it did not mark again (entries gone from the registry) is forgotten.
  void finishRead();

 private:
  using Entry = std::tuple<fs::path, std::int32_t, std::string>;
  std::set<Entry> lastRead_, thisRead_;
};
// Whether the entry's pid still names the process that wrote it: the process started no later than the entry says
// (with a little slack for the precision of the two clocks). An entry without a start time cannot be checked.
bool isItsProcess(const ClaudeSession& entry);
// Sends the terminate signal to the entry's process under the same check, made at the moment of the signal; an
// entry without a start time is treated as naming another process.
ProcessUtil::SignalResult terminate(const ClaudeSession& entry);
// The registry entry of one process, without any test of its kind or process.
std::optional<ClaudeSession> session(std::int32_t pid);
}  // namespace ClaudeSessionReader

}  // namespace murvo
