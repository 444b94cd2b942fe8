// The phone link over the private cloud database, driven tick by tick against the in-memory database with an
// injected clock: account check and its back-off, upload, command poll and its prune, commands run once, alerts,
// failures, the deletion of the data, and the keep-awake rule.
#include <gtest/gtest.h>

#include "ModelFixture.hpp"
#include "MurvoKit/LzfseFrames.hpp"
#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/PhoneCommandRunner.hpp"
#include "Skiffwatch/Model/PhonePushRule.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "Support/FaultyCloudDatabase.hpp"
#include "Support/MemoryCloudDatabase.hpp"
#include "Support/ScopedLanguage.hpp"

#include <QSettings>

using namespace murvo;
using namespace std::chrono_literals;
using Request = test::FaultyCloudDatabase::Request;
using StatusKind = CloudBridge::Status::Kind;

namespace {

struct RecordingKeepAwake : KeepAwake {
  explicit RecordingKeepAwake(bool& held) : held(held) {}
  void hold(bool on) override { held = on; }
  bool isHeld() const override { return held; }
  bool& held;
};

// The relay engine as far as the keep-awake rule asks it: is a phone paired?
struct PairedRelay : PhoneEngine {
  explicit PairedRelay(bool& paired) : paired(paired) {}
  bool hasDevices() const override { return paired; }
  bool& paired;
};

struct CloudEngine : test::ModelFixture, ::testing::Test {
  test::ScopedLanguage language{"en"};
  std::shared_ptr<test::MemoryCloudDatabase> memory =
      std::make_shared<test::MemoryCloudDatabase>([this] { return CloudTime(clock); });
  std::shared_ptr<test::FaultyCloudDatabase> database = std::make_shared<test::FaultyCloudDatabase>(memory);
  bool available = true;  // a local cloud database exists
  bool held = false;      // the keep-awake lock
  bool paired = false;    // a phone is paired over the relay
  std::unique_ptr<AppModel> model;
  CloudBridge* bridge = nullptr;

  void launch(bool enabled = true, bool keepAwake = false) {
    configure([&](WayfellConfig& c) {
      c.mobile.enabled = enabled;
      c.mobile.keepAwake = keepAwake;
      c.language = "en";
    });
    AppModel::Options parts = options();
    CloudBridge::Options phone;
    phone.preferencesFile = preferencesFile();
    phone.database = [this]() -> std::shared_ptr<CloudDatabase> { return available ? database : nullptr; };
    phone.keepAwake = std::make_unique<RecordingKeepAwake>(held);
    phone.log = [this](const std::string& line) { logLines.push_back(line); };
    auto mobile = std::make_unique<CloudBridge>(std::move(phone));
    bridge = mobile.get();
    parts.mobile = std::move(mobile);
    parts.relay = std::make_unique<PairedRelay>(paired);
    model = std::make_unique<AppModel>(std::move(parts));
    settle(*model);
  }
  void edit(const std::function<void(WayfellConfig&)>& change) {
    WayfellConfig config = model->settings().config();
    change(config);
    model->settings().setConfig(config);
    model->settings().saveConfig();
  }
  // One tick of the engine, then the queue's answers.
  void step() {
    bridge->tick();
    pass();
  }
  static void pass() {
    test::waitUntil([] { return false; }, 150ms);
  }
  bool until(const std::function<bool()>& done) { return test::waitUntil(done); }
  // Ticks until the link is connected after its account check.
  void connect() {
    step();
    ASSERT_TRUE(until([&] { return bridge->status().kind == StatusKind::connected; }));
  }

