// The phone link's record store on both databases (the private folder and the in-memory one): zones, the three
// record types, change tokens, recovery of lost zones, deletion, prunes, and the failures it passes on.
#include <gtest/gtest.h>

#include <fstream>

#include "Base/Uuid.hpp"
#include "MurvoKit/FileCloudDatabase.hpp"
#include "MurvoKit/LzfseFrames.hpp"
#include "MurvoKit/MurvoCloud.hpp"
#include "Support/FaultyCloudDatabase.hpp"
#include "Support/MemoryCloudDatabase.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Request = test::FaultyCloudDatabase::Request;
using Kind = MurvoCloud::Problem::Kind;
using nlohmann::json;

namespace {

CloudError failure(int code, const std::string& text = "failed") { return CloudError(code, text); }

// The suite runs once per database. `database` is the fault-injecting wrapper in both runs;
// `memory` is set only in the "memory" run, so the helpers below check it to choose between the
// object and the JSON files in `folder`. `home` must stay declared before `folder`, which is built
// from its path.
struct CloudStore : ::testing::TestWithParam<std::string> {
  test::TempHome home;
  // The sum counts in whole hours, so floor turns it into milliseconds: 2026-12-13 10:00 UTC. Time
  // stands still until a test adds to it, which keeps record ages exact.
  CloudTime now{std::chrono::floor<std::chrono::milliseconds>(std::chrono::sys_days{2026y / 12 / 13} + 10h)};
  // Captures the fixture and not the value, so a later `now += 2s` is seen by databases and
  // clients that already hold the clock.
  std::function<CloudTime()> clock = [this] { return now; };
  std::filesystem::path folder = home.path() / "cloud";
  std::shared_ptr<test::MemoryCloudDatabase> memory;
  std::shared_ptr<test::FaultyCloudDatabase> database;

  // The file database needs its folder made first, because it does not make one itself. Both
  // databases get the clock the clients use, so record times and prune limits lie on one time
  // line.
  void SetUp() override {
    if (GetParam() == "file") {
      FileCloudDatabase::create(folder);
      database = std::make_shared<test::FaultyCloudDatabase>(std::make_shared<FileCloudDatabase>(folder, clock));
    } else {
      memory = std::make_shared<test::MemoryCloudDatabase>(clock);
      database = std::make_shared<test::FaultyCloudDatabase>(memory);
    }
  }
  // Every call gives a new client that has not made its zones yet, on top of the same stored
  // records.
  std::unique_ptr<MurvoCloud> client() { return std::make_unique<MurvoCloud>(database, clock); }

  // What the service does behind the client's back.
  void dropZone(const std::string& zone) {
    // Goes to the database behind the wrapper, so the drop neither counts as a request nor uses up
    // a planned failure.
    if (memory) return memory->dropZone(zone);
    std::filesystem::remove(folder / ("zone-" + zone + ".json"));
  }
  // Tokens stop fitting once the zone's generation changes. In the file run the stored text grows
  // by a "+", so "G" would become "G+" while a token handed out earlier still belongs to "G".
  void expireTokens() {
    if (memory) return memory->expireTokens();
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      // The folder also holds the subscriptions and the lock, which have no generation to change.
      if (!file.path().filename().string().starts_with("zone-")) continue;
      // The input stream is a temporary that closes at the end of this statement, before the write
      // below truncates the same file.
      json zone = json::parse(std::ifstream(file.path()));
      zone["generation"] = zone["generation"].get<std::string>() + "+";
      std::ofstream(file.path()) << zone.dump();
    }
  }
  bool hasZone(const std::string& zone) {
    if (memory) return memory->hasZone(zone);
    return std::filesystem::exists(folder / ("zone-" + zone + ".json"));
  }
  // Reads a zone from its beginning, without a token and past the client, so tests see what is
  // really stored. It makes a single request, and a missing zone makes it throw.
  std::vector<CloudRecord> records(const std::string& zone) {
    auto changes = database->zoneChanges(zone, std::nullopt, std::nullopt);
    std::vector<CloudRecord> out;
    // An entry that holds something other than a record makes std::get throw, so it fails the test
    // instead of dropping out of the list.
    for (auto& each : changes.records) out.push_back(std::get<CloudRecord>(each));
    return out;
  }

