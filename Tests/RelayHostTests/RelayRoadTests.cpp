// The whole road against the test relay: pairing, state, commands, alerts and removal of a phone.
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Paired.hpp"
#include "RelayHost/RelayDeviceLink.hpp"

namespace murvo {
namespace {

using test::pairPhone;
using test::relayErrorOf;
using test::RelayFixture;
using test::sampleSnapshot;

// Reads the relay as the machine does, with the machine token, and decodes what came in after the
// given item number; 0 asks from the beginning. The wait of 25 stands in the request twice, once
// as a query parameter for the relay and once as a field for the client that sends it, so change
// both together.
RelayAPI::Inbox pollInbox(const RelayClient& client, const RelaySetup& setup, std::int64_t after = 0) {
  return RelayClient::decode<RelayAPI::Inbox>(
      client.checked({.method = "GET",
                      .path = setup.path() + "/inbox",
                      .token = setup.machineToken,
                      .query = {{"after", std::to_string(after)}, {"wait", "25"}},
                      .wait = 25}));
}

using RoadTest = RelayFixture;

// Follows one pairing in both directions: a snapshot from machine to phone, then a command back.
// The setup is loaded after pairPhone, because pairing writes the new phone into the stored file;
// a copy read earlier would have no device to compare with.
TEST_F(RoadTest, PairedPhoneReadsStateAndSendsCommands) {
  auto phone = pairPhone(*pairing, "Pixel 8");
  auto setup = *RelaySetup::load();
  ASSERT_EQ(setup.devices.size(), 1u);
  EXPECT_EQ(setup.devices[0].name, "Pixel 8");
  EXPECT_EQ(setup.devices[0].id, phone.deviceId);
  // The machine's record holds a hash of the phone's token, while the phone holds the token
  // itself.
  EXPECT_EQ(setup.devices[0].tokenHash, RelayCrypto::hash(phone.deviceToken));
  EXPECT_EQ(phone.machineName, "Werkbank");
  EXPECT_EQ(phone.machineId, "srv-" + setup.channel);
  EXPECT_EQ(phone.channel, setup.channel);

  // A false result means that the relay already knew the channel. Upload returns true when it had
  // to register the channel again first.
  EXPECT_FALSE(setup.upload(sampleSnapshot(), client));
  RelayDeviceLink link(phone);
  // The first argument is the version the phone already has. The first upload becomes version 1,
  // so 0 fetches it and asking again with 1 finds nothing.
  auto state = link.state(0, 0);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->version, 1);
  EXPECT_EQ(state->snapshot, sampleSnapshot());
  EXPECT_FALSE(link.state(state->version, 0));  // nothing newer

  MobileCommand command(MobileCommand::Kind::reply, "mac-1", "proj", "sess", "weiter", std::nullopt, std::nullopt,
                        phone.deviceId);
  link.send(command);
  auto inbox = pollInbox(client, setup);
  ASSERT_EQ(inbox.items.size(), 1u);
  auto opened = setup.openCommand(inbox.items[0]);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->first.id, phone.deviceId);
  EXPECT_EQ(opened->second, command);
  EXPECT_FALSE(opened->second.isExpired());
  // A replayed package opens to the same command (its id lets the caller drop it), and it expires with age.
  EXPECT_EQ(setup.openCommand(inbox.items[0])->second.id, command.id);
  // The moment to judge by is passed in, so the test needs no waiting: 121 seconds after its
  // creation the command counts as expired, while just above it was still valid.
  EXPECT_TRUE(opened->second.isExpired(MobileDate::sinceUnix(command.createdAt.secondsSinceUnix() + 121)));
  // Another machine's keys, or an item from a phone that is not paired, open nothing.
  auto stranger = RelaySetup::create(relay.url(), std::nullopt, std::nullopt);
  // The stranger takes over the channel and the list of phones, so that the sender is known to it
  // and the refusal has to come from its own, freshly made keys.
  stranger.channel = setup.channel;
  stranger.devices = setup.devices;
  EXPECT_FALSE(stranger.openCommand(inbox.items[0]));
  // First a good body under an unknown sender, then a known sender with an unreadable body. Both
  // give an empty result and do not throw, so a caller has to test the result before using it.
  EXPECT_FALSE(setup.openCommand({1, "someone", inbox.items[0].body}));
  EXPECT_FALSE(setup.openCommand({1, phone.deviceId, "not base64!"}));
}

TEST_F(RoadTest, AlertsReachThePhoneSealed) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  RelayDeviceLink link(phone);
  // The push token decides whether the phone is counted: with it notify returns 1, and after it is
  // withdrawn at the end of the test the same call returns 0.
  link.setPush(RelayAPI::PushToken{RelayAPI::PushService::apnsSandbox, "push-token"});
  EXPECT_EQ(relay.pushToken(setup.channel, phone.deviceId),
            (nlohmann::json{{"service", "apns-sandbox"}, {"token", "push-token"}}));

  RelayAlert alert{"Build fertig", "Alles grün", "murvo", "build-1"};
  EXPECT_EQ(setup.notify(alert, client, "Werkbank"), 1);
  // The last argument settles for this one call whether the details go along; without it the
  // choice stored in the setup applies.
  EXPECT_EQ(setup.notify(alert, client, "Werkbank", false), 1);
  auto sent = relay.notifications(setup.channel);
  ASSERT_EQ(sent.size(), 2u);
  auto detailed = link.openNotify(sent[0]["body"]);
  EXPECT_EQ(detailed.title, "Build fertig");
  EXPECT_EQ(detailed.body, "Alles grün");
  EXPECT_EQ(detailed.project, "murvo");
  EXPECT_EQ(detailed.machine, "Werkbank");
  auto plain = link.openNotify(sent[1]["body"]);
  EXPECT_EQ(plain.title, "Murvo");
  EXPECT_EQ(plain.project, std::nullopt);
  EXPECT_EQ(plain.machine, "Werkbank");
  // The relay sees only a collapse key derived from channel and alert key.
  std::string collapse = sent[0]["collapse"];
  // 32 hexadecimal digits, equal for both pushes: the key depends on the alert's key "build-1" and
  // not on the text, so leaving the details out does not change it.
  EXPECT_EQ(collapse.size(), 32u);
  EXPECT_EQ(collapse.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sent[1]["collapse"], collapse);
  EXPECT_EQ(relayErrorOf([&] { link.openNotify("not base64!"); }), RelayError::badPackage());

  link.setPush(std::nullopt);
  EXPECT_EQ(relay.pushToken(setup.channel, phone.deviceId), std::nullopt);
  EXPECT_EQ(setup.notify(alert, client, "Werkbank"), 0);
}

