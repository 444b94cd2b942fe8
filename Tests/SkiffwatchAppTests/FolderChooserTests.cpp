// The folder chooser of "Add folder …" in the real application under a window manager: it opens above the window
// that asked, though that one floats above others, and starts in the home folder.
#include <gtest/gtest.h>

#include <sstream>

#include "Desk.hpp"
#include "WayfellCore/Config.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// The X window id of the top-level window with this title (as xdotool prints it), or empty.
std::string windowId(AppWorld& world, const std::string& title) {
  std::istringstream ids(world.display().run({"xdotool", "search", "--name", "^" + title + "$"}));
  std::string id;
  ids >> id;
  return id;
}

// The window ids an xprop line names ("0x…"), as decimal ids.
std::vector<std::string> idsIn(const std::string& text) {
  std::vector<std::string> ids;
  for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
    ids.push_back(std::to_string(std::stoul(text.substr(at), nullptr, 16)));
  return ids;
}

// The window manager's clients from the bottom of the stack to the top.
std::vector<std::string> stacking(AppWorld& world) {
  return idsIn(world.display().run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}));
}

// The window that `id` is a dialog of.
std::string transientFor(AppWorld& world, const std::string& id) {
  auto ids = idsIn(world.display().run({"xprop", "-id", id, "WM_TRANSIENT_FOR"}));
  return ids.empty() ? std::string() : ids.front();
}

std::size_t place(const std::vector<std::string>& stack, const std::string& id) {
  return static_cast<std::size_t>(std::find(stack.begin(), stack.end(), id) - stack.begin());
}

}  // namespace

TEST(FolderChooser, OpensAboveTheAssistantThatAskedAndStartsInTheHomeFolder) {
  AppWorld world({.windowManager = true});
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":false})");
  AccessibleApp running(world);
  ASSERT_TRUE(running.desk);
  const Desk& desk = *running.desk;
  ASSERT_TRUE(desk.openFolderChooser());

  std::string chooser;
  ASSERT_TRUE(eventually([&] { return !(chooser = windowId(world, folderChooserTitle)).empty(); }, 30s));
  std::string asker = windowId(world, assistantTitle);
  EXPECT_EQ(transientFor(world, chooser), asker) << "the chooser belongs to the assistant";
  EXPECT_TRUE(eventually([&] {
    auto stack = stacking(world);
    return place(stack, chooser) < stack.size() && place(stack, chooser) > place(stack, asker) &&
           place(stack, chooser) > place(stack, windowId(world, settingsTitle));
  })) << "above the assistant and the settings";
  EXPECT_TRUE(eventually([&] { return world.display().frontWindowTitle() == folderChooserTitle; }));

  // Taken as it opened: the home folder becomes the project folder.
  desk.focusWindow(folderChooserTitle);
  desk.key("Return");
  EXPECT_TRUE(eventually(
      [&] { return WayfellConfig::load().projectRoots == std::vector<std::string>{world.home().path().string()}; },
      30s))
      << (WayfellConfig::load().projectRoots.empty() ? "no folder" : WayfellConfig::load().projectRoots.front());
}
