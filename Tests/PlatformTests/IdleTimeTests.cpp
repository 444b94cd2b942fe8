// The user's idle time from the X screen-saver extension of a display of the test's own.
#include <gtest/gtest.h>

#include "Platform/IdleTime.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/VirtualDisplay.hpp"

using namespace murvo;

TEST(IdleTime, ReadsTheDisplaysIdleTimeAndKnowsNoneWithoutADisplay) {
  test::ScopedEnv env;
  env.set("DISPLAY", std::nullopt);
  EXPECT_FALSE(IdleTime::seconds());
  test::VirtualDisplay display(test::VirtualDisplay::Options{});
  env.set("DISPLAY", display.name());
  auto idle = IdleTime::seconds();
  ASSERT_TRUE(idle);
  EXPECT_GE(*idle, 0.0);
}
