#include "Skiffwatch/Model/RemoteHub.hpp"

namespace murvo {

void RemoteHub::sync(const std::vector<ServerConfig>& servers) {
  if (servers != servers_) servers_ = servers;
}

std::optional<ServerConfig> RemoteHub::server(std::string_view id) const {
  for (const ServerConfig& server : servers_)
    if (server.id == id) return server;
  return std::nullopt;
}

bool RemoteHub::isConnected(std::string_view server) const {
  auto status = status_.find(std::string(server));
  return status != status_.end() && status->second.isConnected();
}

std::optional<FeedSession> RemoteHub::session(std::string_view sessionId, std::string_view server) const {
  auto state = states_.find(std::string(server));
  if (state == states_.end()) return std::nullopt;
  for (const FeedSession& session : state->second.sessions)
    if (session.sessionId == sessionId) return session;
  return std::nullopt;
}

std::optional<LiveRecord> RemoteHub::live(std::string_view sessionId, std::string_view server) const {
  auto state = states_.find(std::string(server));
  if (state == states_.end()) return std::nullopt;
  for (const LiveRecord& live : state->second.lives)
    if (live.sessionId == sessionId) return live;
  return std::nullopt;
}

bool RemoteHub::send(const FeedCommand& command, const std::string& server, std::function<void(const FeedResult&)> done) {
  if (!isConnected(server) || !writeLine || !writeLine(server, command.encode())) return false;
  if (done) waiting_[command.id] = std::move(done);
  return true;
}

void RemoteHub::receiveResult(const FeedResult& result) {
  auto waiting = waiting_.find(result.id);
  if (waiting == waiting_.end()) return;
  auto done = std::move(waiting->second);
  waiting_.erase(waiting);
  done(result);
}

void RemoteHub::receiveHello(const std::string& server, FeedHello hello) {
  hellos_[server] = std::move(hello);
  emit linksChanged();
}

void RemoteHub::receiveState(const std::string& server, FeedState state) {
  states_[server] = std::move(state);
  notify();
}

void RemoteHub::setStatus(const std::string& server, ServerLinkStatus status) {
  status_[server] = std::move(status);
  emit linksChanged();
}

void RemoteHub::linkEnded(const std::string& server) {
  states_.erase(server);
  notify();
}

void RemoteHub::notify() {
  if (onChange) onChange();
}

}  // namespace murvo
