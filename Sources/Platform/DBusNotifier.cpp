/*
 * Posts notifications with asynchronous D-Bus calls and carries a click on one back to the session
 * it was posted for. The first activation or post connects to the bus and subscribes to the
 * service's signals. A successful Notify reply files the session under the id the service gave; a
 * later ActionInvoked looks it up there, and NotificationClosed drops it. The owner watcher starts
 * afresh whenever the service's bus name changes hands, since ids, markup support and the missing
 * mark hold for one owner.
 */
#include "Platform/DBusNotifier.hpp"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Bodies go to services that read a small markup language: the texts of sessions and status files stay text.
QString escapedMarkup(const QString& text) { return text.toHtmlEscaped(); }

// Two error names for one state: nobody owns the name and the bus could not start a service for
// it.
bool isMissingService(const QDBusError& error) {
  return error.type() == QDBusError::ServiceUnknown ||
         error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

DBusNotifier::DBusNotifier(std::function<QDBusConnection()> connect, QObject* parent)
    : QObject(parent), connect_(std::move(connect)) {
  watcher_.addWatchedService(service);
  watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& newOwner) {
                     owner_ = newOwner;
                     sessions_.clear();  // ids belong to the service that gave them
                     // With the service gone, `missing_` stays as it was: the next post still goes
                     // out, and its reply tells whether the bus can start the service again.
                     if (newOwner.isEmpty()) return;
                     missing_ = false;
                     reported_ = false;
                     markup_.reset();
                     serviceAnswers(true);
                     askCapabilities();
                   });
}

void DBusNotifier::setClickHandler(std::function<void(const std::string& session)> handler) {
  click_ = std::move(handler);
}

// Set this before activating: a state already told to an earlier handler is not repeated to a new
// one until it changes.
void DBusNotifier::setServiceHandler(std::function<void(bool answers)> handler) {
  serviceHandler_ = std::move(handler);
}

void DBusNotifier::activate(std::function<void(const std::string& error)> onError) {
  // Stored before `listen`, which may already report that there is no bus.
  onError_ = std::move(onError);
  listen();
  if (!bus_->isConnected()) return;
  auto* daemon = bus_->interface();
  owner_ = daemon->serviceOwner(service).value();
  // A service that is not running but can be started counts as present, as the bus starts it for
  // the first Notify call.
  bool startable = daemon->activatableServiceNames().value().contains(service);
  if (owner_.isEmpty() && !startable) {
    missing_ = true;
    serviceAnswers(false);
    report(
        L("kein Dienst ", "no service ") + service.toStdString() +
        L(" auf dem Sitzungsbus, Mitteilungen werden übersprungen", " on the session bus, notifications are skipped"));
  }
  // Asked here of a running service; one that starts later is asked when its owner change arrives.
  if (!owner_.isEmpty()) askCapabilities();
}

// Runs its body once, and the connection it gets is kept even when it failed. Afterwards `bus_`
// holds a value, which the callers rely on when they dereference it.
void DBusNotifier::listen() {
  if (listening_) return;
  listening_ = true;
  bus_ = connect_();
  if (!bus_->isConnected()) {
    serviceAnswers(false);
    report(L("kein Sitzungsbus: ", "no session bus: ") + bus_->lastError().message().toStdString());
    return;
  }
  watcher_.setConnection(*bus_);
  // Signals of every sender: `fromService` decides, so that a forged click is seen and dropped here.
  bus_->connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(QDBusMessage)));
  bus_->connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(QDBusMessage)));
}

// Until the answer comes, or when it is an error, `markup_` stays empty and `post` takes the
// service for one that reads markup.
void DBusNotifier::askCapabilities() {
  auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
  auto* watch = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
  QObject::connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    QDBusPendingReply<QStringList> reply = *done;
    if (reply.isValid()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
    done->deleteLater();
  });
}

void DBusNotifier::post(const Notification& notification) {
  listen();
  if (!bus_->isConnected() || missing_) return;
  QString body = qt(notification.body);
  // Unknown support is escaped too: "a < b" goes out as "a &lt; b" unless the service has said
  // that it reads no markup.
  if (markup_.value_or(true)) body = escapedMarkup(body);
  // The urgency is a `uchar` so that it travels as a D-Bus byte, the type the service expects for
  // this hint.
  QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("dunmerrow-murvo")},
                    {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                    {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
  auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
  // The 0 replaces no earlier notification and the -1 leaves the display time to the service. The
  // action key "default" is the one `actionInvoked` accepts.
  call << QStringLiteral("Dunmerrow Murvo") << 0u << QStringLiteral("dunmerrow-murvo") << qt(notification.title) << body
       << QStringList{QStringLiteral("default"), qt(L("Öffnen", "Open"))} << hints << -1;
  auto* watch = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
  // The session is captured by value, since the caller's notification may be gone when the reply
  // arrives.
  QObject::connect(watch, &QDBusPendingCallWatcher::finished, this,
                   [this, session = notification.session](QDBusPendingCallWatcher* done) {
                     QDBusPendingReply<unsigned> reply = *done;
                     done->deleteLater();
                     if (reply.isValid()) return delivered(reply.value(), session);
                     // After this, `post` returns early until a new owner clears `missing_`. Other
                     // errors leave it alone, so the next post tries again.
                     if (isMissingService(reply.error())) {
                       missing_ = true;
                       serviceAnswers(false);
                     }
                     report(reply.error().message().toStdString());
                   });
}

void DBusNotifier::delivered(unsigned id, const std::optional<std::string>& session) {
  reported_ = false;
  serviceAnswers(true);
  if (session) sessions_[id] = *session;
}

// `answers_` starts empty, so the first call gets through whichever value it brings.
void DBusNotifier::serviceAnswers(bool answers) {
  if (answers_ == answers) return;
  answers_ = answers;
  serviceHandler_(answers);
}

bool DBusNotifier::fromService(const QDBusMessage& message) {
  // An empty sender would otherwise equal the empty `owner_` of a service nobody owns.
  if (message.service().isEmpty()) return false;
  // The owner may have changed before its announcement arrived: ask the bus once more before refusing.
  if (message.service() != owner_) owner_ = bus_->interface()->serviceOwner(service).value();
  return message.service() == owner_;
}

void DBusNotifier::actionInvoked(const QDBusMessage& message) {
  auto args = message.arguments();
  // The size is checked first because `args[1]` is read afterwards. A click on a notification
  // without a session finds no entry below and ends there.
  if (args.size() != 2 || !fromService(message) || args[1].toString() != QStringLiteral("default")) return;
  auto session = sessions_.find(args[0].toUInt());
  if (session == sessions_.end()) return;
  // The handler is read when the call runs, so that one set meanwhile is the one used.
  QTimer::singleShot(0, this, [this, target = session->second] { click_(target); });
}

// A click already queued keeps its own copy of the session, so a close that follows it at once
// takes nothing away.
void DBusNotifier::notificationClosed(const QDBusMessage& message) {
  auto args = message.arguments();
  if (args.size() == 2 && fromService(message)) sessions_.erase(args[0].toUInt());
}

void DBusNotifier::report(const std::string& problem) {
  if (reported_) return;
  reported_ = true;
  onError_(problem);
}

}  // namespace murvo
