/*
 * Hands paths and text to the desktop through xdg-open, the D-Bus session bus and Qt's clipboard.
 * A reveal asks the file manager without blocking and falls back to opening the item's folder, at
 * once when there is no session bus, later when the call fails or times out. One object, built on
 * first use, serves every caller.
 */
#include "Platform/Workspace.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace murvo {

namespace {

constexpr int fileManagerTimeoutMs = 2000;

class DesktopWorkspace : public Workspace {
 public:
  // Never through a shell: the path is the handler's single argument, whatever characters it holds.
  void open(const std::string& path) override {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
  }

  void reveal(const std::string& path) override {
    QString item = QString::fromStdString(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolderOf(item);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(item).toString()} << QString();
    auto watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, fileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, watcher, item] {
      if (watcher->isError()) openFolderOf(item);
      // The watcher is still emitting `finished` here, so it is deleted from the event loop and
      // not directly.
      watcher->deleteLater();
    });
  }

  void copyText(const std::string& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
  }

 private:
  // For "/data/a/b.txt" this opens "/data/a"; a relative path is resolved against the current
  // directory first.
  void openFolderOf(const QString& item) { open(QFileInfo(item).absolutePath().toStdString()); }
};

}  // namespace

Workspace& Workspace::desktop() {
  static DesktopWorkspace workspace;
  return workspace;
}

}  // namespace murvo
