/*
 * Checks the AppModel as a whole: what it reads at construction, what each tick brings up to date,
 * how server states and local data are merged, and when it must leave files alone. Files,
 * preferences or environment are prepared before make(), since the constructor reads them. After
 * that tick() moves the model one step on, settle() waits for its background work, and `links` and
 * `neighbours` play the servers and the desktop around it. Limits are tested by moving `clock`,
 * and a ChangeCounter created after the model counts only what is announced from then on.
 */
#include "ModelFixture.hpp"

#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/Paths.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <future>
#include <utility>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using Value = AppModel::Value;
using test::ChangeCounter;

class AppModelTest : public ::testing::Test, public test::ModelFixture {};

TEST_F(AppModelTest, ConstructionReadsPreferencesConfigurationAndTheFirstData) {
  {
    // The block ends the life of `prefs` before the model is made. Destroying a QSettings writes
    // its values to the file, which the model then reads.
    QSettings prefs(preferencesFile(), QSettings::IniFormat);
    prefs.setValue("panelMode", "narrow");
    // Stored the other way round from the model's value: collapsed true means that pausedOpen() is
    // false.
    prefs.setValue("pausedCollapsed", true);
    prefs.setValue("collapsedCards", QStringList{"/a", "/b"});
    prefs.setValue("machineFilter", "local");
  }
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  // The file is there only to make the folder exist, so that the slow refresh finds it among all
  // folders. The status saved next is what puts alpha on the project list.
  home.write("code/alpha/.keep", "");
  StatusStore::save(status(root() + "/alpha", ProjectPhase::waiting));
  auto model = make();
  EXPECT_EQ(model->panel().mode(), PanelMode::narrow);
  EXPECT_FALSE(model->panel().pausedOpen());
  EXPECT_FALSE(model->panel().onlyActive());
  EXPECT_EQ(model->panel().collapsedCards(), (std::set<std::string>{"/a", "/b"}));
  EXPECT_EQ(model->panel().machineFilter(), "local");
  // The sheet and onlyActive() are not among the stored values, so they show the defaults.
  EXPECT_EQ(model->panel().sheet(), Sheet::projects);
  EXPECT_EQ(model->settings().config().projectRoots, std::vector<std::string>{root()});
  EXPECT_EQ(model->panel().calendarDay(), TranscriptIndex::dayKey(seconds()));
  ASSERT_EQ(model->projects().items().size(), 1u);
  EXPECT_EQ(model->projects().items()[0].id, root() + "/alpha");
  ASSERT_EQ(model->projects().allFolders().size(), 1u);  // the first slow refresh has come back
  EXPECT_EQ(model->projects().allFolders()[0].name, "alpha");
  EXPECT_FALSE(model->settings().integrationInstalled());
}

TEST_F(AppModelTest, TheFirstReadBegunBeforeTheModelIsTheOneItShows) {
  env.set("WAYFELL_DEMO", "1");
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  registry(3999001, "s1", root() + "/alpha", "busy");
  std::future<FastData> firstRead = startFirstFastRead();
  // The read has to be finished before the session file goes, or it might miss the session as
  // well.
  firstRead.wait();
  // Ended after that read: a model reading again would show no session.
  std::filesystem::remove(home.path() / ".claude/sessions/3999001.json");
  AppModelOptions withRead = options();
  // A future can only be moved, so the options, and the model after them, take over the one
  // result.
  withRead.firstRead = std::move(firstRead);
  AppModel model(std::move(withRead));
  settle(model);
  ASSERT_EQ(model.projects().items().size(), 1u);
  ASSERT_EQ(model.projects().items()[0].sessions.size(), 1u);
  EXPECT_EQ(model.projects().items()[0].sessions[0].id, "s1");
}

