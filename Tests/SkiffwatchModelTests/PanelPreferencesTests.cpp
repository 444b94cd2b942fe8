/*
 * Checks that panel preferences survive in an ini file and that missing or unusable entries read
 * as defaults. Each test opens the file anew for the final read, so the values come from storage
 * and not from the object that wrote them.
 */
#include "Skiffwatch/Model/PanelPreferences.hpp"

#include "Support/TempHome.hpp"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace murvo;

namespace {

QString file(const test::TempHome& home) { return QString::fromStdString((home.path() / "prefs.ini").string()); }

TEST(PanelPreferences, DefaultsWhenNothingIsStored) {
  test::TempHome home;
  auto values = PanelPreferences(file(home)).read();
  EXPECT_EQ(values.mode, PanelMode::wide);
  EXPECT_FALSE(values.onlyActive);
  EXPECT_TRUE(values.pausedOpen);
  EXPECT_TRUE(values.collapsedCards.empty());
  EXPECT_EQ(values.machineFilter, std::nullopt);
}

TEST(PanelPreferences, WrittenValuesComeBackInTheNextRun) {
  test::TempHome home;
  {
    // The block destroys `prefs` before the file is opened again, standing in for the end of a
    // run.
    PanelPreferences prefs(file(home));
    prefs.writeMode(PanelMode::narrow);
    prefs.writeOnlyActive(true);
    prefs.writePausedOpen(false);
    prefs.writeCollapsedCards({"/a", "srv-S:/b"});
    prefs.writeMachineFilter(std::string("local"));
  }
  auto values = PanelPreferences(file(home)).read();
  EXPECT_EQ(values.mode, PanelMode::narrow);
  EXPECT_TRUE(values.onlyActive);
  EXPECT_FALSE(values.pausedOpen);
  EXPECT_EQ(values.collapsedCards, (std::set<std::string>{"/a", "srv-S:/b"}));
  EXPECT_EQ(values.machineFilter, "local");
  {
    PanelPreferences prefs(file(home));
    // Clearing the filter removes its key, so "no filter" and "never set" are the same in the
    // file.
    prefs.writeMachineFilter(std::nullopt);
    // Replaces the whole stored set; the earlier two cards must not remain.
    prefs.writeCollapsedCards({"/only"});
    EXPECT_FALSE(prefs.settings().contains("machineFilter"));
  }
  values = PanelPreferences(file(home)).read();
  EXPECT_EQ(values.machineFilter, std::nullopt);
  EXPECT_EQ(values.collapsedCards, std::set<std::string>{"/only"});
}

TEST(PanelPreferences, OddStoredValuesFallBackToDefaults) {
  test::TempHome home;
  {
    PanelPreferences prefs(file(home));
    prefs.settings().setValue("panelMode", "Narrow");
    // The key has the opposite sense of `pausedOpen`: were 7 taken as true, the section would read
    // as closed.
    prefs.settings().setValue("pausedCollapsed", 7);
    prefs.settings().setValue("collapsedCards", QVariantMap{{"a", 1}});
  }
  auto values = PanelPreferences(file(home)).read();
  EXPECT_EQ(values.mode, PanelMode::wide);
  EXPECT_TRUE(values.pausedOpen);
  EXPECT_TRUE(values.collapsedCards.empty());
}

}  // namespace
