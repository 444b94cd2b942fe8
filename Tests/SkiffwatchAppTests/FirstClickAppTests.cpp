// One click on a card's reply button opens its field, in the real application under Xvfb with a window manager
// (openbox), right after the panel changed under the pointer: a switch of tabs, the strip growing into the wide
// panel, another application's window coming up. Meanwhile the list's first heading keeps its place in the panel.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <set>

#include "SessionPaneApp.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// Several projects: alpha's session in its tmux pane, beta with two sessions, gamma waiting for the user.
struct FirstClickApp : PanelApp {
  void SetUp() override {
    startStandInPane();
    ASSERT_FALSE(HasFatalFailure());
    world.session(3990101, "beta", LiveState::working, "busy");
    world.session(3990102, "beta", LiveState::working, "busy", std::nullopt, "s-beta-2");
    world.session(3990103, "gamma", LiveState::waiting, "idle");
    ASSERT_EQ(world.status("beta", {{"title", "Two at work"}}).status, 0);
    ASSERT_EQ(world.status("gamma", {{"waitingFor", "the review"}}).status, 0);
    startApp();
    ASSERT_TRUE(world.panelBoundsWhen([](const Bounds& b) { return b[2] - b[0] == 420; }));
  }

  // The shown widget of the panel that `accept` takes.
  std::optional<Accessible> shown(const std::function<bool(const Accessible&)>& accept) const {
    auto panel = desk().window(panelTitle);
    if (!panel) return std::nullopt;
    return panel->find([&](const Accessible& w) { return accept(w) && w.showing(); });
  }
  std::optional<Accessible> replyButtonOfAlpha() const {
    auto card = shown([](const Accessible& w) { return w.name().starts_with("alpha, "); });
    if (!card) return std::nullopt;
    return card->find([](const Accessible& w) { return w.description() == replyHelp && w.showing(); });
  }
  std::optional<Accessible> toolButton(const std::string& help) const {
    return shown([&](const Accessible& w) { return w.description().starts_with(help); });
  }
  void press(const std::optional<Accessible>& widget) const {
    ASSERT_TRUE(widget);
    ASSERT_TRUE(desk().click(*widget, panelTitle));
  }

  // The top of the list's first heading below the panel's top, read a number of times in a row: the frames after
  // a change.
  std::vector<int> headingTops(int reads) {
    std::vector<int> tops;
    for (int i = 0; i < reads; ++i) {
      auto heading = shown([](const Accessible& w) {
        // A section's caption, in capitals; a card's state line ("waiting · 1 min.") is none.
        QString name = QString::fromStdString(w.name());
        return w.role() == "label" && name.contains(QStringLiteral(" \u00b7 ")) && name == name.toUpper();
      });
      auto panel = world.display().windowBounds(panelTitle);
      auto bounds = heading ? heading->bounds() : std::nullopt;
      if (bounds && panel) tops.push_back((*bounds)[1] - (*panel)[1]);
    }
    return tops;
  }

  // Once `change` is over and alpha's reply button shows again, one click on it: its field opens and holds the
  // keyboard. The heading stands at one place in the frames after the change.
  void oneClickOpensTheReplyAfter(const std::string& what, const std::function<void()>& change) {
    SCOPED_TRACE(what);
    change();
    if (HasFatalFailure()) return;
    std::optional<Accessible> reply;
    ASSERT_TRUE(eventually([&] { return (reply = replyButtonOfAlpha()).has_value(); }, 60s))
        << "no reply button on alpha's card";
    // The hand goes to the button while the list hears news of the same content.
    auto at = reply->bounds();
    ASSERT_TRUE(at);
    world.display().run({"xdotool", "mousemove", "--sync", std::to_string(((*at)[0] + (*at)[2]) / 2),
                         std::to_string(((*at)[1] + (*at)[3]) / 2)});
    ASSERT_EQ(world.status("gamma", {{"waitingFor", "the review"}}).status, 0);
    std::vector<int> tops = headingTops(12);
    ASSERT_FALSE(tops.empty()) << "no heading in the list";
    EXPECT_EQ(std::set<int>(tops.begin(), tops.end()).size(), 1u) << "the heading moved: " << fmt::format("{}", tops);
    // The click comes where the hand rests, on the button as it was shown.
    world.display().run({"xdotool", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
    std::optional<Accessible> opened;
    EXPECT_TRUE(eventually([&] { return (opened = field(replyNames)) && opened->focused(); }, 10s))
        << "one click did not open the reply field";
    if (HasFailure()) desk().picture(panelTitle, "first-click-missed");
    // Closed again for the next change.
    desk().key("Escape");
    ASSERT_TRUE(eventually([&] { return !field(replyNames); })) << "Escape did not close the reply field";
  }
};

TEST_F(FirstClickApp, OneClickOpensTheReplyFieldAfterEachChangeOfThePanel) {
  ASSERT_TRUE(eventually([&] { return replyButtonOfAlpha().has_value(); }, 90s)) << "no reply button on alpha's card";

  oneClickOpensTheReplyAfter("a switch of tabs", [&] {
    press(shown([](const Accessible& w) { return w.name().starts_with("Today"); }));
    ASSERT_TRUE(eventually([&] {
      return shown([](const Accessible& w) {
               // The Today sheet's caption, in capitals.
               return QString::fromStdString(w.name()).startsWith(QStringLiteral("TODAY \u00b7"));
             })
          .has_value();
    })) << "the Today tab did not open";
    press(shown([](const Accessible& w) { return w.name().starts_with("Projects"); }));
  });

  oneClickOpensTheReplyAfter("the strip made wide", [&] {
    press(toolButton("Narrow mode"));
    ASSERT_TRUE(world.panelBoundsWhen([](const Bounds& b) { return b[2] - b[0] == 56; }));
    press(toolButton("Wide mode"));
    ASSERT_TRUE(world.panelBoundsWhen([](const Bounds& b) { return b[2] - b[0] == 420; }));
  });

  const std::string other = "a terminal";
  std::optional<ChildProcess> xterm;
  oneClickOpensTheReplyAfter("a terminal window coming up", [&] {
    xterm.emplace(std::vector<std::string>{"/usr/bin/xterm", "-T", other, "-geometry", "80x24+0+0"},
                  environmentWith({{"DISPLAY", world.display().name()}}), ChildProcess::Errors::discarded);
    ASSERT_TRUE(eventually([&] {
      return world.display().run({"xwininfo", "-name", other}).find("IsViewable") != std::string::npos;
    }));
    world.display().run({"xdotool", "search", "--name", "^" + other + "$", "windowactivate", "--sync"});
  });
}

}  // namespace
