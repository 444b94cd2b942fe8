#include "Skiffwatch/App/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <QDir>
#include <QFile>

namespace murvo {

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "ok\n";
constexpr int answerTimeoutMs = 2000;
// A caller sends one short line; more than this without a line end is not a later start.
constexpr qsizetype longestRequest = 64;
constexpr int pendingCallers = 8;

QString runtimeFolder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QString();
}

enum class FolderUse { ours, foreign, unavailable };

// The shared temporary folder is open to every user: the folder there is made by this user alone (0700), and one
// that another user made first, or a link in its place, is not used.
FolderUse privateFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return FolderUse::unavailable;
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return FolderUse::unavailable;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return FolderUse::foreign;
  if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return FolderUse::unavailable;
  return FolderUse::ours;
}

std::optional<sockaddr_un> socketAddress(const QByteArray& path) {
  sockaddr_un address{};
  if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), path.size());
  return address;
}

bool bindAndListen(int server, const sockaddr_un& address) {
  return ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
         ::chmod(address.sun_path, 0600) == 0 && ::listen(server, pendingCallers) == 0;
}

// Waits at most the answer time-out for each step (connecting too, when the running instance's queue is full).
void limitEachStep(int socket) {
  timeval limit{answerTimeoutMs / 1000, (answerTimeoutMs % 1000) * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

}  // namespace

SingleInstance::~SingleInstance() {
  for (auto& [caller, state] : callers_) {
    state.readable.reset();
    ::close(caller);
  }
  incoming_.reset();
  if (server_ >= 0) {
    ::close(server_);
    ::unlink(QFile::encodeName(socketPath()).constData());
  }
  if (lockFile_ >= 0) ::close(lockFile_);
}

QString SingleInstance::folder() {
  QString runtime = runtimeFolder();
  if (!runtime.isEmpty()) return runtime;
  return QDir::tempPath() + QStringLiteral("/dunmerrow-murvo-") + QString::number(getuid());
}

QString SingleInstance::socketPath() { return folder() + QStringLiteral("/dunmerrow-murvo"); }

QString SingleInstance::lockPath() { return socketPath() + QStringLiteral(".lock"); }

SingleInstance::Claim SingleInstance::claim() {
  if (runtimeFolder().isEmpty()) {
    FolderUse use = privateFolder(QFile::encodeName(folder()));
    if (use != FolderUse::ours) return use == FolderUse::foreign ? Claim::foreign : Claim::unavailable;
  }
  // Close-on-exec: a child that outlives the application (a tmux server it started) must not keep the lock.
  int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Claim::unavailable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
    ::close(fd);
    return Claim::foreign;
  }
  int locked;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Claim::taken : Claim::unavailable;
  }
  lockFile_ = fd;
  return Claim::ours;
}

bool SingleInstance::askRunningInstanceToShow() {
  auto address = socketAddress(QFile::encodeName(socketPath()));
  int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!address || socket < 0) {
    if (socket >= 0) ::close(socket);
    return false;
  }
  limitEachStep(socket);
  QByteArray answer;
  bool asked = ::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
               ::send(socket, showRequest.constData(), showRequest.size(), MSG_NOSIGNAL) == showRequest.size();
  while (asked && answer.size() < shownAnswer.size()) {
    char part[16];
    ssize_t got = ::recv(socket, part, sizeof part, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(part, got);
  }
  ::close(socket);
  return answer.startsWith(shownAnswer);
}

bool SingleInstance::listen(std::function<void()> onShow) {
  const QByteArray path = QFile::encodeName(socketPath());
  auto address = socketAddress(path);
  if (!address) return false;
  server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (server_ < 0) return false;
  if (!bindAndListen(server_, *address)) {
    ::unlink(path.constData());
    if (!bindAndListen(server_, *address)) {
      ::close(server_);
      server_ = -1;
      return false;
    }
  }
  onShow_ = std::move(onShow);
  incoming_ = std::make_unique<QSocketNotifier>(server_, QSocketNotifier::Read);
  connect(incoming_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
  return true;
}

void SingleInstance::acceptCallers() {
  int caller;
  while ((caller = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
    Caller& state = callers_[caller];
    state.readable = std::make_unique<QSocketNotifier>(caller, QSocketNotifier::Read);
    connect(state.readable.get(), &QSocketNotifier::activated, this, [this, caller] { serve(caller); });
  }
}

// Shows the panel for a caller that sent the request, answers and hangs up; any other line is hung up on, and so
// is a caller that ends or sends too much without a line end.
void SingleInstance::serve(int caller) {
  Caller& state = callers_[caller];
  char part[longestRequest];
  ssize_t got = 0;
  while (state.received.size() <= longestRequest && (got = ::recv(caller, part, sizeof part, 0)) > 0)
    state.received.append(part, got);
  qsizetype lineEnd = state.received.indexOf('\n');
  bool sending = got < 0 && (errno == EAGAIN || errno == EINTR);
  if (lineEnd < 0 && sending && state.received.size() <= longestRequest) return;
  if (lineEnd >= 0 && state.received.left(lineEnd + 1) == showRequest) {
    onShow_();
    ::send(caller, shownAnswer.constData(), shownAnswer.size(), MSG_NOSIGNAL);
  }
  hangUp(caller);
}

// The watch that called `serve` goes once its signal has returned.
void SingleInstance::hangUp(int caller) {
  auto served = callers_.find(caller);
  served->second.readable->setEnabled(false);
  served->second.readable.release()->deleteLater();
  callers_.erase(served);
  ::close(caller);
}

}  // namespace murvo
