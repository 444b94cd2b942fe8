// The today tab over a real model whose events the core library wrote to the event log: the lines in the model's
// order, equal events each on a line of its own, lines kept across reloads, a click anywhere on a line opening the
// folder, and so Enter or Space on a line the keys reached, and the empty day.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QTest>

#include "Base/Dates.hpp"
#include "ModelFixture.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Sheets/TodaySheet.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

class TodaySheetTest : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    // Noon of a fixed day: the day's events do not depend on when the test runs.
    clock = Dates::fromLocalTime(2026, 12, 13, 12);
  }
  void log(WayfellEvent::Kind kind, const std::string& project, const std::string& text, std::chrono::minutes after) {
    EventLog::append(WayfellEvent(kind, ProjectRef{project, root() + "/" + project}, text, "s-" + project,
                                  Dates::fromLocalTime(2026, 12, 13, 9) + after));
  }
  std::unique_ptr<TodaySheet> shown() {
    model = make();
    model->history().reloadEvents();
    settle(*model);
    auto sheet = std::make_unique<TodaySheet>(model->history(), &workspace);
    sheet->resize(420, 600);
    sheet->show();
    settle(*model);
    return sheet;
  }
  static std::vector<std::string> projects(const TodaySheet& sheet) {
    std::vector<std::string> names;
    for (EventRow* row : sheet.rows()) names.push_back(row->project()->text().toStdString());
    return names;
  }

  test::ScopedTimeZone zone{"Europe/Berlin"};
  test::ScopedLanguage english{"en"};
  test::RecordingWorkspace workspace;
  std::unique_ptr<AppModel> model;
};

TEST_F(TodaySheetTest, ShowsTheDaysEventsInTheModelsOrderWithTimeStateProjectAndText) {
  using enum WayfellEvent::Kind;
  EventLog::append(WayfellEvent(started, ProjectRef{"old", root() + "/old"}, "Yesterday", std::nullopt,
                                Dates::fromLocalTime(2026, 12, 12, 23, 59)));
  log(started, "api", "Session started", 0min);
  log(permission, "api", "Bash: make test", 5min);
  log(ended, "web", "Session ended", 65min);
  auto sheet = shown();
  std::vector<EventRow*> rows = sheet->rows();
  ASSERT_EQ(rows.size(), model->history().events().size());
  ASSERT_EQ(rows.size(), 3u) << "only today's events";
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i]->project()->text().toStdString(), model->history().events()[i].project)
        << "the model's order, unsorted";
  EventRow* last = rows[2];
  ASSERT_EQ(last->text()->text(), "Session ended");
  EXPECT_EQ(last->time()->text(), "10:05");
  EXPECT_EQ(last->glyph()->kind(), GlyphKind::paused);
  EXPECT_EQ(rows[0]->glyph()->kind(), GlyphKind::working) << "started shows the working glyph";
  EXPECT_FALSE(sheet->emptyText()->isVisibleTo(sheet.get()));
  EXPECT_TRUE(sheet->header()->text().startsWith("TODAY · "));
}

// The log's order is the order the lines show, oldest first, even where a clock went back between two writes; a
// link in an event's text shows as the text it links.
TEST_F(TodaySheetTest, EventsShowInTheLogsOrderAndLinksAsTheirText) {
  using enum WayfellEvent::Kind;
  log(started, "api", "Session started", 30min);
  log(others, "docs", "Waiting for [the review](https://example.org/pr/7) of `intro.md`", 10min);
  log(waiting, "web", "Waiting for you", 40min);
  auto sheet = shown();
  EXPECT_EQ(projects(*sheet), (std::vector<std::string>{"api", "docs", "web"}));
  ASSERT_EQ(sheet->rows().size(), 3u);
  EXPECT_EQ(sheet->rows()[1]->text()->text(), "Waiting for the review of intro.md");
  EXPECT_EQ(sheet->rows()[1]->time()->text(), "09:10");
}

TEST_F(TodaySheetTest, EqualEventsEachHaveALineAndLinesStayAcrossAReload) {
  using enum WayfellEvent::Kind;
  log(waiting, "api", "Waiting for you", 10min);
  log(waiting, "api", "Waiting for you", 10min);
  auto sheet = shown();
  std::vector<EventRow*> before = sheet->rows();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_NE(before[0], before[1]);

  log(working, "web", "Working", 20min);
  model->history().reloadEvents();
  settle(*model);
  std::vector<EventRow*> after = sheet->rows();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(projects(*sheet), (std::vector<std::string>{"api", "api", "web"}));
  EXPECT_EQ(std::set<EventRow*>(after.begin(), after.end() - 1), std::set<EventRow*>(before.begin(), before.end()))
      << "the earlier lines are kept";
}