  MobileCommand command(const std::string& macId, std::chrono::seconds ago,
                        MobileCommand::Kind kind = MobileCommand::Kind::status) const {
    MobileCommand made(kind, macId, root() + "/app", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "phone");
    made.createdAt = MobileDate(clock - ago);
    return made;
  }
  void send(const MobileCommand& made) { MurvoCloud(database).send(made); }
  std::vector<std::string> commandIds() const {
    std::vector<std::string> out;
    for (const auto& record : memory->records(MurvoCloud::commandZone)) out.push_back(record.id.name);
    return out;
  }
  std::vector<std::string> resultIds() const {
    std::vector<std::string> out;
    for (const auto& result : bridge->results()) out.push_back(result.id);
    return out;
  }
  int total() const {
    int sum = 0;
    for (auto kind : {Request::account, Request::zones, Request::records, Request::changes, Request::subscriptions})
      sum += database->requests(kind);
    return sum;
  }
  std::size_t cloudFailures() const {
    return std::count_if(logLines.begin(), logLines.end(),
                         [](const std::string& line) { return line.starts_with("dunmerrow Murvo \u2013 iCloud: "); });
  }
  bool hasToken() const { return QSettings(preferencesFile(), QSettings::IniFormat).contains("mobileCommandToken"); }
};

}  // namespace

TEST_F(CloudEngine, TheFirstTickChecksTheAccountAndTheNextUploadsTheSnapshotAtOnce) {
  launch();
  bridge->tick();
  EXPECT_EQ(bridge->status().kind, StatusKind::checking);
  ASSERT_TRUE(until([&] { return bridge->status().kind == StatusKind::connected; }));
  EXPECT_EQ(bridge->status().since, clock);
  clock += 1500ms;
  step();
  ASSERT_TRUE(until([&] { return !memory->records(MurvoCloud::stateZone).empty(); }));
  auto snapshot = memory->records(MurvoCloud::stateZone).front();
  EXPECT_EQ(snapshot.id.name, "snapshot-" + model->phoneSnapshot().macId());
  auto payload = LzfseFrames::unframe(std::get<CloudBytes>(snapshot.fields.at("payload")).data);
  ASSERT_TRUE(payload);
  EXPECT_EQ(MobileSnapshot::fromJSON(nlohmann::json::parse(*payload), DateEpoch::since1970).macId,
            model->phoneSnapshot().macId());

  // Unchanged: no second upload until 300 seconds passed.
  int saves = database->requests(Request::records);
  for (auto later : {10s, 200s}) {
    clock += later;
    step();
  }
  EXPECT_EQ(database->requests(Request::records), saves);
  clock += 100s;
  step();
  EXPECT_TRUE(until([&] { return database->requests(Request::records) == saves + 1; }));
}

TEST_F(CloudEngine, CommandsForThisMacRunOldestFirstAndOthersAreKeptUntilTheyExpire) {
  launch();
  connect();
  MobileCommand newer = command(model->phoneSnapshot().macId(), 1s);
  MobileCommand older = command(model->phoneSnapshot().macId(), 5s);
  MobileCommand otherRecent = command("OTHER-MAC", 100s);
  MobileCommand otherOld = command("OTHER-MAC", 121s);
  for (const auto& each : {newer, older, otherRecent, otherOld}) send(each);
  database->modifyRecords(
      {CloudRecord{"Command", {MurvoCloud::commandZone, "unreadable"}, {{"payload", CloudBytes{"junk"}}}, {}}}, {});
  clock += 6s;
  step();
  ASSERT_TRUE(until([&] { return bridge->results().size() == 2; }));
  EXPECT_EQ(resultIds(), (std::vector<std::string>{older.id, newer.id}));
  ASSERT_TRUE(until([&] { return commandIds() == std::vector<std::string>{otherRecent.id}; }))
      << "taken, unreadable and expired records are deleted; another Mac's recent one stays";
  EXPECT_TRUE(hasToken());
  EXPECT_NE(std::find_if(logLines.begin(), logLines.end(),
                         [](const std::string& line) {
                           return line.starts_with("dunmerrow Murvo \u2013 iPhone: status app \u2192 ");
                         }),
            logLines.end());
  EXPECT_TRUE(bridge->phoneSeen());

  // The token has moved past the other Mac's command, so no poll sees it again: the prune deletes it once it expired.
  clock += 125s;
  step();
  EXPECT_TRUE(until([&] { return commandIds().empty(); }));
}

