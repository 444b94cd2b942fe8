// Job lines, reports, the context badge and advisor line, and the profile menus: their presenters from plain
// values and the widgets over a real model and real status and report files in a throw-away home.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QComboBox>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>

#include "FixtureHome.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/SessionHintViews.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/Reports.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using test::RecordedCall;
using test::RecordingWorkspace;

namespace {

// The fixed moment that the presenter tests measure ages from, so the twelve-hour limit can be
// tested to the minute whatever the real time is.
const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h);

// Builds a job whose id doubles as its name. It starts three hours before `now` and has no end
// date, so a test that depends on the end must set `finishedAt` itself.
JobItem job(std::string id, JobState state, std::chrono::seconds updatedAgo,
            std::optional<double> current = std::nullopt, std::optional<double> total = std::nullopt) {
  JobItem item;
  item.id = id;
  item.name = id;
  item.state = state;
  item.current = current;
  item.total = total;
  item.startedAt = now - 3h;
  item.updatedAt = now - updatedAgo;
  return item;
}

// The result is optional because `shownJobs` also accepts a project without any status; the other
// fields of the status keep their defaults.
std::optional<ProjectStatus> withJobs(std::vector<JobItem> jobs) {
  ProjectStatus status;
  status.jobs = std::move(jobs);
  return status;
}

// Reduces the jobs to their ids, so that one comparison checks both which jobs are shown and in
// what order.
std::vector<std::string> ids(const std::vector<JobItem>& jobs) {
  std::vector<std::string> out;
  for (const JobItem& each : jobs) out.push_back(each.id);
  return out;
}

TEST(JobsShown, RunningFirstLatestUpdateFirstAndFinishedForTwelveHours) {
  // Ended exactly twelve hours ago, which is already too old: the limit itself is excluded.
  JobItem old = job("old", JobState::done, 13h);
  old.finishedAt = now - 12h;
  // The last update is 20 hours old but the end only 11 h 59 min, so this job stays: where an end
  // date exists, it decides the age.
  JobItem recent = job("recent", JobState::done, 20h);
  recent.finishedAt = now - (12h - 1min);
  JobItem byUpdate = job("by-update", JobState::done, 11h + 59min);  // no end date: the update counts
  auto shown =
      shownJobs(withJobs({old, job("b-run", JobState::running, 2h), job("failed", JobState::failed, 1min),
                          job("a-run", JobState::running, 1h), recent, job("ancient-run", JobState::running, 400h),
                          byUpdate, job("z-tie", JobState::running, 2h)}),
                now);
  // Running jobs have no age limit, hence the 400-hour-old one. Among the finished, "by-update"
  // (updated 11 h 59 min ago) precedes "recent" (updated 20 h ago) although both count as ended at
  // the same minute and "recent" is stored first: the update time sorts, the end date only
  // filters.
  EXPECT_EQ(ids(shown),
            (std::vector<std::string>{"a-run", "b-run", "z-tie", "ancient-run", "failed", "by-update", "recent"}));
  EXPECT_TRUE(shownJobs(std::nullopt, now).empty());
  EXPECT_TRUE(shownJobs(withJobs({old}), now).empty());
}

TEST(JobsShown, EqualUpdateTimesKeepTheStoredOrder) {
  // Stored against the order of their ids, so that a sort by id would turn them round.
  auto shown = shownJobs(withJobs({job("z-done", JobState::done, 1h), job("y-run", JobState::running, 2h),
                                   job("a-done", JobState::failed, 1h), job("b-run", JobState::running, 2h)}),
                         now);
  // The running pair was updated two hours ago and the finished pair one hour ago, yet the running
  // pair leads: state is compared before time.
  EXPECT_EQ(ids(shown), (std::vector<std::string>{"y-run", "b-run", "z-done", "a-done"}));
}

