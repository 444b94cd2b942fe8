// The display rules on plain lists: order, keys of identical displays, labels, the main display, the default.
#include <gtest/gtest.h>

#include "Platform/ScreenList.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;
using ScreenDisplay = ScreenList::Display;

namespace {

// Both rectangles end at y = 800; the visible one starts 30 lower, so a test can tell if the two
// get swapped. The right edge is x + width.
ScreenDisplay display(const std::string& key, double x, double width = 1000) {
  return {key, "name of " + key, QRectF(x, 0, width, 800), QRectF(x, 30, width, 770)};
}

// Keeps the order of the screens, so comparing the result checks the sorting as well as the keys.
std::vector<std::string> ids(const std::vector<ScreenInfo>& screens) {
  std::vector<std::string> result;
  for (const auto& s : screens) result.push_back(s.id);
  return result;
}

}  // namespace

TEST(ScreenList, DisplaysGoLeftToRightAndIdenticalOnesGetNumberedKeys) {
  // The system lists the primary display first; two identical displays report the same identity.
  std::vector<ScreenDisplay> displays{display("DEL-U27-7", 1000), display("DEL-U27-7", 2000),
                                      display("DEL-U27-7", -1000), display("eDP-1", 0)};
  // Sorted by x (-1000, 0, 1000, 2000), and numbered in that order: the display at -1000 keeps the
  // plain key though the system lists it third, and the one listed first becomes "#1".
  auto keyed = ScreenList::keyed(displays);
  ASSERT_EQ(keyed.size(), 4u);
  EXPECT_EQ(keyed[0].key, "DEL-U27-7");
  EXPECT_EQ(keyed[1].key, "eDP-1");
  EXPECT_EQ(keyed[2].key, "DEL-U27-7#1");
  EXPECT_EQ(keyed[3].key, "DEL-U27-7#2");
  EXPECT_EQ(keyed[0].frame, QRectF(-1000, 0, 1000, 800));
  EXPECT_EQ(keyed[0].visibleFrame, QRectF(-1000, 30, 1000, 770));

  auto all = ScreenList::all(displays);
  EXPECT_EQ(ids(all), (std::vector<std::string>{"DEL-U27-7", "eDP-1", "DEL-U27-7#1", "DEL-U27-7#2"}));
  // Main follows the place in the input, not the sorted one: the display at x = 1000 came first
  // and ends up at index 2.
  EXPECT_TRUE(all[2].isMain) << "the system's first display, wherever it stands";
  EXPECT_FALSE(all[0].isMain || all[1].isMain || all[3].isMain);
  EXPECT_EQ(all[1].name, "name of eDP-1");
}

TEST(ScreenList, DisplaysAreLabelledByTheirPlaceInBothLanguages) {
  struct Case {
    std::size_t count;
    std::vector<std::string> english, german;
  };
  // Up to three displays are named by side; the case of five shows numbers counted from 1 instead.
  const Case cases[] = {
      {1, {"Display"}, {"Monitor"}},
      {2, {"left", "right"}, {"links", "rechts"}},
      {3, {"left", "center", "right"}, {"links", "Mitte", "rechts"}},
      {5,
       {"Display 1", "Display 2", "Display 3", "Display 4", "Display 5"},
       {"Monitor 1", "Monitor 2", "Monitor 3", "Monitor 4", "Monitor 5"}},
  };
  for (const auto& c : cases) {
    std::vector<ScreenDisplay> displays;
    // The x values rise with i, so sorting changes nothing and each label can be compared by
    // index.
    for (std::size_t i = 0; i < c.count; ++i) displays.push_back(display("d" + std::to_string(i), 1000.0 * i));
    for (const auto& [language, labels] : {std::pair{"en", c.english}, std::pair{"de", c.german}}) {
      // Has to be in place before ScreenList::all runs, which returns the position labels as
      // finished text.
      test::ScopedLanguage scoped(language);
      std::vector<std::string> positions;
      for (const auto& screen : ScreenList::all(displays)) positions.push_back(screen.position);
      EXPECT_EQ(positions, labels) << c.count << " " << language;
    }
  }
}

TEST(ScreenList, TheDefaultIsTheRightMostDisplayAndTheEarlierOneOnATie) {
  EXPECT_TRUE(ScreenList::defaultSelection({}).empty());
  // Right edges are 1000, 2000 and 0, so "b" wins. In the tie below, 0 + 2000 equals 1000 + 1000.
  EXPECT_EQ(ScreenList::defaultSelection({display("a", 0), display("b", 1000), display("c", -1000)}),
            std::set<std::string>{"b"});
  // Same right edge: the one the system lists first.
  EXPECT_EQ(ScreenList::defaultSelection({display("wide", 0, 2000), display("narrow", 1000, 1000)}),
            std::set<std::string>{"wide"});
  // The selection holds numbered keys: the right one of two identical displays is "same#1", not
  // the shared "same".
  EXPECT_EQ(ScreenList::defaultSelection({display("same", 0), display("same", 1000)}), std::set<std::string>{"same#1"});
}

TEST(ScreenList, AKeyIsTheDisplaysIdentityWhenItHasASerialNumberElseItsConnector) {
  // With a serial number the connector is left out, so the key stays the same on another port.
  EXPECT_EQ(ScreenList::baseKey("DP-1", "Dell", "U2720Q", "ABC123"), "Dell-U2720Q-ABC123");
  EXPECT_EQ(ScreenList::baseKey("DP-1", "Dell", "U2720Q", ""), "DP-1");
}