  MobileSnapshot snapshot(const std::string& macId, const std::string& name = "desk") const {
    return MobileSnapshot(macId, name, "1.0", MobileDate(now), MobilePermissions{true, false});
  }
  // Each call makes a command with its own id: two calls sent give two records, one object sent
  // twice gives one. The creation date is replaced by the fixture's clock.
  MobileCommand command(const std::string& text) const {
    MobileCommand made(MobileCommand::Kind::reply, "mac-1", "/code/app", std::nullopt, text, std::nullopt, std::nullopt,
                       "phone");
    made.createdAt = MobileDate(now);
    return made;
  }
  // An entry without a command and a command without a text both come out as nullopt, so tests
  // that must tell them apart have to look at the entries.
  static std::vector<std::optional<std::string>> texts(const MurvoCloud::Commands& commands) {
    std::vector<std::optional<std::string>> out;
    for (const auto& entry : commands.entries) out.push_back(entry.command ? entry.command->text : std::nullopt);
    return out;
  }
};

// Maps whatever is thrown, not only CloudError. The mapping has to happen inside the handler,
// where current_exception still refers to the failure. If nothing is thrown, the test is marked
// failed and the caller goes on with an empty problem.
MurvoCloud::Problem problemOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (...) {
    return MurvoCloud::problem(std::current_exception());
  }
  ADD_FAILURE() << "the operation did not fail";
  return {};
}

// Unlike problemOf, this returns 0 when nothing is thrown and leaves it to the caller's comparison
// to fail. Exceptions other than CloudError pass through and end the test.
int codeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CloudError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace

TEST_P(CloudStore, SnapshotsReplaceTheirMacsRecordAndTokensDeliverOnlyWhatChanged) {
  auto cloud = client();
  cloud->save(snapshot("mac-1", "first"));
  cloud->save(snapshot("mac-2"));
  EXPECT_EQ(database->requests(Request::zones), 1) << "the zones are made once per client";
  auto all = cloud->fetchSnapshots(std::nullopt);
  EXPECT_TRUE(all.complete);
  ASSERT_EQ(all.snapshots.size(), 2u);

  // The same Mac id with another name: the record of "mac-1" is overwritten, and only that change
  // lies after the token.
  cloud->save(snapshot("mac-1", "second"));
  auto since = cloud->fetchSnapshots(all.token);
  // `complete` separates a full list from a list of changes. Here mac-2 is absent because it did
  // not change, not because it is gone.
  EXPECT_FALSE(since.complete);
  ASSERT_EQ(since.snapshots.size(), 1u);
  EXPECT_EQ(since.snapshots[0].macName, "second");
  EXPECT_EQ(records(MurvoCloud::stateZone).size(), 2u) << "one record per Mac";
  // Either record will do: the clock did not move between the saves, so both carry the same time.
  EXPECT_EQ(std::get<CloudTime>(records(MurvoCloud::stateZone)[0].fields.at("sentAt")), now);

  expireTokens();
  auto expired = cloud->fetchSnapshots(since.token);
  EXPECT_TRUE(expired.complete) << "an expired token turns into a full fetch";
  EXPECT_EQ(expired.snapshots.size(), 2u);
  // The token from the full fetch belongs to the new generation, so it gives an empty list of
  // changes and does not expire again.
  EXPECT_TRUE(cloud->fetchSnapshots(expired.token).snapshots.empty());
}

