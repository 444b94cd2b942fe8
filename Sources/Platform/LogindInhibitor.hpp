#pragma once
// Keeps the computer awake through systemd-logind: an "idle" inhibitor lock taken with
// org.freedesktop.login1.Manager.Inhibit on the system bus, held as the file descriptor logind hands out and
// released by closing it. The screen may still blank; only sleep on idle is held back.
#include <functional>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "Platform/KeepAwake.hpp"

namespace murvo {

class LogindInhibitor final : public QObject, public KeepAwake {
  Q_OBJECT

 public:
  // The lock's name as the power manager lists it.
  static constexpr const char* who = "dunmerrow Murvo";
  static constexpr const char* why = "dunmerrow Murvo: iPhone-Verbindung";

  // `report` hears a failure once until the lock is held again. Nothing touches the bus before the first hold.
  explicit LogindInhibitor(std::function<QDBusConnection()> connect = &QDBusConnection::systemBus,
                           std::function<void(const std::string&)> report = {}, QObject* parent = nullptr);

  void hold(bool on) override;
  bool isHeld() const override { return lock_.isValid(); }

 private:
  void ask();
  void failed(const std::string& problem);

  std::function<QDBusConnection()> connect_;
  std::function<void(const std::string&)> report_;
  QDBusUnixFileDescriptor lock_;
  bool wanted_ = false;
  bool asking_ = false;    // an Inhibit call is under way
  bool reported_ = false;  // a failure was reported since the lock was last held
};

}  // namespace murvo
