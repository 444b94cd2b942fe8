/*
 * Checks the encrypted packages passed through the relay, the encodings around them and the keys
 * both sides derive. seal and open form a pair: they must get the same key, purpose and channel,
 * otherwise open reports a bad package whatever the cause. epochOf reads the epoch without a key,
 * so a reader can choose the key before opening. Random values are checked by length, alphabet or
 * round trip, fixed inputs by their exact result.
 */
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"

namespace murvo {
namespace {

using RelayCrypto::Purpose;

// Returns the kind of the RelayError that the action throws; any other exception passes through
// and fails the test. If nothing is thrown, ADD_FAILURE records that and execution goes on, unlike
// FAIL, which needs a void function. http is then a filler that still differs from the badPackage
// expected below.
RelayError::Kind kindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RelayError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no RelayError thrown";
  return RelayError::Kind::http;
}

TEST(RelayError, DescriptionsAndEquality) {
  EXPECT_EQ(RelayError::unknownEpoch(0).errorDescription(), "Unbekannter Schlüssel (Epoche 0)");
  EXPECT_EQ(RelayError::unknownEpoch(4294967295u).errorDescription(), "Unbekannter Schlüssel (Epoche 4294967295)");
  EXPECT_EQ(RelayError::http(503, "").errorDescription(), "Relay: 503 ");
  EXPECT_EQ(RelayError::expired().errorDescription(), "Kopplung abgelaufen \u2013 am Rechner neu starten (murvo pair)");
  EXPECT_EQ(RelayError::unauthorized().errorDescription(), "Nicht (mehr) gekoppelt");
  EXPECT_STREQ(RelayError::badPackage().what(), "Paket ungültig oder nicht entschlüsselbar");
  EXPECT_FALSE(RelayError::http(404, "a") == RelayError::http(404, "b"));
  EXPECT_EQ(RelayError::badLink(), RelayError::badLink());
  EXPECT_FALSE(RelayError::declined() == RelayError::expired());
}

TEST(RelayCrypto, PurposesReadOnlyTheirExactRawValues) {
  for (auto purpose :
       {Purpose::state, Purpose::command, Purpose::key, Purpose::pairRequest, Purpose::pairAnswer, Purpose::notify})
    EXPECT_EQ(RelayCrypto::purposeFrom(RelayCrypto::rawValue(purpose)), purpose);
  EXPECT_EQ(RelayCrypto::rawValue(Purpose::pairRequest), "pair-request");
  EXPECT_EQ(RelayCrypto::purposeFrom("State"), std::nullopt);
  EXPECT_EQ(RelayCrypto::purposeFrom("pairRequest"), std::nullopt);
}

TEST(RelayCrypto, Base64UrlRoundTripsEveryLength) {
  // Lengths 0 to 69 meet every remainder of division by 3, so full groups and both shortened
  // endings of unpadded text occur.
  for (std::size_t length = 0; length < 70; ++length) {
    Bytes data = RelayCrypto::random(length);
    std::string text = RelayCrypto::b64(data);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(RelayCrypto::unb64(text), data) << length;
  }
  // The 24 bits regroup to 62, 63, 62, 63, the two values whose characters differ between the
  // alphabets: + and / become - and _.
  Bytes sample{0xfb, 0xff, 0xbf};
  EXPECT_EQ(RelayCrypto::b64(sample), "-_-_");
}

TEST(RelayCrypto, Base64UrlDecodingIsStrict) {
  // Strictness concerns stray characters and impossible lengths: a fifth character carries 6 bits,
  // too few for a byte. Correct padding and the standard alphabet are accepted. Empty text gives
  // empty bytes, which is not the same as nullopt.
  struct Case {
    std::string_view text;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"", Bytes{}},
      {"YQ", Bytes{'a'}},
      {"YQ==", Bytes{'a'}},  // padding already present
      {"-_-_", Bytes{0xfb, 0xff, 0xbf}},
      {"+/+/", Bytes{0xfb, 0xff, 0xbf}},  // standard alphabet left as it is
      {"YW Jj", std::nullopt},            // white space
      {"YWJj\n", std::nullopt},
      {"YWJjZ", std::nullopt},  // one character over
      {"Y=Q=", std::nullopt},   // padding in the middle
      {"YQ*=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RelayCrypto::unb64(c.text), c.bytes) << c.text;
}

TEST(RelayCrypto, IdentifiersTokensAndHashes) {
  std::string id = RelayCrypto::newID(), token = RelayCrypto::newToken();
  // 16 bytes are 128 bits, which take 22 characters of 6 bits; the token's 43 characters
  // correspond to 32 bytes.
  EXPECT_EQ(id.size(), 22u);
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(RelayCrypto::unb64(id)->size(), 16u);
  for (const auto& text : {id, token})
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  EXPECT_NE(RelayCrypto::newID(), id);
  EXPECT_EQ(RelayCrypto::newKey().size(), 32u);
  EXPECT_EQ(RelayCrypto::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(RelayCrypto::hex(Bytes{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
}

TEST(RelayCrypto, PackageLayoutAndOpening) {
  Bytes key = RelayCrypto::newKey();
  Bytes package = RelayCrypto::seal(toBytes("hello"), key, 0x01020304, Purpose::state, "chan");
  // Sealing adds 33 bytes: the version at 0, the epoch at 1 to 4 with its highest byte first, and
  // 28 for nonce and tag.
  ASSERT_EQ(package.size(), 33u + 5u);
  EXPECT_EQ(package[0], 1);
  EXPECT_EQ(RelayCrypto::epochOf(package), 0x01020304u);
  EXPECT_EQ(RelayCrypto::open(package, key, Purpose::state, "chan"), toBytes("hello"));

  // The epoch only tells which key to use: changing it does not stop the package from opening.
  Bytes otherEpoch = package;
  otherEpoch[4] = 99;
  EXPECT_EQ(RelayCrypto::open(otherEpoch, key, Purpose::state, "chan"), toBytes("hello"));

  Bytes empty = RelayCrypto::seal({}, key, 1, Purpose::notify, "chan");
  // The shortest package there can be; it opens to empty bytes, which is a valid result and not a
  // failure.
  ASSERT_EQ(empty.size(), 33u);
  EXPECT_TRUE(RelayCrypto::open(empty, key, Purpose::notify, "chan").empty());
}

TEST(RelayCrypto, OpeningRefusesEveryMismatchAsBadPackage) {
  Bytes key = RelayCrypto::newKey();
  Bytes package = RelayCrypto::seal(toBytes("secret"), key, 7, Purpose::command, "chan");
  // Flips the top bit of one byte in a copy, so the byte is certain to change whatever its random
  // value was.
  auto tamperedAt = [&](std::size_t index) {
    Bytes copy = package;
    copy[index] ^= 0x80;
    return copy;
  };
  Bytes versionTwo = package;
  versionTwo[0] = 2;
  // All nine cases must look alike to the caller. Bytes(32, 1) starts with the valid version 1, so
  // it is refused for its length, one byte short of the 33 an empty message needs.
  const std::vector<std::function<void()>> failures{
      [&] { RelayCrypto::open(package, RelayCrypto::newKey(), Purpose::command, "chan"); },
      [&] { RelayCrypto::open(package, key, Purpose::state, "chan"); },
      [&] { RelayCrypto::open(package, key, Purpose::command, "other"); },
      [&] { RelayCrypto::open(tamperedAt(6), key, Purpose::command, "chan"); },                   // nonce
      [&] { RelayCrypto::open(tamperedAt(18), key, Purpose::command, "chan"); },                  // ciphertext
      [&] { RelayCrypto::open(tamperedAt(package.size() - 1), key, Purpose::command, "chan"); },  // tag
      [&] { RelayCrypto::open(versionTwo, key, Purpose::command, "chan"); },
      [&] { RelayCrypto::open(Bytes(32, 1), key, Purpose::command, "chan"); },
      [&] { RelayCrypto::open(package, Bytes(16, 0), Purpose::command, "chan"); },  // key of the wrong size
  };
  for (const auto& failure : failures) EXPECT_EQ(kindOf(failure), RelayError::Kind::badPackage);
  // With a 16-byte key seal throws CryptoError, while open above answers the same mistake with
  // badPackage.
  EXPECT_THROW(RelayCrypto::seal(toBytes("x"), Bytes(16, 0), 1, Purpose::state, "chan"), CryptoError);
}

TEST(RelayCrypto, EpochOfReadsOnlyTheHeader) {
  EXPECT_EQ(RelayCrypto::epochOf(Bytes{1, 0, 0, 0, 7}), 7u);
  EXPECT_EQ(RelayCrypto::epochOf(Bytes{1, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(RelayCrypto::epochOf(Bytes{2, 0, 0, 0, 7}), std::nullopt);
  EXPECT_EQ(RelayCrypto::epochOf(Bytes{1, 0xff, 0xff, 0xff, 0xff}), 4294967295u);
}

TEST(RelayCrypto, PairKeysAgreeOnBothSidesAndDifferByPurpose) {
  auto machine = Crypto::X25519PrivateKey::generate();
  auto phone = Crypto::X25519PrivateKey::generate();
  // Each side combines its own private key with the other's public key, and X25519 gives both the
  // same secret. Channel and purpose enter the derivation, so a key made for one use or channel
  // does not fit another.
  Bytes onMachine = RelayCrypto::pairKey(machine, phone.publicKey(), "chan", Purpose::command);
  Bytes onPhone = RelayCrypto::pairKey(phone, machine.publicKey(), "chan", Purpose::command);
  EXPECT_EQ(onMachine, onPhone);
  EXPECT_EQ(onMachine.size(), 32u);
  EXPECT_NE(onMachine, RelayCrypto::pairKey(machine, phone.publicKey(), "chan", Purpose::key));
  EXPECT_NE(onMachine, RelayCrypto::pairKey(machine, phone.publicKey(), "chan2", Purpose::command));
}

TEST(RelayCrypto, PairingKeyAndCodeDependOnTheSecret) {
  Bytes secret = RelayCrypto::random(16);
  std::string code = RelayCrypto::pairingCode(secret);
  EXPECT_EQ(code.size(), 64u);
  EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The code must follow from the secret alone; a random part would keep two holders of the same
  // secret from arriving at the same code.
  EXPECT_EQ(code, RelayCrypto::pairingCode(secret));
  EXPECT_NE(code, RelayCrypto::pairingCode(RelayCrypto::random(16)));
  EXPECT_EQ(RelayCrypto::pairingKey(secret, "a"), RelayCrypto::pairingKey(secret, "a"));
  EXPECT_NE(RelayCrypto::pairingKey(secret, "a"), RelayCrypto::pairingKey(secret, "b"));
}

}  // namespace
}  // namespace murvo