TEST_F(AppModelTest, PreferenceBackedValuesStoreOnEveryAssignment) {
  auto model = make();
  ChangeCounter changes(*model);
  model->panel().setFlyout("/p");
  model->panel().setMode(PanelMode::wide);  // the current value: still stored, still clears the flyout
  EXPECT_EQ(model->panel().flyout(), std::nullopt);
  // Two toggles end where they began, yet each is announced and stored. The key therefore exists
  // in the file although the set is empty.
  model->panel().toggleCollapsed("/x");
  model->panel().toggleCollapsed("/x");
  EXPECT_TRUE(model->panel().collapsedCards().empty());
  EXPECT_EQ(changes[Value::collapsedCards], 2);
  model->panel().setOnlyActive(true);
  model->panel().setPausedOpen(false);
  model->panel().setMachineFilter("S");
  // Without a filter the key is removed, not stored as an empty value, so the next start has none.
  model->panel().setMachineFilter(std::nullopt);
  // Opened only now, to read what the model has written. An INI file holds text, which is why the
  // switches are compared with "true".
  QSettings prefs(preferencesFile(), QSettings::IniFormat);
  EXPECT_EQ(prefs.value("panelMode").toString(), "wide");
  EXPECT_EQ(prefs.value("onlyActive").toString(), "true");
  EXPECT_EQ(prefs.value("pausedCollapsed").toString(), "true");
  EXPECT_FALSE(prefs.contains("machineFilter"));
  EXPECT_TRUE(prefs.contains("collapsedCards"));
  // The first model is gone before the next is built, so the second one can know the values only
  // from the file.
  model.reset();
  auto next = make();
  EXPECT_TRUE(next->panel().onlyActive());
  EXPECT_FALSE(next->panel().pausedOpen());
  EXPECT_EQ(next->panel().machineFilter(), std::nullopt);
}

// While the machine filter names this computer the shown items are a list of their own: it follows every change
// of the project list, and the filter going shows the whole list again.
TEST_F(AppModelTest, TheItemsOfTheFilteredMachineFollowTheProjectList) {
  // The server is configured so that the filter "S" names a known machine. It never connects and
  // therefore has no projects.
  configure([&](WayfellConfig& c) {
    c.projectRoots = {root()};
    c.servers = {ServerConfig{"S", "dev-box", "", true, true}};
  });
  StatusStore::save(status(root() + "/alpha", ProjectPhase::waiting));
  auto model = make();
  // Sorted, because the order of the list does not matter here, only which projects are in it.
  auto shownIds = [&] {
    std::vector<std::string> ids;
    for (const ProjectItem& item : model->projects().shownItems()) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  model->panel().setMachineFilter(std::string("local"));
  EXPECT_EQ(shownIds(), std::vector<std::string>{root() + "/alpha"});
  // Saved while the filter is active. The tick reads it into the project list, and the separate
  // list of the filtered machine has to follow without the filter being set again.
  StatusStore::save(status(root() + "/beta", ProjectPhase::waiting));
  tick(*model);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{root() + "/alpha", root() + "/beta"}));
  model->panel().setMachineFilter(std::string("S"));
  EXPECT_TRUE(shownIds().empty()) << "no project of the server";
  model->panel().setMachineFilter(std::nullopt);
  EXPECT_EQ(shownIds().size(), 2u);
}

TEST_F(AppModelTest, WrapUpPhaseChangesAreLoggedOnce) {
  auto model = make();
  WrapUp wrapUp{WrapUp::Phase::confirming(clock + 4s), "s1", 10, "/dev/pts/3", "alpha", std::nullopt};
  // Drops what construction has logged, so that the counts below start at zero.
  logLines.clear();
  model->wrapUps().set({{"s1", wrapUp}});
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_EQ(logLines[0].rfind("Wayfell: alpha \u2192 confirming(until: ", 0), 0u);
  model->wrapUps().set({{"s1", wrapUp}});
  EXPECT_EQ(logLines.size(), 1u);
  // Another phase is logged, and so is the same phase with another time, as the next step shows: 1
  // + 1 + 1 = 3 lines. Setting an equal value or removing the entry adds none.
  wrapUp.phase = WrapUp::Phase::documenting(clock);
  model->wrapUps().set({{"s1", wrapUp}});
  wrapUp.phase = WrapUp::Phase::documenting(clock + 1s);
  model->wrapUps().set({{"s1", wrapUp}});
  EXPECT_EQ(logLines.size(), 3u);
  model->wrapUps().set({});
  EXPECT_EQ(logLines.size(), 3u);
}

