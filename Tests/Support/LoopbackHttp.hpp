#pragma once
// A cpp-httplib server of the tests on a free port of 127.0.0.1, listening in a thread of its own.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Support/Eventually.hpp"

namespace murvo::test {

// Binds `server` to a free port of 127.0.0.1 and has `thread` listen on it; answers the port once the server runs
// (stopping works only then, so a server destroyed at once leaves no thread behind). Throws, with nothing left
// running, when no port can be bound or the server does not come up within 10 s.
inline int listenOnLoopback(httplib::Server& server, std::thread& thread, const std::string& name) {
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error(name + ": cannot bind a port on 127.0.0.1");
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  // Polled finely: it comes up within a millisecond or two, and many tests start one.
  constexpr auto finely = std::chrono::milliseconds(1);
  eventually([&] { return server.is_running() || *ended; }, std::chrono::seconds(10), finely);
  if (server.is_running()) return port;
  // A listen that begins only now is stopped as well, so that the thread ends.
  eventually(
      [&] {
        server.stop();
        return ended->load();
      },
      std::chrono::hours(1), finely);
  thread.join();
  throw std::runtime_error(name + ": the server on port " + std::to_string(port) + " did not start");
}

}  // namespace murvo::test
