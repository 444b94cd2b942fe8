// The tab titles' rules: which tabs get which prefix, how a prefix joins what a tab showed before, and what is
// written.
#include <gtest/gtest.h>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/TabTitles.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;

namespace {

// These spell out the prefix for a project named Shop in English: a coloured mark, the name, a
// middle dot and the state's label. The plan cases below expect red for a session that needs
// approval, orange for one that waits or has ended, green for one that works.
const std::string red = "\U0001F534 Shop \u00B7 needs approval";
const std::string orange = "\U0001F7E0 Shop \u00B7 waiting for you";
const std::string green = "\U0001F7E2 Shop \u00B7 working";

// The tty doubles as the session's id. A session without a server counts as local, and only local
// ones get a plan entry below.
SessionItem tabSession(const std::string& tty, LiveState state, std::optional<std::string> server = std::nullopt) {
  SessionItem s;
  s.id = tty;
  s.tty = tty;
  s.state = state;
  s.server = std::move(server);
  return s;
}

// The status exists only when a title is passed. Without it the project has no status at all, so
// plans built from it have no title of their own to show.
ProjectItem shop(std::vector<SessionItem> sessions, std::optional<std::string> statusTitle = std::nullopt) {
  ProjectItem p;
  p.id = p.path = "/code/shop";
  p.name = "Shop";
  p.sessions = std::move(sessions);
  if (statusTitle) {
    p.status = ProjectStatus(ProjectRef{"Shop", p.path});
    p.status->title = statusTitle;
  }
  return p;
}

}  // namespace

// An earlier prefix goes first, then surrounding blanks and one leading symbol; what remains is
// joined to the new prefix with a dash. So the orange prefix followed by "Fix login" becomes the
// red prefix followed by "Fix login". An empty rest, or the bare program name, leaves the prefix
// alone. Letters and digits, including non-ASCII letters, are not symbols and stay.
TEST(TabTitles, APrefixKeepsWhatTheTabShowedWithoutAnEarlierPrefixOrLeadingSymbol) {
  struct Case {
    std::string current;
    std::string expected;
  };
  const Case cases[] = {
      {"", red},
      {"Claude Code", red},
      {"\u2733 Claude Code", red},
      {"Fix login", red + " \u2014 Fix login"},
      {"  \tFix login \t", red + " \u2014 Fix login"},
      {"\u2733 Fix login", red + " \u2014 Fix login"},
      {"!?Fix", red + " \u2014 ?Fix"},                          // only one leading character goes
      {"\U0001F469\u200D\U0001F4BB dev", red + " \u2014 dev"},  // a whole grapheme
      {"\u00C4rger", red + " \u2014 \u00C4rger"},
      {"42 tests", red + " \u2014 42 tests"},
      {orange + " \u2014 Fix login", red + " \u2014 Fix login"},
      {green, red},
      {orange, red},
      // Our own prefix twice: the rest after the first one loses its mark like any leading symbol.
      {red + " \u2014 " + orange + " \u2014 x", red + " \u2014 Shop \u00B7 waiting for you \u2014 x"},
  };
  for (const Case& c : cases) EXPECT_EQ(AppModel::composeTitle(red, c.current), c.expected) << c.current;
}

