#include "WayfellCore/Stores.hpp"

#include <system_error>

#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {

// ---- LiveStore ----

namespace LiveStore {

fs::path url(std::string_view sessionId) { return Paths::live() / (Paths::safeFileName(sessionId) + ".json"); }

std::optional<LiveRecord> load(std::string_view sessionId) { return JSONIO::read<LiveRecord>(url(sessionId)); }

void save(const LiveRecord& record) {
  Paths::ensureDirs();
  JSONIO::write(record, url(record.sessionId));
}

std::vector<LiveRecord> loadAll() {
  std::vector<LiveRecord> out;
  for (auto& [path, record] : JSONIO::readFolder<LiveRecord>(Paths::live())) out.push_back(std::move(record));
  return out;
}

void prune(int olderThanDays, Date now) {
  Date cutoff = now - std::chrono::seconds{static_cast<std::int64_t>(olderThanDays) * 86400};
  for (const auto& [path, record] : JSONIO::readFolder<LiveRecord>(Paths::live())) {
    std::error_code ec;
    if (record.updatedAt < cutoff) fs::remove(path, ec);
  }
}

}  // namespace LiveStore

// ---- StatusStore ----

namespace StatusStore {

fs::path url(const ProjectRef& project) { return Paths::projects() / (project.key() + ".json"); }

std::optional<ProjectStatus> load(const ProjectRef& project) { return JSONIO::read<ProjectStatus>(url(project)); }

void save(const ProjectStatus& status) {
  Paths::ensureDirs();
  fs::path file = url(status.ref());
  Json json = status.toJSON();
  JSONIO::keepUndecodable<ProjectStatus>(file);
  JSONIO::write(json, file);
}

std::vector<ProjectStatus> loadAll() {
  std::vector<ProjectStatus> out;
  for (auto& [path, status] : JSONIO::readFolder<ProjectStatus>(Paths::projects())) out.push_back(std::move(status));
  return out;
}

ProjectStatus loadOrEmpty(const ProjectRef& project, Date now) {
  if (auto status = load(project)) return std::move(*status);
  return ProjectStatus(project, now);
}

}  // namespace StatusStore

// ---- ClaudeSessionReader ----

namespace ClaudeSessionReader {

namespace {

bool looksLikeClaudeProcess(std::int32_t pid) {
  if (pid < 1 || !ProcessUtil::isAlive(pid)) return false;
  return ProcessUtil::looksLikeClaude(pid) || ProcessUtil::command(pid).value_or("").starts_with("node");
}

}  // namespace

std::vector<ClaudeSession> running() {
  bool demo = Paths::isDemo();
  std::vector<ClaudeSession> out;
  for (auto& [path, session] : JSONIO::readFolder<ClaudeSession>(Paths::claudeSessions())) {
    if (session.kind && *session.kind != "interactive") continue;
    if (demo || looksLikeClaudeProcess(session.pid)) out.push_back(std::move(session));
  }
  return out;
}

std::optional<ClaudeSession> session(std::int32_t pid) {
  return JSONIO::read<ClaudeSession>(Paths::claudeSessions() / (std::to_string(pid) + ".json"));
}

}  // namespace ClaudeSessionReader

}  // namespace murvo
