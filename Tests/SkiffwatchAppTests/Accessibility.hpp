#pragma once
// The real application's widgets read the way a screen reader reads them: over AT-SPI, the desktop's
// accessibility interface on D-Bus. The test plays the desktop's part: on a private session bus it tells the
// application where the accessibility bus is and that a screen reader wants it (org.a11y.Bus), and on a private
// accessibility bus the application publishes its widgets: role, name, text, description (the tooltip) and
// place on the screen. Qt's bridge needs no registry daemon for that.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/PrivateBus.hpp"

namespace murvo::test {

// One widget (or window, or the application) as the accessibility bus has it.
class Accessible {
 public:
  Accessible(QDBusConnection connection, QString service, QString path)
      : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path)) {}

  // The accessibility bus's name of the application that publishes it.
  const QString& service() const { return service_; }
  std::string role() const { return text(call("org.a11y.atspi.Accessible", "GetRoleName")); }
  std::string name() const { return property("Name"); }
  // The tooltip, unless the widget has a description of its own.
  std::string description() const { return property("Description"); }
  // What a text field or a label holds.
  std::string text() const { return text(call("org.a11y.atspi.Text", "GetText", {0, -1})); }
  std::vector<Accessible> children() const {
    std::vector<Accessible> found;
    for (const auto& [service, path] : references(call("org.a11y.atspi.Accessible", "GetChildren")))
      found.emplace_back(connection_, service, path);
    return found;
  }
  // The number of children the widget reports now, as a client counts them before asking for each by index.
  int childCount() const { return number("org.a11y.atspi.Accessible", "ChildCount"); }
  // The rows and columns a list, tree or table reports now; -1 for a widget without AT-SPI's Table interface.
  int rowCount() const { return number("org.a11y.atspi.Table", "NRows"); }
  int columnCount() const { return number("org.a11y.atspi.Table", "NColumns"); }
  // One of the questions of AT-SPI's Table interface, as a screen reader asks it: the reply, or an error when the
  // application did not answer.
  QDBusMessage askTable(const char* method, const QVariantList& arguments) const {
    return call("org.a11y.atspi.Table", method, arguments);
  }
  // Any question of AT-SPI's interfaces as a client asks it, with the time the application has to answer.
  QDBusMessage ask(const char* interface, const char* method, const QVariantList& arguments,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, interface, method);
    message.setArguments(arguments);
    return connection_.call(message, QDBus::Block, static_cast<int>(limit.count()));
  }
  // The child at `index` as the widget answers now; none for AT-SPI's null reference. The call fails (and the
  // test with it) when the application does not answer.
  std::optional<Accessible> childAt(int index) const {
    QDBusMessage reply = call("org.a11y.atspi.Accessible", "GetChildAtIndex", {index});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      throw std::runtime_error("no answer to GetChildAtIndex: " + reply.errorMessage().toStdString());
    auto [service, path] = reference(qvariant_cast<QDBusArgument>(reply.arguments().front()));
    if (path == QLatin1String("/org/a11y/atspi/null")) return std::nullopt;
    return Accessible(connection_, service, path);
  }
  // The names of the actions a screen reader can take on the widget.
  std::vector<std::string> actions() const {
    std::vector<std::string> names;
    QDBusMessage reply = call("org.a11y.atspi.Action", "GetActions");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return names;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().front());
    argument.beginArray();
    while (!argument.atEnd()) {
      QString name, description, keys;
      argument.beginStructure();
      argument >> name >> description >> keys;
      argument.endStructure();
      names.push_back(name.toStdString());
    }
    argument.endArray();
    return names;
  }
  // Takes the action of this name as a screen reader does; false when the widget has none such or refused it.
  bool act(const std::string& action) const {
    const std::vector<std::string> names = actions();
    auto found = std::find(names.begin(), names.end(), action);
    if (found == names.end()) return false;
    QDBusMessage reply = call("org.a11y.atspi.Action", "DoAction", {static_cast<int>(found - names.begin())});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
  }
  std::optional<Accessible> parent() const {
    QDBusMessage reply =
        call("org.freedesktop.DBus.Properties", "Get", {QStringLiteral("org.a11y.atspi.Accessible"), "Parent"});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QDBusArgument argument =
        qvariant_cast<QDBusArgument>(qvariant_cast<QDBusVariant>(reply.arguments().front()).variant());
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return Accessible(connection_, service, path.path());
  }
  // Shown on the screen (itself and every widget above it).
  bool showing() const { return hasState(24); }  // ATSPI_STATE_SHOWING
  // Holds the keyboard.
  bool focused() const { return hasState(12); }  // ATSPI_STATE_FOCUSED
  // A switch that is on.
  bool checked() const { return hasState(4); }  // ATSPI_STATE_CHECKED
  // Left, top, right, bottom on the screen.
  std::optional<std::array<int, 4>> bounds() const {
    QDBusMessage reply = call("org.a11y.atspi.Component", "GetExtents", {0u});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().front());
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return std::array<int, 4>{x, y, x + width, y + height};
  }

  // Every widget below this one, depth first, for which `accept` holds.
  std::vector<Accessible> findAll(const std::function<bool(const Accessible&)>& accept) const {
    std::vector<Accessible> found;
    for (const Accessible& child : children()) {
      if (accept(child)) found.push_back(child);
      for (Accessible& below : child.findAll(accept)) found.push_back(std::move(below));
    }
    return found;
  }
  std::optional<Accessible> find(const std::function<bool(const Accessible&)>& accept) const {
    auto found = findAll(accept);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  // The first widget below this one that is shown on the screen and has this role and name.
  std::optional<Accessible> findShown(const std::string& role, const std::string& name) const {
    return find(
        [&](const Accessible& widget) { return widget.role() == role && widget.name() == name && widget.showing(); });
  }

 private:
  // One of the states of AT-SPI's state set (all below 32, in its first word).
  bool hasState(uint bit) const {
    QDBusMessage reply = call("org.a11y.atspi.Accessible", "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().front());
    std::vector<uint> words;
    argument.beginArray();
    while (!argument.atEnd()) {
      uint word = 0;
      argument >> word;
      words.push_back(word);
    }
    argument.endArray();
    return !words.empty() && (words[0] >> bit & 1u);
  }
  QDBusMessage call(const char* interface, const char* method, const QVariantList& arguments = {}) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, interface, method);
    message.setArguments(arguments);
    return connection_.call(message, QDBus::Block, 5000);
  }
  // A number property of one of AT-SPI's interfaces; -1 without an answer.
  int number(const char* interface, const char* name) const {
    QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {QString::fromLatin1(interface), name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
    return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toInt();
  }
  std::string property(const char* name) const {
    return text(call("org.freedesktop.DBus.Properties", "Get", {QStringLiteral("org.a11y.atspi.Accessible"), name}));
  }
  static std::string text(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return "";
    QVariant value = reply.arguments().front();
    if (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
    return value.toString().toStdString();
  }
  // One (service, path) pair of AT-SPI's type (so).
  static std::pair<QString, QString> reference(const QDBusArgument& argument) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
  }
  // The (service, path) pairs of a reply of AT-SPI's type a(so).
  static std::vector<std::pair<QString, QString>> references(const QDBusMessage& reply) {
    std::vector<std::pair<QString, QString>> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return found;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().front());
    argument.beginArray();
    while (!argument.atEnd()) found.push_back(reference(argument));
    argument.endArray();
    return found;
  }

  QDBusConnection connection_;
  QString service_;
  QString path_;
};

