#include "Skiffwatch/App/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace murvo {

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "ok\n";
constexpr int answerTimeoutMs = 2000;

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

}  // namespace

SingleInstance::~SingleInstance() {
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
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(answerTimeoutMs)) return false;
  socket.write(showRequest);
  if (!socket.waitForBytesWritten(answerTimeoutMs)) return false;
  while (socket.bytesAvailable() < shownAnswer.size())
    if (!socket.waitForReadyRead(answerTimeoutMs)) return false;
  return socket.readAll().startsWith(shownAnswer);
}

bool SingleInstance::listen(std::function<void()> onShow) {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath())) {
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this, onShow = std::move(onShow)] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, client, [client, onShow] {
        if (!client->canReadLine()) return;
        if (client->readLine() == showRequest) {
          onShow();
          client->write(shownAnswer);
        }
        client->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace murvo
