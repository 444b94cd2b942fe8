// The shell's pure parts: the tray title, the feedback mail, the one-time copy of former preferences, the
// developer harness's choice of projects and where the helper is found.
#include <filesystem>
#include <fstream>

#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "Skiffwatch/App/Feedback.hpp"
#include "Skiffwatch/App/HelperLocation.hpp"
#include "Skiffwatch/App/SnapshotHarness.hpp"
#include "Skiffwatch/App/Startup.hpp"
#include "Skiffwatch/App/StatusItem.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;

namespace {

// Keeps the limits in the order given, so a case can put the five-hour limit second and see
// whether it is still picked. The label comes from UsageStore::label, as the cases give just key
// and percentage.
UsageSnapshot usage(std::vector<std::pair<std::string, double>> limits) {
  UsageSnapshot snapshot;
  for (const auto& [key, percent] : limits) {
    UsageLimit limit;
    limit.key = key;
    limit.label = UsageStore::label(key);
    limit.usedPercent = percent;
    snapshot.limits.push_back(limit);
  }
  return snapshot;
}

// The title is empty when there is neither a count nor a usable limit, which covers usage switched
// off, no snapshot and a snapshot without limits. Otherwise it starts with one space.
TEST(StatusTitle, ShowsTheCountAndThePrimaryLimitBehindOneSpace) {
  struct Case {
    int attention;
    bool usageOn;
    std::optional<UsageSnapshot> usage;
    std::string expected;
  };
  // The fourth case lists seven_day first, yet five_hour is shown; the last has seven_day alone
  // and shows that. Halves round up: 12.5 gives 13, where rounding to even would give 12, while
  // 12.49 stays at 12 and 99.5 reaches 100.
  std::vector<Case> cases = {
      {0, false, usage({{"five_hour", 20}}), ""},
      {0, true, std::nullopt, ""},
      {0, true, usage({}), ""},
      {3, true, usage({{"seven_day", 10}, {"five_hour", 41.5}}), " 3 \u00b7 5h 42%"},
      {3, false, usage({{"five_hour", 41.5}}), " 3"},
      {0, true, usage({{"five_hour", 12.5}}), " 5h 13%"},
      {0, true, usage({{"five_hour", 12.49}}), " 5h 12%"},
      {1, true, usage({{"seven_day", 99.5}}), " 1 \u00b7 7d 100%"},
  };
  test::ScopedLanguage english("en");
  for (const Case& c : cases) EXPECT_EQ(statusTitle(c.attention, c.usageOn, c.usage), c.expected);
  // Nested inside the English scope: both objects live until the test ends and are destroyed in
  // reverse order, German first.
  test::ScopedLanguage german("de");
  EXPECT_EQ(statusTitle(3, true, usage({{"five_hour", 41.5}})), " 3 \u00b7 5h 42\u00a0%") << "as the panel writes it";
  EXPECT_EQ(statusToolTip(""), "dunmerrow Murvo");
  // The title's leading space must not be doubled after the dash: " 3" follows it with one space.
  EXPECT_EQ(statusToolTip(" 3 \u00b7 5h 42%"), "dunmerrow Murvo \u2013 3 \u00b7 5h 42%");
}

TEST(StatusIcon, TheLighthouseIsDrawnWithItsBandCutOutAndTheBadgeInRed) {
  QImage plain = lighthouseImage(Qt::black, 2);
  ASSERT_EQ(plain.size(), QSize(36, 36));
  // Tower body (9, 3 up from the bottom), the band through it (9, 5.5 up), the roof's tip region, the air beside.
  auto alphaAt = [&](const QImage& image, double x, double yUp) {
    // Turns points measured from the bottom left into pixels of the doubled image, whose rows
    // count from the top: (9, 2.5) becomes column 18, row (18 - 2.5) * 2 = 31. A height of 0 would
    // give row 36, one past the last, so yUp has to be above 0.
    return qAlpha(image.pixel(static_cast<int>(x * 2), static_cast<int>((18 - yUp) * 2)));
  };
  EXPECT_EQ(alphaAt(plain, 9, 2.5), 255);
  EXPECT_EQ(alphaAt(plain, 9, 5.6), 0);
  EXPECT_EQ(alphaAt(plain, 9, 15), 255);
  EXPECT_EQ(alphaAt(plain, 2, 3), 0);
  QImage badged = lighthouseImage(Qt::black, 2, 3);
  // A pixel near the top right corner. The lighthouse is painted black here, so a strong red can
  // come from the badge alone; bounds instead of an exact colour leave room for another shade.
  QColor corner = badged.pixelColor(33, 4);
  EXPECT_GT(corner.red(), 200);
  EXPECT_LT(corner.green(), 120);
}

TEST(FeedbackMail, NamesVersionAndSystemInSubjectAndBody) {
  for (std::string language : {"en", "de"}) {
    test::ScopedLanguage scoped(language);
    QUrl url = feedbackMailURL("0.17.0", "412", "Debian GNU/Linux 12 (bookworm) & more+");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "support@murvo.invalid");
    QUrlQuery query(url);
    // An unencoded "&" in the system's name would split the body and add a third item here.
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItems().front().first, "subject");
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "dunmerrow Murvo 0.17.0 (412) \u2013 Feedback");
    // QUrlQuery does not turn a plus into a space, so comparing the decoded body would pass with a
    // raw "+" too. That is why the encoded link is checked as well.
    QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    QString question =
        language == "en" ? "What happened, or what would you like?" : "Was ist passiert bzw. was wünschst du dir?";
    EXPECT_EQ(body, "Version: 0.17.0 (412)\nSystem: Debian GNU/Linux 12 (bookworm) & more+\n\n" + question + "\n\n");
    // "&" and "+" of the system's name stay text: they are encoded in the link.
    EXPECT_TRUE(url.toEncoded().contains("%26%20more%2B"));
  }
}