TEST_P(CloudStore, CommandsComeInChangeOrderAndUnreadablePayloadsAsIdsWithoutACommand) {
  auto cloud = client();
  cloud->send(command("first"));
  cloud->send(command("second"));
  // Written past the client, whose send produces only well-formed payloads. "broken" has a block
  // mark but no valid stream, "foreign" has another record type, and "plain" holds text where
  // bytes belong. The sends above come first because they make the zone.
  database->modifyRecords(
      {CloudRecord{"Command", {MurvoCloud::commandZone, "broken"}, {{"payload", CloudBytes{"bvx2junk"}}}, {}},
       CloudRecord{"Other", {MurvoCloud::commandZone, "foreign"}, {}, {}},
       CloudRecord{"Command", {MurvoCloud::commandZone, "plain"}, {{"payload", std::string("text")}}, {}}},
      {});
  auto fetched = cloud->fetchCommands(std::nullopt);
  using Texts = std::vector<std::optional<std::string>>;
  // Five records are stored but four entries come back. The foreign type is left out altogether,
  // while the two unreadable commands keep their ids, which remove() needs to delete them.
  EXPECT_EQ(texts(fetched), (Texts{"first", "second", std::nullopt, std::nullopt}));
  EXPECT_EQ(fetched.entries[2].id.name, "broken");
  EXPECT_EQ(fetched.entries[3].id.name, "plain");

  MobileCommand third = command("third");
  cloud->send(third);
  cloud->send(third);  // the same id overwrites its record
  auto later = cloud->fetchCommands(fetched.token);
  // One entry for two sends, and nothing from before the token.
  EXPECT_EQ(texts(later), Texts{"third"});
  EXPECT_EQ(later.entries[0].command, third);
}

TEST_P(CloudStore, APayloadIsCompactJsonWithSecondsSince1970InAnLzfseStream) {
  auto cloud = client();
  MobileCommand made = command("hi");
  // A fixed date makes the JSON number predictable: ten seconds after the Unix epoch must be
  // written as 10, and counting from any other epoch would give a different number.
  made.createdAt = MobileDate::sinceUnix(10);
  cloud->send(made);
  auto stored = records(MurvoCloud::commandZone);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].type, "Command");
  EXPECT_EQ(stored[0].id.name, made.id);
  // unframe returns nullopt for a stream it refuses, so the assertion has to come before the text
  // is used.
  auto text = LzfseFrames::unframe(std::get<CloudBytes>(stored[0].fields.at("payload")).data);
  ASSERT_TRUE(text);
  json payload = json::parse(*text);
  EXPECT_EQ(payload["createdAt"], 10);
  EXPECT_EQ(text->find('\n'), std::string::npos);
}

TEST_P(CloudStore, AlertsKeepTheirPlainFieldsAndThePruneCutsAtItsAge) {
  auto cloud = client();
  cloud->post(MobileAlert{"app needs you", "Bash: rm", std::nullopt});
  auto alerts = records(MurvoCloud::alertZone);
  ASSERT_EQ(alerts.size(), 1u);
  // Compares the whole map, so an additional field would fail too. No field holds a date, which
  // means the prune below has to take an alert's age from the time the database gives the record.
  EXPECT_EQ(alerts[0].fields, (std::map<std::string, CloudValue>{{"title", std::string("app needs you")},
                                                                 {"body", std::string("Bash: rm")}}))
      << "no project value without a project";
  EXPECT_TRUE(Uuid::isValid(alerts[0].id.name));

  now += 2s;  // the first alert is 3601 seconds old at the prune, this one 3599
  cloud->post(MobileAlert{"later", "b", "shop"});
  // With the first alert at T and the second at T+2, the clock now reads T+3601. The limit of 3600
  // seconds puts the cut at T+1, between the two.
  now += 3599s;
  cloud->pruneAlerts(3600s);
  auto kept = records(MurvoCloud::alertZone);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::get<std::string>(kept[0].fields.at("title")), "later");
  EXPECT_EQ(std::get<std::string>(kept[0].fields.at("project")), "shop");

  cloud->send(command("old"));
  // At the prune "old" is 121 seconds old and "new" 0, so a limit of 120 removes just the first.
  now += 121s;
  cloud->send(command("new"));
  cloud->pruneCommands(120s);
  EXPECT_EQ(texts(cloud->fetchCommands(std::nullopt)), std::vector<std::optional<std::string>>{"new"});
}