TEST_F(CloudEngine, ACommandFetchedAgainOrArrivingOverTheRelayTooRunsOnce) {
  launch();
  connect();
  MobileCommand made = command(model->phoneSnapshot().macId(), 1s);
  send(made);
  database->failItem(made.id, CloudError(CloudCode::serverRejectedRequest, "busy"));  // its record is not deleted
  clock += 6s;
  step();
  ASSERT_TRUE(until([&] { return bridge->results().size() == 1; }));
  ASSERT_TRUE(until([&] { return bridge->status().kind == StatusKind::problem; }));
  database->clearItemFailures();

  memory->expireTokens();  // the next poll reads the whole zone again and meets the command once more
  clock += 31s;
  step();
  ASSERT_TRUE(until([&] { return commandIds().empty(); }));
  EXPECT_EQ(bridge->results().size(), 1u);
  EXPECT_FALSE(model->phoneCommands().executeOnce(made, [](MobileResult) { ADD_FAILURE() << "answered again"; }))
      << "the relay's copy of it does not run either";
}

TEST_F(CloudEngine, WithoutAnAccountTheCheckWaitsForItsBackOff) {
  memory->setAccount(CloudDatabase::Account::noAccount);
  launch();
  step();
  ASSERT_TRUE(until([&] { return bridge->status().kind == StatusKind::notSignedIn; }));
  for (int i = 0; i < 5; ++i) {
    clock += 10s;
    step();
  }
  EXPECT_EQ(database->requests(Request::account), 1);
  EXPECT_EQ(bridge->status().kind, StatusKind::notSignedIn);
  clock += 11s;
  memory->setAccount(CloudDatabase::Account::available);
  step();
  EXPECT_TRUE(until([&] { return bridge->status().kind == StatusKind::connected; }));
  EXPECT_EQ(database->requests(Request::account), 2);
}

TEST_F(CloudEngine, FailuresBackOffAsTheyAskAndARateLimitKeepsTheStatus) {
  launch();
  connect();
  struct Case {
    CloudError error;
    std::chrono::seconds backOff;
    StatusKind status;
  } cases[] = {
      {CloudError(CloudCode::requestRateLimited, "slow", 3.0), 10s, StatusKind::connected},
      {CloudError(CloudCode::requestRateLimited, "slow", 45.0), 45s, StatusKind::connected},
      {CloudError(CloudCode::requestRateLimited, "slow"), 30s, StatusKind::connected},
      {CloudError(CloudCode::networkFailure, "net"), 15s, StatusKind::problem},
      {CloudError(CloudCode::quotaExceeded, "full"), 600s, StatusKind::problem},
      {CloudError(CloudCode::permissionFailure, "no"), 120s, StatusKind::notDeployed},
  };
  for (const auto& each : cases) {
    clock += 601s;  // past every earlier back-off
    // A finished poll prunes old commands, through the same kind of request as the poll: the injected failure
    // must not go to that prune, where it is dropped without a word. So the poll at this time and the prune it
    // starts run first, and the failing poll comes at the next pacing, before another prune is due.
    int changes = database->requests(Request::changes);
    ASSERT_TRUE(until([&] {
      step();
      return database->requests(Request::changes) >= changes + 2;
    })) << each.error.what();
    pass();
    database->failNext(Request::changes, each.error);
    std::size_t failures = cloudFailures();
    clock += 6s;
    // Ticks until the failing poll ran: on a loaded machine the previous poll may still be under way at the first
    // tick, which then starts none.
    ASSERT_TRUE(until([&] {
      step();
      return cloudFailures() == failures + 1;
    })) << each.error.what();
    EXPECT_TRUE(until([&] { return bridge->status().kind == each.status; })) << each.error.what();
    int requests = total();
    clock += each.backOff - 1s;
    step();
    EXPECT_EQ(total(), requests) << "still backing off: " << each.error.what();
    clock += 1s;
    // The clock stands still, so ticking again cannot end a back-off early; it only starts the poll that a tick
    // found the engine still busy with the failure for.
    EXPECT_TRUE(until([&] {
      step();
      return total() > requests;
    })) << each.error.what();
  }
  EXPECT_NE(std::find(logLines.begin(), logLines.end(), "dunmerrow Murvo \u2013 iCloud: full"), logLines.end());
}

