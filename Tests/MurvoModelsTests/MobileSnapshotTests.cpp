/*
 * Tests the snapshot that bundles projects, usage and machines, together with the date type its
 * records use. One full document is decoded, re-encoded and damaged at single points, which shows
 * that values survive a round trip and that one bad part rejects the whole. Dates depend on the
 * DateEpoch passed in: seconds since 2001 by default, seconds since 1970, or ISO text. Writer and
 * reader must use the same one, because a number does not tell which start it counts from. The
 * last test checks the date conversions by themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModelsTests/WireChecks.hpp"

namespace murvo {
namespace {

using nlohmann::json;

// A snapshot as a Mac with one server would send it, dates in seconds since 2001.
const json snapshotDocument = json::parse(R"({
  "version": 1, "macId": "mac-1", "macName": "Studio", "appVersion": "0.17.0", "sentAt": 760000000.25,
  "userName": "Ada",
  "projects": [{"id": "/home/ada/app", "name": "app", "state": "working", "nextSteps": [], "links": [],
                "todos": [], "jobs": [], "sessions": [{"id": "s1", "state": "working", "since": 759999000}]}],
  "folders": [{"name": "app", "path": "/home/ada/app", "machine": "mac-1"},
              {"name": "api", "path": "srv-5D7C:/srv/api", "machine": "srv-5D7C"}],
  "profiles": [{"id": "", "title": "Standard"}, {"id": "fast", "title": "Fast"}],
  "defaultProfile": "fast",
  "usage": [{"key": "five_hour", "label": "5h", "usedPercent": 23.7, "resetsAt": 760010000, "fullAt": 760005000}],
  "usageUpdatedAt": 759999900,
  "today": {"minutes": 95, "tokens": 1200000,
            "projects": [{"name": "app", "minutes": 60, "tokens": 900000, "prompts": 14}],
            "week": [{"day": "2025-02-01", "minutes": 30, "tokens": 1000}, {"day": "2025-02-02", "minutes": 95,
                      "tokens": 1200000}]},
  "results": [{"id": "0F8E2C1A-1B2C-4D3E-8F90-A1B2C3D4E5F6", "ok": true, "message": "Gestartet", "at": 759999950}],
  "permissions": {"startStop": true, "replies": false},
  "machines": [{"id": "mac-1", "name": "Studio", "kind": "mac", "connected": true},
               {"id": "srv-5D7C", "name": "build box", "kind": "server", "via": "mac-1", "connected": false,
                "tmux": true}]
})");

TEST(MobileSnapshotRecords, EachRecordKnowsItsRequiredAndOptionalKeys) {
  test::expectKeys<MobileSnapshot>(snapshotDocument,
                                   {"version", "macId", "macName", "appVersion", "sentAt", "projects", "folders",
                                    "profiles", "defaultProfile", "usage", "results", "permissions"},
                                   {"userName", "usageUpdatedAt", "today", "machines"});
  test::expectKeys<MobilePermissions>(snapshotDocument["permissions"], {"startStop", "replies"}, {});
  // The second machine is used because it carries via and tmux, which the first lacks.
  test::expectKeys<MobileMachine>(snapshotDocument["machines"][1], {"id", "name", "kind", "connected"},
                                  {"via", "tmux"});
  test::expectKeys<MobileFolder>(snapshotDocument["folders"][1], {"name", "path"}, {"machine"});
  test::expectKeys<MobileProfile>(snapshotDocument["profiles"][1], {"id", "title"}, {});
  test::expectKeys<MobileLimit>(snapshotDocument["usage"][0], {"key", "label", "usedPercent"}, {"resetsAt", "fullAt"});
  test::expectKeys<MobileToday>(snapshotDocument["today"], {"minutes", "tokens", "projects", "week"}, {});
  test::expectKeys<MobileDayProject>(snapshotDocument["today"]["projects"][0], {"name", "minutes", "tokens", "prompts"},
                                     {});
  test::expectKeys<MobileDay>(snapshotDocument["today"]["week"][0], {"day", "minutes", "tokens"}, {});
}

TEST(MobileSnapshotRecords, HandWrittenSnapshotDecodesToItsValues) {
  const auto snapshot = MobileSnapshot::fromJSON(snapshotDocument);
  EXPECT_EQ(snapshot.sentAt, MobileDate::sinceReference(760000000.25));
  EXPECT_EQ(snapshot.userName, "Ada");
  EXPECT_EQ(snapshot.projects[0].sessions[0].since, MobileDate::sinceReference(759999000));
  EXPECT_EQ(snapshot.folders[1], (MobileFolder{"api", "srv-5D7C:/srv/api", "srv-5D7C"}));
  EXPECT_EQ(snapshot.profiles[0], (MobileProfile{"", "Standard"}));
  EXPECT_EQ(snapshot.usage[0].usedPercent, 23.7);
  EXPECT_EQ(snapshot.usage[0].fullAt, MobileDate::sinceReference(760005000));
  EXPECT_EQ(snapshot.today->week.back(), (MobileDay{"2025-02-02", 95, 1200000}));
  EXPECT_EQ(snapshot.today->projects[0].prompts, 14);
  EXPECT_EQ(snapshot.results[0].id, "0F8E2C1A-1B2C-4D3E-8F90-A1B2C3D4E5F6");
  EXPECT_EQ(snapshot.permissions, (MobilePermissions{true, false}));
  ASSERT_TRUE(snapshot.machines);
  EXPECT_EQ((*snapshot.machines)[1],
            (MobileMachine{"srv-5D7C", "build box", MobileMachine::Kind::server, "mac-1", false, true}));
}

TEST(MobileSnapshotRecords, InitialisedSnapshotHasDefaultsAndNoOptionalKeys) {
  const MobileSnapshot snapshot("m", "Mac", "0.17.0", MobileDate::sinceReference(700000000), {false, true});
  // Compares the exact text. nlohmann keeps object keys sorted, which fixes their order, and
  // writes a whole double with .0, as in sentAt. The permissions are given as startStop, then
  // replies, but come out alphabetically.
  EXPECT_EQ(encode(snapshot),
            R"({"appVersion":"0.17.0","defaultProfile":"","folders":[],"macId":"m","macName":"Mac",)"
            R"("permissions":{"replies":true,"startStop":false},"profiles":[],"projects":[],"results":[],)"
            R"("sentAt":700000000.0,"usage":[],"version":1})");
}

TEST(MobileSnapshotRecords, RoundTripsThroughBothChannels) {
  const auto snapshot = MobileSnapshot::fromJSON(snapshotDocument);
  for (const auto epoch : {DateEpoch::since2001, DateEpoch::since1970}) {
    EXPECT_EQ(decode<MobileSnapshot>(encode(snapshot, epoch), epoch), snapshot);
  }
  const auto unixDocument = snapshot.toJSON(DateEpoch::since1970);
  // 978307200 seconds lie between the starts of 1970 and 2001, so 760000000.25 becomes
  // 1738307200.25. The shift must reach dates in nested records too, hence the checks on usage and
  // results.
  EXPECT_EQ(unixDocument["sentAt"], 760000000.25 + 978307200);
  EXPECT_EQ(unixDocument["usage"][0]["resetsAt"], 760010000 + 978307200);
  EXPECT_EQ(unixDocument["results"][0]["at"], 759999950 + 978307200);
}

TEST(MobileSnapshotRecords, OtherChannelsDatesReadThirtyOneYearsLate) {
  const auto snapshot = MobileSnapshot::fromJSON(snapshotDocument);
  // Nothing throws here: a count from 1970 is a valid count from 2001 as well, only 11323 days
  // later. A wrong epoch thus shows up as a wrong date and not as an error.
  const auto misread = MobileSnapshot::fromJSON(snapshot.toJSON(DateEpoch::since1970), DateEpoch::since2001);
  EXPECT_EQ(misread.sentAt.secondsSinceReference() - snapshot.sentAt.secondsSinceReference(), 978307200.0);
}

TEST(MobileSnapshotRecords, TheHarnessFileWritesDatesAsISOTextInWholeSeconds) {
  const auto snapshot = MobileSnapshot::fromJSON(snapshotDocument);
  // Of the 760000000 seconds, 759974400 make 8796 full days, which leads to 31 January 2025; the
  // remaining 25600 are 7 h 6 min 40 s. The reset time lies 10000 seconds later, the result 50
  // seconds earlier.
  const auto document = snapshot.toJSON(DateEpoch::iso8601);
  // 760000000.25 seconds after 2001 began; the quarter second is dropped.
  EXPECT_EQ(document["sentAt"], "2025-01-31T07:06:40Z");
  EXPECT_EQ(document["usage"][0]["resetsAt"], "2025-01-31T09:53:20Z");
  EXPECT_EQ(document["results"][0]["at"], "2025-01-31T07:05:50Z");
  const auto read = MobileSnapshot::fromJSON(document, DateEpoch::iso8601);
  EXPECT_EQ(read.sentAt, MobileDate::sinceReference(760000000));
  EXPECT_EQ(read.results.at(0).at, MobileDate::sinceReference(759999950));
  // Read with this rule, a number is no date, and a date text needs its exact form.
  EXPECT_ANY_THROW(MobileSnapshot::fromJSON(snapshot.toJSON(), DateEpoch::iso8601));
  auto fractional = document;
  fractional["sentAt"] = "2025-01-31T07:06:40.250Z";
  EXPECT_ANY_THROW(MobileSnapshot::fromJSON(fractional, DateEpoch::iso8601));
  // Times beyond what the text holds are written at its ends.
  EXPECT_EQ(MobileDate::sinceUnix(1e300).toJSON(DateEpoch::iso8601), "9999-12-31T23:59:59Z");
  EXPECT_EQ(MobileDate::sinceUnix(-1e300).toJSON(DateEpoch::iso8601), "0001-01-01T00:00:00Z");
}

TEST(MobileSnapshotRecords, VersionIsReadButNotChecked) {
  auto document = snapshotDocument;
  // Decoding accepts another version, so any decision about it is left to the caller. Writing the
  // record again reproduces the document in full, since every key in it is known and nlohmann
  // treats 759999900 and 759999900.0 as equal.
  document["version"] = 2;
  EXPECT_EQ(MobileSnapshot::fromJSON(document).version, 2);
  EXPECT_EQ(MobileSnapshot::fromJSON(document).toJSON(), document);
}

TEST(MobileSnapshotRecords, ABadPartFailsTheWholeSnapshot) {
  // Each entry replaces one value through its pointer: an unknown name, null for a required list,
  // text for a number, a fraction for a whole number, text for a boolean. An optional parent does
  // not soften this: machines and today may be missing, but if present they must be valid.
  const std::vector<std::pair<json::json_pointer, json>> cases{
      {"/machines/0/kind"_json_pointer, "laptop"},  {"/projects/0/sessions"_json_pointer, nullptr},
      {"/usage/0/usedPercent"_json_pointer, "23%"}, {"/today/week/0/tokens"_json_pointer, 1.5},
      {"/results/0/ok"_json_pointer, "yes"},
  };
  for (const auto& [pointer, value] : cases) {
    auto document = snapshotDocument;
    document[pointer] = value;
    EXPECT_THROW(MobileSnapshot::fromJSON(document), DecodingError) << pointer.to_string();
  }
}

TEST(MobileSnapshotRecords, SameContentIgnoresOnlyTheSendingTime) {
  const auto first = MobileSnapshot::fromJSON(snapshotDocument);
  auto second = first;
  // second differs in sentAt alone. The later variants are copied from it, so each has another
  // sending time plus one real change, and sameContent must react just to the latter.
  second.sentAt = MobileDate::sinceReference(first.sentAt.secondsSinceReference() + 1);
  EXPECT_TRUE(first.sameContent(second));
  EXPECT_NE(first, second);

  auto withResult = second;
  withResult.results.push_back({"id-2", false, "Zu alt", second.sentAt});
  EXPECT_FALSE(first.sameContent(withResult));
  EXPECT_NE(first, withResult);

  auto movedSince = second;
  // A millisecond is enough to count as a change; near 760 million a double still resolves about a
  // ten-millionth of a second.
  movedSince.projects[0].sessions[0].since = MobileDate::sinceReference(759999000.001);
  EXPECT_FALSE(first.sameContent(movedSince));

  auto otherPercent = second;
  otherPercent.usage[0].usedPercent = 23.8;
  EXPECT_FALSE(first.sameContent(otherPercent));
}

TEST(MobileSnapshotRecords, NonFiniteNumbersNeverReachTheWire) {
  // Required values are replaced, optional ones dropped: the NaN in sentAt becomes 0 and the
  // infinite usedPercent the largest finite double, while resetsAt and usageUpdatedAt are left out
  // and read back as nullopt.
  MobileSnapshot snapshot("m", "Mac", "0.17.0", MobileDate::sinceReference(std::nan("")), {true, true});
  snapshot.usage.push_back({"five_hour", "5h", std::numeric_limits<double>::infinity(),
                            MobileDate::sinceReference(std::nan("")), std::nullopt});
  snapshot.usageUpdatedAt = MobileDate::sinceReference(-std::numeric_limits<double>::infinity());
  const auto text = encode(snapshot);
  // No name or label in this snapshot contains the word, so finding it would mean that a value was
  // written as null.
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  const auto back = decode<MobileSnapshot>(text);
  EXPECT_EQ(back.sentAt, MobileDate::sinceReference(0));
  EXPECT_EQ(back.usage[0].usedPercent, std::numeric_limits<double>::max());
  EXPECT_EQ(back.usage[0].resetsAt, std::nullopt);
  EXPECT_EQ(back.usageUpdatedAt, std::nullopt);
}

TEST(MobileSnapshotRecords, MachinesFoldersAndProfilesHashOverAllFields) {
  const MobileMachine mac{"m", "Mac", MobileMachine::Kind::mac, std::nullopt, true, std::nullopt};
  auto disconnected = mac;
  disconnected.connected = false;
  // disconnected differs from mac in one flag. The set drops the repeated mac only if equal values
  // also hash equally, so the hash may use no field that == ignores.
  EXPECT_EQ((std::unordered_set<MobileMachine>{mac, mac, disconnected}).size(), 2u);
  EXPECT_EQ((std::unordered_set<MobileFolder>{{"a", "/a", {}}, {"a", "/a", {}}, {"a", "/a", "m"}}).size(), 2u);
  EXPECT_EQ((std::unordered_set<MobileProfile>{{"", "Standard"}, {"", "Standard"}}).size(), 1u);
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

TEST(MobileDates, CountFromTheStartOf2001) {
  using namespace std::chrono;
  // Converts implicitly from a chrono time point, which counts from 1970: one day past the offset
  // is 86400 seconds after 2001 began.
  const MobileDate fromRecord = sys_seconds(seconds(978307200 + 86400));
  EXPECT_EQ(fromRecord, MobileDate::sinceReference(86400));
  EXPECT_EQ(fromRecord.secondsSinceUnix(), 978307200.0 + 86400);
  EXPECT_EQ(MobileDate::sinceUnix(978307200.5), MobileDate::sinceReference(0.5));
  // Finer time points keep their fraction: 978307200250 ms is 0.25 s after the start of 2001.
  const MobileDate fromMilliseconds = sys_time<milliseconds>(milliseconds(978307200250));
  EXPECT_EQ(fromMilliseconds.toJSON(), 0.25);
  EXPECT_EQ(fromMilliseconds.toJSON(DateEpoch::since1970), 978307200.25);
}

}  // namespace
}  // namespace murvo