TEST_F(TodaySheetTest, AClickAnywhereOnALineOpensItsProjectsFolder) {
  log(WayfellEvent::Kind::waiting, "api",
      "A longer text that wraps onto a second line below the project name in a narrow tab", 0min);
  auto sheet = shown();
  ASSERT_EQ(sheet->rows().size(), 1u);
  EventRow* row = sheet->rows()[0];
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() / 2));  // its empty end
  QTest::mouseClick(row->text(), Qt::LeftButton);
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"open", root() + "/api"}, {"open", root() + "/api"}}));
  // The text wraps below the name, while time and glyph stay at the top of the line.
  EXPECT_GT(row->text()->height(), row->project()->height() * 3 / 2);
  EXPECT_LT(row->time()->mapTo(row, QPoint()).y(), row->text()->mapTo(row, QPoint()).y());
}

// By keys as well: each line is a Tab stop, read as its time, project and text, and Enter or Space opens the folder.
TEST_F(TodaySheetTest, EachLineIsATabStopReadAsItsEventThatEnterOrSpaceOpens) {
  using enum WayfellEvent::Kind;
  log(started, "api", "Session started", 0min);
  log(waiting, "web", "Waiting for [the review](https://example.org/pr/7)", 5min);
  auto sheet = shown();
  std::vector<EventRow*> rows = sheet->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(tabStops(*sheet), (std::vector<QWidget*>{rows[0], rows[1]}));
  std::vector<std::string> names;
  for (EventRow* row : rows)
    names.push_back(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name).toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"09:00, api: Session started", "09:05, web: Waiting for the review"}));
  focusByKeyboard(*rows[1]);
  QTest::keyClick(rows[1], Qt::Key_Return);
  QTest::keyClick(rows[1], Qt::Key_Space);
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"open", root() + "/web"}, {"open", root() + "/web"}}));
}

// In a narrow tab a long project name is cut short; it never widens the column, whose lines would then run past
// the tab's edge.
TEST_F(TodaySheetTest, ALongProjectNameKeepsEveryLineInsideANarrowTab) {
  log(WayfellEvent::Kind::started, "a-rather-long-project-name-for-the-panel-of-the-strip", "Session started", 0min);
  log(WayfellEvent::Kind::permission, "api", "Needs approval: Claude needs your permission to use Bash", 1min);
  auto sheet = shown();
  sheet->resize(300, 600);
  settle(*model);
  ASSERT_EQ(sheet->rows().size(), 2u);
  QRect visible = sheet->viewport()->rect();
  for (EventRow* row : sheet->rows()) {
    for (QWidget* part : {static_cast<QWidget*>(row->project()), static_cast<QWidget*>(row->text())}) {
      QRect shown(part->mapTo(sheet->viewport(), QPoint()), part->size());
      EXPECT_TRUE(visible.contains(shown))
          << row->line().text << ": right edge " << shown.right() << " of " << visible.right();
    }
  }
  EXPECT_TRUE(sheet->rows()[0]->project()->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(sheet->rows()[1]->project()->text(), "api");
}

TEST_F(TodaySheetTest, AnEmptyDaySaysSo) {
  auto sheet = shown();
  EXPECT_TRUE(sheet->rows().empty());
  EXPECT_TRUE(sheet->emptyText()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->emptyText()->text(), "No events yet today. They appear once sessions are running.");
}

TEST_F(TodaySheetTest, Gallery) {
  using enum WayfellEvent::Kind;
  log(started, "wayfell-app", "Session started", 0min);
  log(working, "wayfell-app", "Working", 2min);
  log(permission, "api-gateway", "Bash: rm -rf build && cmake -S . -B build && cmake --build build", 14min);
  log(waiting, "api-gateway", "Waiting for your answer", 31min);
  log(others, "docs", "Waiting for the review by the design team", 47min);
  log(ended, "wayfell-app", "Session ended", 95min);
  model = make();
  model->history().reloadEvents();
  settle(*model);
  auto path = test::gallery("today-sheet", [&](const test::Variant&) {
    auto sheet = std::make_unique<TodaySheet>(model->history(), &workspace);
    sheet->setFixedSize(400, 420);
    return sheet;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