TEST_F(CloudEngine, DataDeletedByTheUserSwitchesTheLinkOffWithoutRecreatingIt) {
  launch();
  connect();
  clock += 6s;
  step();
  ASSERT_TRUE(until([&] { return hasToken(); }));
  memory->deleteAsUser();
  clock += 301s;
  step();
  ASSERT_TRUE(until([&] { return bridge->deletion().has_value(); }));
  EXPECT_EQ(bridge->deletion()->kind, CloudBridge::Deletion::Kind::deletedInSettings);
  EXPECT_EQ(bridge->status().kind, StatusKind::off);
  EXPECT_FALSE(model->settings().config().mobile.enabled);
  EXPECT_FALSE(WayfellConfig::load().mobile.enabled) << "saved";
  EXPECT_FALSE(hasToken());
  EXPECT_FALSE(memory->hasZone(MurvoCloud::stateZone));

  edit([](WayfellConfig& c) { c.mobile.enabled = true; });
  EXPECT_EQ(bridge->deletion(), std::nullopt) << "switching on again clears the note";
}

TEST_F(CloudEngine, DeletingTheDataSwitchesOffAndIgnoresASecondRequest) {
  launch();
  connect();
  clock += 6s;
  step();
  ASSERT_TRUE(until([&] { return hasToken() && memory->hasZone(MurvoCloud::stateZone); }));
  bridge->deleteCloudData();
  EXPECT_EQ(bridge->deletion()->kind, CloudBridge::Deletion::Kind::running);
  EXPECT_FALSE(model->settings().config().mobile.enabled);
  bridge->deleteCloudData();
  edit([](WayfellConfig& c) { c.mobile.push = !c.mobile.push; });
  EXPECT_EQ(bridge->deletion()->kind, CloudBridge::Deletion::Kind::running);
  ASSERT_TRUE(until([&] { return bridge->deletion()->kind == CloudBridge::Deletion::Kind::done; }));
  EXPECT_EQ(database->requests(Request::zones), 2) << "made once, deleted once";
  EXPECT_FALSE(memory->hasZone(MurvoCloud::commandZone));
  EXPECT_FALSE(hasToken());

  memory->setAccount(CloudDatabase::Account::available);
  database->failNext(Request::zones, CloudError(CloudCode::networkUnavailable, "offline"));
  bridge->deleteCloudData();
  ASSERT_TRUE(until([&] { return bridge->deletion()->kind == CloudBridge::Deletion::Kind::failed; }));
  EXPECT_EQ(bridge->deletion()->text, "No connection to iCloud");
}

TEST_F(CloudEngine, AlertsGoOutInDetailOrAsOneGenericAlert) {
  launch();
  connect();
  std::vector<PhoneAlert> alerts;
  for (int i = 0; i < 6; ++i) alerts.push_back({"title " + std::to_string(i), "body", i == 0 ? "" : "shop"});
  bridge->post(alerts);
  ASSERT_TRUE(until([&] { return memory->records(MurvoCloud::alertZone).size() == 4; }));
  edit([](WayfellConfig& c) { c.mobile.pushDetails = false; });
  bridge->post(alerts);
  ASSERT_TRUE(until([&] { return memory->records(MurvoCloud::alertZone).size() == 5; }));
  int generic = 0;
  for (const auto& record : memory->records(MurvoCloud::alertZone)) {
    if (std::get<std::string>(record.fields.at("title")) != "dunmerrow Murvo") continue;
    ++generic;
    EXPECT_EQ(std::get<std::string>(record.fields.at("body")), "A project needs you – details in the app.");
    EXPECT_FALSE(record.fields.contains("project"));
  }
  EXPECT_EQ(generic, 1);
}

