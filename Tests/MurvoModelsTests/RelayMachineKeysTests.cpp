/*
 * Checks the machine's end of the relay encryption by playing the phone at the other end. Sides
 * holds both key pairs; what the machine seals is opened with RelayCrypto directly, and what the
 * phone seals is opened through RelayMachineKeys, so the two ends must derive the same key on
 * their own. A wrong key or channel shows as RelayError, a key of the wrong length as CryptoError.
 */
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayMachineKeys.hpp"

namespace murvo {
namespace {

using RelayCrypto::Purpose;

// Members are initialized in the order they are declared, and later ones read earlier ones: keys
// needs generated, machinePublic needs keys, and phonePublic needs phone. Keep that order. The
// machine's epoch is 5, which the tests below expect in its packages.
struct Sides {
  Crypto::X25519PrivateKey phone = Crypto::X25519PrivateKey::generate();
  std::pair<Bytes, Bytes> generated = RelayMachineKeys::generate();
  RelayMachineKeys keys{generated.first, generated.second, 5, "channel-1"};
  Crypto::X25519PublicKey machinePublic{keys.publicKey()};
  Bytes phonePublic = phone.publicKey().raw();

  // X25519 gives the same shared secret from either side, so the phone's private key with the
  // machine's public key reaches the key that the machine derives from phonePublic. The channel
  // must be the one given to keys.
  Bytes phoneKey(Purpose purpose) const { return RelayCrypto::pairKey(phone, machinePublic, "channel-1", purpose); }
};

TEST(RelayMachineKeys, GeneratedKeysAndPublicKey) {
  Sides s;
  EXPECT_EQ(s.generated.first.size(), 32u);
  EXPECT_EQ(s.generated.second.size(), 32u);
  // The first of the generated pair is the private key, from which publicKey() follows; the second
  // is the channel key.
  EXPECT_EQ(s.keys.publicKey(), Crypto::X25519PrivateKey(s.generated.first).publicKey().raw());
  EXPECT_NE(RelayMachineKeys::newChannelKey(), RelayMachineKeys::newChannelKey());
  EXPECT_THROW(RelayMachineKeys(Bytes(31, 1), s.generated.second, 1, "c"), CryptoError);
}

TEST(RelayMachineKeys, StateAndNotifyOpenWithTheChannelKey) {
  Sides s;
  Bytes state = s.keys.sealState(toBytes("snapshot"));
  // epochOf() takes the package alone, so the epoch can be read before any key is chosen.
  EXPECT_EQ(RelayCrypto::epochOf(state), 5u);
  EXPECT_EQ(RelayCrypto::open(state, s.generated.second, Purpose::state, "channel-1"), toBytes("snapshot"));
  Bytes notify = s.keys.sealNotify(toBytes("alert"));
  EXPECT_EQ(RelayCrypto::epochOf(notify), 5u);
  EXPECT_EQ(RelayCrypto::open(notify, s.generated.second, Purpose::notify, "channel-1"), toBytes("alert"));
}

TEST(RelayMachineKeys, WrappedChannelKeyOpensOnlyForItsPhone) {
  Sides s;
  Bytes wrapped = s.keys.wrapChannelKey(s.phonePublic);
  // 33 bytes more than the 32-byte channel key inside.
  EXPECT_EQ(wrapped.size(), 65u);
  EXPECT_EQ(RelayCrypto::epochOf(wrapped), 5u);
  EXPECT_EQ(RelayCrypto::open(wrapped, s.phoneKey(Purpose::key), Purpose::key, "channel-1"), s.generated.second);
  // The stranger derives its key with the right machine key, channel and purpose; only its private
  // key differs, and that alone must make opening fail.
  auto stranger = Crypto::X25519PrivateKey::generate();
  Bytes strangerKey = RelayCrypto::pairKey(stranger, s.machinePublic, "channel-1", Purpose::key);
  EXPECT_THROW(RelayCrypto::open(wrapped, strangerKey, Purpose::key, "channel-1"), RelayError);
}

TEST(RelayMachineKeys, PairAnswerAlwaysCarriesEpochZero) {
  Sides s;
  Bytes answer = s.keys.sealPairAnswer(toBytes("answer"), s.phonePublic);
  // The machine's epoch is 5 here, yet the answer carries 0.
  EXPECT_EQ(RelayCrypto::epochOf(answer), 0u);
  EXPECT_EQ(RelayCrypto::open(answer, s.phoneKey(Purpose::pairAnswer), Purpose::pairAnswer, "channel-1"),
            toBytes("answer"));
}

TEST(RelayMachineKeys, OpensCommandsOfItsPhoneWhateverTheEpoch) {
  Sides s;
  // Neither value is the machine's epoch of 5, so openCommand() must not compare them.
  for (std::uint32_t epoch : {0u, 9u}) {
    Bytes command =
        RelayCrypto::seal(toBytes("run"), s.phoneKey(Purpose::command), epoch, Purpose::command, "channel-1");
    EXPECT_EQ(s.keys.openCommand(command, s.phonePublic), toBytes("run"));
  }
  Bytes command = RelayCrypto::seal(toBytes("run"), s.phoneKey(Purpose::command), 0, Purpose::command, "channel-1");
  auto other = Crypto::X25519PrivateKey::generate().publicKey().raw();
  // A well-formed key of another phone still yields a pair key, just the wrong one, so the failure
  // comes from opening the package.
  EXPECT_THROW(s.keys.openCommand(command, other), RelayError);
  // A malformed phone key is a key error, not a bad package.
  EXPECT_THROW(s.keys.openCommand(command, Bytes(31, 1)), CryptoError);
  EXPECT_THROW(s.keys.wrapChannelKey(Bytes(31, 1)), CryptoError);
}

TEST(RelayMachineKeys, PairRequestOpensWithSecretAndChannel) {
  // This key comes from the secret and the channel instead of from two key pairs, so
  // openPairRequest() is static and needs no machine keys.
  Bytes secret = RelayCrypto::random(16);
  Bytes request =
      RelayCrypto::seal(toBytes("hello"), RelayCrypto::pairingKey(secret, "chan"), 0, Purpose::pairRequest, "chan");
  EXPECT_EQ(RelayMachineKeys::openPairRequest(request, secret, "chan"), toBytes("hello"));
  EXPECT_THROW(RelayMachineKeys::openPairRequest(request, secret, "other"), RelayError);
  EXPECT_THROW(RelayMachineKeys::openPairRequest(request, RelayCrypto::random(16), "chan"), RelayError);
}

// The constructor takes a 16-byte channel key without complaint, unlike a private key of the wrong
// length; the error comes with the first seal.
TEST(RelayMachineKeys, ShortChannelKeyFailsOnlyWhenSealing) {
  auto generated = RelayMachineKeys::generate();
  RelayMachineKeys keys(generated.first, Bytes(16, 7), 1, "c");
  EXPECT_THROW(keys.sealState(toBytes("x")), CryptoError);
  EXPECT_THROW(keys.sealNotify(toBytes("x")), CryptoError);
}

}  // namespace
}  // namespace murvo