TEST(TabTitles, PlanMarksLocalSessionsByStateAndWorkingOnesOnlyWithTheTitleControl) {
  test::ScopedLanguage language("en");
  std::vector<ProjectItem> items = {
      shop({tabSession("/dev/pts/1", LiveState::permission), tabSession("/dev/pts/2", LiveState::waiting),
            tabSession("/dev/pts/3", LiveState::ended), tabSession("/dev/pts/4", LiveState::working),
            tabSession("srv-S:%1", LiveState::permission, "S")},
           "Checkout")};
  using Plan = TabTitles::Plan;
  // Without the title control, the working session is left out; the one on a server is absent from
  // both plans. The project's title "Checkout" is not used here, so the second field stays empty.
  EXPECT_EQ(TabTitles::plan(items, false), (Plan{{"/dev/pts/1", {red, std::nullopt}},
                                                 {"/dev/pts/2", {orange, std::nullopt}},
                                                 {"/dev/pts/3", {orange, std::nullopt}}}));
  // With the title control, the status title fills the second field and the working session joins
  // in, marked by the third field.
  EXPECT_EQ(TabTitles::plan(items, true), (Plan{{"/dev/pts/1", {red, "Checkout"}},
                                                {"/dev/pts/2", {orange, "Checkout"}},
                                                {"/dev/pts/3", {orange, "Checkout"}},
                                                {"/dev/pts/4", {green, "Checkout", true}}}));
  // The label is put into the prefix when the plan is made, so a plan must be made again after a
  // change of language.
  test::ScopedLanguage german("de");
  EXPECT_EQ(TabTitles::plan({shop({tabSession("/dev/pts/1", LiveState::permission)})}, false).at("/dev/pts/1").prefix,
            "\U0001F534 Shop \u00B7 braucht Freigabe");
}

// Each tab stands for one rule. Tab 1 gets a prefix before its title. Tab 2 works and shows a
// spinner symbol, so it is skipped, while tab 3 works without one and is written. Tab 4 takes the
// planned title in place of its own, tab 5 already shows the result, and tab 9 is in the plan but
// not among the current tabs.
TEST(TabTitles, OnlyChangedTitlesOfExistingTabsAreWrittenAndClaudesOwnTitlingIsLeftAlone) {
  TabTitles::Plan plan{{"/dev/pts/1", {red, std::nullopt}},         {"/dev/pts/2", {green, std::nullopt, true}},
                       {"/dev/pts/3", {green, std::nullopt, true}}, {"/dev/pts/4", {orange, "Checkout"}},
                       {"/dev/pts/5", {red, std::nullopt}},         {"/dev/pts/9", {red, std::nullopt}}};
  std::map<std::string, std::string> current{{"/dev/pts/1", "Fix login"},
                                             {"/dev/pts/2", "\u2810 Fix login"},
                                             {"/dev/pts/3", "Fix login"},
                                             {"/dev/pts/4", "whatever"},
                                             {"/dev/pts/5", red + " \u2014 Fix login"}};
  auto written = TabTitles::changes(plan, current);
  EXPECT_EQ(written, (std::map<std::string, std::string>{{"/dev/pts/1", red + " \u2014 Fix login"},
                                                         {"/dev/pts/3", green + " \u2014 Fix login"},
                                                         {"/dev/pts/4", orange + " \u2014 Checkout"}}));
  // Feeding the result back must give no further change: composing a title that already has its
  // prefix yields the same text. Otherwise titles would grow with each pass.
  for (const auto& [tty, title] : written) current[tty] = title;
  EXPECT_TRUE(TabTitles::changes(plan, current).empty()) << "a second pass writes nothing";
}

TEST(TabTitles, ControlAndEscapeCharactersNeverReachTheTerminal) {
  // Both sources of text are covered, the tab's current title and the project's own. The control
  // characters, the line break and the right-to-left override go, while the printable rest of an
  // escape sequence stays as plain text.
  TabTitles::Plan plan{{"/dev/pts/1", {red, std::nullopt}},
                       {"/dev/pts/2", {orange, "Shop\x1b]2;pwned\x07\r\n\u202Eevil"}}};
  // The bytes c2 9b are the UTF-8 form of U+009B, a control character outside the ASCII range that
  // a check for bytes below 0x20 would miss.
  std::map<std::string, std::string> current{{"/dev/pts/1", "Fix\x1b[2J login\xc2\x9b"}, {"/dev/pts/2", ""}};
  EXPECT_EQ(TabTitles::changes(plan, current),
            (std::map<std::string, std::string>{{"/dev/pts/1", red + " \u2014 Fix[2J login"},
                                                {"/dev/pts/2", orange + " \u2014 Shop]2;pwnedevil"}}));
}
