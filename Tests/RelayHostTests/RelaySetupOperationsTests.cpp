/*
 * Runs the operations of a stored setup against the test relay, above all where the relay has lost
 * something, refuses or answers oddly. The tests load the setup that the fixture has saved,
 * prepare the relay with dropChannel or failNext, call one operation and then compare the relay's
 * log, its published keys or the stored file. Prepared answers are used up in the order they were
 * queued, so they have to stand directly before the call they are meant for. Operations that
 * change the setup also write the file, so several checks load it again and do not rely on the
 * object in hand.
 */
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Paired.hpp"
#include "RelayHost/RelayDeviceLink.hpp"
#include "Support/ScopedLanguage.hpp"

namespace murvo {
namespace {

using test::pairPhone;
using test::relayErrorOf;
using test::RelayFixture;
using test::sampleSnapshot;

using SetupOperations = RelayFixture;

TEST_F(SetupOperations, UploadRegistersALostChannelAgain) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  relay.dropChannel(setup.channel);
  // Pairing has already sent requests of its own. Clearing the log here leaves just those of the
  // upload for the comparison of paths.
  relay.clearLog();
  EXPECT_TRUE(setup.upload(sampleSnapshot(), client));
  auto log = relay.requests();
  std::vector<std::string> paths;
  for (const auto& request : log) paths.push_back(request.method + " " + request.path);
  // The first state request finds no channel. The channel is then registered, followed by its
  // phone and the wrapped keys, and the same state is sent once more: five requests, in which the
  // phone needs the channel and the keys need the phone.
  EXPECT_EQ(paths, (std::vector<std::string>{"PUT " + setup.path() + "/state", "PUT " + setup.path(),
                                             "PUT " + setup.path() + "/devices/" + phone.deviceId,
                                             "PUT " + setup.path() + "/keys", "PUT " + setup.path() + "/state"}));
  EXPECT_EQ(log.back().contentType, "application/octet-stream");
  EXPECT_TRUE(RelayDeviceLink(phone).state(0, 0));

  // A second PUT that is refused ends the upload with its error.
  relay.dropChannel(setup.channel);
  // The two answers meet two different requests of one upload: the 404 makes it register the
  // channel again, and the 500 then hits the repeated state request. There is no third attempt.
  relay.failNext("PUT", "/state", 404);
  relay.failNext("PUT", "/state", 500, R"({"error":"full"})");
  EXPECT_EQ(relayErrorOf([&] { setup.upload(sampleSnapshot(), client); }), RelayError::http(500, "full"));
}

TEST_F(SetupOperations, UploadRefusals) {
  auto setup = *RelaySetup::load();
  relay.failNext("PUT", "/state", 401);
  relay.clearLog();
  EXPECT_EQ(relayErrorOf([&] { setup.upload(sampleSnapshot(), client); }), RelayError::unauthorized());
  // A 401 is final: one request and no new registration, unlike the 404 that stands for a lost
  // channel.
  EXPECT_EQ(relay.requests().size(), 1u);
  // The upload reads no problem record: the first 200 bytes of the body are the text.
  std::string body = R"({"error":"x"})" + std::string(300, 'y');
  // The body has 313 bytes, 13 of JSON text and 300 times y. The expected text is therefore the 13
  // bytes followed by 187 y.
  relay.failNext("PUT", "/state", 500, body);
  EXPECT_EQ(relayErrorOf([&] { setup.upload(sampleSnapshot(), client); }), RelayError::http(500, body.substr(0, 200)));
  setup.machineKey = "not base64!";
  EXPECT_EQ(relayErrorOf([&] { setup.upload(sampleSnapshot(), client); }), RelayError::badPackage());
}

// The three pushes differ in one thing each: English without details, English with details forced
// by the last argument, and German without details. The language is read while notify runs, so
// each call stands inside the scope that sets it.
TEST_F(SetupOperations, NotifyTextFollowsTheDetailsChoice) {
  auto setup = *RelaySetup::load();
  RelayAlert alert{"T", "B", "P", "k"};
  setup.pushDetails = false;
  {
    test::ScopedLanguage english("en");
    setup.notify(alert, client, "M");
    setup.notify(alert, client, "M", true);
  }
  {
    test::ScopedLanguage german("de");
    setup.notify(alert, client, "M");
  }
  auto sent = relay.notifications(setup.channel);
  ASSERT_EQ(sent.size(), 3u);
  // Opens a push with the channel key, but keeps the raw JSON in place of a decoded alert. That
  // way the test can tell a missing "project" from one that is present but empty.
  auto open = [&](const nlohmann::json& notify) {
    Bytes package = *RelayCrypto::unb64(notify["body"].get<std::string>());
    return nlohmann::json::parse(toText(RelayCrypto::open(package, *RelayCrypto::unb64(setup.channelKey),
                                                          RelayCrypto::Purpose::notify, setup.channel)));
  };
  EXPECT_EQ(open(sent[0])["body"], "A project needs you – details in the app.");
  EXPECT_FALSE(open(sent[0]).contains("project"));
  EXPECT_EQ(open(sent[1])["project"], "P");
  EXPECT_EQ(open(sent[2])["body"], "Ein Projekt braucht dich – Details in der App.");
  EXPECT_EQ(sent[0]["collapse"], RelayCrypto::hash(setup.channel + "|k").substr(0, 32));
  // A reply without a device count counts as none reached.
  relay.failNext("POST", "/notify", 200, "ok");
  EXPECT_EQ(setup.notify(alert, client, "M"), 0);
}

TEST_F(SetupOperations, LastSeenListsOnlyPhonesWithATime) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  EXPECT_TRUE(setup.lastSeen(client).empty());  // registered, not yet seen
  // One state request with the phone's token is enough for the relay to note a time for it.
  RelayDeviceLink(phone).state(0, 0);
  auto seen = setup.lastSeen(client);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_LT(std::chrono::abs(seen.at(phone.deviceId) - std::chrono::system_clock::now()), std::chrono::minutes(1));
  // Valid JSON of the wrong shape is an error. Returning an empty list would look the same as
  // phones that have not been seen yet.
  relay.failNext("GET", "/devices", 200, R"({"not":"a list"})");
  EXPECT_THROW(setup.lastSeen(client), DecodingError);
  // Times the clock cannot hold (a broken relay) stay at its ends instead of wrapping around.
  relay.failNext("GET", "/devices", 200,
                 R"([{"id":"a","lastSeen":1.5},{"id":"b","lastSeen":1e300},{"id":"c","lastSeen":-1e300}])");
  // The relay counts in seconds with fractions, so 1.5 becomes 1500 milliseconds. The ids a, b and
  // c are not paired here and still appear, so lastSeen does not filter by the setup's own phones.
  seen = setup.lastSeen(client);
  using Clock = std::chrono::system_clock;
  EXPECT_EQ(seen.at("a"), Clock::time_point(std::chrono::milliseconds(1500)));
  EXPECT_EQ(seen.at("b"), Clock::time_point::max());
  EXPECT_EQ(seen.at("c"), Clock::time_point::min());
}

