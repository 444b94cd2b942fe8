/*
 * Checks that the document from RelayTestVectors::json() agrees with itself. Its member names are
 * pinned first, then two runs are compared, and last the derived keys are computed again and the
 * packages opened, using only inputs from the same document. Raw keys, the secret and the packages
 * are base64 text, whereas the derived keys are hex, so the two kinds are read by different
 * helpers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayLink.hpp"
#include "MurvoModels/RelayTestVectors.hpp"
#include "Support/Hex.hpp"

namespace murvo {
namespace {

using RelayCrypto::Purpose;

// The members that must differ between two runs; OnlyThePackagesChangeFromRunToRun expects
// equality for a name not listed here, so a new package has to be added.
const std::vector<std::string> packageMembers{"packageState",   "packageNotify",      "packageCommand",
                                              "packageKeyWrap", "packagePairRequest", "packagePairAnswer"};

// Only for members that hold base64. The derived keys are hex and go through hexKey below.
Bytes member(const nlohmann::json& vectors, const std::string& key) {
  return *RelayCrypto::unb64(vectors.at(key).get<std::string>());
}

TEST(RelayTestVectors, HaveExactlyTheTwentyTwoTextMembers) {
  auto vectors = nlohmann::json::parse(RelayTestVectors::json());
  // Comparing whole sets catches an extra member as well as a missing one, so adding a vector
  // means adding its name here.
  const std::set<std::string> expected{
      "channel",           "epoch",         "plain",          "machinePrivate", "machinePublic",
      "devicePrivate",     "devicePublic",  "channelKey",     "secret",         "pairKeyCommand",
      "pairKeyKey",        "pairKeyAnswer", "pairingKey",     "pairingCode",    "tokenHash('abc')",
      "packageState",      "packageNotify", "packageCommand", "packageKeyWrap", "packagePairRequest",
      "packagePairAnswer", "link"};
  std::set<std::string> keys;
  for (const auto& [key, value] : vectors.items()) {
    keys.insert(key);
    // Numbers are text too, which is why the epoch goes through std::stoul below.
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(vectors["channel"].get<std::string>().size(), 10u);
  EXPECT_EQ(vectors["plain"].get<std::string>().size(), 26u);
  // The well-known SHA-256 digest of "abc" in lower-case hex, a value that does not depend on this
  // library's own code.
  EXPECT_EQ(vectors["tokenHash('abc')"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RelayTestVectors, OnlyThePackagesChangeFromRunToRun) {
  auto first = nlohmann::json::parse(RelayTestVectors::json());
  auto second = nlohmann::json::parse(RelayTestVectors::json());
  for (const auto& [key, value] : first.items()) {
    // Both runs seal the same plaintexts under the same keys, so a package that came out equal
    // would mean that sealing adds nothing fresh. The other members must repeat exactly, or they
    // could not serve as fixed vectors.
    bool isPackage = std::find(packageMembers.begin(), packageMembers.end(), key) != packageMembers.end();
    if (isPackage) EXPECT_NE(value, second[key]) << key;
    else EXPECT_EQ(value, second[key]) << key;
  }
}

TEST(RelayTestVectors, DerivedValuesAgreeWithTheInputs) {
  auto v = nlohmann::json::parse(RelayTestVectors::json());
  const std::string channel = v["channel"];
  const std::uint32_t epoch = static_cast<std::uint32_t>(std::stoul(v["epoch"].get<std::string>()));
  Crypto::X25519PrivateKey machine(member(v, "machinePrivate"));
  Crypto::X25519PrivateKey device(member(v, "devicePrivate"));
  EXPECT_EQ(machine.publicKey().raw(), member(v, "machinePublic"));
  EXPECT_EQ(device.publicKey().raw(), member(v, "devicePublic"));
  // The phone derives the pair keys from its side and must reach the same values.
  Crypto::X25519PublicKey machinePublic(member(v, "machinePublic"));
  EXPECT_EQ(RelayCrypto::hex(RelayCrypto::pairKey(device, machinePublic, channel, Purpose::command)),
            v["pairKeyCommand"]);
  EXPECT_EQ(RelayCrypto::hex(RelayCrypto::pairKey(device, machinePublic, channel, Purpose::key)), v["pairKeyKey"]);
  EXPECT_EQ(RelayCrypto::hex(RelayCrypto::pairKey(device, machinePublic, channel, Purpose::pairAnswer)),
            v["pairKeyAnswer"]);
  EXPECT_EQ(RelayCrypto::hex(RelayCrypto::pairingKey(member(v, "secret"), channel)), v["pairingKey"]);
  EXPECT_EQ(RelayCrypto::pairingCode(member(v, "secret")), v["pairingCode"]);

  const Bytes plain = toBytes(v["plain"].get<std::string>());
  const Bytes channelKey = member(v, "channelKey");
  auto hexKey = [&](const char* name) { return test::unhex(v[name].get<std::string>()); };
  // One package with the key that opens it and what must come out. State and notify use the
  // channel key, command, key wrap and pair answer a pair key, and the pair request the key made
  // from the secret. The key wrap holds the channel key instead of the plain text, and the command
  // and both pairing packages carry epoch 0.
  struct Package {
    const char* name;
    Bytes key;
    Purpose purpose;
    Bytes plaintext;
    std::uint32_t epoch;
  } packages[] = {
      {"packageState", channelKey, Purpose::state, plain, epoch},
      {"packageNotify", channelKey, Purpose::notify, plain, epoch},
      {"packageCommand", hexKey("pairKeyCommand"), Purpose::command, plain, 0},
      {"packageKeyWrap", hexKey("pairKeyKey"), Purpose::key, channelKey, epoch},
      {"packagePairRequest", hexKey("pairingKey"), Purpose::pairRequest, plain, 0},
      {"packagePairAnswer", hexKey("pairKeyAnswer"), Purpose::pairAnswer, plain, 0},
  };
  for (const auto& p : packages) {
    Bytes package = member(v, p.name);
    EXPECT_EQ(RelayCrypto::epochOf(package), p.epoch) << p.name;
    // The key and purpose of the row and the shared channel must all fit the package, so a row
    // with a mixed-up key fails here even if its epoch is right.
    EXPECT_EQ(RelayCrypto::open(package, p.key, p.purpose, channel), p.plaintext) << p.name;
  }

  auto link = RelayLink::parse(v["link"].get<std::string>());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->channel, channel);
  // The link hands over the machine's public key, which together with its own private key and the
  // channel is what the phone needs for the pair keys above.
  EXPECT_EQ(link->machineKey, member(v, "machinePublic"));
  EXPECT_EQ(link->secret, member(v, "secret"));
  // Counts bytes, not characters, as std::string::size() does.
  EXPECT_EQ(link->name.size(), 13u);
  EXPECT_TRUE(link->relay.starts_with("http://"));
}

}  // namespace
}  // namespace murvo
