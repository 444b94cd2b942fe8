/*
 * Checks how jobs are keyed, counted, written as a line, pruned, updated and removed. The earlier
 * tests build JobItem values in memory and compare what comes out, with ages reckoned from one
 * fixed moment so that they are the same on every run. The last two go through JobStore::update
 * and JobStore::remove and read the written status back with StatusStore::load, which is why they
 * open a TempHome before the first write.
 */
#include <gtest/gtest.h>

#include "Base/Dates.hpp"
#include "Support/IsoDate.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using test::at;
const Date now = at("2026-03-01T12:00:00Z");

// Gives a job that began and was last updated an hour before `now`, with no finishedAt. That is
// well inside the one-day limit, so a test about age has to move the dates itself.
JobItem job(std::string name, JobState state = JobState::running) {
  JobItem j;
  // The key has to be taken before the next line moves the name away.
  j.id = JobStore::key(name);
  j.name = std::move(name);
  j.state = state;
  j.startedAt = j.updatedAt = now - 1h;
  return j;
}

std::vector<std::string> idsOf(const std::vector<JobItem>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.id);
  return out;
}

}  // namespace

TEST(Jobs, KeyIsLowerCasedAndTrimmed) {
  EXPECT_EQ(JobStore::key("  Build \n"), "build");
  EXPECT_EQ(JobStore::key("BUILD"), "build");
  EXPECT_EQ(JobStore::key("Übersetzung"), "übersetzung");
  // A name with nothing left after trimming falls back to "job", so blank names all address the
  // same entry.
  EXPECT_EQ(JobStore::key(" \t"), "job");
  EXPECT_EQ(JobStore::key(""), "job");
}

TEST(Jobs, CountTextAndFraction) {
  struct Case {
    std::optional<double> current, total;
    std::optional<std::string> count;
    std::optional<double> fraction;
  };
  // The text shows the raw numbers, while the fraction is held between 0 and 1: 15 of 10 stays
  // "15/10" but gives 1.0, and -1 of 10 gives 0.0. A total of zero has a text but no fraction, and
  // without a current value there is neither. The text keeps one decimal, so 0.25 is written as
  // 0.2 although the fraction stays 0.25.
  const Case cases[] = {
      {3, std::nullopt, "3", std::nullopt},
      {2.5, 10, "2.5/10", 0.25},
      {std::nullopt, 10, std::nullopt, std::nullopt},
      {5, 0, "5/0", std::nullopt},
      {15, 10, "15/10", 1.0},
      {-1, 10, "-1/10", 0.0},
      {0.25, 1, "0.2/1", 0.25},
  };
  for (const auto& c : cases) {
    JobItem j = job("x");
    j.current = c.current;
    j.total = c.total;
    EXPECT_EQ(j.countText(), c.count);
    EXPECT_EQ(j.fraction(), c.fraction);
  }
  JobItem huge = job("x");
  // 1e300 is a 1 followed by 300 zeros, hence 301 characters; going through a 64-bit integer would
  // overflow.
  huge.current = 1e300;
  std::string text = huge.countText().value();
  EXPECT_EQ(text.size(), 301u) << "a whole number beyond 64 bits is still written in digits";
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Jobs, Lines) {
  test::ScopedLanguage language("de");
  JobItem upload = job("Upload");
  upload.current = 3;
  upload.total = 10;
  upload.label = "Bilder";
  EXPECT_EQ(JobStore::line(upload), "⟳ Upload 3/10 (30 %) · Bilder");
  upload.current = 15;
  upload.label.reset();
  EXPECT_EQ(JobStore::line(upload), "⟳ Upload 15/10 (100 %)");
  upload.current = -1;
  EXPECT_EQ(JobStore::line(upload), "⟳ Upload -1/10 (0 %)");
  upload.current = 1;
  upload.total = 8;
  // 1/8 is 0.125, or 12.5 percent; rounding half to even would give 12 here.
  EXPECT_EQ(JobStore::line(upload), "⟳ Upload 1/8 (13 %)") << "12.5 rounds away from zero";
  // Without a total there is no fraction, so the slash and the percentage both go.
  upload.total.reset();
  EXPECT_EQ(JobStore::line(upload), "⟳ Upload 1");

  JobItem build = job("Build", JobState::done);
  // Only whole minutes count: 59 seconds give 0, and the 4 min 59 s further down give 4.
  build.finishedAt = build.startedAt + 59s;
  EXPECT_EQ(JobStore::line(build), "✓ Build fertig nach 0 Min.");
  // With no finishedAt, updatedAt serves as the end of the job.
  build.finishedAt.reset();
  build.updatedAt = build.startedAt + 4min + 59s;
  EXPECT_EQ(JobStore::line(build), "✓ Build fertig nach 4 Min.");

  JobItem deploy = job("Deploy", JobState::failed);
  deploy.label = "Timeout";
  EXPECT_EQ(JobStore::line(deploy), "✗ Deploy fehlgeschlagen: Timeout");
  // The words are chosen when the line is written, so the same job now comes out in English.
  L10n::setSetting("en");
  EXPECT_EQ(JobStore::line(build), "✓ Build done after 4 min");
  deploy.label.reset();
  EXPECT_EQ(JobStore::line(deploy), "✗ Deploy failed");
}