TEST(LegacyDefaults, CopiesMissingKeysOnceAndKeepsCurrentValues) {
  QTemporaryDir folder;
  QSettings current(folder.filePath("current.conf"), QSettings::IniFormat);
  QSettings legacy(folder.filePath("legacy.conf"), QSettings::IniFormat);
  // One key stands in both files with different values and one in the former file alone, so
  // keeping and copying are both seen in a single run.
  current.setValue("panelMode", "narrow");
  legacy.setValue("panelMode", "wide");
  legacy.setValue("onlyActive", true);
  Startup::migrateLegacyDefaults(current, legacy);
  EXPECT_EQ(current.value("panelMode").toString(), "narrow");
  EXPECT_TRUE(current.value("onlyActive").toBool());
  EXPECT_TRUE(current.value("migratedFromSkiffwatch").toBool());
  EXPECT_EQ(legacy.value("panelMode").toString(), "wide");  // nothing is taken from the former file
  // A later start copies nothing, even when the former file changed meanwhile.
  legacy.setValue("machineFilter", "local");
  // The current settings have no machineFilter, so a copy by missing key would bring it in; the
  // flag set by the first run is what keeps it out.
  Startup::migrateLegacyDefaults(current, legacy);
  EXPECT_FALSE(current.contains("machineFilter"));
}

TEST(LegacyDefaults, AMissingFormerFileStillSetsTheFlag) {
  QTemporaryDir folder;
  QSettings current(folder.filePath("current.conf"), QSettings::IniFormat);
  QSettings legacy(folder.filePath("absent.conf"), QSettings::IniFormat);
  Startup::migrateLegacyDefaults(current, legacy);
  // Comparing the whole key list also shows that nothing but the flag was written.
  EXPECT_EQ(current.allKeys(), QStringList{"migratedFromSkiffwatch"});
}

ProjectItem shellProject(const std::string& name, bool running, std::optional<int> todos = std::nullopt) {
  ProjectItem item;
  item.id = item.path = "/code/" + name;
  item.name = name;
  if (running) {
    SessionItem session;
    session.id = "s-" + name;
    session.state = LiveState::waiting;
    item.sessions.push_back(session);
  }
  if (todos) {
    ProjectStatus status(ProjectRef{name, item.path});
    for (int i = 0; i < *todos; ++i) status.todos.push_back(TodoItem());
    item.status = status;
  }
  return item;
}

