/*
 * Runs PanelState on a bare ModelContext and records its change signals in order, then builds a
 * second PanelState on the same preferences file to see what was kept.
 */
#include "Skiffwatch/Model/PanelState.hpp"

#include "ModelTestSupport.hpp"
#include "Support/TempHome.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

QString prefsFile(const test::TempHome& home) { return QString::fromStdString((home.path() / "prefs.ini").string()); }

// The panel's state works without a model: what it announces, what it stores, and its timers.
TEST(PanelState, AnnouncesItsChangesStoresItsPreferencesAndClearsTheToastByItself) {
  test::application();  // the timers need the event loop's thread
  test::TempHome home;
  std::vector<ModelValue> announced;
  ModelContext context;
  QObject::connect(&context, &ModelContext::changed, [&](ModelValue value) { announced.push_back(value); });
  {
    // The first panel ends with this block, so `next` can know the mode only from the file.
    PanelState panel(context, {}, prefsFile(home), Instant{});
    panel.setFlyout("/p");
    panel.setMode(PanelMode::narrow);
    EXPECT_EQ(panel.flyout(), std::nullopt) << "a mode change closes the flyout";
    // setFlyout announces once; setMode announces the mode and then the flyout it closed.
    EXPECT_EQ(announced, (std::vector<ModelValue>{ModelValue::flyout, ModelValue::mode, ModelValue::flyout}));

    announced.clear();
    panel.showToast("saved");
    EXPECT_EQ(panel.toast(), "saved");
    // Nothing here clears the toast; running the event loop lets the panel's own timer do it,
    // which explains the second toast announcement.
    EXPECT_TRUE(test::waitUntil([&] { return !panel.toast(); }));
    EXPECT_EQ(announced, (std::vector<ModelValue>{ModelValue::toast, ModelValue::toast}));
  }
  PanelState next(context, {}, prefsFile(home), Instant{});
  EXPECT_EQ(next.mode(), PanelMode::narrow);
}

}  // namespace
