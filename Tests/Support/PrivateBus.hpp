#pragma once
// A D-Bus session bus of the test's own (a dbus-daemon child with its socket in a folder of the test), and
// connections of this process to it under names of their own. The bus knows no services but those the test
// registers on it.
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "Support/ChildProcess.hpp"

namespace murvo::test {

class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto config = folder / "bus.conf";
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << (folder / "socket").string()
                          << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                 "--print-address"},
        environmentWith({}));
    auto address = daemon_->readLine(std::chrono::seconds(10));
    if (!address) throw std::runtime_error("dbus-daemon did not start");
    address_ = *address;
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_->stop();
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // A new connection of this process to the bus; each `name` once.
  QDBusConnection connect(const std::string& name) {
    QString connection = QString::fromStdString(name + "@" + address_);
    names_.push_back(connection);
    return QDBusConnection::connectToBus(QString::fromStdString(address_), connection);
  }

  // Returns once what the connections of this process sent on the bus has arrived and been handled, through
  // chains of up to two messages (a call and its answer, a signal and what its handler sends). A call to the bus
  // comes back only after everything its connection sent before reached the bus, and after everything the bus had
  // for the connection arrived; the event loop then hands it on. Nothing is left to a waiting time.
  void deliver() const {
    for (int round = 0; round < 4; ++round) {
      for (const QString& name : names_) {
        QDBusConnection connection(name);
        if (connection.isConnected())
          connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
      }
      // Twice: a handler may hand its work on to the next turn of the loop.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
  }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  std::vector<QString> names_;
};

}  // namespace murvo::test
