#pragma once
// The real application as the user meets it in a test: its widgets found and read over the accessibility bus the
// way a screen reader does, clicks and keys through the X server, pictures of its windows, and what it wrote to
// its standard output and error.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Screenshot.hpp"
#include "Support/BuildPaths.hpp"

namespace murvo::test {

inline const std::string settingsTitle = "dunmerrow Murvo \u2013 Settings";
inline const std::string assistantTitle = "Set up dunmerrow Murvo";
inline const std::string folderChooserTitle = "Choose a project folder";

inline bool named(const Accessible& widget, const std::string& role, const std::string& name) {
  return widget.role() == role && widget.name() == name;
}

// The children of `widget` with this role, in their order.
inline std::vector<Accessible> childrenWithRole(const Accessible& widget, const std::string& role) {
  std::vector<Accessible> found;
  for (const Accessible& child : widget.children())
    if (child.role() == role) found.push_back(child);
  return found;
}

class Desk {
 public:
  Desk(AppWorld& world, Accessible application) : world_(world), application_(std::move(application)) {}

  std::optional<Accessible> find(const std::function<bool(const Accessible&)>& accept) const {
    return application_.find(accept);
  }
  std::vector<Accessible> findAll(const std::function<bool(const Accessible&)>& accept) const {
    return application_.findAll(accept);
  }
  // The top-level window with this title.
  std::optional<Accessible> window(const std::string& title) const {
    for (const Accessible& each : application_.children())
      if (each.name() == title) return each;
    return std::nullopt;
  }
  // Clicks the middle of the widget, scrolling the window under it with the wheel first until the widget is
  // inside (widgets in a scrolled form keep their place on the screen while scrolled out of view).
  bool click(const Accessible& widget, const std::string& windowTitle) const {
    auto window = world_.display().windowBounds(windowTitle);
    if (!window) return false;
    for (int turn = 0; turn < 60; ++turn) {
      auto bounds = widget.bounds();
      if (!bounds) return false;
      int x = ((*bounds)[0] + (*bounds)[2]) / 2, y = ((*bounds)[1] + (*bounds)[3]) / 2;
      if (y >= (*window)[1] + 10 && y <= (*window)[3] - 10) {
        // On the widget first, as a hand is; the application gets the pointer's arrival before the press.
        run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
        run({"xdotool", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
        return true;
      }
      std::string wheel = y > (*window)[3] - 10 ? "5" : "4";
      // Near the left edge, where no field or box takes the wheel for itself.
      run({"xdotool", "mousemove", std::to_string((*window)[0] + 6), std::to_string(((*window)[1] + (*window)[3]) / 2),
           "click", wheel});
      // The form has scrolled once the widget moved; at the form's end it moves no more, and the next turn says so.
      eventually([&] { return widget.bounds() != bounds; }, std::chrono::seconds(5));
    }
    return false;
  }
  // On the first start (a home not set up yet, in English), once the assistant and the settings behind it show:
  // the assistant taken from its welcome page to the folders, where "Add folder \u2026" opens the folder chooser.
  // False when a step found nothing.
  bool openFolderChooser() const {
    using namespace std::chrono_literals;
    std::optional<Accessible> assistant;
    if (!eventually([&] { return (assistant = window(assistantTitle)).has_value(); }, 90s) ||
        !eventually([&] { return world_.display().windowBounds(settingsTitle).has_value(); }, 30s))
      return false;
    auto next = assistant->find([](const Accessible& w) { return named(w, "push button", "Next"); });
    if (!next || !click(*next, assistantTitle)) return false;
    std::optional<Accessible> add;
    if (!eventually(
            [&] {
              return (add = assistant->find([](const Accessible& w) {
                       return named(w, "push button", "Add folder \u2026") && w.showing();
                     }))
                  .has_value();
            },
            30s))
      return false;
    return click(*add, assistantTitle);
  }
  void type(const std::string& text) const { run({"xdotool", "type", "--delay", "30", text}); }
  void key(const std::string& name) const { run({"xdotool", "key", name}); }
  void focusWindow(const std::string& title) const {
    run({"xdotool", "search", "--name", "^" + title + "$", "windowfocus", "--sync"});
  }
  // The window's picture, kept in the build's snapshot folder for a look.
  void picture(const std::string& windowTitle, const std::string& name) const {
    auto bounds = world_.display().windowBounds(windowTitle);
    if (!bounds) return;
    std::filesystem::create_directories(murvo::test::buildFolder() + "/snapshots");
    screenshot(world_.display().name(), *bounds)
        .save(QString::fromStdString(murvo::test::buildFolder() + "/snapshots/" + name + ".png"));
  }
  // The widget as it is drawn on the screen.
  QImage picture(const Accessible& widget) const {
    auto bounds = widget.bounds();
    return bounds ? screenshot(world_.display().name(), *bounds) : QImage();
  }

 private:
  void run(const std::vector<std::string>& argv) const { world_.display().run(argv); }
  AppWorld& world_;
  Accessible application_;
};

// The real application started in a world with an accessibility bus of its own, and its desk once it joined it.
struct AccessibleApp {
  explicit AccessibleApp(AppWorld& world, std::map<std::string, std::optional<std::string>> environment = {})
      : accessibility(world.home().path() / "buses") {
    for (const auto& [name, value] : accessibility.environment()) environment[name] = value;
    app = world.start(environment);
    std::optional<Accessible> application;
    // Many instrumented programs starting at once on two cores take their time.
    eventually([&] { return (application = accessibility.application(app->pid())).has_value(); },
               std::chrono::seconds(90));
    if (application) desk.emplace(world, *application);
  }
  // The widget of this role and name, once it is there.
  std::optional<Accessible> widget(const std::string& role, const std::string& name) const {
    std::optional<Accessible> found;
    eventually(
        [&] { return (found = desk->find([&](const Accessible& w) { return named(w, role, name); })).has_value(); },
        std::chrono::seconds(90));
    return found;
  }
  // Brings the window with this title to the front and clicks its widget of this role and name.
  bool click(const std::string& role, const std::string& name, const std::string& windowTitle) const {
    auto found = widget(role, name);
    if (!found) return false;
    desk->focusWindow(windowTitle);
    return desk->click(*found, windowTitle);
  }

  AccessibilityBus accessibility;
  std::unique_ptr<ChildProcess> app;
  std::optional<Desk> desk;
};

// What the application wrote to its standard output and error (its system log lines among them), read on.
class Output {
 public:
  explicit Output(ChildProcess& app) : app_(app) {}
  bool holds(const std::string& text) {
    while (auto line = app_.readLine(std::chrono::milliseconds(10))) all_ += *line + "\n";
    return all_.find(text) != std::string::npos;
  }
  const std::string& all() {
    holds({});
    return all_;
  }

 private:
  ChildProcess& app_;
  std::string all_;
};

}  // namespace murvo::test