TEST(HarnessChoice, TheDetachedSceneShowsTheRunningProjectWithTheMostTodos) {
  using Items = std::vector<ProjectItem>;
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("a", true, 5), shellProject("b", true, 7)}), "/code/b");
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("a", true, 5), shellProject("b", true, 5)}), "/code/a");
  // A project without a status counts 0 and never replaces the kept one.
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("a", true), shellProject("b", true)}), "/code/a");
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("a", true, 0), shellProject("b", true)}), "/code/a");
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("paused", false, 9), shellProject("b", true, 1)}), "/code/b");
  // With nothing running, the first project is taken, and an empty list gives no path.
  EXPECT_EQ(Harness::detachedDemoPath(Items{shellProject("p", false), shellProject("q", false)}), "/code/p");
  EXPECT_EQ(Harness::detachedDemoPath(Items{}), std::nullopt);
}

TEST(HarnessChoice, BoardsAndTheDemoCardPickFromRunningOrPausedProjects) {
  std::vector<ProjectItem> items = {shellProject("p1", false), shellProject("r1", true), shellProject("p2", false),
                                    shellProject("r2", true)};
  // The index counts within the chosen kind, not within the list: running index 1 is r2, the
  // fourth item. Past the last one the result is empty, even though paused projects remain.
  EXPECT_EQ(Harness::boardCandidate(items, 0, true), "/code/r1");
  EXPECT_EQ(Harness::boardCandidate(items, 1, true), "/code/r2");
  EXPECT_EQ(Harness::boardCandidate(items, 2, true), std::nullopt);
  EXPECT_EQ(Harness::boardCandidate(items, 1, false), "/code/p2");
  EXPECT_EQ(Harness::demoCard(items)->name, "r1");
  std::vector<ProjectItem> paused = {shellProject("p1", false)};
  EXPECT_EQ(Harness::demoCard(paused)->name, "p1");
  // The result is a pointer and null for an empty list, so that case must be ruled out before it
  // is dereferenced.
  EXPECT_EQ(Harness::demoCard({}), nullptr);
}

TEST(HarnessPhoneSnapshot, TheFileHoldsWhatTheEngineGivesAndIsLeftOutWithoutOne) {
  // Gives a fixed text in place of a model's snapshot, so the file can be compared byte for byte,
  // including the non-ASCII letter.
  struct GivingEngine : PhoneEngine {
    std::optional<std::string> snapshotJSON() const override { return R"({"macName":"Büro","version":1})"; }
  };
  QTemporaryDir folder;
  std::string path = folder.filePath("shot-mobile.json").toStdString();
  EXPECT_FALSE(Harness::writeMobileSnapshot(PhoneEngine(), path));  // the engine has no model
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(Harness::writeMobileSnapshot(GivingEngine(), path));
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), R"({"macName":"Büro","version":1})");
  // False also reports a file that could not be written, here because its folder does not exist.
  EXPECT_FALSE(Harness::writeMobileSnapshot(GivingEngine(), folder.filePath("missing/shot-mobile.json").toStdString()));
}

}  // namespace

TEST(HelperLocation, BesideTheProgramElseTheBuildsOwnElseOnThePath) {
  test::TempHome home;
  test::ScopedEnv env;
  namespace fs = std::filesystem;
  fs::path program = home.path() / "bin", built = home.path() / "build/murvo", path = home.path() / "path";
  // PATH holds just the temporary folder, so a helper installed on the machine running the test
  // cannot be found.
  env.set("PATH", path.string());
  auto place = [&](const fs::path& file, fs::perms mode) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, mode);
  };
  // The files are then placed from the last choice to the first, so each new one has to win over
  // those already there. Note that the first argument is a folder to look in and the second the
  // helper file itself.
  EXPECT_EQ(HelperLocation::find(program, built), std::nullopt);
  place(path / "murvo", fs::perms::owner_all);
  EXPECT_EQ(HelperLocation::find(program, built), path / "murvo");
  place(built, fs::perms::owner_all);
  EXPECT_EQ(HelperLocation::find(program, built), built);
  place(program / "murvo", fs::perms::owner_read);
  EXPECT_EQ(HelperLocation::find(program, built), built) << "a file that cannot run is passed over";
  // The same file wins once it may be executed, so its mode alone had made the search pass it
  // over.
  fs::permissions(program / "murvo", fs::perms::owner_all);
  EXPECT_EQ(HelperLocation::find(program, built), program / "murvo");
}