TEST_F(SetupOperations, RemovingTheOnlyPhonePublishesAnEmptyKeyMap) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  auto rotated = setup.removingDevice(phone.deviceId, client);
  EXPECT_TRUE(rotated.devices.empty());
  EXPECT_FALSE(rotated.keysPending);
  // The empty map has to be written as object(), since a default nlohmann value would be null and
  // the comparison would fail.
  EXPECT_EQ(relay.publishedKeys(setup.channel),
            (nlohmann::json{{"epoch", setup.epoch + 1}, {"keys", nlohmann::json::object()}}));
  EXPECT_EQ(RelaySetup::load(), rotated);
  // Removing an id the relay no longer knows is done, not an error.
  EXPECT_NO_THROW(rotated.removingDevice("gone", client));
}

TEST_F(SetupOperations, FailedKeyPublicationIsRetriedByTheNextUpload) {
  auto removed = pairPhone(*pairing);
  auto kept = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  // Only the publication of the keys fails. The phone has been taken off before that, which is why
  // the file already shows one device and the next epoch while the relay still has the old one.
  relay.failNext("PUT", "/keys", 503, R"({"error":"busy"})");
  EXPECT_EQ(relayErrorOf([&] { setup.removingDevice(removed.deviceId, client); }), RelayError::http(503, "busy"));
  // The removal is saved all the same, with the publication still owed.
  auto stored = *RelaySetup::load();
  EXPECT_EQ(stored.devices.size(), 1u);
  EXPECT_EQ(stored.epoch, setup.epoch + 1);
  EXPECT_TRUE(stored.keysPending);
  EXPECT_EQ(relay.publishedKeys(setup.channel)["epoch"], setup.epoch);

  // The pending mark makes this upload publish the keys of the new epoch too. Without them the
  // remaining phone could not open the state, which the last line of the test checks.
  stored.upload(sampleSnapshot(), client);
  EXPECT_EQ(relay.publishedKeys(setup.channel)["epoch"], stored.epoch);
  EXPECT_FALSE(RelaySetup::load()->keysPending);
  EXPECT_TRUE(RelayDeviceLink(kept).state(0, 0));
}

TEST_F(SetupOperations, ResetForgetsTheLinkEvenWithoutTheRelay) {
  auto setup = *RelaySetup::load();
  // An address on this computer where nothing is expected to listen, so the request to the relay
  // fails. Reset has to remove the file all the same and must not throw.
  RelayClient unreachable("http://127.0.0.1:1");
  setup.reset(unreachable);
  EXPECT_FALSE(std::filesystem::exists(RelaySetup::url()));
  // The object outlives its file, so saving it again gives the second reset something to remove,
  // this time with a relay that can delete the channel as well.
  setup.save();
  setup.reset(client);
  EXPECT_FALSE(relay.hasChannel(setup.channel));
  EXPECT_FALSE(RelaySetup::load());
}

}  // namespace
}  // namespace murvo