// A removed phone still holds the old channel key, so taking it off the list is not enough: the
// key has to change and the epoch has to rise. A second phone stays paired to show that the others
// can follow the change.
TEST_F(RoadTest, RemovedPhoneCanNoLongerOpenNewState) {
  auto removed = pairPhone(*pairing, "Alt");
  auto kept = pairPhone(*pairing, "Neu");
  auto setup = *RelaySetup::load();
  ASSERT_EQ(setup.devices.size(), 2u);
  setup.upload(sampleSnapshot(), client);
  RelayDeviceLink removedLink(removed), keptLink(kept);
  // Both phones open the first state before the removal. Without this, the later failure could
  // also come from a pairing that had not worked at all.
  ASSERT_TRUE(removedLink.state(0, 0));
  ASSERT_TRUE(keptLink.state(0, 0));

  // The result is a new setup and the old object keeps its values, which is what lets the next
  // lines compare epochs and keys. Uploads have to go through the returned one from here on.
  RelaySetup rotated = setup.removingDevice(removed.deviceId, client);
  EXPECT_EQ(rotated.epoch, setup.epoch + 1);
  EXPECT_NE(rotated.channelKey, setup.channelKey);
  ASSERT_EQ(rotated.devices.size(), 1u);
  EXPECT_EQ(rotated.devices[0].id, kept.deviceId);
  EXPECT_EQ(*RelaySetup::load(), rotated);
  EXPECT_EQ(relay.publishedKeys(setup.channel)["epoch"], rotated.epoch);

  rotated.upload(sampleSnapshot("Werkbank 2"), client);
  EXPECT_EQ(keptLink.state(1, 0)->snapshot.macName, "Werkbank 2");  // fetches the new epoch's key
  EXPECT_EQ(relayErrorOf([&] { removedLink.state(1, 0); }), RelayError::unauthorized());
}

TEST_F(RoadTest, DeclinedAndUnreadableRequests) {
  RelayDevicePairing::Result result;
  std::exception_ptr failure;
  // Pairing blocks until the machine answers, so the phone runs on its own thread while this one
  // plays the machine. An exception that leaves a std::thread ends the whole process, so it is
  // caught here and carried over as a pointer.
  std::thread phone([&] {
    try {
      result = RelayDevicePairing::pair(pairing->link(), "Tablet", "ios", std::nullopt, [] {});
    } catch (...) {
      failure = std::current_exception();
    }
  });
  auto requests = pairing->waitForRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].deviceName, "Tablet");
  pairing->decline(requests[0]);
  // The phone thread writes the failure without a lock; joining it first makes reading it here
  // well defined.
  phone.join();
  // Rethrowing an empty exception pointer is undefined behaviour, so this check has to stop the
  // test and not merely record a failure.
  ASSERT_TRUE(failure);
  EXPECT_EQ(relayErrorOf([&] { std::rethrow_exception(failure); }), RelayError::declined());

  // A request sealed with another secret cannot be opened: it is declined on the relay and never shown.
  RelayLink wrongSecret = pairing->link();
  wrongSecret.secret = RelayCrypto::random(16);
  RelayClient phoneClient(relay.url());
  // The code comes from the right secret, so the request arrives at the pairing that is under way.
  // Its body is sealed with a key from the wrong secret, so that opening it is the step that
  // fails.
  std::string code = RelayCrypto::pairingCode(pairing->link().secret);
  Bytes garbage = RelayCrypto::seal(toBytes("{}"), RelayCrypto::pairingKey(wrongSecret.secret, wrongSecret.channel), 0,
                                    RelayCrypto::Purpose::pairRequest, wrongSecret.channel);
  auto posted = phoneClient.checked({.method = "POST",
                                     .path = "/v1/pair/" + code,
                                     .json = RelayAPI::PairRequest{RelayCrypto::b64(garbage)}.toJSON()});
  std::string id = RelayClient::decode<RelayAPI::PairRequestID>(posted).id;
  // This call is also what declines the unreadable request, so it has to come before the phone's
  // side asks for the answer with a wait of 0.
  EXPECT_TRUE(pairing->waitForRequests().empty());
  auto answer = phoneClient.checked({.method = "GET", .path = "/v1/pair/" + code + "/" + id, .query = {{"wait", "0"}}});
  EXPECT_EQ(RelayClient::decode<RelayAPI::PairAnswer>(answer).declined, true);
}

TEST_F(RoadTest, ExpiredPairingEndsThePhoneSide) {
  // The pairing has to expire before the phone asks. The call then ends by itself with the error,
  // so unlike in the test above no second thread is needed.
  relay.expirePairings();
  EXPECT_EQ(relayErrorOf([&] { RelayDevicePairing::pair(pairing->link(), "P", "android", std::nullopt, [] {}); }),
            RelayError::expired());
}

}  // namespace
}  // namespace murvo