TEST_F(AppModelTest, TheTickDrivesNeighboursAndLoadsMetricsAndNotesOnTheirTicks) {
  configure([&](WayfellConfig& c) { c.servers = {ServerConfig::create("build.example", "Build")}; });
  // The id is given when the server is created, so it is read back from the saved configuration.
  std::string serverId = WayfellConfig::load().servers.at(0).id;
  SessionMetrics metrics{"s1", std::string("Opus"), 40.0, 1000, seconds()};
  MetricsStore::save(metrics, seconds());
  InboxStore::add("remember", ProjectRef{"alpha", "/x/alpha"});
  auto model = make();
  EXPECT_EQ(model->details().metrics().count("s1"), 1u) << "known from the start, for the first alert check";
  // Saved after construction, so in contrast to s1 it can only come in by a tick.
  MetricsStore::save(SessionMetrics{"s2", std::string("Opus"), 50.0, 1000, seconds()}, seconds());
  neighbours.calls.clear();
  // The first tick calls the neighbours in this fixed order but does not load metrics: s2 is still
  // unknown after it.
  tick(*model);
  EXPECT_EQ(model->tickCount(), 1);
  EXPECT_EQ(model->details().metrics().count("s2"), 0u);
  EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"mobile", "relay", "restore", "detached"}));
  EXPECT_TRUE(model->remote().server(serverId).has_value());
  // The second tick loads the metrics, but not the notes yet. These are there after two more, on
  // the fourth.
  tick(*model);
  EXPECT_EQ(model->details().metrics().count("s2"), 1u);
  EXPECT_TRUE(model->details().inboxCounts().empty());
  tick(*model, 2);
  EXPECT_EQ(model->tickCount(), 4);
  EXPECT_EQ(model->details().inboxCounts().at(ProjectRef{"alpha", "/x/alpha"}.key()), 1u);
}

TEST_F(AppModelTest, IndexingRunsAfterItsAgeOnEachTabAndWritesTheIndexFile) {
  auto model = make();
  ChangeCounter changes(*model);
  // A finished index run announces the index once, so this count is the number of runs.
  auto runs = [&] { return changes[Value::index]; };
  tick(*model);
  EXPECT_EQ(runs(), 1);  // the last run lies in the distant past
  EXPECT_TRUE(std::filesystem::exists(home.dataDir() / "transcript-index.json"));
  ASSERT_TRUE(model->history().index());
  EXPECT_EQ(model->history().indexProgress(), std::nullopt);
  // The age must be greater than 900 s: at exactly 900 nothing runs, one second later it does.
  clock += 900s;
  tick(*model);
  EXPECT_EQ(runs(), 1);
  clock += 1s;
  tick(*model);
  EXPECT_EQ(runs(), 2);
  model->panel().setSheet(Sheet::calendar);  // switching to the calendar runs at once
  settle(*model);
  EXPECT_EQ(runs(), 3);
  EXPECT_GE(changes[Value::usageHistory], 1);
  // On the calendar the limit is 120 s instead of 900, again exclusive: 120 s are not enough, 121
  // are.
  clock += 120s;
  tick(*model);
  EXPECT_EQ(runs(), 3);
  clock += 1s;
  tick(*model);
  EXPECT_EQ(runs(), 4);
}

TEST_F(AppModelTest, DemoModeNeverIndexes) {
  env.set("WAYFELL_DEMO", "1");
  auto model = make();
  ChangeCounter changes(*model);
  tick(*model);
  // The usage sheet still loads its history in demo mode; only the index run is left out, and with
  // it the index file.
  model->panel().setSheet(Sheet::usage);
  settle(*model);
  EXPECT_EQ(changes[Value::index], 0);
  EXPECT_EQ(changes[Value::usageHistory], 1);
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "transcript-index.json"));
}

TEST_F(AppModelTest, SlowRefreshRunsAfter45Seconds) {
  auto model = make();
  ChangeCounter changes(*model);
  // The limit is exclusive: 45 s after construction nothing is refreshed, at 46 s the folders are
  // read.
  clock += 45s;
  tick(*model);
  EXPECT_EQ(changes[Value::allFolders], 0);
  clock += 1s;
  tick(*model);
  EXPECT_EQ(changes[Value::allFolders], 1);
}

TEST_F(AppModelTest, ATouchedStatusFileShowsWithinOneTickAndAnUnchangedListIsNotRepublished) {
  env.set("WAYFELL_DEMO", "1");
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  registry(3999001, "s1", root() + "/alpha", "busy");
  auto model = make();
  ChangeCounter changes(*model);
  // Two ticks read the same data as construction did, so the list is not announced again.
  tick(*model, 2);
  EXPECT_EQ(changes[Value::items], 0);
  // The status belongs to the project that already shows the busy session. The item gets the new
  // title and still counts as working because of that session.
  ProjectStatus st = status(root() + "/alpha", ProjectPhase::active);
  st.title = "Shipping";
  StatusStore::save(st);
  tick(*model);
  EXPECT_EQ(changes[Value::items], 1);
  ASSERT_EQ(model->projects().items().size(), 1u);
  EXPECT_EQ(model->projects().items()[0].status->title, "Shipping");
  EXPECT_EQ(model->projects().items()[0].displayState(), DisplayState::working);
}