TEST(JobLook, BarsAreClampedOutcomesAndLabelsByState) {
  test::ScopedLanguage english("en");
  struct Case {
    std::optional<double> current, total;
    std::optional<double> fraction;
  };
  // 15 of 10 is held at 1.0 and -3 of 10 at 0.0. A total of zero gives no fraction instead of a
  // division, and so does a missing count or total.
  for (const Case& c : std::vector<Case>{{15, 10, 1.0},
                                         {-3, 10, 0.0},
                                         {5, 10, 0.5},
                                         {5, 0, std::nullopt},
                                         {5, std::nullopt, std::nullopt},
                                         {std::nullopt, 10, std::nullopt}}) {
    EXPECT_EQ(jobLook(job("j", JobState::running, 1min, c.current, c.total)).fraction, c.fraction);
  }
  // Without a total there is nothing to relate the count to, so it stands alone.
  EXPECT_EQ(jobLook(job("j", JobState::running, 1min, 3, std::nullopt)).outcome, "3");

  JobItem done = job("build", JobState::done, 1min);
  done.startedAt = now - 2h;
  // The 50 seconds check that the duration is cut to whole minutes: 135 min 50 s reads as 135, not
  // 136.
  done.finishedAt = done.startedAt + 135min + 50s;
  done.label = "kept quiet";
  JobLook doneLook = jobLook(done);
  EXPECT_EQ(doneLook.outcome, "done after " + Fmt::minutes(135));
  // A label is dropped once the job is done, while the failed job below keeps its own as the
  // reason.
  EXPECT_EQ(doneLook.label, std::nullopt);
  EXPECT_EQ(doneLook.symbol, "checkmark.circle.fill");
  done.finishedAt = done.startedAt - 5min;  // a clock step back never shows a negative duration
  EXPECT_EQ(jobLook(done).outcome, "done after " + Fmt::minutes(0));

  JobItem failed = job("deploy", JobState::failed, 1min);
  failed.label = "timeout";
  JobLook failedLook = jobLook(failed);
  EXPECT_EQ(failedLook.outcome, "failed");
  EXPECT_EQ(failedLook.label, "timeout");
  // Compares which theme entry is chosen, not a colour value, so the check does not depend on the
  // palette in use.
  EXPECT_EQ(failedLook.labelColor, &Theme::red);
  EXPECT_EQ(failedLook.tooltip, JobStore::line(failed));
}

TEST(ContextBadgeLook, RoundsHalvesAwayFromZeroAndColoursByTheUnroundedPercent) {
  struct Case {
    double percent;
    std::string text;
    ThemeColor color;
  };
  // The text rounds but the colour does not: 79.6 reads "80 %" and is still orange, whereas 80.0
  // is red; 59.5 reads "60 %" without the orange that starts at 60. 42.5 must give 43, where
  // rounding halves to even would give 42.
  for (const Case& c : std::vector<Case>{{79.6, "ctx 80 %", &Theme::orange},
                                         {80.0, "ctx 80 %", &Theme::red},
                                         {59.5, "ctx 60 %", &Theme::fg3},
                                         {0, "ctx 0 %", &Theme::fg3},
                                         {42.5, "ctx 43 %", &Theme::fg3},
                                         {60, "ctx 60 %", &Theme::orange}}) {
    auto look = contextBadgeLook(c.percent);
    // Ends the test here if there is no look, because the next lines dereference the optional.
    ASSERT_TRUE(look);
    EXPECT_EQ(look->text, c.text) << c.percent;
    EXPECT_EQ(look->color, c.color) << c.percent;
  }
  // A percentage that is not a number yields no badge at all, rather than a text with a
  // meaningless figure.
  EXPECT_FALSE(contextBadgeLook(std::numeric_limits<double>::quiet_NaN()));
  test::ScopedLanguage german("de");
  EXPECT_EQ(contextBadgeLook(1)->help, "Kontext-Füllstand der Session");
  EXPECT_EQ(advisorLook(25, false).message, "Liest seit 25 Min. nur \u2013 Sonnet würde reichen");
  EXPECT_EQ(advisorLook(25, true).waiting, "wechselt, sobald die Session wartet");
}

