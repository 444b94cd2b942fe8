// The machine's side of pairing: which setup a pairing opens on, and how requests are read and accepted.
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayMessages.hpp"
#include "Paired.hpp"

namespace murvo {
namespace {

using test::pairPhone;
using test::RelayFixture;
using test::TempHome;
using test::TestRelay;

// Leaves a pair request at the relay as a phone would, with any name and key.
void postRequest(const RelayPairing& pairing, const RelayPairRequest& request) {
  // The link is all a phone has to go by: its secret and channel give the key, and the secret
  // gives the code in the path. Key, epoch 0, purpose and channel must match what the machine
  // opens the package with.
  const RelayLink& link = pairing.link();
  Bytes package = RelayCrypto::seal(toBytes(encode(request)), RelayCrypto::pairingKey(link.secret, link.channel), 0,
                                    RelayCrypto::Purpose::pairRequest, link.channel);
  RelayClient(link.relay)
      .checked({.method = "POST",
                .path = "/v1/pair/" + RelayCrypto::pairingCode(link.secret),
                .json = RelayAPI::PairRequest{RelayCrypto::b64(package)}.toJSON()});
}

using test::phoneKey;

TEST(RelayPairingOpen, NewStoredAndMovedSetups) {
  TempHome home;
  TestRelay relay, other;
  auto first = RelayPairing::open(relay.url(), "Werkbank", "mac-1");
  EXPECT_EQ(first->droppedDevices(), 0);
  EXPECT_EQ(first->setup().epoch, 1u);
  EXPECT_EQ(first->setup().machineId, "mac-1");
  EXPECT_EQ(RelaySetup::load(), first->setup());
  EXPECT_TRUE(relay.hasChannel(first->setup().channel));
  EXPECT_EQ(first->link().machineKey, first->setup().keys().publicKey());
  EXPECT_EQ(first->link().secret.size(), 16u);
  EXPECT_EQ(first->link().name, "Werkbank");
  EXPECT_EQ(first->link().relay, relay.url());
  auto expires = first->expires();
  // The clock moves on between opening and checking, hence the 5 s of tolerance around the 600 s.
  EXPECT_LE(std::chrono::abs(expires - (RelayPairing::Clock::now() + std::chrono::seconds(600))),
            std::chrono::seconds(5));
  EXPECT_FALSE(first->isExpired(expires - std::chrono::seconds(1)));
  // The moment of expiry itself already counts as expired.
  EXPECT_TRUE(first->isExpired(expires));

  for (int i = 0; i < 3; ++i) pairPhone(*first, "Phone " + std::to_string(i));
  // Accepting a phone writes to the stored setup, so the state with three phones is read back from
  // there.
  auto paired = *RelaySetup::load();

  // Empties the log so that the count below covers the second opening alone.
  relay.clearLog();
  // Without a relay or name the stored ones are used. The offered machine id is ignored, since the
  // setup already has one.
  auto again = RelayPairing::open(std::nullopt, std::nullopt, "other-id");
  EXPECT_EQ(again->droppedDevices(), 0);
  EXPECT_EQ(again->setup().channel, paired.channel);
  EXPECT_EQ(again->setup().channelKey, paired.channelKey);
  EXPECT_EQ(again->setup().devices, paired.devices);
  EXPECT_EQ(again->setup().machineId, "mac-1");
  // Reopening a stored setup registers everything at the relay again: 1 + 3 + 1 + 1 = 6 requests.
  EXPECT_EQ(relay.requests().size(), 1u + 3u + 1u + 1u);  // channel, phones, keys, pairing

  // Another relay means a new channel, which the three phones do not know, so they are dropped and
  // counted. Name and machine id belong to the machine and move along.
  auto moved = RelayPairing::open(other.url(), std::nullopt, std::nullopt);
  EXPECT_EQ(moved->droppedDevices(), 3);
  EXPECT_NE(moved->setup().channel, paired.channel);
  EXPECT_TRUE(moved->setup().devices.empty());
  EXPECT_EQ(moved->setup().name, "Werkbank");
  EXPECT_EQ(moved->setup().machineId, "mac-1");
  EXPECT_TRUE(relay.hasChannel(paired.channel));  // nothing is deleted on the old relay
}

TEST(RelayPairingOpen, MachineIdIsAdoptedOnlyWithoutPhones) {
  TempHome home;
  TestRelay relay;
  auto first = RelayPairing::open(relay.url(), "W", std::nullopt);
  pairPhone(*first);
  auto again = RelayPairing::open(relay.url(), std::nullopt, "mac-9");
  // The setup had no id when the phone paired, so the one offered later is not taken over.
  EXPECT_EQ(again->setup().machineId, std::nullopt);
  EXPECT_EQ(again->setup().name, "W");
}

using PairingRequests = RelayFixture;

TEST_F(PairingRequests, NamesAreShownSafelyAndBadKeysAreDeclined) {
  // An empty name falls back to the platform, here "ios".
  postRequest(*pairing, {phoneKey(), "", "ios", std::nullopt});
  // A key of 31 bytes is one short of an X25519 key. The request never reaches the caller, yet the
  // phone gets its answer.
  postRequest(*pairing, {RelayCrypto::b64(Bytes(31, 1)), "short key", "android", std::nullopt});
  // The escape character and the right-to-left override are removed, then the name is cut to 64
  // characters: "Evil[2Jname" has 11, which leaves room for 53 of the x. The platform loses its
  // line break in the same way.
  postRequest(*pairing, {phoneKey(), "Evil\x1b[2J\u202Ename" + std::string(100, 'x'), "and\nroid", "1"});
  // Nothing is left of this name after cleaning, so it is treated like an empty one.
  postRequest(*pairing, {phoneKey(), "\a\r\n", "web", std::nullopt});
  auto requests = pairing->waitForRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].deviceName, "web");
  EXPECT_EQ(requests[0].deviceName, "ios");
  EXPECT_EQ(requests[1].deviceName, "Evil[2Jname" + std::string(53, 'x'));
  EXPECT_EQ(requests[1].platform, "android");
  EXPECT_EQ(requests[1].devicePublicKey.size(), 32u);
  int declined = 0;
  // Counts the answers that say "declined" and nothing else; the three usable requests must not
  // have caused one.
  for (const auto& request : relay.requests())
    declined += request.method == "PUT" && request.path.find("/pairing/") != std::string::npos &&
                nlohmann::json::parse(request.body) == nlohmann::json{{"declined", true}};
  EXPECT_EQ(declined, 1);
}

