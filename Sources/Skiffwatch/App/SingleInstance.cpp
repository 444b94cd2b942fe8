#include "Skiffwatch/App/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace

SingleInstance::~SingleInstance() {
  if (lockFile_ >= 0) ::close(lockFile_);
}

QString SingleInstance::socketPath() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/dunmerrow-murvo");
  return QDir::tempPath() + QStringLiteral("/dunmerrow-murvo-") + QString::number(getuid());
}

QString SingleInstance::lockPath() { return socketPath() + QStringLiteral(".lock"); }

SingleInstance::Claim SingleInstance::claim() {
  // Close-on-exec: a child that outlives the application (a tmux server it started) must not keep the lock.
  int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Claim::unavailable;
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