// The application that the process `pid` publishes on the accessibility bus `reader` is connected to, once it has
// joined it.
inline std::optional<Accessible> applicationOn(const QDBusConnection& reader, pid_t pid) {
  for (const QString& name : reader.interface()->registeredServiceNames().value()) {
    if (!name.startsWith(':') || reader.interface()->servicePid(name).value() != static_cast<uint>(pid)) continue;
    return Accessible(reader, name, QStringLiteral("/org/a11y/atspi/accessible/root"));
  }
  return std::nullopt;
}

class AccessibilityBus {
 public:
  explicit AccessibilityBus(const std::filesystem::path& folder)
      : session_(folder / "session"), accessibility_(folder / "accessibility") {
    desktop_ = session_.connect("desktop");
    answers_.moveToThread(&thread_);
    thread_.start();
    answers_.address = QString::fromStdString(accessibility_.address());
    if (!desktop_.registerVirtualObject("/org/a11y/bus", &answers_) || !desktop_.registerService("org.a11y.Bus"))
      throw std::runtime_error("cannot offer org.a11y.Bus on the private session bus");
    reader_ = accessibility_.connect("reader");
  }
  ~AccessibilityBus() {
    desktop_.unregisterObject("/org/a11y/bus");
    thread_.quit();
    thread_.wait();
  }
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  // What the application needs to find the buses and to switch its accessibility on.
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", session_.address()}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  }

