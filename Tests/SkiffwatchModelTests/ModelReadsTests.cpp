/*
 * Checks how records from the home's files become the data the model works with. The first test
 * covers the maps keyed by session id and project path, the second the fast read of sessions, live
 * records, statuses and inbox, the third the slow read of project folders and their documents. The
 * last two write real files into a temporary home, which must exist before a store is used.
 */
#include "Skiffwatch/Model/ModelReads.hpp"

#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Stores.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

const std::chrono::sys_seconds base{std::chrono::sys_days{std::chrono::year{2025} / 6 / 2} + 12h};

LiveRecord liveWithMessage(std::string id, std::string message, std::chrono::sys_seconds updated) {
  LiveRecord l;
  l.sessionId = std::move(id);
  l.projectPath = "/r/p";
  l.projectName = "p";
  l.message = std::move(message);
  l.updatedAt = updated;
  return l;
}

TEST(ModelReads, DuplicateKeysKeepTheLaterUpdateAndOnATieTheLaterRecord) {
  // The newer "a" stands first, so simply letting later entries overwrite would yield "old". The
  // two "b" records share one time, and there the position decides.
  auto lives = livesById({liveWithMessage("a", "new", base + 5s), liveWithMessage("a", "old", base),
                          liveWithMessage("b", "first", base), liveWithMessage("b", "second", base)});
  EXPECT_EQ(lives.at("a").message, "new");
  EXPECT_EQ(lives.at("b").message, "second");
  ProjectStatus x, y;
  x.projectPath = y.projectPath = "/r/p";
  x.title = "x";
  y.title = "y";
  x.updatedAt = base + 1s;
  y.updatedAt = base;
  EXPECT_EQ(statusesByPath({x, y}).at("/r/p").title, "x");
}

TEST(ModelReads, FastDataReadsTheStoresOfTheHome) {
  test::TempHome home;
  test::ScopedEnv env;
  // In demo mode a registry entry counts without a process test, so pid 4242 need not be running.
  env.set("WAYFELL_DEMO", "1");
  // The statusUpdatedAt of 1748865600000 ms is `base`, 2 June 2025 at 12:00 UTC.
  home.write(
      ".claude/sessions/4242.json",
      R"({"pid":4242,"sessionId":"s1","cwd":"/r/p","status":"busy","kind":"interactive","statusUpdatedAt":1748865600000})");
  LiveStore::save(liveWithMessage("s1", "hello", base));
  ProjectStatus st(ProjectRef{"p", "/r/p"}, base);
  StatusStore::save(st);
  InboxStore::add("note", ProjectRef{"p", "/r/p"});
  Instant now = toInstant(base);
  // Metrics and inbox counts are read on request only. Unrequested they stay unset, which differs
  // from being empty.
  FastData plain = readFastData({}, now);
  ASSERT_EQ(plain.sessions.size(), 1u);
  EXPECT_EQ(plain.sessions[0].sessionId, "s1");
  EXPECT_EQ(plain.lives.at("s1").message, "hello");
  EXPECT_EQ(plain.statuses.count("/r/p"), 1u);
  EXPECT_FALSE(plain.metrics);
  EXPECT_FALSE(plain.inboxCounts);
  FastData full = readFastData({true, true}, now);
  ASSERT_TRUE(full.inboxCounts);
  EXPECT_EQ(full.inboxCounts->at(ProjectRef{"p", "/r/p"}.key()), 1u);
  ASSERT_TRUE(full.metrics);
}

TEST(ModelReads, SlowDataFindsFoldersPlansAndDocumentsAndPrunesOldRecords) {
  test::TempHome home;
  auto root = home.path() / "code";
  // Two open tasks and one ticked: only the open ones may come back as the fallback, in file
  // order.
  home.write("code/alpha/GEPLANTE-AENDERUNGEN.md", "# Plan\n\n## Offen\n\n- [ ] first\n- [ ] second\n- [x] done\n");
  home.write("code/beta/CHANGELOG.md", "# Changes\n");
  home.write("code/.hidden/x", "");
  // A record 40 days old is past the age that the slow read keeps, so reading also deletes it from
  // the store.
  auto old = liveWithMessage("gone", "", currentTime() - std::chrono::days(40));
  LiveStore::save(old);
  WayfellConfig config;
  config.projectRoots = {root.string()};
  // The second argument names the known projects. Both folders are listed, but documents are
  // looked up for beta alone.
  SlowData data = readSlowData(config, {(root / "beta").string()}, toInstant(currentTime()));
  std::vector<std::string> names;
  for (const auto& folder : data.folders) names.push_back(folder.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(data.facts.docs.at((root / "beta").string()).changelog, (root / "beta" / "CHANGELOG.md").string());
  EXPECT_EQ(data.facts.docs.count((root / "alpha").string()), 0u);  // not known: no status, session or recent activity
  EXPECT_EQ(LiveStore::load("gone"), std::nullopt);

  // Now alpha is the known one, so its plan is read.
  SlowData withAlpha = readSlowData(config, {(root / "alpha").string()}, toInstant(currentTime()));
  EXPECT_EQ(withAlpha.facts.fallback.at((root / "alpha").string()), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