TEST_P(CloudStore, DeletingNothingSendsNothingAndWhatIsGoneCountsAsDeleted) {
  auto cloud = client();
  // An empty list has to return before any record request. The count below is 0 only because
  // nothing was sent earlier in this test.
  cloud->remove({});
  EXPECT_EQ(database->requests(Request::records), 0);
  cloud->send(command("x"));
  auto id = cloud->fetchCommands(std::nullopt).entries.at(0).id;
  cloud->remove({id});
  // The first id was deleted a line earlier and the second names a zone that does not exist.
  // Neither may throw.
  cloud->remove({id, {"Gone", "nothing"}});
  EXPECT_TRUE(records(MurvoCloud::commandZone).empty());

  // In a mixed batch the missing id is still forgiven but the refused one is not. The caller gets
  // the item's own code, not partialFailure.
  database->failItem("locked", failure(CloudCode::permissionFailure));
  EXPECT_EQ(codeOf([&] { cloud->remove({id, {MurvoCloud::commandZone, "locked"}}); }), CloudCode::permissionFailure);
}

TEST_P(CloudStore, AZoneLostBehindTheClientsBackIsMadeAgainOnce) {
  auto cloud = client();
  cloud->send(command("before"));
  auto first = cloud->fetchCommands(std::nullopt);
  dropZone(MurvoCloud::commandZone);
  // The fetch meets the missing zone, makes the zones again and repeats. The new zone is empty,
  // and the token from the lost one does no harm.
  auto after = cloud->fetchCommands(first.token);
  EXPECT_TRUE(after.entries.empty());
  EXPECT_TRUE(hasZone(MurvoCloud::commandZone));
  // One zone request came from the first send and one from the repair. Each repair below adds one
  // more.
  EXPECT_EQ(database->requests(Request::zones), 2);

  dropZone(MurvoCloud::stateZone);
  cloud->save(snapshot("mac-1"));
  EXPECT_EQ(records(MurvoCloud::stateZone).size(), 1u) << "the write is repeated after the zones came back";
  EXPECT_EQ(database->requests(Request::zones), 3);

  // A partial failure that names a missing zone is repaired the same way; a second failure is passed on.
  database->failNext(Request::records, CloudError(CloudCode::partialFailure, "partial", std::nullopt,
                                                  {failure(CloudCode::zoneNotFound)}));
  // Planned failures are used in order. The partial failure triggers the repair, and this one
  // meets the repeated write, which must be passed on and not repaired or tried again.
  database->failNext(Request::records, failure(CloudCode::quotaExceeded));
  EXPECT_EQ(problemOf([&] { cloud->post(MobileAlert{"t", "b", std::nullopt}); }).kind, Kind::quota);
  EXPECT_EQ(database->requests(Request::zones), 4);
}

TEST_P(CloudStore, AfterDeleteAllOrCloseTheClientNeverMakesZonesAgain) {
  auto cloud = client();
  cloud->save(snapshot("mac-1"));
  cloud->deleteAll();
  for (const char* zone : {MurvoCloud::stateZone, MurvoCloud::commandZone, MurvoCloud::alertZone})
    EXPECT_FALSE(hasZone(zone)) << zone;
  // Each of these would repair a missing zone on a client in normal use, the fetch included. After
  // deleteAll a repair would bring back what was just deleted, so each has to end in zoneNotFound.
  std::vector<std::pair<const char*, std::function<void()>>> operations{
      {"save", [&] { cloud->save(snapshot("mac-1")); }},
      {"fetch", [&] { cloud->fetchCommands(std::nullopt); }},
      {"post",
       [&] {
         cloud->post(MobileAlert{"t", "b", std::nullopt});
       }},
      {"prune", [&] { cloud->pruneAlerts(3600s); }},
  };
  for (const auto& [name, operation] : operations) EXPECT_EQ(codeOf(operation), CloudCode::zoneNotFound) << name;
  EXPECT_FALSE(hasZone(MurvoCloud::stateZone));
  // Uses a new client, which does not know that the zones are gone.
  client()->deleteAll();  // deleting zones that are gone succeeds

  // Closed before its first use, so it may not even make the zones for the first time. None exist
  // here, because deleteAll removed them.
  auto closed = client();
  closed->close();
  EXPECT_EQ(codeOf([&] { closed->save(snapshot("mac-1")); }), CloudCode::zoneNotFound);

  // A closed client still works while it knows its zones, but does not repair a lost one.
  auto open = client();
  // This save makes the zones while the client is still open; the save after close() relies on
  // them.
  open->save(snapshot("mac-1"));
  open->close();
  open->save(snapshot("mac-1"));
  dropZone(MurvoCloud::stateZone);
  EXPECT_EQ(codeOf([&] { open->save(snapshot("mac-1")); }), CloudCode::zoneNotFound);
  EXPECT_FALSE(hasZone(MurvoCloud::stateZone));
}