TEST(Jobs, PruneDropsOldFinishedJobsAndKeepsTheLastSix) {
  std::vector<JobItem> jobs = {job("running-old"), job("done-old", JobState::done),
                               job("failed-recent", JobState::failed), job("done-edge", JobState::done)};
  // Three days without an update, yet it stays: age removes only jobs that are no longer running.
  jobs[0].updatedAt = now - 72h;
  jobs[1].finishedAt = now - 24h - 1s;
  jobs[1].updatedAt = now;  // finishedAt decides, not updatedAt
  jobs[2].finishedAt = now - 23h;
  jobs[3].updatedAt = now - 24h;  // no finishedAt: updatedAt, exactly a day ago, stays
  JobStore::prune(jobs, now);
  EXPECT_EQ(idsOf(jobs), (std::vector<std::string>{"running-old", "failed-recent", "done-edge"}));

  jobs.clear();
  // All seven are running and equally old, so only the limit of six can act; it drops from the
  // front, here j1.
  for (int i = 1; i <= 7; ++i) jobs.push_back(job("j" + std::to_string(i)));
  JobStore::prune(jobs, now);
  EXPECT_EQ(idsOf(jobs), (std::vector<std::string>{"j2", "j3", "j4", "j5", "j6", "j7"}));
}

TEST(Jobs, UpdateAddressesByKeyAndMovesTheJobToTheEnd) {
  test::TempHome home;
  ProjectRef p{"app", "/w/app"};
  // The callback sets nothing but `current`; the name, the key and the dates come from the
  // arguments of update.
  auto start = [&](const char* name, Date when) {
    return JobStore::update(
        p, name, [](JobItem& j) { j.current = 0; }, when);
  };
  start(" Build ", now - 3min);
  start("Tests", now - 2min);
  start("Upload", now - 1min);
  auto [status, changed] = JobStore::update(
      p, "BUILD",
      [](JobItem& j) {
        j.state = JobState::done;
        j.finishedAt = j.updatedAt;
      },
      now);
  EXPECT_EQ(idsOf(status.jobs), (std::vector<std::string>{"tests", "upload", "build"}));
  EXPECT_EQ(changed.name, " Build ") << "the name stays as first given";
  EXPECT_EQ(changed.startedAt, now - 3min);
  EXPECT_EQ(changed.updatedAt, now);
  EXPECT_EQ(StatusStore::load(p), status);

  // The list is tests, upload, build before the loop. With more0 to more3 it would hold seven, so
  // tests falls off the front and upload moves up.
  for (int i = 0; i < 4; ++i) start(("more" + std::to_string(i)).c_str(), now);
  EXPECT_EQ(StatusStore::load(p)->jobs.front().id, "upload") << "a seventh job pushes out the oldest, running or not";

  // A finished job older than a day goes at the next update of any job.
  JobStore::update(
      p, "fresh", [](JobItem&) {}, now + 24h + 4min);
  // The limit of six alone would have dropped upload and kept build, so build's absence shows that
  // the age rule ran.
  auto ids = idsOf(StatusStore::load(p)->jobs);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "build"), 0);
}

TEST(Jobs, RemoveRewritesWithoutTouchingUpdatedAt) {
  test::TempHome home;
  ProjectRef p{"app", "/w/app"};
  JobStore::update(
      p, "a", [](JobItem& j) { j.state = JobState::done; }, now);
  JobStore::update(
      p, "b", [](JobItem&) {}, now);
  auto before = StatusStore::load(p);
  // A predicate that matches nothing must leave the whole status equal, its updatedAt included.
  auto status = JobStore::remove(p, [](const JobItem& j) { return j.id == "nothing"; });
  EXPECT_EQ(status, *before);
  status = JobStore::remove(p, [](const JobItem& j) { return j.state != JobState::running; });
  EXPECT_EQ(idsOf(status.jobs), std::vector<std::string>{"b"});
  EXPECT_EQ(StatusStore::load(p)->updatedAt, now);

  ProjectRef none{"none", "/w/none"};
  JobStore::remove(none, [](const JobItem&) { return true; });
  EXPECT_TRUE(StatusStore::load(none)) << "the file is written even when nothing matched";
}
