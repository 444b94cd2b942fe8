#pragma once
// A real OpenSSH server on 127.0.0.1 for the tests of server links: its own host key, configuration and a free
// high port in a folder of the test's own, key-only login for the current user, whose sessions get the test's
// server home as HOME (and WAYFELL_HOME and TMUX_TMPDIR). Clients reach it as the host alias "testserver" through
// the stand-in ssh program `ssh()`, which adds the test's client configuration.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "Base/PipedChild.hpp"
#include "Base/Subprocess.hpp"
#include "Base/System.hpp"

namespace murvo::test {

class LoopbackSshd {
 public:
  static constexpr const char* sshd = "/usr/sbin/sshd";
  static constexpr const char* alias = "testserver";

  // Empty when the server can run here, else why not (no sshd, or its privilege separation folder is missing and
  // cannot be made).
  static std::string unavailable() {
    namespace fs = std::filesystem;
    if (!fs::exists(sshd)) return "openssh-server is not installed";
    std::error_code error;
    if (!fs::exists("/run/sshd")) fs::create_directories("/run/sshd", error);
    if (!fs::exists("/run/sshd")) return "/run/sshd is missing and cannot be made";
    return "";
  }

  // `folder` holds keys and configurations; `serverHome` is the home of the server's sessions.
  LoopbackSshd(std::filesystem::path folder, std::filesystem::path serverHome)
      : folder_(std::move(folder)), serverHome_(std::move(serverHome)) {
    std::filesystem::create_directories(folder_);
    for (const char* key : {"host_key", "user_key"})
      run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", (folder_ / key).string()});
    std::filesystem::copy_file(folder_ / "user_key.pub", folder_ / "authorized_keys");
    port_ = freePort();
    std::string user = System::currentUser() ? System::currentUser()->name : "root";
    write("sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) + "\nHostKey " + path("host_key") +
                             "\nAuthorizedKeysFile " + path("authorized_keys") +
                             "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                             "PermitRootLogin prohibit-password\nPidFile none\nLogLevel ERROR\n"
                             "SetEnv HOME=" +
                             serverHome_.string() + " WAYFELL_HOME=" + serverHome_.string() +
                             " TMUX_TMPDIR=" + serverHome_.string() + "\n");
    clientConfig_ = std::string("Host ") + alias + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port_) +
                    "\n  User " + user + "\n  IdentityFile " + path("user_key") +
                    "\n  IdentitiesOnly yes\n  UserKnownHostsFile " + path("known_hosts") + "\n  LogLevel ERROR\n";
    write("ssh_config", clientConfig_);
    write("ssh", "#!/bin/sh\nexec /usr/bin/ssh -F " + path("ssh_config") + " \"$@\"\n");
    std::filesystem::permissions(folder_ / "ssh", std::filesystem::perms::owner_all);
    start();
  }
  ~LoopbackSshd() { stop(); }
  LoopbackSshd(const LoopbackSshd&) = delete;
  LoopbackSshd& operator=(const LoopbackSshd&) = delete;

  // The stand-in ssh program that knows the alias.
  std::string ssh() const { return path("ssh"); }
  // The client configuration that defines the alias (with the user key and the known hosts of the folder), for
  // an ~/.ssh/config of the test's own.
  const std::string& clientConfig() const { return clientConfig_; }

  // Ends the server and every session it serves, as a server going down does.
  void stop() {
    if (!server_) return;
    pid_t listener = server_->pid();
    auto sessions = descendants(listener);
    server_->signalGroup(SIGTERM);
    server_->wait();
    for (pid_t pid : sessions) ::kill(pid, SIGKILL);
    server_.reset();
  }
  // Starts it again on the same port.
  void start() {
    server_ = std::make_unique<PipedChild>(std::vector<std::string>{sshd, "-D", "-e", "-f", path("sshd_config")});
    if (server_->launchError() != 0) throw std::runtime_error("sshd did not start");
    server_->closeInput();
    for (int i = 0; i < 600 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts()) throw std::runtime_error("sshd does not listen on port " + std::to_string(port_));
  }

 private:
  std::string path(const char* name) const { return (folder_ / name).string(); }
  void write(const char* name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
  static void run(const std::vector<std::string>& argv) {
    if (!Subprocess::run(argv).ok()) throw std::runtime_error(argv[0] + " failed");
  }
  static int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
  }
  bool accepts() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }
  // Every process below `root`, read from /proc.
  static std::set<pid_t> descendants(pid_t root) {
    std::set<pid_t> found{root};
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0 || found.count(pid)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && found.count(parent)) {
          found.insert(pid);
          grew = true;
        }
      }
    }
    found.erase(root);
    return found;
  }

  std::filesystem::path folder_;
  std::filesystem::path serverHome_;
  int port_ = 0;
  std::string clientConfig_;
  std::unique_ptr<PipedChild> server_;
};

}  // namespace murvo::test