TEST(ProfileEntries, ProfilesThenADividerThenThePlainStart) {
  test::ScopedLanguage english("en");
  WayfellConfig config;
  // "fast" has no title of its own, so its entry is compared with what `profileTitle` makes of it;
  // "deep" brings the title "Deep".
  config.profiles = {StartProfile{"fast", std::nullopt, "haiku", ""},
                     StartProfile{"deep", std::string("Deep"), "opus", "max"}};
  // The flag chooses the wording: false gives "Resume with …", true gives "New session with …".
  auto entries = profileMenuEntries(config, false);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].title, "Resume with " + profileTitle(config.profiles[0]));
  EXPECT_EQ(entries[1].title, "Resume with Deep");
  EXPECT_EQ(entries[1].profileId, "deep");
  // A missing id marks the divider, while an empty id is a real choice, the plain start. Code that
  // treats the two alike would make the divider selectable or lose the last entry.
  EXPECT_EQ(entries[2].profileId, std::nullopt);
  EXPECT_EQ(entries[3].title, "Resume with Like Claude Code");
  EXPECT_EQ(entries[3].profileId, "");
  config.profiles.clear();
  // With no profiles configured two entries remain, and the last is still the plain start.
  EXPECT_EQ(profileMenuEntries(config, true).size(), 2u);
  test::ScopedLanguage german("de");
  EXPECT_EQ(profileMenuEntries(config, true).back().title, "Neue Session mit Wie Claude Code");
  EXPECT_EQ(profilePickerOptions(config).front().title, "Standard (Wie Claude Code)");
}

// Runs the widgets over a demo model in a temporary home. Tests change the status and report files
// through the stores, call `reload()` so the model takes them in, and then fetch a fresh `item()`
// to hand to the widget.
class WorkItemViews : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    // The configuration has to be in place before the model is made, so that the model starts with
    // "Deep" as its default profile.
    configure([](WayfellConfig& c) {
      c.profiles = {StartProfile{"deep", std::string("Deep"), "opus", "max"}};
      c.defaultProfile = "deep";
    });
    model = makeDemo();
  }
  std::string path() const { return root() + "/paused-a"; }
  ProjectRef ref() const { return {"paused-a", path()}; }
  // Returns a copy of the project as the model holds it now. It does not follow later changes, so
  // call it again after each reload; a missing project throws instead of passing an empty item on
  // to the widgets.
  ProjectItem item() const {
    for (const ProjectItem& each : model->projects().items())
      if (each.path == path()) return each;
    throw std::runtime_error("no project");
  }
  void reload() {
    model->refreshFast();
    settle(*model);
  }

  std::unique_ptr<AppModel> model;
  // Built before `SetUp` runs, so the model and the widgets already find English when they produce
  // their texts.
  test::ScopedLanguage english{"en"};
};

