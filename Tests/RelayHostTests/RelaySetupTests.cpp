/*
 * Checks the setup record itself: how it is created, written, read back, named and registered, and
 * how it behaves when several writers change it. Tests that save or load first create a TempHome,
 * which has to live as long as the files are used, because the path of the setup lies inside it.
 * Loading reports a missing or unreadable file as an empty result, while broken keys in a loaded
 * setup show up later as a RelayError. Just the registration test needs a relay, and it reads the
 * order of the steps from the relay's log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Paired.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "Support/TempHome.hpp"
#include "Support/TestRelay.hpp"
#include "WayfellCore/MachineId.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {
namespace {

using test::TempHome;
using test::TestRelay;

// Makes a phone whose token hash follows from its id, so different ids get different hashes. The
// public key is left to the caller so that a test can pass a broken one. The fixed pairing time
// 1700000000 is the 2023-11-14T22:13:20Z expected in the file.
RelaySetup::Device device(std::string id, std::string publicKey) {
  return {std::move(id),
          "Phone",
          "android",
          std::move(publicKey),
          RelayCrypto::hash("tok-" + id),
          std::chrono::sys_seconds(std::chrono::seconds(1700000000))};
}

using test::phoneKey;

TEST(RelaySetup, NewSetupAndItsFile) {
  TempHome home;
  RelaySetup setup = RelaySetup::create("https://relay.example.org", std::nullopt, std::nullopt);
  EXPECT_EQ(setup.epoch, 1u);
  EXPECT_TRUE(setup.devices.empty());
  EXPECT_TRUE(setup.allowStartStop && setup.allowReplies);
  EXPECT_EQ(RelayCrypto::unb64(setup.machineKey)->size(), 32u);
  EXPECT_EQ(RelayCrypto::unb64(setup.channelKey)->size(), 32u);
  // 43 characters is what 32 bytes take in base64 without padding: 256 bits at 6 per character,
  // rounded up.
  EXPECT_EQ(setup.machineToken.size(), 43u);
  EXPECT_EQ(setup.path(), "/v1/ch/" + setup.channel);
  setup.devices.push_back(device("d1", phoneKey()));
  setup.save();

  struct stat info {};
  ASSERT_EQ(stat(RelaySetup::url().c_str(), &info), 0);
  // The mask drops the bits for the file type. The file holds the machine's token and keys, so
  // nobody but its owner may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto json = nlohmann::json::parse(home.read(".murvo/relay.json"));
  // Optional values that are not set are left out and not written as null, and keysPending is left
  // out while it is false.
  for (const char* absent : {"push", "pushDetails", "name", "machineId", "keysPending"})
    EXPECT_FALSE(json.contains(absent));
  EXPECT_EQ(json["devices"][0]["pairedAt"], "2023-11-14T22:13:20Z");
  // Saving must not leave a temporary file behind in the data directory.
  for (const auto& entry : std::filesystem::directory_iterator(home.dataDir()))
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
  EXPECT_EQ(RelaySetup::load(), setup);
  EXPECT_TRUE(RelaySetup::modified());

  auto named = RelaySetup::create("https://r", "Werkbank", "mac-7");
  named.save();
  json = nlohmann::json::parse(home.read(".murvo/relay.json"));
  EXPECT_EQ(json["name"], "Werkbank");
  EXPECT_EQ(json["machineId"], "mac-7");
}

TEST(RelaySetup, LoadingNeedsEveryRequiredKey) {
  TempHome home;
  auto full = RelaySetup::create("https://r", std::nullopt, std::nullopt).toJSON();
  EXPECT_TRUE(RelaySetup::load() == std::nullopt);
  for (const char* key : {"relay", "channel", "machineToken", "machineKey", "channelKey", "epoch", "devices",
                          "allowStartStop", "allowReplies"}) {
    // Each round removes one key from a fresh copy, so a refusal can be traced to that key alone,
    // and the full record stays intact for the checks after the loop.
    auto without = full;
    without.erase(key);
    home.write(".murvo/relay.json", without.dump());
    EXPECT_FALSE(RelaySetup::load()) << key;
  }
  auto wrongType = full;
  // The epoch is unsigned, so a negative number has to make the whole record unreadable and must
  // not wrap around to a huge epoch.
  wrongType["epoch"] = -1;
  home.write(".murvo/relay.json", wrongType.dump());
  EXPECT_FALSE(RelaySetup::load());
  home.write(".murvo/relay.json", "{not json");
  EXPECT_FALSE(RelaySetup::load());
  // An unknown key does not stop the loading, and neither do the missing optional ones, which come
  // back empty.
  full["unknown"] = 1;
  home.write(".murvo/relay.json", full.dump());
  auto loaded = RelaySetup::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, std::nullopt);
  EXPECT_EQ(loaded->push, std::nullopt);
}

TEST(RelaySetup, NamesAndMachineIds) {
  RelaySetup setup = RelaySetup::create("https://r", "", std::nullopt);
  std::string host = ProcessUtil::hostName();
  // An empty name counts as no name, so the first part of the host name is used: "bench.local"
  // gives "bench". Without a dot, find returns npos and substr takes the whole name.
  std::string first = host.substr(0, host.find('.'));
  EXPECT_EQ(setup.displayName(), first.empty() ? "Server" : first);
  setup.name = "Werkbank";
  EXPECT_EQ(setup.displayName(), "Werkbank");

  EXPECT_EQ(setup.pairingMachineId(std::nullopt), "srv-" + setup.channel);
  EXPECT_EQ(setup.pairingMachineId("fallback"), "fallback");
  // A machine id that is set wins even when it is empty, unlike the display name. The order is the
  // setup's own id, then the fallback, then "srv-" with the channel.
  setup.machineId = "";
  EXPECT_EQ(setup.pairingMachineId("fallback"), "");

  TempHome home;
  EXPECT_EQ(MachineId::read(), std::nullopt);
  home.write(".murvo/machine-id", "  mac-42\n");
  EXPECT_EQ(MachineId::read(), "mac-42");
  // The id is trimmed when it is read, so a file of nothing but white space counts as having no
  // id.
  home.write(".murvo/machine-id", " \n\t");
  EXPECT_EQ(MachineId::read(), std::nullopt);
}

TEST(RelaySetup, KeysAndWrappedKeys) {
  RelaySetup setup = RelaySetup::create("https://r", std::nullopt, std::nullopt);
  // One phone with an unreadable key is passed over and the other two still get theirs. A broken
  // channel key, as set further down, concerns them all and throws.
  setup.devices = {device("a", phoneKey()), device("bad", "not base64!"), device("b", phoneKey())};
  auto wrapped = setup.wrappedKeys();
  EXPECT_EQ(wrapped.epoch, 1u);
  ASSERT_EQ(wrapped.keys.size(), 2u);
  EXPECT_EQ(RelayCrypto::unb64(wrapped.keys["a"])->size(), 65u);
  EXPECT_TRUE(wrapped.keys.count("b"));
  setup.channelKey = "!!";
  EXPECT_THROW(setup.keys(), RelayError);
  EXPECT_THROW(setup.wrappedKeys(), RelayError);
}

TEST(RelaySetup, RegistersChannelPhonesAndKeysInOrder) {
  TestRelay relay;
  RelayClient client(relay.url());
  RelaySetup setup = RelaySetup::create(relay.url(), std::nullopt, std::nullopt);
  // Without phones the registration is a single request and no keys are published. It carries no
  // authorization, but brings the hash of the machine token in its body; the later requests then
  // show the token itself.
  setup.registerChannel(client);
  auto log = relay.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].authorization, std::nullopt);
  EXPECT_EQ(nlohmann::json::parse(log[0].body)["machine"], RelayCrypto::hash(setup.machineToken));

  relay.clearLog();
  setup.devices = {device("d1", phoneKey()), device("d2", phoneKey())};
  setup.registerChannel(client);
  log = relay.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].path, setup.path());
  EXPECT_EQ(log[1].path, setup.path() + "/devices/d1");
  EXPECT_EQ(log[2].path, setup.path() + "/devices/d2");
  EXPECT_EQ(log[3].path, setup.path() + "/keys");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(log[i].authorization, "Bearer " + setup.machineToken);
  EXPECT_EQ(relay.publishedKeys(setup.channel)["keys"].size(), 2u);
}

TEST(RelaySetup, LockedUpdatesFromTwoWritersAreNeverLost) {
  TempHome home;
  RelaySetup::create("https://r", std::nullopt, std::nullopt).save();
  auto addDevices = [](const std::string& prefix) {
    for (int i = 0; i < 15; ++i) {
      // The lock is held from before the load until the end of the round, after the save. If it
      // covered the save alone, both threads could load the same list and the later save would
      // drop the other's phone. Two writers with 15 rounds each have to end at exactly 30.
      RelaySetupLock lock;
      auto setup = *RelaySetup::load();
      setup.devices.push_back(device(prefix + std::to_string(i), "k"));
      setup.save();
    }
  };
  std::thread first(addDevices, "a"), second(addDevices, "b");
  first.join();
  second.join();
  EXPECT_EQ(RelaySetup::load()->devices.size(), 30u);
}

}  // namespace
}  // namespace murvo