// Both links send what this one rule gives them.
TEST(PhoneAlertsToSend, PushSettingsAndTheUsersPresenceDecide) {
  std::vector<PhoneAlert> alerts;
  for (int i = 0; i < 6; ++i) alerts.push_back({"title " + std::to_string(i), "body", "shop"});
  struct Case {
    bool push, onlyWhenAway, details;
    std::optional<double> idle;
    std::size_t sent;
    bool generic;
  } cases[] = {
      {true, false, true, 5.0, 4, false},            // at the computer, but not only when away: the first four
      {false, false, true, std::nullopt, 0, false},  // pushing off
      {true, true, true, 5.0, 0, false},             // only when away, and the user is here
      {true, true, true, 300.0, 4, false},           // away for five minutes
      {true, true, true, std::nullopt, 4, false},    // idle time unknown counts as away
      {true, false, false, 5.0, 1, true},            // no details: one line naming no project
  };
  for (const auto& each : cases) {
    MobileSettings mobile;
    mobile.push = each.push;
    mobile.pushOnlyWhenAway = each.onlyWhenAway;
    mobile.pushDetails = each.details;
    auto sent = phoneAlertsToSend(alerts, mobile, [&] { return each.idle; });
    ASSERT_EQ(sent.size(), each.sent) << each.push << each.onlyWhenAway << each.details;
    if (each.generic) {
      EXPECT_EQ(sent[0].title, "dunmerrow Murvo");
      EXPECT_EQ(sent[0].project, "");
    } else if (!sent.empty()) {
      EXPECT_EQ(sent[0], alerts[0]);
      EXPECT_EQ(sent.back(), alerts[3]);
    }
  }
  MobileSettings mobile;
  mobile.push = true;
  EXPECT_TRUE(phoneAlertsToSend({}, mobile, nullptr).empty());
}

TEST_F(CloudEngine, KeepingAwakeFollowsTheSettingWithTheLinkOnAndAPairedPhoneWithItOff) {
  struct Case {
    bool enabled, available, keepAwake, paired, held;
  } cases[] = {
      {true, true, true, false, true},    {true, true, false, true, false},  {false, true, true, false, false},
      {false, true, true, true, true},    {true, false, true, false, false}, {true, false, true, true, true},
      {false, false, false, true, false},
  };
  launch();
  for (const auto& each : cases) {
    available = each.available;
    paired = each.paired;
    edit([&](WayfellConfig& c) {
      c.mobile.enabled = each.enabled;
      c.mobile.keepAwake = each.keepAwake;
    });
    step();
    EXPECT_EQ(held, each.held) << "link " << each.enabled << ", database " << each.available << ", keep awake "
                               << each.keepAwake << ", paired " << each.paired;
  }
  // Switched off while the link cannot start: the lock still goes.
  available = false;
  edit([](WayfellConfig& c) {
    c.mobile.enabled = true;
    c.mobile.keepAwake = true;
  });
  paired = true;
  step();
  ASSERT_TRUE(held);
  EXPECT_EQ(bridge->status().kind, StatusKind::missingEntitlement);
  edit([](WayfellConfig& c) { c.mobile.keepAwake = false; });
  step();
  EXPECT_FALSE(held);
}

TEST_F(CloudEngine, ASnapshotRunKeepsTheLinkOff) {
  env.set("WAYFELL_SNAPSHOT", "");
  launch(true, true);
  step();
  EXPECT_EQ(bridge->status().kind, StatusKind::off);
  EXPECT_EQ(database->requests(Request::account), 0);
  EXPECT_FALSE(held);
}