TEST_F(WorkItemViews, JobLinesShowTheShownJobsAndRemoveOneFromTheStatusFile) {
  JobStore::update(ref(), "Upload", [](JobItem& j) { j.current = 3, j.total = 10, j.label = "images"; });
  JobStore::update(ref(), "Build", [](JobItem& j) { j.state = JobState::failed, j.label = "exit 2"; });
  reload();
  JobLines lines(model->projectActions());
  lines.setItem(item());
  ASSERT_EQ(lines.blocks().size(), 2u);
  // The callback for "Upload" leaves its state alone, and the job stands ahead of the failed
  // "Build" even though that one was written later.
  EXPECT_EQ(lines.blocks()[0]->job().name, "Upload");
  ASSERT_TRUE(lines.blocks()[0]->bar());
  EXPECT_DOUBLE_EQ(lines.blocks()[0]->bar()->fraction(), 0.3);
  // "Build" has neither count nor total, so it gets no bar.
  EXPECT_FALSE(lines.blocks()[1]->bar());
  EXPECT_EQ(lines.blocks()[1]->toolTip().toStdString(), JobStore::line(lines.blocks()[1]->job()));

  // The menu is made without a parent, so the test has to own and delete it.
  std::unique_ptr<QMenu> menu(lines.blocks()[1]->makeMenu(nullptr));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Remove");
  menu->actions()[0]->trigger();
  // Lets the removal finish before the file is read back; no `reload()` is needed for the model to
  // show it afterwards.
  settle(*model);
  EXPECT_EQ(StatusStore::load(ref())->jobs.size(), 1u);
  lines.setItem(item());
  EXPECT_EQ(lines.blocks().size(), 1u);

  // A project without a status hides the whole widget instead of leaving an empty one in the
  // layout.
  ProjectItem none = item();
  none.status.reset();
  lines.setItem(none);
  EXPECT_TRUE(lines.isHidden());
}

