/*
 * Holds the lock as a descriptor obtained by an asynchronous call. `hold` records the wish and
 * `ask` fetches the lock; the reply is checked against the wish of that moment, which may have
 * changed meanwhile.
 */
#include "Platform/LogindInhibitor.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace murvo {

LogindInhibitor::LogindInhibitor(std::function<QDBusConnection()> connect,
                                 std::function<void(const std::string&)> report, QObject* parent)
    : QObject(parent), connect_(std::move(connect)), report_(std::move(report)) {
  if (!report_) report_ = [](const std::string&) {};
}

void LogindInhibitor::hold(bool on) {
  wanted_ = on;
  if (!on) {
    lock_ = QDBusUnixFileDescriptor();  // closing our descriptor releases the lock
    return;
  }
  // One call at a time: on, off and on again during a call leave a single request, whose lock is
  // kept.
  if (!isHeld() && !asking_) ask();
}

void LogindInhibitor::ask() {
  QDBusConnection bus = connect_();
  // `asking_` is still false here, so the next `hold(true)` tries again.
  if (!bus.isConnected()) return failed("no system bus: " + bus.lastError().message().toStdString());
  auto call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("idle") << QString::fromUtf8(who) << QString::fromUtf8(why) << QStringLiteral("block");
  asking_ = true;
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // Cleared before the error checks, since a failed call would otherwise block later requests.
    asking_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
    if (reply.isError()) return failed(reply.error().message().toStdString());
    // `isHeld` goes by the descriptor's validity, so an invalid one counts as a failure.
    if (!reply.value().isValid()) return failed("logind handed out no lock");
    reported_ = false;
    // Switched off while the call was under way: the lock goes at once.
    if (wanted_) lock_ = reply.value();
  });
}

void LogindInhibitor::failed(const std::string& problem) {
  if (reported_) return;
  reported_ = true;
  report_("Wachhalten nicht möglich: " + problem);
}

}  // namespace murvo
