// A server from the settings window to a reply and through an outage, in the real application under Xvfb and
// through a real OpenSSH server on loopback. The application runs /usr/bin/ssh as it does for a user, with an
// ~/.ssh of the test's own that names the server "testserver". The test finds and reads the widgets the way a
// screen reader does and works them with xdotool's pointer and keys.
#include <gtest/gtest.h>

#include <sstream>

#include "Desk.hpp"
#include "Support/LoopbackSshd.hpp"
#include "Support/PrivateSshFolder.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/TestServer.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/Config.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A server's row in the settings: its widgets and what it shows.
struct Row {
  Accessible widget;
  // The set-up or update button of the row's first line.
  std::optional<Accessible> button() const {
    for (const Accessible& top : childrenWithRole(widget, "filler"))
      for (const Accessible& child : childrenWithRole(top, "push button")) return child;
    return std::nullopt;
  }
  std::string status() const {
    auto labels = childrenWithRole(widget, "label");
    return labels.empty() ? "" : labels.front().name();
  }
  std::vector<std::string> log() const {
    auto boxes = childrenWithRole(widget, "filler");
    if (boxes.size() < 2) return {};
    auto labels = childrenWithRole(boxes.back(), "label");
    if (labels.empty()) return {};
    std::vector<std::string> lines;
    std::istringstream text(labels.front().name());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // The folder field, below the display name's field.
  std::optional<Accessible> rootsField() const {
    auto fields = childrenWithRole(widget, "text");
    if (fields.size() < 2) return std::nullopt;
    return fields[1];
  }
};

// The row whose first line's switch is labelled with the host.
std::optional<Row> serverRow(const Desk& desk, const std::string& host) {
  auto enabled = desk.find([&](const Accessible& widget) { return named(widget, "check box", host); });
  if (!enabled) return std::nullopt;
  auto line = enabled->parent();
  if (!line) return std::nullopt;
  auto row = line->parent();
  if (!row) return std::nullopt;
  return Row{*row};
}

// The names and sizes in a folder, or nothing when it does not exist.
std::optional<std::map<std::string, std::uintmax_t>> listing(const fs::path& folder) {
  if (!fs::is_directory(folder)) return std::nullopt;
  std::map<std::string, std::uintmax_t> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  return found;
}

// Whether a picture shows the colour of a server that is not connected (orange) anywhere in it.
bool showsOrange(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor colour = image.pixelColor(x, y);
      if (colour.red() > 170 && colour.green() < 120 && colour.blue() < 60) return true;
    }
  return false;
}

}  // namespace