TEST_F(AppModelTest, UsageTakesTheNewestSnapshotAndTheLocalOneOnATie) {
  auto limit = [&](double percent) { return UsageLimit{"five_hour", "5h", percent, std::nullopt, seconds()}; };
  UsageStore::merge({limit(20)}, seconds());
  auto model = make();
  ASSERT_TRUE(model->history().usage());
  // Taken from the model and not from the clock, so that the server's snapshot below can have
  // exactly the same time.
  auto localTime = model->history().usage()->updatedAt;
  FeedState state;
  state.usage = UsageSnapshot{{limit(70)}, localTime};
  // The server must be known and have said hello before its state is sent; the other tests with
  // servers keep the same order.
  model->remote().sync({ServerConfig{"S", "dev-box", "", true, true}});
  links.hello("dev-box");
  links.state("dev-box", state);
  // At equal times the local 20 % stays. One second newer is enough for the server's 70 %.
  EXPECT_EQ(model->history().usage()->limits.at(0).usedPercent, 20);
  state.usage->updatedAt = localTime + 1s;
  links.state("dev-box", state);
  EXPECT_EQ(model->history().usage()->limits.at(0).usedPercent, 70);
  // Both sources go: the local file is deleted and the server's connection ends. After the next
  // tick no usage is left, not even the last value shown.
  std::filesystem::remove(home.dataDir() / "usage.json");
  links.exit("dev-box", 255, "Connection reset");
  tick(*model);
  EXPECT_EQ(model->history().usage(), std::nullopt);
}

TEST_F(AppModelTest, NoteCountsOfLocalAndServerProjects) {
  InboxStore::add("one", ProjectRef{"alpha", "/x/alpha"});
  auto model = make();
  // Notes are loaded on the fourth tick, so fewer would leave the count at 0.
  tick(*model, 4);
  ProjectItem local;
  local.id = local.path = "/x/alpha";
  local.name = "alpha";
  EXPECT_EQ(model->details().inboxCount(local), 1u);
  ProjectItem remote;
  // Same name as the local project but another place. A note belongs to name and path together, so
  // the local one must not be counted here.
  remote.id = remote.path = "srv-S:/home/u/alpha";
  remote.name = "alpha";
  EXPECT_EQ(model->details().inboxCount(remote), 0u);  // the local note is not the server's
  FeedState state;
  // The server knows its project by its own path, without the prefix "srv-S:". The count is found
  // only if the prefix is taken off before the key is formed.
  state.inbox[ProjectRef{"alpha", "/home/u/alpha"}.key()] = 3;
  model->remote().sync({ServerConfig{"S", "dev-box", "", true, true}});
  links.hello("dev-box");
  links.state("dev-box", state);
  EXPECT_EQ(model->details().inboxCount(remote), 3u);
}

