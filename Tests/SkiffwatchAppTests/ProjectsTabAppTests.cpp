// The projects tab in the real application under Xvfb: typing a new name into the panel's search offers to create
// that folder, and a click creates it below the project root and starts the stand-in Claude Code there in a tmux
// session of a private server.
#include <QApplication>
#include <QTest>
#include <sstream>
#include <gtest/gtest.h>

#include "AppWorld.hpp"
#include "ModelFixture.hpp"
#include "Skiffwatch/Views/ProjectsSheet.hpp"
#include "Skiffwatch/Views/SearchResults.hpp"
#include "Skiffwatch/Views/WideView.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Where the create offer lies in a wide panel of `size` while the search holds a name that matches nothing: the
// same views, laid out in this process.
QPoint createOfferIn(QSize size) {
  ModelFixture fixture;
  fixture.configure([&](WayfellConfig& c) {
    c.projectRoots = {fixture.root()};
    c.language = "en";
  });
  ScopedLanguage english("en");
  auto model = fixture.make();
  WideView wide(*model);
  wide.resize(size);
  model->setSearchVisible(true);
  model->setSearchQuery("fresh-one");
  wide.show();
  QApplication::processEvents();
  auto* sheet = qobject_cast<ProjectsSheet*>(wide.currentSheetView());
  QAbstractButton* offer = sheet ? sheet->searchResults()->createButton() : nullptr;
  if (!offer) return {};
  return offer->mapTo(&wide, QPoint(40, offer->height() - 10));
}

}  // namespace

TEST(ProjectsTabApp, ANameTypedIntoTheSearchBecomesAFolderWithASessionInIt) {
  AppWorld world;
  world.configureRoots();
  fs::create_directories(world.project("existing"));
  auto bin = world.home().path() / "bin";
  world.home().write("bin/claude", fakeClaude);
  fs::permissions(bin / "claude", fs::perms::owner_all);
  world.home().write(".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
  PrivateTmux tmux(world.home().path().string());
  std::map<std::string, std::optional<std::string>> env = tmux.environment();
  env["WAYFELL_DEMO"] = std::nullopt;  // starting sessions is no demo
  env["PATH"] = bin.string() + ":/usr/local/bin:/usr/bin:/bin";
  env["SHELL"] = "/bin/sh";
  auto app = world.start(env);
  auto panel = world.settledPanelBounds();
  ASSERT_TRUE(panel);
  auto [left, top, right, bottom] = *panel;
  QPoint offer = createOfferIn(QSize(right - left, bottom - top));
  ASSERT_FALSE(offer.isNull());

  world.display().run({"xdotool", "mousemove", std::to_string(left + 60), std::to_string(top + 12), "click", "1"});
  world.display().run({"xdotool", "search", "--name", "^" + panelTitle + "$", "windowfocus", "--sync"});
  world.display().run({"xdotool", "key", "ctrl+f"});
  std::this_thread::sleep_for(500ms);
  world.display().run({"xdotool", "type", "--delay", "40", "fresh-one"});
  std::this_thread::sleep_for(800ms);
  world.display().run({"xdotool", "mousemove", std::to_string(left + offer.x()), std::to_string(top + offer.y()),
                       "click", "1"});

  std::string folder = world.project("fresh-one");
  EXPECT_TRUE(eventually([&] { return fs::is_directory(folder); }, 30s));
  // The stand-in runs in the new folder in a tmux session of the private server.
  auto paneIn = [&] {
    std::istringstream panes(tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_current_path}"}).out);
    for (std::string line; std::getline(panes, line);)
      if (line.ends_with(" " + folder)) return line.substr(0, line.find(' '));
    return std::string();
  };
  std::string pane;
  EXPECT_TRUE(eventually([&] { return !(pane = paneIn()).empty(); }, 30s));
  std::string shown;
  EXPECT_TRUE(eventually([&] {
    shown = tmux.capturePane(pane);
    return shown.find("cwd: " + folder) != std::string::npos;
  }, 30s)) << shown;
  EXPECT_FALSE(fs::exists(world.project("existing") + "/fresh-one"));
}
