// Texts that count things: one thing in the singular, none or more in the plural, in English and German.
#include <functional>

#include <gtest/gtest.h>

#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Settings/SettingsPresenter.hpp"
#include "Skiffwatch/Views/Sheets/CalendarPresenter.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsPresenter.hpp"
#include "Skiffwatch/Views/Strip/FlyoutPresenter.hpp"
#include "Skiffwatch/Views/WorkItems/TodoPresenter.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;

namespace {

// Id and path are set to the same string, so paused("a") gives "/code/a" for both. Items with
// different names therefore also differ in id and path.
ProjectItem paused(const std::string& name) {
  ProjectItem item;
  item.id = item.path = "/code/" + name;
  item.name = name;
  return item;
}

// An absent line comes back as an empty string, so a missing note line shows up as a failed text
// comparison instead of an exception from an empty optional.
std::string notesLine(std::size_t notes) {
  CardInputs in;
  in.item = paused("a");
  in.inboxCount = notes;
  return cardLayout(in).notesLine.value_or("");
}

// The file list is filled with copies of one entry, so the number of entries is the only thing
// that changes between calls.
std::string filesCount(std::size_t files) {
  GitInfo git;
  git.isRepo = true;
  git.files.resize(files, GitFile{"M", "x", std::nullopt});
  return filesWellLook(git, "/code/a", {}).count.value_or("");
}

std::string flyoutTitle(std::size_t projects) {
  std::vector<ProjectItem> shown;
  // The index goes into the name, giving "p0", "p1" and so on, so no two projects in the group
  // share an id or path.
  for (std::size_t i = 0; i < projects; ++i) shown.push_back(paused("p" + std::to_string(i)));
  return pausedGroupLook(shown, {}).title;
}

std::string allDone(std::size_t todos) {
  ProjectItem item = paused("a");
  item.status = ProjectStatus(ProjectRef{"a", item.path});
  for (std::size_t i = 0; i < todos; ++i)
    item.status->todos.push_back(TodoItem(static_cast<std::int64_t>(i + 1), "t", TodoState::done, false, {}));
  return todoLineLook(item)->label;
}

// Builds an index with one project on one day and returns the leading part of that block's counts
// text.
std::string prompts(std::int64_t count) {
  TranscriptIndexData index;
  ProjectDayStat day("/code/a", "a");
  day.prompts = count;
  // This day key must equal the day passed to dayDetailLook below, or the entry is not the one
  // being asked for.
  index.days["2026-03-02"]["/code/a"] = day;
  auto blocks = dayDetailLook(index, "2026-03-02", [](const std::string&, const std::string&) {
                  return std::vector<std::string>();
                }).blocks;
  // at(0) throws if no block was produced, which fails the test instead of reading past the end.
  std::string counts = blocks.at(0).counts;
  // Keeps what stands before the first " · ", so "2 prompts · x" would give "2 prompts". Without a
  // separator, find returns npos and substr keeps the whole string.
  return counts.substr(0, counts.find(" \u00b7 "));
}

}  // namespace

TEST(CountedTexts, OneIsSingularAndEveryOtherCountPlural) {
  struct Case {
    std::string language;
    // Held as a callable, not a finished string, because the text must be built after the case's
    // language has been set.
    std::function<std::string(int)> text;
    std::string one, two;
  };
  std::vector<Case> cases = {
      {"en", [](int n) { return notesLine(n); }, "1 note for the next session", "2 notes for the next session"},
      {"de", [](int n) { return notesLine(n); }, "1 Notiz für die nächste Session",
       "2 Notizen für die nächste Session"},
      {"en", [](int n) { return filesCount(n); }, "1 FILE", "2 FILES"},
      {"de", [](int n) { return filesCount(n); }, "1 DATEI", "2 DATEIEN"},
      {"en", [](int n) { return terminalsHeader(n, n); }, "1 TERMINAL · 1 DISPLAY", "2 TERMINALS · 2 DISPLAYS"},
      {"de", [](int n) { return terminalsHeader(n, n); }, "1 TERMINAL · 1 MONITOR", "2 TERMINALS · 2 MONITORE"},
      {"en", [](int n) { return idleButtonLook(n, false).text; }, "Close 1 empty Terminal window",
       "Close 2 empty Terminal windows"},
      {"de", [](int n) { return idleButtonLook(n, false).text; }, "1 leeres Terminal-Fenster schließen",
       "2 leere Terminal-Fenster schließen"},
      {"en", [](int n) { return idleButtonLook(n, true).text; }, "Really close 1 window?", "Really close 2 windows?"},
      {"de", [](int n) { return idleButtonLook(n, true).text; }, "Wirklich 1 Fenster schließen?",
       "Wirklich 2 Fenster schließen?"},
      {"en", [](int n) { return DisplayPickers::terminalCountText(n); }, "1 Claude terminal", "2 Claude terminals"},
      {"de", [](int n) { return DisplayPickers::terminalCountText(n); }, "1 Claude-Terminal", "2 Claude-Terminals"},
      {"en", [](int n) { return flyoutTitle(n); }, "1 project with open steps", "2 projects with open steps"},
      {"de", [](int n) { return flyoutTitle(n); }, "1 Projekt mit offenen Schritten",
       "2 Projekte mit offenen Schritten"},
      {"en", [](int n) { return allDone(n); }, "1 task done", "all 2 tasks done"},
      {"de", [](int n) { return allDone(n); }, "1 Aufgabe erledigt", "alle 2 Aufgaben erledigt"},
      {"en", [](int n) { return prompts(n); }, "1 prompt", "2 prompts"},
      {"de", [](int n) { return prompts(n); }, "1 Prompt", "2 Prompts"},
      {"en", [](int n) { return SettingsTexts::pausedDaysLabel(n); },
       "Show paused projects last edited at most 1 day ago", "Show paused projects last edited at most 2 days ago"},
      {"de", [](int n) { return SettingsTexts::pausedDaysLabel(n); },
       "Pausierte Projekte zeigen, wenn zuletzt vor höchstens 1 Tag bearbeitet",
       "Pausierte Projekte zeigen, wenn zuletzt vor höchstens 2 Tagen bearbeitet"},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so both counts are rendered in this case's language and the
    // guard is gone before the next case sets its own.
    test::ScopedLanguage language(c.language);
    EXPECT_EQ(c.text(1), c.one);
    EXPECT_EQ(c.text(2), c.two);
  }
  // The guards in the loop have ended by now, so the zero check needs its own to get English text.
  test::ScopedLanguage english("en");
  EXPECT_EQ(terminalsHeader(0, 0), "0 TERMINALS · 0 DISPLAYS");  // none counts as many
}