TEST_F(AppModelTest, ServerStatesComingTogetherJoinTheListInOneChangeWithTheNewestOfEach) {
  auto model = make();
  // Both servers report the same session id and path on purpose: only the prefix of the project id
  // keeps their projects apart. `busy` decides whether the session shows as working or waiting.
  auto state = [&](bool busy) {
    FeedState state;
    state.sessions.push_back(FeedSession(7, "s1", "/srv/app", ProjectRef{"app", "/srv/app"}, busy, seconds(),
                                         std::nullopt, std::nullopt, std::nullopt, true));
    return state;
  };
  auto sessionState = [&](const std::string& id) -> std::optional<LiveState> {
    for (const ProjectItem& item : model->projects().items())
      if (item.id == id) return item.sessions.at(0).state;
    return std::nullopt;
  };
  model->remote().sync({ServerConfig{"S", "dev-box", "", true, true}, ServerConfig{"T", "build-box", "", true, true}});
  links.hello("dev-box");
  links.hello("build-box");
  // Created after both greetings, so that only the states sent from here on are counted.
  ChangeCounter changes(*model);
  // Three states arrive before the event loop runs. dev-box sends twice, and its later, busy state
  // replaces the first one; together with build-box this makes a single change of the list.
  links.state("dev-box", state(false));
  links.state("build-box", state(false));
  links.state("dev-box", state(true));
  EXPECT_EQ(changes[Value::items], 0) << "the states wait briefly for each other";
  ASSERT_TRUE(settle(*model));
  EXPECT_EQ(changes[Value::items], 1);
  EXPECT_EQ(sessionState("srv-S:/srv/app"), LiveState::working);
  EXPECT_EQ(sessionState("srv-T:/srv/app"), LiveState::waiting);

  links.state("build-box", state(false));  // nothing new
  ASSERT_TRUE(settle(*model));
  EXPECT_EQ(changes[Value::items], 1);
  // A lost connection takes the projects of that server off the list and leaves those of the other
  // one.
  links.exit("build-box", 255, "Connection reset");
  ASSERT_TRUE(settle(*model));
  EXPECT_EQ(changes[Value::items], 2);
  EXPECT_EQ(sessionState("srv-T:/srv/app"), std::nullopt);
  EXPECT_EQ(sessionState("srv-S:/srv/app"), LiveState::working);
}

TEST_F(AppModelTest, NotificationsStartWhereverTheProgramRunsButNotInSnapshots) {
  // They start on the loop's first turn after the model is made.
  auto activatedByFirstTurn = [this] {
    // The model lives until the end of the lambda, so each call stands for a start of its own. The
    // flag is reset as it is read, or one activation would count for the next call too.
    auto model = make();
    QCoreApplication::processEvents();
    return std::exchange(neighbours.notifierActivated, false);
  };
  EXPECT_TRUE(activatedByFirstTurn()) << "a run from the build tree notifies too";
  env.set("WAYFELL_SNAPSHOT", "");
  EXPECT_FALSE(activatedByFirstTurn());
  // Removed again, so that from here on the configuration alone decides.
  env.set("WAYFELL_SNAPSHOT", std::nullopt);
  configure([](WayfellConfig& c) { c.notifications = false; });
  EXPECT_FALSE(activatedByFirstTurn());
  configure([](WayfellConfig& c) { c.notifications = true; });
  EXPECT_TRUE(activatedByFirstTurn());
}

TEST_F(AppModelTest, AMissingNotificationServiceIsPublishedUntilOneAnswers) {
  auto model = make();
  ChangeCounter changes(*model);
  EXPECT_FALSE(model->settings().notificationServiceMissing());
  // The model must have registered its callback by now. Calling an empty function object in the
  // next line would throw.
  ASSERT_TRUE(neighbours.serviceAnswers);
  neighbours.serviceAnswers(false);
  EXPECT_TRUE(model->settings().notificationServiceMissing());
  // The same answer again changes nothing and is not announced: the count stays at 1 until the
  // service answers and makes it 2.
  neighbours.serviceAnswers(false);
  EXPECT_EQ(changes[Value::notificationServiceMissing], 1) << "published when it changes";
  neighbours.serviceAnswers(true);
  EXPECT_FALSE(model->settings().notificationServiceMissing());
  EXPECT_EQ(changes[Value::notificationServiceMissing], 2);
}

TEST_F(AppModelTest, AnUnreadableConfigurationIsKeptAsideAndTheDefaultsAreTaken) {
  // Valid JSON, but text stands where a number belongs. The file is then rejected as a whole: the
  // readable project folder is not taken over either.
  const std::string handWritten = R"({"projectRoots":["/home/ada/code"],"pausedDays":"many"})";
  home.write(".murvo/config.json", handWritten);
  auto model = make();
  EXPECT_EQ(model->settings().config(), WayfellConfig());
  ASSERT_TRUE(model->settings().unreadableConfigCopy());
  EXPECT_EQ(model->settings().unreadableConfigCopy()->parent_path(), home.dataDir());
  EXPECT_TRUE(model->settings().unreadableConfigCopy()->filename().string().starts_with("config.json.bad-"));
  EXPECT_EQ(home.read(".murvo/" + model->settings().unreadableConfigCopy()->filename().string()), handWritten);

  // Saved over, the defaults leave no second copy behind; the next start finds nothing to report.
  model->settings().saveConfig();
  // A comparison adds 0 or 1 per file, so this counts the files whose name marks them as a copy.
  std::size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.dataDir()))
    copies += entry.path().filename().string().starts_with("config.json.bad-");
  EXPECT_EQ(copies, 1u);
  EXPECT_FALSE(make()->settings().unreadableConfigCopy());
}