TEST_P(CloudStore, FailuresOfTheRequestAreThrownUnchanged) {
  auto cloud = client();
  // The first save has to make the zones and fails there. The service's delay of 3 seconds must
  // reach the problem unchanged.
  database->failNext(Request::zones, CloudError(CloudCode::requestRateLimited, "slow down", 3.0));
  EXPECT_EQ(problemOf([&] { cloud->save(snapshot("mac-1")); }), (MurvoCloud::Problem{Kind::rateLimited, 3.0, {}}));
  // Only one of the three zones fails, yet prepare has to throw. An item failure stays in force
  // until it is cleared, whereas failNext applies to one request.
  database->failItem(MurvoCloud::alertZone, failure(CloudCode::badContainer));
  EXPECT_EQ(problemOf([&] { cloud->prepare(); }).kind, Kind::notDeployed) << "the first failed zone is thrown";
  database->clearItemFailures();
  // A failed preparation must not count as done, so this call tries again. It also has to succeed
  // for the steps below: with the zones known, the planned zone failure hits the repair and not
  // the first preparation.
  cloud->prepare();
  database->failNext(Request::changes, failure(CloudCode::networkFailure));
  EXPECT_EQ(problemOf([&] { cloud->fetchCommands(std::nullopt); }).kind, Kind::network);
  // Two failures work together: the missing zone starts the repair, and the repair itself then
  // fails. The caller sees the second one.
  database->failNext(Request::changes, failure(CloudCode::zoneNotFound));
  database->failNext(Request::zones, failure(CloudCode::notAuthenticated));
  EXPECT_EQ(problemOf([&] { cloud->fetchCommands(std::nullopt); }).kind, Kind::notSignedIn)
      << "a failed repair is thrown";
}

TEST_P(CloudStore, TheAlertSubscriptionCarriesTitleBodyAndTheProject) {
  auto cloud = client();
  cloud->subscribeToAlerts();
  cloud->unsubscribeFromAlerts();
  cloud->unsubscribeFromAlerts();  // per-subscription results are not inspected
  // Subscribing after a removal has to work and leave exactly one subscription, stored under its
  // fixed id.
  cloud->subscribeToAlerts();
  if (memory) {
    auto subscriptions = memory->subscriptions();
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions.at("alerts-v1"),
              (CloudSubscription{"alerts-v1", "Alert", "Alerts", "title", "body", {"project"}, "default"}));
  } else {
    // The file holds an array with one object per subscription.
    json stored = json::parse(std::ifstream(folder / "subscriptions.json"));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["desiredKeys"], json::array({"project"}));
  }
}

// The parameter also becomes the end of the test's name, so it must be unique and consist of
// letters, digits or underscores. SetUp treats every value other than "file" as the in-memory
// database.
INSTANTIATE_TEST_SUITE_P(BothDatabases, CloudStore, ::testing::Values("file", "memory"),
                         [](const auto& info) { return info.param; });

// ---- What only one database does ----