TEST_F(PairingRequests, AcceptingTheSameKeyAgainKeepsOneEntryAtTheEnd) {
  std::string key = phoneKey();
  postRequest(*pairing, {key, "Erst", "ios", std::nullopt});
  auto firstDevice = pairing->accept(pairing->waitForRequests().at(0), "fallback-id");
  pairPhone(*pairing, "Other");
  postRequest(*pairing, {key, "Wieder", "ios", std::nullopt});
  auto again = pairing->accept(pairing->waitForRequests().at(0));
  auto stored = *RelaySetup::load();
  // The first entry for the key is replaced, not kept beside the new one: "Other" and "Wieder"
  // remain, in that order.
  ASSERT_EQ(stored.devices.size(), 2u);
  EXPECT_EQ(stored.devices.back(), again);
  // The same key still gets a new device id, so the old id no longer stands for this phone.
  EXPECT_NE(again.id, firstDevice.id);
  EXPECT_EQ(stored.devices.back().name, "Wieder");
  // The relay's list of keys follows the stored one and holds no leftover for the replaced entry.
  EXPECT_EQ(relay.publishedKeys(stored.channel)["keys"].size(), 2u);
}

TEST_F(PairingRequests, AcceptRefusesWhenTheFileMovedToAnotherChannel) {
  postRequest(*pairing, {phoneKey(), "P", "ios", std::nullopt});
  auto request = pairing->waitForRequests().at(0);
  // Stands for another pairing that stores a new channel while this one is still open.
  RelaySetup::create(relay.url(), std::nullopt, std::nullopt).save();
  EXPECT_THROW(pairing->accept(request), RelayError);
  // The refusal comes before anything is written, so the new channel does not gain a phone that
  // was paired for the old one.
  EXPECT_TRUE(RelaySetup::load()->devices.empty());
}

}  // namespace
}  // namespace murvo