  // The application that the process `pid` publishes, once it has joined the accessibility bus.
  std::optional<Accessible> application(pid_t pid) const { return applicationOn(reader_, pid); }

 private:
  // org.a11y.Bus as the desktop offers it: the address of the accessibility bus, and a screen reader at work.
  struct Answers : QDBusVirtualObject {
    QString address;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      if (message.member() == "GetAddress") return connection.send(message.createReply(address));
      if (message.member() == "Get")
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
      return false;
    }
  };

  PrivateBus session_;
  PrivateBus accessibility_;
  QDBusConnection desktop_{QString()};
  QDBusConnection reader_{QString()};
  Answers answers_;
  QThread thread_;
};

// The desktop's own accessibility services on a private session bus, as a screen reader finds them: the bus
// launcher (org.a11y.Bus) with the accessibility bus it starts and the AT-SPI registry, which the application
// joins and through which a client such as pyatspi finds it. Their sockets stay in `folder`.
class DesktopAccessibility {
 public:
  DesktopAccessibility(const std::filesystem::path& folder, const std::string& display)
      : folder_(folder), session_(folder / "session") {
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    launcher_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"},
        environmentWith(environment(display)), ChildProcess::Errors::discarded);
    QDBusConnection desktop = session_.connect("desktop");
    QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    QString address;
    eventually([&] {
      QDBusMessage reply = desktop.call(ask, QDBus::Block, 2000);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        address = reply.arguments().front().toString();
      return !address.isEmpty();
    });
    if (address.isEmpty()) throw std::runtime_error("the accessibility bus launcher did not answer");
    reader_ = QDBusConnection::connectToBus(address, "reader@" + address);
    readerName_ = "reader@" + address;
  }
  ~DesktopAccessibility() {
    QDBusConnection::disconnectFromBus(readerName_);
    launcher_->stop();
  }
  DesktopAccessibility(const DesktopAccessibility&) = delete;
  DesktopAccessibility& operator=(const DesktopAccessibility&) = delete;

  // What a program on this desktop (the application, a screen reader) needs to find these services.
  std::map<std::string, std::optional<std::string>> environment(const std::string& display) const {
    return {{"DBUS_SESSION_BUS_ADDRESS", session_.address()},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
            {"DISPLAY", display},
            {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()},
            {"AT_SPI_BUS_ADDRESS", std::nullopt}};
  }

  // The application that the process `pid` publishes, once it has joined the accessibility bus.
  std::optional<Accessible> application(pid_t pid) const { return applicationOn(reader_, pid); }

 private:
  std::filesystem::path folder_;
  PrivateBus session_;
  std::unique_ptr<ChildProcess> launcher_;
  QDBusConnection reader_{QString()};
  QString readerName_;
};

}  // namespace murvo::test
