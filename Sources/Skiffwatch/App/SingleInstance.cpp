#include "Skiffwatch/App/SingleInstance.hpp"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace murvo {

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "ok\n";
constexpr int answerTimeoutMs = 2000;

}  // namespace

QString SingleInstance::socketPath() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + QStringLiteral("/dunmerrow-murvo");
  return QDir::tempPath() + QStringLiteral("/dunmerrow-murvo-") + QString::number(getuid());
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
    // Nobody answered on it (asked before), so the socket is a crashed instance's.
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
