// The phone's side: pairing against a relay that misbehaves, and the channel link's edges.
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

// A clock that moves only when the pairing pauses.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  int pauses = 0;
  // Both functions hold a pointer to this object, so it must outlive the options and the pairing
  // that uses them.
  RelayDevicePairing::Options options() {
    RelayDevicePairing::Options o;
    o.now = [this] { return now; };
    o.pause = [this](std::chrono::steady_clock::duration d) {
      // A pause moves the clock by its full length and returns at once, so the whole wait passes
      // without real time.
      now += d;
      ++pauses;
    };
    return o;
  }
};

using PhonePairing = RelayFixture;

TEST_F(PhonePairing, ARelayThatAnswersAtOnceIsPacedAndTheWaitExpires) {
  // The relay now answers polls at once instead of holding them. Without pauses of its own the
  // pairing would ask in a tight loop, and the fake clock would never reach the end.
  relay.setImmediatePolls(true);
  FakeTime time;
  int waiting = 0;
  EXPECT_EQ(relayErrorOf([&] {
              RelayDevicePairing::pair(
                  pairing->link(), "P", "android", std::nullopt, [&] { ++waiting; }, time.options());
            }),
            RelayError::expired());
  // The callback reports the start of the wait, not each poll.
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(time.pauses, Relay::pairingTTL);  // one second between the relay's instant answers
}

TEST_F(PhonePairing, CancellationStopsBeforeTheNextWait) {
  std::stop_source stop;
  RelayDevicePairing::Options options;
  options.stop = stop.get_token();
  // The stop is asked for inside the waiting callback, so the pairing has to check the token
  // between that callback and its first poll. The loop below confirms that no poll went out.
  EXPECT_THROW(RelayDevicePairing::pair(
                   pairing->link(), "P", "android", std::nullopt, [&] { stop.request_stop(); }, options),
               RelayDevicePairing::Cancelled);
  for (const auto& request : relay.requests())
    EXPECT_FALSE(request.method == "GET" && request.path.starts_with("/v1/pair/"));
}

TEST_F(PhonePairing, RefusedAndBrokenAnswers) {
  std::string longBody(300, 'z');
  // 32 bytes are valid base64 but too few for a sealed package.
  Bytes tooShort(32, 1);
  // A missing pairing (404) and an ended one (410) both read as expired. "declined" counts only
  // when true, and then it wins over an answer sent along with it; false without an answer is a
  // bad package.
  struct Case {
    int status;
    std::string body;
    RelayError expected;
  } cases[] = {
      {410, "", RelayError::expired()},
      {404, "", RelayError::expired()},
      {500, longBody, RelayError::http(500, longBody.substr(0, 200))},
      {200, "{}", RelayError::badPackage()},
      {200, R"({"declined":false})", RelayError::badPackage()},
      {200, R"({"declined":true,"answer":"AAAA"})", RelayError::declined()},
      {200, R"({"answer":"not base64!"})", RelayError::badPackage()},
      {200, R"({"answer":")" + RelayCrypto::b64(tooShort) + R"("})", RelayError::badPackage()},
  };
  for (const auto& c : cases) {
    // The empty path matches the pairing's poll without the test having to work out its code.
    relay.failNext("GET", "", c.status, c.body);
    EXPECT_EQ(relayErrorOf([&] { RelayDevicePairing::pair(pairing->link(), "P", "android", std::nullopt, [] {}); }),
              c.expected)
        << c.status << " " << c.body;
  }
  relay.failNext("POST", "", 500, R"({"error":"no"})");
  // The raw body is kept as the message here; its "error" text is not picked out.
  EXPECT_EQ(relayErrorOf([&] { RelayDevicePairing::pair(pairing->link(), "P", "android", std::nullopt, [] {}); }),
            RelayError::http(500, R"({"error":"no"})"));
}

TEST_F(PhonePairing, ResultHoldsThePhonesPrivateKeyAndCodesAsJSON) {
  auto result = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  Crypto::X25519PrivateKey device(*RelayCrypto::unb64(result.deviceKey));
  // The result holds the private key, so the public half is derived from it and compared with what
  // the machine stored for this phone.
  EXPECT_EQ(RelayCrypto::b64(device.publicKey().raw()), setup.devices[0].publicKey);
  EXPECT_EQ(*RelayCrypto::unb64(result.machineKey), pairing->link().machineKey);
  EXPECT_EQ(result.relay, relay.url());
  auto json = result.toJSON();
  EXPECT_EQ(RelayDevicePairing::Result::fromJSON(json), result);
  // Each stored field is needed; a missing one is an error, not an empty name.
  json.erase("machineName");
  EXPECT_ANY_THROW(RelayDevicePairing::Result::fromJSON(json));
}

using PhoneLink = RelayFixture;