TEST_F(WorkItemViews, ReportsOpenRenderedShowAndDeleteOnlyTheirOwnFiles) {
  Date saved = std::chrono::floor<std::chrono::seconds>(clock);
  ReportRef older = ReportStore::save(ref(), "Older findings", "# Old\n", saved - 30h);
  // Title and text both carry markup, to show that the label prints it literally and the rendered
  // page contains no script tag. The age of 23 h 59 min is one minute short of the line's limit of
  // a day.
  ReportRef newest = ReportStore::save(ref(), "Audit <script>alert(1)</script>", "# Audit\n<script>x()</script>\n",
                                       saved - (23h + 59min));
  reload();
  RecordingWorkspace desk;
  ReportLine line(nullptr, desk);
  line.setItem(item(), saved);
  ASSERT_FALSE(line.isHidden());
  EXPECT_EQ(line.text()->fullText().toStdString(), "Report: Audit <script>alert(1)</script>");
  // The line is in no layout, so it gets a size by hand to give the click in its middle a place to
  // land.
  line.resize(300, 20);
  QTest::mouseClick(&line, Qt::LeftButton);
  // Opening writes a page next to the report, with the same name but the extension .html, and
  // opens that instead of the Markdown file.
  std::string page = std::filesystem::path(newest.file).replace_extension(".html").string();
  EXPECT_EQ(desk.calls, (std::vector<RecordedCall>{{"open", page}}));
  std::ifstream in(page);
  std::string rendered((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rendered.find("<script>"), std::string::npos);
  // 23 h 59 min plus one minute is exactly 24 hours, and the line is already hidden at that point.
  line.setItem(item(), saved + 1min);  // a day old now
  EXPECT_TRUE(line.isHidden());

  ReportSection section(model->viewContext(), nullptr, desk);
  section.setItem(item());
  // The section has no age limit: the report of 30 hours ago is listed too, newest first.
  ASSERT_EQ(section.rows().size(), 2u);
  EXPECT_EQ(section.rows()[0]->report().file, newest.file);
  // Forgets the earlier "open", so that the next comparison sees only what the menu does.
  desk.calls.clear();
  std::unique_ptr<QMenu> menu(section.rows()[0]->makeMenu(nullptr));
  EXPECT_EQ(menu->actions()[1]->text(), "Delete report");
  menu->actions()[0]->trigger();
  EXPECT_EQ(desk.calls, (std::vector<RecordedCall>{{"reveal", newest.file}}));
  // Deleting takes away the report, the page rendered from it and its entry in the status file;
  // the older report must survive.
  menu->actions()[1]->trigger();
  settle(*model);
  EXPECT_FALSE(std::filesystem::exists(newest.file));
  EXPECT_FALSE(std::filesystem::exists(page));
  ASSERT_EQ(StatusStore::load(ref())->reports.size(), 1u);
  section.setItem(item());
  EXPECT_EQ(section.rows().size(), 1u);
  line.setItem(item(), saved);  // the next one is older than a day
  EXPECT_TRUE(line.isHidden());
  EXPECT_TRUE(std::filesystem::exists(older.file));
}

TEST_F(WorkItemViews, AReportNamingAFileOutsideItsFolderOrOnAServerIsNotActedOn) {
  // The file really exists, so a refusal can only come from where it lies, not from its absence.
  std::string outside = (home.path() / "notes.md").string();
  home.write("notes.md", "# mine\n");
  ProjectItem local = item();
  local.status->reports = {ReportRef{"Hand-edited", std::chrono::floor<std::chrono::seconds>(clock), outside}};
  RecordingWorkspace desk;
  ReportActions::open(local.status->reports[0], local, desk);
  ReportActions::reveal(local.status->reports[0], local, desk);
  EXPECT_TRUE(desk.calls.empty());
  ReportActions::remove(local.status->reports[0], local);
  EXPECT_TRUE(std::filesystem::exists(outside));

  ProjectItem server = local;
  // Turns the project into one on a server by putting a host before the folder of the notes, so
  // the report lies inside the project's path and is still refused.
  server.id = server.path = "srv-box:" + outside.substr(0, outside.rfind('/'));
  EXPECT_FALSE(reportsActionable(server));
  EXPECT_FALSE(ReportActions::remove(local.status->reports[0], server));
  ReportSection section(model->viewContext(), nullptr, desk);
  section.setItem(server);
  // The report of a server project is still listed, but its row is disabled.
  ASSERT_EQ(section.rows().size(), 1u);
  EXPECT_FALSE(section.rows()[0]->isEnabled());
}

TEST_F(WorkItemViews, AdvisorSwitchWaitsForABusySessionAndDismissingWithdrawsIt) {
  ProjectItem busy;
  for (const ProjectItem& each : model->projects().items())
    if (each.path == root() + "/busy-a") busy = each;
  // Also catches a project that was not found, since `busy` would then be a default item without
  // sessions.
  ASSERT_FALSE(busy.sessions.empty());
  SessionItem session = busy.sessions.front();
  model->advisor().setHints({{session.id, ModelHint{25}}});
  AdvisorLine line(model->advisor(), session, ModelHint{25});
  EXPECT_EQ(line.message()->text(), "Only reading for 25 min \u2013 Sonnet would do");
  EXPECT_TRUE(line.waiting()->isHidden());
  // The session is busy, so the click only records a pending switch: the waiting text appears and
  // the button goes away, which prevents a second request.
  line.switchButton()->click();
  EXPECT_TRUE(model->advisor().pendingSwitch().contains(session.id));
  EXPECT_FALSE(line.waiting()->isHidden());
  EXPECT_TRUE(line.switchButton()->isHidden());
  // Dismissing has to clear both the pending switch and the hint; a switch left behind would still
  // be waiting for the session.
  line.dismissButton()->click();
  EXPECT_FALSE(model->advisor().pendingSwitch().contains(session.id));
  EXPECT_FALSE(model->advisor().hints().contains(session.id));
}

TEST_F(WorkItemViews, ThePickerPinsAndUnpinsAndTheMenuStartsWithTheChosenProfile) {
  ProjectProfilePicker picker(model->settings(), path());
  QComboBox* box = picker.picker();
  // The default, the one configured profile and the plain start. The first entry names the profile
  // that the default currently stands for.
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "Default (Deep)");
  EXPECT_EQ(box->currentIndex(), 0);
  // A screen reader names the box by its choice and says what it picks through the label shown beside it.
  auto labels = QAccessible::queryAccessibleInterface(box)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Start profile");
  // Emitting the signal does not move the box's own index, so the check for index 2 below shows
  // that the picker follows the settings.
  box->activated(2);  // "Like Claude Code"
  // An empty string pins the plain start. It differs from having no entry, which means the default
  // and is what choosing index 0 restores.
  EXPECT_EQ(model->settings().config().projectProfiles.at(path()), "");
  EXPECT_EQ(WayfellConfig::load().projectProfiles.at(path()), "");
  EXPECT_EQ(box->currentIndex(), 2);
  box->activated(0);
  EXPECT_FALSE(model->settings().config().projectProfiles.contains(path()));

  QMenu menu;
  addProfileEntries(menu, model->settings(), model->sessionControl(), path(), true);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->text(), "New session with Deep");
  EXPECT_TRUE(menu.actions()[1]->isSeparator());
  EXPECT_EQ(menu.actions()[2]->text(), "New session with Like Claude Code");
}

