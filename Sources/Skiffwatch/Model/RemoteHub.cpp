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