TEST_F(PhoneLink, StateRepliesAndVersions) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  RelayDeviceLink link(phone);
  EXPECT_FALSE(link.state(0, 0));  // no state yet: 204
  // A status other than 200 gives no state even with a body, and neither does a 200 with an empty
  // one.
  relay.failNext("GET", "/state", 202, "x");
  EXPECT_FALSE(link.state(0, 0));
  relay.failNext("GET", "/state", 200, "");
  EXPECT_FALSE(link.state(0, 0));

  // Sealed with the channel's real keys, so the link can open it and only the version header
  // varies.
  std::string package = toText(setup.keys().sealState(toBytes(encode(sampleSnapshot()))));
  // The header must be a whole number with at most one sign. When it is missing or unreadable, the
  // state takes the version the caller passed in, 9.
  struct Case {
    std::optional<std::string> header;
    std::int64_t version;
  } cases[] = {{std::nullopt, 9}, {"+7", 7}, {"-1", -1}, {"7a", 9}, {"", 9}, {"+-1", 9}};
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (c.header) headers["Murvo-Version"] = *c.header;
    relay.failNext("GET", "/state", 200, package, 1, headers);
    auto state = link.state(9, 0);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->version, c.version) << c.header.value_or("none");
  }
}

TEST_F(PhoneLink, ChannelKeyIsFetchedOncePerEpoch) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  RelayDeviceLink link(phone);
  auto keyRequests = [&] {
    int count = 0;
    for (const auto& request : relay.requests()) count += request.path.ends_with("/key");
    return count;
  };
  setup.upload(sampleSnapshot(), client);
  // The first state needs the channel key and fetches it; the second one, after another upload, is
  // opened with the cached key.
  ASSERT_TRUE(link.state(0, 0));
  setup.upload(sampleSnapshot("Zwei"), client);
  ASSERT_TRUE(link.state(1, 0));
  EXPECT_EQ(keyRequests(), 1);

  // A package of an epoch the relay no longer hands out cannot be opened; the cached key stays.
  RelaySetup older = setup;
  // Four epochs ahead of the relay, so the key it hands out does not fit.
  older.epoch = setup.epoch + 4;
  relay.failNext("GET", "/state", 200, toText(older.keys().sealState(toBytes(encode(sampleSnapshot())))));
  EXPECT_EQ(relayErrorOf([&] { link.state(0, 0); }), RelayError::unknownEpoch(setup.epoch + 4));
  // The unknown epoch causes one more fetch, in case the key has changed, and then the error
  // instead of further tries.
  EXPECT_EQ(keyRequests(), 2);
  ASSERT_TRUE(link.state(0, 0));
  EXPECT_EQ(keyRequests(), 2);

  // Four bytes, one fewer than the five that start a package, so no epoch can be read from it.
  relay.failNext("GET", "/state", 200, std::string("\x01\x00\x00", 3) + "\x01");
  EXPECT_EQ(relayErrorOf([&] { link.state(0, 0); }), RelayError::badPackage());
  relay.failNext("GET", "/state", 200, toText(RelayCrypto::random(40)));
  EXPECT_EQ(relayErrorOf([&] { link.state(0, 0); }), RelayError::badPackage());
  // Broken packages are refused before a key is asked for, so they cannot make the phone fetch
  // keys again and again.
  EXPECT_EQ(keyRequests(), 2);
}

TEST_F(PhoneLink, CommandsCarryEpochZeroAndUnpairNeverFails) {
  auto phone = pairPhone(*pairing);
  auto setup = *RelaySetup::load();
  RelayDeviceLink link(phone);
  link.send(MobileCommand(MobileCommand::Kind::status, "m", "p", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          phone.deviceId));
  auto posted = relay.requests().back();
  ASSERT_EQ(posted.path, setup.path() + "/commands");
  // A 1, then the epoch in four bytes, all zero. The length is given because the string would
  // otherwise end at the first zero.
  EXPECT_EQ(posted.body.substr(0, 5), std::string("\x01\x00\x00\x00\x00", 5));

  auto unreachable = phone;
  unreachable.relay = "http://127.0.0.1:1";
  // Nothing answers at this address, and `unpair` still returns without throwing, so a phone can
  // forget a relay that is gone.
  RelayDeviceLink(unreachable).unpair();
  link.unpair();
  EXPECT_TRUE(relay.deviceIds(setup.channel).empty());
  // Unpairing removes the device at the relay, so its token is refused from then on.
  EXPECT_EQ(relayErrorOf([&] { link.state(0, 0); }), RelayError::unauthorized());
}

TEST(PhoneLinkKeys, StoredKeysMustDecode) {
  RelayDevicePairing::Result result{
      "http://127.0.0.1:1", "c", RelayCrypto::b64(Bytes(32, 9)), RelayCrypto::b64(Bytes(32, 7)), "d", "t", "m", "n"};
  // The constructor only decodes the keys; it does not contact the relay, whose address here leads
  // nowhere.
  EXPECT_NO_THROW(RelayDeviceLink{result});
  auto badText = result;
  badText.machineKey = "not base64!";
  EXPECT_THROW(RelayDeviceLink{badText}, RelayError);
  auto shortKey = result;
  // Valid base64 of the wrong length fails later than bad text, when the key is built, and so with
  // a different exception type.
  shortKey.deviceKey = RelayCrypto::b64(Bytes(31, 7));
  EXPECT_THROW(RelayDeviceLink{shortKey}, CryptoError);
}

}  // namespace
}  // namespace murvo