// Run on the defaults of settings it could not read, the model changes no skill: not at that start (the file is
// kept aside), not at the next one (the file is missing), only once the user saved settings.
TEST_F(AppModelTest, SettingsThatCouldNotBeReadRewriteNoSkillUntilTheUserSavesSettings) {
  configure([&](WayfellConfig& c) { c.language = "en"; });
  {
    // The skill is installed in English, and the block ends that language before German is set
    // below. A skill rewritten by mistake would thus be recognised by its text.
    test::ScopedLanguage english("en");
    ASSERT_TRUE(Installer::install("/bin/true", {root()}).ok);
  }
  const std::string skill = ".claude/skills/murvo/SKILL.md";
  const std::string written = home.read(skill);
  ASSERT_NE(written.find("# Murvo status"), std::string::npos) << written;
  test::ScopedLanguage german("de");  // the language the defaults would write in here
  // The comma before the closing brace makes this invalid JSON, so the saved choice of English
  // cannot be read.
  home.write(".murvo/config.json", R"({"language":"en","projectRoots":[],})");

  auto model = make();
  ASSERT_TRUE(model->settings().unreadableConfigCopy());
  EXPECT_EQ(home.read(skill), written);
  // The second start finds no configuration, because the first one moved the file aside. That must
  // not be taken for a fresh installation whose defaults may be written into the skill.
  model = make();
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "config.json"));
  EXPECT_EQ(home.read(skill), written) << "the settings are still missing at the next start";

  // Saving the settings lifts the restriction: the skill is written again, now in the German
  // chosen here.
  WayfellConfig chosen = model->settings().config();
  chosen.language = "de";
  model->settings().setConfig(chosen);
  model->settings().saveConfig();
  EXPECT_NE(home.read(skill).find("# Murvo-Status"), std::string::npos) << home.read(skill);
}

TEST_F(AppModelTest, TabEffectsStartTheirLoaders) {
  auto model = make();
  ChangeCounter changes(*model);
  // The projects sheet is the current one already and needs neither terminals nor events, so no
  // loader starts.
  model->panel().setSheet(Sheet::projects);
  settle(*model);
  EXPECT_EQ(neighbours.layoutReads, 0);
  EXPECT_EQ(changes[Value::events], 0);
  model->panel().setSheet(Sheet::terminals);
  settle(*model);
  EXPECT_EQ(neighbours.layoutReads, 1);
  tick(*model, 3);  // the details load again on tick 3
  EXPECT_EQ(neighbours.layoutReads, 2);
  // Logged before the switch, because it is the change to the today sheet that loads the events.
  EventLog::append(
      WayfellEvent(WayfellEvent::Kind::started, {"alpha", "/x/alpha"}, "Session started", "s1", seconds()));
  model->panel().setSheet(Sheet::today);
  settle(*model);
  ASSERT_EQ(model->history().events().size(), 1u);
  EXPECT_EQ(model->history().events()[0].project, "alpha");
}

// A finished project older than the paused window is left out of the list, unless every project is shown; the
// list follows the switch at once, without waiting for the tick.
TEST_F(AppModelTest, ShowingEveryProjectRebuildsTheListAtOnce) {
  StatusStore::save(status(root() + "/finished", ProjectPhase::done));
  auto model = make();
  EXPECT_TRUE(model->projects().items().empty());
  // No tick and no settle() follows: the list has to be rebuilt within the call itself, in both
  // directions.
  model->panel().setShowAll(true);
  ASSERT_EQ(model->projects().items().size(), 1u);
  EXPECT_EQ(model->projects().items()[0].path, root() + "/finished");
  model->panel().setShowAll(false);
  EXPECT_TRUE(model->projects().items().empty());
}

TEST_F(AppModelTest, AResultThatArrivesAfterTheModelIsGoneIsDropped) {
  auto model = make();
  // Three pieces of background work are started and the model is destroyed without waiting for
  // them. The event loop then gets the chance to deliver what has arrived; the test passes if
  // nothing touches the destroyed model and crashes.
  model->refreshSlow();
  model->refreshFast();
  model->history().runIndex();
  model.reset();
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
