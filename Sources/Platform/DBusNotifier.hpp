#pragma once
// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications) on the
// session bus. A click reaches the click handler only when the signal comes from the bus name that owns the
// service and names a notification this object posted; any other process can send such a signal. Without a
// service the notifications are skipped and that is reported once, until a service appears.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

#include "Platform/Notifier.hpp"
#include "Platform/SessionBus.hpp"

namespace murvo {

class DBusNotifier final : public QObject, public Notifier {
  Q_OBJECT

 public:
  // Nothing touches the bus until notifications are activated or posted.
  explicit DBusNotifier(std::function<QDBusConnection()> connect = &knownSessionBus, QObject* parent = nullptr);

  void setClickHandler(std::function<void(const std::string& session)> handler) override;
  void activate(std::function<void(const std::string& error)> onError) override;
  void setServiceHandler(std::function<void(bool answers)> handler) override;
  void post(const Notification& notification) override;

 private slots:
  void actionInvoked(const QDBusMessage& message);
  void notificationClosed(const QDBusMessage& message);

 private:
  void listen();
  void askCapabilities();
  // The message comes from the service's current owner.
  bool fromService(const QDBusMessage& message);
  // Logs a problem once; a delivered notification or a new service makes the next one count again.
  void report(const std::string& problem);
  void delivered(unsigned id, const std::optional<std::string>& session);
  // Tells the service handler when whether a service takes the notifications changed.
  void serviceAnswers(bool answers);

  std::function<QDBusConnection()> connect_;
  std::optional<QDBusConnection> bus_;
  QDBusServiceWatcher watcher_;
  std::function<void(const std::string&)> click_ = [](const std::string&) {};
  std::function<void(const std::string&)> onError_ = [](const std::string&) {};
  std::function<void(bool)> serviceHandler_ = [](bool) {};
  std::optional<bool> answers_;               // what the service handler was told last
  std::map<unsigned, std::string> sessions_;  // what our shown notifications bring to the front, by the service's id
  QString owner_;                             // the service's unique bus name; empty while nobody owns it
  std::optional<bool> markup_;                // the service reads markup in bodies
  bool listening_ = false;
  bool missing_ = false;   // the last attempt found no service: notifications are skipped
  bool reported_ = false;  // a problem was logged since the last success
};

}  // namespace murvo
