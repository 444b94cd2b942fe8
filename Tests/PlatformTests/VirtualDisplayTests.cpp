// The tests' X servers: one whose display ended serves the next display of the same options in the process, as a
// fresh one would be, so that window tests may share it without seeing each other's windows or pointer.
#include <gtest/gtest.h>

#include "Support/ChildProcess.hpp"
#include "Support/VirtualDisplay.hpp"

using namespace murvo;

TEST(VirtualDisplay, AServerComesBackToTheNextDisplayOfItsOptionsWithoutWindowsAndWithThePointerInTheMiddle) {
  std::string name;
  {
    test::VirtualDisplay first({.width = 640, .height = 480});
    name = first.name();
    test::ChildProcess window({"/usr/bin/xterm", "-T", "left-over"}, test::environmentWith({{"DISPLAY", name}}));
    ASSERT_TRUE(test::eventually([&] { return first.windowBounds("left-over").has_value(); }));
    first.run({"xdotool", "mousemove", "5", "5"});
  }  // the window's program is killed, then the display ends
  test::VirtualDisplay second({.width = 640, .height = 480});
  EXPECT_EQ(second.name(), name) << "the same server";
  EXPECT_FALSE(second.windowBounds("left-over")) << "the last test's window has gone";
  EXPECT_EQ(second.run({"xdotool", "getmouselocation"}).substr(0, 11), "x:320 y:240");
  test::VirtualDisplay other({.width = 800, .height = 480});
  EXPECT_NE(other.name(), name) << "other options, another server";
}

// A server split into other monitors while its programs ran no longer matches its options: the next display gets
// the monitors its own options name.
TEST(VirtualDisplay, AServerSplitWhileInUseIsNotHandedOn) {
  auto monitors = [](const test::VirtualDisplay& display) {
    std::string listed = display.run({"xrandr", "--listmonitors"});
    return listed.substr(0, listed.find('\n'));
  };
  {
    test::VirtualDisplay split({.width = 640, .height = 400});
    split.setMonitors({{"west", 0, 0, 320, 400}, {"east", 320, 0, 320, 400}});
    ASSERT_EQ(monitors(split), "Monitors: 2");
  }
  test::VirtualDisplay next({.width = 640, .height = 400});
  EXPECT_EQ(monitors(next), "Monitors: 1");
}
