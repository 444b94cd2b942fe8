// The views tell time by the model's clock, not the wall clock, so that a test or a snapshot that holds the
// model's clock still holds what they show: a card's and a paused row's age, the jobs shown and the today tab's
// date.
#include <gtest/gtest.h>

#include "FixtureHome.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Sheets/PausedRow.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsPresenter.hpp"
#include "Skiffwatch/Views/Sheets/TodayPresenter.hpp"
#include "Skiffwatch/Views/Sheets/TodaySheet.hpp"
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

class ModelClock : public ::testing::Test, public test::FixtureHome {
 protected:
  ProjectItem item(const std::string& name) const {
    for (const ProjectItem& i : model->projects().items())
      if (i.name == name) return i;
    throw std::runtime_error("no project " + name);
  }

  std::unique_ptr<AppModel> model;
};

// Two days on, the ages and the date differ from the wall clock's in every language and time zone.
TEST_F(ModelClock, CardsRowsJobsAndTheTodayTabFollowTheModelsClock) {
  model = makeDemo();
  clock += 50h;
  const std::chrono::system_clock::time_point now = clock;
  ProjectItem paused = item("paused-a");
  ASSERT_NE(cardMeta(paused, now), cardMeta(paused, std::chrono::system_clock::now()));

  ProjectRow card(model->parts(), paused);
  EXPECT_EQ(card.meta()->text().toStdString(), cardMeta(paused, now));

  test::RecordingWorkspace workspace;
  PausedRow row(model->parts(), paused, workspace);
  EXPECT_EQ(row.age()->text().toStdString(), pausedRowLook(paused, now).age);

  TodaySheet sheet(model->history());
  EXPECT_EQ(sheet.header()->text().toStdString(), todayHeader(std::chrono::floor<std::chrono::seconds>(now)));

  // A finished job shows for a while only; by the model's clock it has long gone.
  ProjectItem withJob = paused;
  JobItem job;
  job.id = "build";
  job.name = "Build";
  job.state = JobState::done;
  job.updatedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  withJob.status->jobs = {job};
  ASSERT_FALSE(shownJobs(withJob.status, std::chrono::system_clock::now()).empty());
  ASSERT_TRUE(shownJobs(withJob.status, now).empty());
  JobLines jobs(model->projectActions());
  jobs.setItem(withJob);
  EXPECT_TRUE(jobs.blocks().empty());
}

}  // namespace