TEST(CloudStoreMemory, ThePagesOfAFetchAreFollowedAndAUserDeletionIsNeverRepaired) {
  auto memory = std::make_shared<test::MemoryCloudDatabase>();
  MurvoCloud cloud(memory);
  for (int i = 0; i < 5; ++i) {
    MobileCommand made(MobileCommand::Kind::status, "m", "/p", std::nullopt, std::to_string(i), std::nullopt,
                       std::nullopt, "phone");
    cloud.send(made);
  }
  // Five commands now arrive in pages of 2, 2 and 1, and the client has to join them in order.
  memory->setPageSize(2);
  auto fetched = cloud.fetchCommands(std::nullopt);
  ASSERT_EQ(fetched.entries.size(), 5u);
  EXPECT_EQ(fetched.entries[4].command->text, "4");
  // The token has to come from the last page. One from the first page would deliver the last three
  // commands again.
  EXPECT_TRUE(cloud.fetchCommands(fetched.token).entries.empty());

  // A zone deleted by the user is reported differently from a missing one. The client must respect
  // that decision: the save fails, and no zone is made.
  memory->deleteAsUser();
  MobileSnapshot snapshot("m", "desk", "1.0", MobileDate::now(), MobilePermissions{true, true});
  EXPECT_EQ(problemOf([&] { cloud.save(snapshot); }).kind, Kind::deletedInSettings);
  EXPECT_FALSE(memory->hasZone(MurvoCloud::stateZone));
  MurvoCloud(memory).deleteAll();  // zones the user deleted count as deleted
}

TEST(CloudStoreFile, KeepsItsFilesPrivateAndReadsThemBackAfterARestart) {
  test::TempHome home;
  auto folder = home.path() / "cloud";
  FileCloudDatabase::create(folder);
  std::optional<CloudToken> token;
  {
    // The scope ends the first client and its database, so the second pair below knows only what
    // the files hold.
    MurvoCloud cloud(std::make_shared<FileCloudDatabase>(folder));
    cloud.send(
        MobileCommand(MobileCommand::Kind::status, "m", "/p", std::nullopt, "one", std::nullopt, std::nullopt, "x"));
    // Taken between the two sends, so exactly "two" lies after it.
    token = cloud.fetchCommands(std::nullopt).token;
    cloud.send(
        MobileCommand(MobileCommand::Kind::status, "m", "/p", std::nullopt, "two", std::nullopt, std::nullopt, "x"));
    cloud.subscribeToAlerts();
  }
  // An exact comparison: any right for group or others fails it, as does a missing owner right.
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  int files = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file.path();
  }
  EXPECT_EQ(files, 5) << "three zones, the subscriptions and the lock";

  MurvoCloud restarted(std::make_shared<FileCloudDatabase>(folder));
  // The token goes through its byte form, as it would when kept across a restart.
  auto after = restarted.fetchCommands(MurvoCloud::decodeToken(MurvoCloud::encode(token)));
  ASSERT_EQ(after.entries.size(), 1u) << "a kept token still counts after the restart";
  EXPECT_EQ(after.entries[0].command->text, "two");
  EXPECT_EQ(restarted.fetchCommands(std::nullopt).entries.size(), 2u);
}