TEST(ServerApp, AServerAddedInTheSettingsIsSetUpShowsItsSessionTakesAReplyAndComesBackAfterAnOutage) {
  if (auto why = LoopbackSshd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  AppWorld world;
  // Set up already, but without project folders here: the settings open on start.
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":true})");
  fs::path serverHome = world.home().path() / "server";
  prepareServerHome(serverHome);
  LoopbackSshd sshd(world.home().path() / "sshd", serverHome);
  PrivateTmux serverTmux(serverHome.string());
  PrivateSshFolder ssh(world.home().path() / "client");
  if (auto why = ssh.unavailable(); !why.empty()) GTEST_SKIP() << why;
  fs::path realSsh = fs::path(System::currentUser()->home) / ".ssh";
  auto realSshBefore = listing(realSsh);
  ssh.write("config", sshd.clientConfig());
  AccessibilityBus accessibility(world.home().path() / "buses");
  auto environment = accessibility.environment();
  environment["WAYFELL_DEMO"] = std::nullopt;  // demo servers never connect
  environment["MURVO_LINUX_DIR"] = packHelper(world.home().path() / "linux").string();
  auto app = world.start(environment, [&](const std::vector<std::string>& argv) { return ssh.wrap(argv); });
  Output output(*app);

  std::optional<Accessible> application;
  ASSERT_TRUE(eventually([&] { return (application = accessibility.application(app->pid())).has_value(); }, 90s))
      << output.all();
  Desk desk(world, *application);
  ASSERT_TRUE(eventually([&] { return world.display().windowBounds(settingsTitle).has_value(); }, 90s));

  // The server's ssh alias typed into the add field, then the add button.
  std::optional<Accessible> addButton;
  ASSERT_TRUE(eventually(
      [&] {
        return (addButton = desk.find([](const Accessible& w) { return named(w, "push button", "Add server"); }))
            .has_value();
      },
      30s));
  auto addRow = addButton->parent();
  ASSERT_TRUE(addRow);
  auto hostField = childrenWithRole(*addRow, "text");
  ASSERT_EQ(hostField.size(), 1u);
  desk.focusWindow(settingsTitle);
  ASSERT_TRUE(desk.click(hostField.front(), settingsTitle));
  desk.type(LoopbackSshd::alias);
  ASSERT_TRUE(desk.click(*addButton, settingsTitle));
  ASSERT_TRUE(eventually([&] {
    auto servers = WayfellConfig::load().servers;
    return servers.size() == 1 && servers.front().host == LoopbackSshd::alias;
  })) << "the new server is saved at once";

  // The helper is missing on the server until it is set up.
  std::optional<Row> row;
  ASSERT_TRUE(eventually(
      [&] {
        row = serverRow(desk, LoopbackSshd::alias);
        return row && row->status() == "murvo is missing on the server \u2013 \u201cSet up\u201d";
      },
      30s))
      << (row ? row->status() : "no row");
  ASSERT_TRUE(row->button());
  EXPECT_EQ(row->button()->name(), std::string("Set up, server ") + LoopbackSshd::alias);

  // Set up with the project folder typed into the row.
  auto roots = row->rootsField();
  ASSERT_TRUE(roots);
  ASSERT_TRUE(desk.click(*roots, settingsTitle));
  desk.type("~/code");
  ASSERT_TRUE(desk.click(*row->button(), settingsTitle));
  std::vector<std::string> log;
  ASSERT_TRUE(eventually(
      [&] {
        log = row->log();
        return !log.empty() && log.back().starts_with("\u2713 Set up");
      },
      120s))
      << (log.empty() ? "no log" : log.back());
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "Connecting to testserver \u2026");
  EXPECT_EQ(log[1], "\u2713 Linux " + processorName());
  EXPECT_TRUE(log[2].starts_with("Uploading murvo (")) << log[2];
  EXPECT_EQ(log[3], "\u2713 murvo " + std::string(Brand::version) + " \u2192 ~/.murvo/bin/murvo");
  EXPECT_EQ(log.back(), "\u2713 Set up \u2013 hooks, skills and status line on the server");
  EXPECT_TRUE(fs::exists(serverHome / ".murvo/bin/murvo"));
  std::string status;
  ASSERT_TRUE(eventually([&] { return (status = row->status()).starts_with("Connected \u00b7 "); }, 30s)) << status;
  EXPECT_TRUE(status.ends_with(" \u00b7 with tmux")) << status;
  EXPECT_EQ(row->button()->name(), std::string("Update, server ") + LoopbackSshd::alias);
  desk.picture(settingsTitle, "server-app-settings");

  // A Claude session started in tmux on the server appears in the panel, marked with the server.
  fs::path project = serverHome / "code/app";
  ASSERT_TRUE(
      serverTmux
          .run({"new-session", "-d", "-s", "work", "-c", project.string(), "env", "HOME=" + serverHome.string(),
                "WAYFELL_HOME=" + serverHome.string(),
                "PATH=" + (serverHome / ".murvo/bin").string() + ":" + (serverHome / "bin").string() + ":/usr/bin:/bin",
                "claude"})
          .ok());
  // The badge: the server's name (its host, as it has no display name) and its host in the tooltip.
  auto badge = [&](const std::string& tooltip) {
    return desk.find([&](const Accessible& widget) { return widget.description() == tooltip && widget.showing(); });
  };
  std::optional<Accessible> connectedBadge;
  ASSERT_TRUE(eventually([&] { return (connectedBadge = badge("testserver \u00b7 testserver")).has_value(); }, 30s))
      << "no badge of the server";
  EXPECT_TRUE(desk.find([](const Accessible& widget) { return named(widget, "label", "app") && widget.showing(); }))
      << "no card of the project";
  EXPECT_FALSE(showsOrange(desk.picture(*connectedBadge)));
  // The filter bar: all computers, this one and the server.
  auto chip = [&] {
    return desk.find(
        [](const Accessible& widget) { return widget.description() == LoopbackSshd::alias && widget.showing(); });
  };
  ASSERT_TRUE(chip());
  EXPECT_FALSE(showsOrange(desk.picture(*chip())));
  EXPECT_TRUE(desk.find([](const Accessible& widget) { return widget.description() == "All computers"; }));
  desk.picture(panelTitle, "server-app-panel");

  // The reply typed on the card arrives in the session's pane on the server.
  auto reply =
      desk.find([](const Accessible& widget) { return widget.description() == "Send a reply directly to Claude"; });
  ASSERT_TRUE(reply);
  auto panel = world.display().windowBounds(panelTitle);
  ASSERT_TRUE(panel);
  desk.focusWindow(panelTitle);
  ASSERT_TRUE(desk.click(*reply, panelTitle));
  std::optional<Accessible> replyField;
  ASSERT_TRUE(eventually([&] {
    replyField = desk.find([&](const Accessible& widget) {
      if (widget.role() != "text" || !widget.showing()) return false;
      auto bounds = widget.bounds();
      return bounds && (*bounds)[0] >= (*panel)[0] && (*bounds)[2] <= (*panel)[2];
    });
    return replyField.has_value();
  })) << "no reply field";
  ASSERT_TRUE(desk.click(*replyField, panelTitle));
  desk.type("hello from the desk");
  desk.key("Return");
  EXPECT_TRUE(eventually(
      [&] { return serverTmux.capturePane("=work:").find("got: hello from the desk") != std::string::npos; }, 30s))
      << serverTmux.capturePane("=work:");

  // The server goes down: the link ends and the row says why; the first retry comes 5 seconds later and fails
  // too (nothing listens), so the next one waits 15 seconds.
  sshd.stop();
  std::string closed;
  ASSERT_TRUE(eventually([&] { return !(closed = row->status()).starts_with("Connected"); }, 30s));
  EXPECT_NE(closed, "Connecting \u2026");
  auto down = std::chrono::steady_clock::now();
  std::string refused;
  ASSERT_TRUE(
      eventually([&] { return (refused = row->status()).find("Connection refused") != std::string::npos; }, 20s))
      << refused;
  auto refusedAt = std::chrono::steady_clock::now();
  EXPECT_GE(refusedAt - down, 3s);
  EXPECT_LE(refusedAt - down, 10s);
  // Back up: the link comes again when the second retry time has come. Meanwhile: each end of a link is logged
  // with its reason, the server's card has gone with its state, and its chip carries the orange dot.
  sshd.start();
  EXPECT_TRUE(output.holds("dunmerrow Murvo \u2013 Server testserver: " + closed)) << closed << "\n" << output.all();
  EXPECT_TRUE(output.holds("dunmerrow Murvo \u2013 Server testserver: " + refused)) << refused << "\n" << output.all();
  EXPECT_FALSE(badge("testserver \u00b7 testserver"));
  auto downChip = chip();
  ASSERT_TRUE(downChip);
  EXPECT_TRUE(showsOrange(desk.picture(*downChip)));
  desk.picture(panelTitle, "server-app-panel-down");
  desk.picture(settingsTitle, "server-app-settings-down");
  ASSERT_TRUE(eventually([&] { return (status = row->status()).starts_with("Connected \u00b7 "); }, 30s)) << status;
  EXPECT_GE(std::chrono::steady_clock::now() - refusedAt, 12s);
  EXPECT_TRUE(eventually([&] { return badge("testserver \u00b7 testserver").has_value(); }));
  EXPECT_TRUE(eventually([&] {
    auto upChip = chip();
    return upChip && !showsOrange(desk.picture(*upChip));
  }));
  app->stop();
  EXPECT_EQ(listing(realSsh), realSshBefore) << "the account's own ~/.ssh is left as it was";
}
