// The pairing controller against the test relay: a step that was cancelled or overtaken leaves no trace, and a
// new start opens a fresh pairing.
#include <gtest/gtest.h>

#include <vector>

#include "RelayHost/RelaySetup.hpp"
#include "Skiffwatch/Model/PairingController.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TestRelay.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using PairingKind = PairingController::Phase::Kind;

struct Pairing : test::ModelFixture, ::testing::Test {
  test::TestRelay relay;
  test::ScopedLanguage language{"en"};
  void SetUp() override { env.set("MURVO_RELAY", relay.url()); }
};

}  // namespace

TEST_F(Pairing, ACancelledWaitIsDroppedAndANewStartOpensAFreshPairing) {
  PairingController controller("MAC-ID", "desk");
  std::vector<PairingKind> seen;
  QObject::connect(&controller, &PairingController::changed, [&] { seen.push_back(controller.phase().kind); });
  controller.start();
  ASSERT_TRUE(test::waitUntil([&] { return controller.phase().kind == PairingKind::waiting; }, 20s))
      << controller.phase().text;
  std::string first = controller.link();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(controller.expires());
  EXPECT_EQ(RelaySetup::load()->machineId, "MAC-ID");

  // The wait on the relay ends with "request cancelled"; that answer belongs to a step nobody waits for.
  controller.cancel();
  seen.clear();
  controller.start();
  ASSERT_TRUE(test::waitUntil(
      [&] { return controller.link() != first && controller.phase().kind == PairingKind::waiting; }, 20s))
      << controller.phase().text;
  EXPECT_EQ(seen, (std::vector<PairingKind>{PairingKind::opening, PairingKind::waiting}))
      << "no failure of the cancelled wait shows";
}
