// The machine badges and the machine filter bar over a model with three servers, one of them not connected:
// what they show, what the chips change, and PNGs in light and dark, English and German.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ModelFixture.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;

namespace {

// Four servers are configured but D is disabled, so three take part. A and C get a hello and B's
// link exits, which gives the tests both connected and unconnected machines from the start.
class MachineViewsTest : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([&](WayfellConfig& c) {
      c.language = "en";
      // B has no name of its own, so its host stands in as its label wherever one is shown.
      c.servers = {{"A", "build.example", "Build", true, true},
                   {"B", "gpu-box", "", true, true},
                   {"C", "ci.example", "CI", true, true},
                   {"D", "old.example", "Old", false, true}};
    });
    model = make();
    connectServers();
  }
  // Can be called again after the server list changes. The sync hands over the list now in the
  // settings, then the links get their outcome by host name. D's host gets neither a hello nor an
  // exit, so once enabled it stays unconnected.
  void connectServers() {
    model->remote().sync(model->settings().config().servers);
    links.hello("build.example");
    links.hello("ci.example");
    links.exit("gpu-box", 255, "ssh: connect to host gpu-box port 22: Connection refused");
  }
  // Flattens a look into one string per entry: a star before the selected one, " (off)" after one
  // that is not connected. It reads the menu's items or the chips, whichever the look uses, so
  // both forms are checked the same way.
  std::vector<std::string> chipLabels(const MachineFilterLook& look) const {
    std::vector<std::string> labels;
    for (const MachineChip& chip : look.menu ? look.menuItems : look.chips)
      labels.push_back((chip.selected ? "*" : "") + chip.label + (chip.connected ? "" : " (off)"));
    return labels;
  }

  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

}  // namespace

TEST_F(MachineViewsTest, ChipsChooseTheMachineAndManyMachinesBecomeAMenu) {
  MachineFilterBar bar(model->machines(), model->panel(), model->remote());
  std::string local = model->machines().localName();
  // Three enabled servers make five chips: all, this computer, A, B and C. D is disabled and has
  // none.
  EXPECT_EQ(chipLabels(bar.look()),
            (std::vector<std::string>{"*All computers", local, "Build", "gpu-box (off)", "CI"}));
  auto chips = bar.findChildren<QAbstractButton*>();
  ASSERT_EQ(chips.size(), 5);
  // Index 2 is Build, after the chips for all computers and for this one.
  chips[2]->click();
  EXPECT_EQ(model->panel().machineFilter(), "A");
  EXPECT_EQ(chipLabels(bar.look()),
            (std::vector<std::string>{"All computers", local, "*Build", "gpu-box (off)", "CI"}));
  model->panel().setMachineFilter(std::string("D"));  // a disabled server
  // A filter naming a server without a chip looks like no filter at all. The choice itself is
  // kept: once D is enabled below, it is the selected entry without being set again.
  EXPECT_EQ(chipLabels(bar.look())[0], "*All computers");

  // This changes the stored configuration only. Loading it into the settings brings it to the
  // running model, and that has to come before the servers are synced from there.
  configure([](WayfellConfig& c) { c.servers[3].enabled = true; });
  model->settings().setConfig(WayfellConfig::load());
  connectServers();
  // The fourth enabled server makes six entries, and the chips give way to a menu labelled with
  // the current choice.
  ASSERT_TRUE(bar.look().menu);
  EXPECT_EQ(bar.look().menuLabel, "Old");
  EXPECT_EQ(chipLabels(bar.look()),
            (std::vector<std::string>{"All computers", local, "Build", "\u26a0\ufe0e gpu-box (off)", "CI",
                                      "*\u26a0\ufe0e Old (off)"}));
  test::ScopedLanguage german("de");
  model->panel().setMachineFilter(std::nullopt);
  EXPECT_EQ(bar.look().menuLabel, "Alle Rechner");
}

TEST_F(MachineViewsTest, BadgesNameTheMachineAndWarnWhileItsServerIsNotConnected) {
  // The path decides the machine: a prefix of "srv-", the id and a colon means that server, a
  // plain path this computer. No server has the id Z.
  MachineBadge here(model->machines(), model->remote(), "/home/dev/app", false);
  MachineBadge build(model->machines(), model->remote(), "srv-A:/srv/app", false);
  MachineBadge gpu(model->machines(), model->remote(), "srv-B:/srv/train", true);
  MachineBadge gone(model->machines(), model->remote(), "srv-Z:/srv/x", false);
  EXPECT_EQ(here.look(), (MachineBadgeLook{false, "desktopcomputer", model->machines().localName(), true,
                                           model->machines().localName()}));
  EXPECT_EQ(build.look(), (MachineBadgeLook{true, "server.rack", "Build", true, "Build \u00b7 build.example"}));
  // The tooltip joins name, host and warning. B's host also serves as its name, hence gpu-box
  // twice.
  EXPECT_EQ(gpu.look(), (MachineBadgeLook{true, "server.rack", "gpu-box", false,
                                          "gpu-box \u00b7 gpu-box \u00b7 Server not connected"}));
  // An unknown server still gets a badge, with a question mark and counted as not connected.
  EXPECT_EQ(gone.look(), (MachineBadgeLook{true, "server.rack", "?", false, "?"}));
  EXPECT_GT(gpu.sizeHint().width(), 0);
  EXPECT_LT(gpu.sizeHint().width(), build.sizeHint().width()) << "compact: the symbol alone";

  // B's link has exited, so it is started again before the hello. The badge built earlier then
  // follows the new state.
  model->remote().reconnect("B");
  links.hello("gpu-box");
  EXPECT_TRUE(gpu.look()->connected);

  model->panel().setMachineFilter(std::string("A"));
  EXPECT_FALSE(build.look().has_value()) << "every project shown is on the chosen machine";
  EXPECT_TRUE(build.isHidden());
  // The filter is cleared first, so that the missing look below can only come from the disabled
  // servers.
  model->panel().setMachineFilter(std::nullopt);
  configure([](WayfellConfig& c) {
    for (auto& server : c.servers) server.enabled = false;
  });
  model->settings().setConfig(WayfellConfig::load());
  EXPECT_FALSE(here.look().has_value()) << "this computer alone";
}

TEST_F(MachineViewsTest, Snapshots) {
  auto sheet = test::gallery("machine-views", [&](const test::Variant&) {
    auto view = std::make_unique<QWidget>();
    auto column = new QVBoxLayout(view.get());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(new MachineFilterBar(model->machines(), model->panel(), model->remote()));
    auto badges = new QHBoxLayout;
    badges->setSpacing(8);
    // In order: this computer, a connected server, an unconnected one in full and compact, and an
    // unknown one.
    for (auto [path, compact] : {std::pair{"/home/dev/app", false},
                                 {"srv-A:/srv/app", false},
                                 {"srv-B:/srv/x", false},
                                 {"srv-B:/srv/x", true},
                                 {"srv-Z:/x", false}})
      badges->addWidget(new MachineBadge(model->machines(), model->remote(), path, compact));
    badges->addStretch(1);
    // Until now the badges sit in a layout without a widget. Adding it to the column makes them
    // children of the view, which then deletes them.
    column->addLayout(badges);
    view->resize(460, 80);
    return view;
  });
  EXPECT_TRUE(std::filesystem::exists(sheet));
}