TEST_F(WorkItemViews, TheProfileBoxTakesTheWheelOnlyOnceItHasFocus) {
  QScrollArea details;
  auto* picker = new ProjectProfilePicker(model->settings(), path());
  details.setWidget(picker);
  details.show();
  // Only a widget in the active window can hold the focus, which both halves of this test depend
  // on.
  QApplication::setActiveWindow(&details);
  QComboBox* box = picker->picker();
  // The pointer passes over the details while the focus is elsewhere.
  details.setFocus();
  ASSERT_FALSE(box->hasFocus());
  test::turnWheel(*box, 1);
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_FALSE(model->settings().config().projectProfiles.contains(path())) << "scrolling past the box chose nothing";
  box->setFocus();
  test::turnWheel(*box, 1);
  // One notch moves from the default to "Deep". That is the same profile, but now it is pinned, so
  // an entry appears.
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_TRUE(model->settings().config().projectProfiles.contains(path()));
}

// Draws the work item widgets together in one sheet for the eye; only the existence of the file is
// checked, not how it looks.
TEST_F(WorkItemViews, Gallery) {
  JobStore::update(ref(), "Upload",
                   [](JobItem& j) { j.current = 3, j.total = 10, j.label = "images of the spring catalogue"; });
  JobStore::update(ref(), "Deploy", [](JobItem& j) { j.state = JobState::failed, j.label = "timeout after 300 s"; });
  JobStore::update(ref(), "Index", [&](JobItem& j) {
    j.state = JobState::done;
    j.finishedAt = std::chrono::floor<std::chrono::seconds>(clock);
    j.startedAt = *j.finishedAt - 135min;
  });
  Date saved = std::chrono::floor<std::chrono::seconds>(clock);
  ReportStore::save(ref(), "Older findings", "# Old\n", saved - 30h);
  ReportStore::save(ref(), "Audit of the import pipeline with a title long enough to wrap onto a second line", "# A\n",
                    saved - 1h);
  reload();
  ProjectItem busy;
  for (const ProjectItem& each : model->projects().items())
    if (each.path == root() + "/busy-a") busy = each;
  // Builds new widgets for each call, since the box returned is handed over together with
  // everything in it.
  auto sheet = test::gallery("work-items", [&](const test::Variant&) {
    auto box = std::make_unique<QWidget>();
    auto column = new QVBoxLayout(box.get());
    auto jobs = new JobLines(model->projectActions());
    jobs->setItem(item());
    column->addWidget(jobs);
    auto line = new ReportLine;
    line->setItem(item());
    column->addWidget(line);
    auto section = new ReportSection(model->viewContext());
    section->setItem(item());
    column->addWidget(section);
    auto badges = new QHBoxLayout;
    // One value from each colour range: below 60, from 60 and from 80 percent.
    for (double percent : {42.5, 65.0, 91.0}) badges->addWidget(new ContextBadge(percent));
    badges->addStretch(1);
    column->addLayout(badges);
    column->addWidget(new AdvisorLine(model->advisor(), busy.sessions.front(), ModelHint{25}));
    column->addWidget(new ProjectProfilePicker(model->settings(), path()));
    // The narrow fixed width forces the long label and title to be shortened or wrapped.
    box->setFixedWidth(340);
    return box;
  });
  EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