TEST(CloudStoreFile, AMissingOpenOrBrokenFolderIsRefusedAndNothingIsOverwritten) {
  test::TempHome home;
  auto folder = home.path() / "cloud";
  // Building the database on a missing folder is allowed. The same object is used again after the
  // folder appears, so it must look at the folder on each call and not remember the first answer.
  FileCloudDatabase database(folder);
  EXPECT_FALSE(FileCloudDatabase::exists(folder));
  EXPECT_EQ(database.accountStatus(), CloudDatabase::Account::noAccount);
  MurvoCloud cloud(std::make_shared<FileCloudDatabase>(folder));
  EXPECT_EQ(problemOf([&] { cloud.prepare(); }).kind, Kind::notSignedIn);
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the store never makes the folder itself";

  FileCloudDatabase::create(folder);
  EXPECT_EQ(database.accountStatus(), CloudDatabase::Account::available);
  // Takes the folder from 0700 to 0750. Read access for the group is enough for both the account
  // status and the client to refuse it.
  std::filesystem::permissions(folder, std::filesystem::perms::group_read | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(problemOf([&] { database.accountStatus(); }).kind, Kind::notDeployed);
  EXPECT_EQ(problemOf([&] { cloud.prepare(); }).kind, Kind::notDeployed);
  // Back to 0700, or the broken file below would be hidden behind the refusal of the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);

  // A zone file that cannot be parsed must lead to a failure and stay as it is. Treating it as an
  // empty zone would overwrite its content.
  home.write("cloud/zone-State.json", "{broken");
  EXPECT_EQ(codeOf([&] { cloud.prepare(); }), CloudCode::serverRejectedRequest);
  EXPECT_EQ(home.read("cloud/zone-State.json"), "{broken");
  // Zone names become part of a file name, so a name that contains a path is refused.
  EXPECT_EQ(codeOf([&] { database.zoneChanges("../State", std::nullopt, std::nullopt); }),
            CloudCode::serverRejectedRequest);
}

// ---- Tokens and problems ----

TEST(CloudStoreTokens, EncodeAndDecodeRoundTripAndGarbageReadsAsNone) {
  CloudToken token{"Commands", "G-1", 42};
  EXPECT_EQ(MurvoCloud::decodeToken(MurvoCloud::encode(token)), token);
  EXPECT_EQ(MurvoCloud::encode(std::nullopt), std::nullopt);
  // In order: no bytes, bytes that are not JSON, an object with a negative change number and no
  // generation, and JSON of the wrong type. Reading them as no token leads to a full fetch instead
  // of an error.
  for (std::optional<std::string> bytes :
       {std::optional<std::string>{}, std::optional<std::string>{"bplist00"},
        std::optional<std::string>{"{\"zone\":\"Commands\",\"change\":-1}"}, std::optional<std::string>{"[]"}})
    EXPECT_EQ(MurvoCloud::decodeToken(bytes), std::nullopt) << bytes.value_or("none");
}

TEST(CloudStoreProblems, EveryFailureMapsToWhatTheUserIsShown) {
  // The table pins the finer rules: a rate limit without a delay waits 30 seconds, one with 45
  // keeps 45; a rejected request counts as not deployed if its text mentions the schema in any
  // letter case; a partial failure takes the kind of its first inner error, here quota before
  // network, and its own text if it has none.
  struct Case {
    CloudError error;
    MurvoCloud::Problem problem;
  } cases[] = {
      {CloudError(CloudCode::requestRateLimited, "x"), {Kind::rateLimited, 30, {}}},
      {CloudError(CloudCode::zoneBusy, "x", 45.0), {Kind::rateLimited, 45, {}}},
      {CloudError(CloudCode::networkUnavailable, "x"), {Kind::network, 0, {}}},
      {CloudError(CloudCode::networkFailure, "x"), {Kind::network, 0, {}}},
      {CloudError(CloudCode::serviceUnavailable, "x"), {Kind::network, 0, {}}},
      {CloudError(CloudCode::notAuthenticated, "x"), {Kind::notSignedIn, 0, {}}},
      {CloudError(CloudCode::accountTemporarilyUnavailable, "x"), {Kind::notSignedIn, 0, {}}},
      {CloudError(CloudCode::quotaExceeded, "x"), {Kind::quota, 0, {}}},
      {CloudError(CloudCode::userDeletedZone, "x"), {Kind::deletedInSettings, 0, {}}},
      {CloudError(CloudCode::badContainer, "x"), {Kind::notDeployed, 0, {}}},
      {CloudError(CloudCode::missingEntitlement, "x"), {Kind::notDeployed, 0, {}}},
      {CloudError(CloudCode::permissionFailure, "x"), {Kind::notDeployed, 0, {}}},
      {CloudError(CloudCode::serverRejectedRequest, "Invalid SCHEMA for type"), {Kind::notDeployed, 0, {}}},
      {CloudError(CloudCode::serverRejectedRequest, "Bad request"), {Kind::other, 0, "Bad request"}},
      {CloudError(CloudCode::partialFailure, "several", std::nullopt,
                  {CloudError(CloudCode::quotaExceeded, "full"), CloudError(CloudCode::networkFailure, "net")}),
       {Kind::quota, 0, {}}},
      {CloudError(CloudCode::partialFailure, "nothing inside"), {Kind::other, 0, "nothing inside"}},
  };
  for (const auto& each : cases)
    EXPECT_EQ(MurvoCloud::problem(std::make_exception_ptr(each.error)), each.problem)
        << each.error.code << " " << each.error.what();
  // An exception that is not a CloudError becomes `other` and keeps its text.
  EXPECT_EQ(MurvoCloud::problem(std::make_exception_ptr(std::runtime_error("disk"))),
            (MurvoCloud::Problem{Kind::other, 0, "disk"}));
}
