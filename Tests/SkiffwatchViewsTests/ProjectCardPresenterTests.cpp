// What a project card shows, from plain inputs: which elements show when, the header, the status texts, the
// action row, the wrap-up line, further sessions, the files well and the order of running sessions.
#include <gtest/gtest.h>

#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Strip/FlyoutPresenter.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Fmt.hpp"

#include <utility>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// One fixed instant stands for the present in this file. It is passed to each look that works out
// an age, so the expected texts do not depend on when the tests run.
const std::chrono::system_clock::time_point now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;
// Gives the instant `before` ahead of the fixed `now`, cut to whole milliseconds. A negative
// duration lands in the future: `at(-4s)` is four seconds after `now`, which the confirming phase
// needs for a date that has not lapsed.
Instant at(std::chrono::system_clock::duration before) {
  return std::chrono::floor<std::chrono::milliseconds>(now - before);
}

// A session that can be reached: it has a terminal and a start five minutes back. Tests that need
// a session without a terminal or without an age reset `tty` or `since` afterwards.
SessionItem cardSession(const std::string& id, LiveState state = LiveState::working) {
  SessionItem s;
  s.id = id;
  s.state = state;
  s.tty = "/dev/pts/" + id;
  s.since = at(5min);
  return s;
}

// The id and the path are the same string, "/code/p" for "p", so an `Expansion` built with
// `item.id` names this card. The last activity is two hours old and a session's `since` five
// minutes, which lets the header tests tell from the age which of the two was used.
ProjectItem cardProject(const std::string& name, std::vector<SessionItem> sessions = {}) {
  ProjectItem item;
  item.id = "/code/" + name;
  item.name = name;
  item.path = item.id;
  item.sessions = std::move(sessions);
  item.lastActivity = at(2h);
  return item;
}

// Sets just the project and the title of the resume profile. Hover, marks, wells, wrap-up and
// context stay at the defaults of `CardInputs`, so a test shows its whole setup in the lines that
// follow the call.
CardInputs inputs(ProjectItem item) {
  CardInputs in;
  in.item = std::move(item);
  in.resumeProfileTitle = "Like Claude Code";
  return in;
}

TodoItem todo(std::int64_t id, TodoState state) {
  TodoItem t;
  t.id = id;
  t.text = "item " + std::to_string(id);
  t.state = state;
  return t;
}

// The session id is that of the first session in most cards here, "s1", so the wrap-up belongs to
// a session the card has.
WrapUp wrapUp(WrapUp::Phase phase) {
  WrapUp w;
  w.phase = std::move(phase);
  w.sessionId = "s1";
  return w;
}

// The parentheses matter: with braces the two arguments would be taken as a list of characters
// instead of a count and a character.
std::string repeat(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

// ---- Frame and body ----

TEST(CardLayout, ACollapsedCardShowsOnlyProgressWrapUpActionsAndAnOpenReply) {
  test::ScopedLanguage english("en");
  // Three sessions, a wrap-up, a high context, notes and an advisor hint give the optional
  // elements a reason to show. What is missing from the collapsed layout is then missing because
  // of the collapse, not for want of input.
  CardInputs in = inputs(cardProject("p", {cardSession("s1"), cardSession("s2"), cardSession("s3")}));
  in.item.status = ProjectStatus();
  in.item.status->progress = 40;
  in.collapsedMark = true;
  in.replyOpen = true;
  in.wrapUp = wrapUp(WrapUp::Phase::failed("gone"));
  in.contextPercent = 90;
  in.inboxCount = 2;
  in.advisorHint = true;
  CardLayout collapsed = cardLayout(in);
  EXPECT_TRUE(collapsed.collapsed);
  // Joined with `||` inside EXPECT_FALSE, the line passes only when each of the four is off. The
  // checks for presence join with `&&` for the same reason.
  EXPECT_FALSE(collapsed.texts || collapsed.todoLine || collapsed.workItems || collapsed.advisor);
  EXPECT_FALSE(collapsed.contextWarning || collapsed.notesLine);
  EXPECT_TRUE(collapsed.extraSessions.empty());
  EXPECT_TRUE(collapsed.progress && collapsed.wrapUpLine && collapsed.actionRow && collapsed.reply);

  // Nothing but the mark changes, so this half proves that the same inputs do bring out the
  // elements the collapsed card left away.
  in.collapsedMark = false;
  CardLayout full = cardLayout(in);
  EXPECT_TRUE(full.texts && full.todoLine && full.workItems && full.advisor && full.contextWarning && full.notesLine);
  EXPECT_EQ(full.notesLine, "2 notes for the next session");
  ASSERT_EQ(full.extraSessions.size(), 2u);  // every session after the first, in order
  EXPECT_EQ(full.extraSessions[0].id, "s2");
  EXPECT_EQ(full.extraSessions[1].id, "s3");
}

TEST(CardLayout, NoSessionsOrAnOpenWellNeverCollapse) {
  // The collapse mark is set, yet a project without sessions ignores it. Reply, advisor hint and a
  // context of 95 are set as well, to show that they are dropped for the missing session and not
  // for a missing input.
  CardInputs none = inputs(cardProject("p"));
  none.collapsedMark = true;
  none.replyOpen = true;
  none.advisorHint = true;
  none.contextPercent = 95;
  CardLayout layout = cardLayout(none);
  EXPECT_FALSE(layout.collapsed);
  EXPECT_TRUE(layout.texts);
  EXPECT_FALSE(layout.reply || layout.advisor || layout.contextWarning);  // all need a session

  CardInputs well = inputs(cardProject("p", {cardSession("s1")}));
  well.collapsedMark = true;
  // An expansion carries the id of the project it belongs to. It matches this card, so the open
  // well overrides the collapse mark; with the other id below, the mark counts again and the card
  // shows no well.
  well.expansion = Expansion{well.item.id, ExpansionTab::files};
  EXPECT_FALSE(cardLayout(well).collapsed);
  EXPECT_EQ(cardLayout(well).well, ExpansionTab::files);
  well.expansion = Expansion{"/code/other", ExpansionTab::files};  // another card's well
  EXPECT_TRUE(cardLayout(well).collapsed);
  EXPECT_FALSE(cardLayout(well).well);
}

TEST(CardLayout, ContextWarningFromEightyPercentRoundedWithCompactOrWaitingForAPause) {
  test::ScopedLanguage english("en");
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  struct Case {
    double percent;
    std::optional<std::string> text;
  };
  // The limit is compared with the exact value, and rounding is for the text alone: 79.9 would
  // read as 80 but gives no warning. 84.5 becomes 85, so halves round up; rounding halves to the
  // even number would give 84.
  for (const Case& c : std::vector<Case>{{80, "Context 80 %"},
                                         {79.9, std::nullopt},
                                         {84.5, "Context 85 %"},
                                         {100, "Context 100 %"},
                                         {12, std::nullopt}}) {
    in.contextPercent = c.percent;
    auto warning = cardLayout(in).contextWarning;
    // Turns the warning into an optional text, so that a missing warning and a wrong text are
    // caught by one comparison.
    EXPECT_EQ(warning ? std::optional(warning->text) : std::nullopt, c.text) << c.percent;
  }
  // A pending compact changes how the warning reads, but does not create one: once the percentage
  // is unknown, the warning goes although `compactPending` is still set.
  in.contextPercent = 91;
  EXPECT_FALSE(cardLayout(in).contextWarning->waitingForPause);
  in.compactPending = true;
  EXPECT_TRUE(cardLayout(in).contextWarning->waitingForPause);
  in.contextPercent.reset();
  EXPECT_FALSE(cardLayout(in).contextWarning);
}

TEST(CardLayout, TheActionRowHidesWhileTheWrapUpDocumentsOrExits) {
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  EXPECT_TRUE(cardLayout(in).actionRow);
  EXPECT_FALSE(cardLayout(in).wrapUpLine);
  struct Case {
    WrapUp::Phase phase;
    bool actions;
  };
  // While confirming, the row has to stay, because the end control that asks the question sits in
  // it. After a failure it comes back, so the user can act on the session again.
  for (const Case& c : std::vector<Case>{{WrapUp::Phase::confirming(at(-4s)), true},
                                         {WrapUp::Phase::documenting(at(0s)), false},
                                         {WrapUp::Phase::exiting(at(0s)), false},
                                         {WrapUp::Phase::failed("Terminal tab not found"), true}}) {
    in.wrapUp = wrapUp(c.phase);
    EXPECT_EQ(cardLayout(in).actionRow, c.actions) << c.phase.description();
    // The layout reports a wrap-up line for each of these phases, confirming included. Whether the
    // line then has something to show is decided by `wrapUpLineLook`, which answers not visible
    // for confirming.
    EXPECT_TRUE(cardLayout(in).wrapUpLine);
  }
}

TEST(CardLayout, ProgressFromTodosElseTheStatusProgressClamped) {
  ProjectItem item = cardProject("p");
  EXPECT_FALSE(progressLook(item));
  item.status = ProjectStatus();
  EXPECT_FALSE(progressLook(item));  // neither todos nor progress
  item.status->progress = 40;
  EXPECT_EQ(progressLook(item), (ProgressLook{40, "40%"}));
  // The progress comes from the status as a plain number and may lie outside the range: 140 is
  // shown as 100 and -5 as 0.
  item.status->progress = 140;
  EXPECT_EQ(progressLook(item)->percent, 100);
  item.status->progress = -5;
  EXPECT_EQ(progressLook(item)->percent, 0);
  item.status->todos = {todo(1, TodoState::done), todo(2, TodoState::done),   todo(3, TodoState::done),
                        todo(4, TodoState::open), todo(5, TodoState::active), todo(6, TodoState::open),
                        todo(7, TodoState::open)};
  EXPECT_EQ(progressLook(item), (ProgressLook{43, "3/7"}));  // the bar uses the todo percent
}

TEST(CardLayout, BackgroundBorderAndUrgencyBarByState) {
  // The expected colours are named by the address of their theme entry, so these checks tell which
  // entry was chosen, not what it looks like.
  CardInputs approval = inputs(cardProject("p", {cardSession("s1", LiveState::permission)}));
  approval.hover = true;
  CardLayout layout = cardLayout(approval);
  EXPECT_EQ(layout.background, &Theme::redTint);  // regardless of hover
  EXPECT_EQ(layout.urgencyBar, &Theme::red);
  EXPECT_FALSE(layout.border);
  // An open well takes precedence over the urgent tint: the card turns to the plain card
  // background and gets a border, though the session still asks for approval.
  approval.expansion = Expansion{approval.item.id, ExpansionTab::info};
  EXPECT_EQ(cardLayout(approval).background, &Theme::card);
  EXPECT_TRUE(cardLayout(approval).border);

  // An ended session counts as waiting for the user, hence the orange bar. Its background has no
  // tint of its own and follows the hover, unlike that of an approval.
  CardInputs waiting = inputs(cardProject("p", {cardSession("s1", LiveState::ended)}));
  EXPECT_EQ(cardLayout(waiting).urgencyBar, &Theme::orange);
  EXPECT_EQ(cardLayout(waiting).background, &Theme::well);
  waiting.hover = true;
  EXPECT_EQ(cardLayout(waiting).background, &Theme::fill);

  CardInputs working = inputs(cardProject("p", {cardSession("s1")}));
  EXPECT_FALSE(cardLayout(working).urgencyBar);
  CardInputs paused = inputs(cardProject("p"));
  EXPECT_FALSE(cardLayout(paused).urgencyBar);
}

TEST(CardLayout, TheReplyFieldOnlyOnTheCardItNamesAndOnlyWithASession) {
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  EXPECT_FALSE(cardLayout(in).reply);
  in.replyOpen = true;
  EXPECT_TRUE(cardLayout(in).reply);
  // The reply is still marked open. With no session left to type into, the field goes all the
  // same.
  in.item.sessions.clear();
  EXPECT_FALSE(cardLayout(in).reply);
}

// ---- Header ----

TEST(CardHeader, TheAgeLosesOnlyItsAgoWordsAndNamesTheStateWithSessions) {
  test::ScopedLanguage english("en");
  ProjectItem working = cardProject("p", {cardSession("s1")});
  // Thirty seconds read as "just now", which has no " ago" to lose, so the text must come through
  // whole and not be cut by four characters.
  working.sessions[0].since = at(30s);
  EXPECT_EQ(cardMeta(working, now), "working \u00b7 just now");
  working.sessions[0].since = at(5min);
  // The expected age is derived from `Fmt::ago` instead of being written out, so this checks the
  // shortening and not the wording of ages. The assertion guards the cut below it, which takes off
  // the four characters of " ago" unseen.
  std::string ago = Fmt::ago(at(5min), now);
  ASSERT_TRUE(ago.ends_with(" ago"));
  EXPECT_EQ(cardMeta(working, now), "working \u00b7 " + ago.substr(0, ago.size() - 4));
  working.sessions[0].since.reset();  // the project's last activity stands in
  EXPECT_EQ(cardMeta(working, now), "working \u00b7 " + shortAge(Fmt::ago(at(2h), now)));

  ProjectItem paused = cardProject("p");
  EXPECT_EQ(cardMeta(paused, now), Fmt::ago(at(2h), now));  // unchanged, "ago" included
  // With neither a session nor an activity the line is empty. With a session but no time, as in
  // the next case, the state and the separator stay and only the age is blank.
  paused.lastActivity.reset();
  EXPECT_EQ(cardMeta(paused, now), "");
  ProjectItem noDate = cardProject("p", {cardSession("s1", LiveState::permission)});
  noDate.sessions[0].since.reset();
  noDate.lastActivity.reset();
  EXPECT_EQ(cardMeta(noDate, now), "Approval \u00b7 ");

  // From here on the texts are German, where the words to drop stand in front: "vor " is four
  // characters at the start, so the rest begins at index 4.
  test::ScopedLanguage german("de");
  ProjectItem waiting = cardProject("p", {cardSession("s1", LiveState::waiting)});
  std::string vor = Fmt::ago(at(5min), now);
  ASSERT_TRUE(vor.starts_with("vor "));
  EXPECT_EQ(cardMeta(waiting, now), "wartet \u00b7 " + vor.substr(4));
}

TEST(CardHeader, WeightColourAndCollapseButtonByStateHoverAndWell) {
  test::ScopedLanguage english("en");
  CardInputs approval = inputs(cardProject("p", {cardSession("s1", LiveState::permission)}));
  CardHeaderLook look = cardHeaderLook(approval, now);
  EXPECT_EQ(look.glyph, GlyphKind::permission);
  EXPECT_TRUE(look.strongName);
  EXPECT_EQ(look.metaColor, &Theme::red);
  EXPECT_TRUE(look.meta.starts_with("Approval \u00b7 "));
  EXPECT_TRUE(look.collapseButton);
  EXPECT_EQ(look.collapseSymbol, "chevron.up");
  EXPECT_EQ(look.collapseOpacity, 0.35);  // expanded, not hovered: faint but there
  EXPECT_EQ(look.collapseHelp, "Collapse text");
  approval.hover = true;
  EXPECT_EQ(cardHeaderLook(approval, now).collapseOpacity, 1);
  // Collapsed and not hovered, the button is at full strength, unlike on the expanded card: it is
  // then what shows that there is text to bring back.
  approval.hover = false;
  approval.collapsedMark = true;
  EXPECT_EQ(cardHeaderLook(approval, now).collapseSymbol, "chevron.down");
  EXPECT_EQ(cardHeaderLook(approval, now).collapseOpacity, 1);
  EXPECT_EQ(cardHeaderLook(approval, now).collapseHelp, "Expand text");
  // An open well keeps a card from collapsing, so a collapse button would do nothing and is left
  // away, though the mark is still set.
  approval.expansion = Expansion{approval.item.id, ExpansionTab::files};
  EXPECT_FALSE(cardHeaderLook(approval, now).collapseButton);

  CardInputs working = inputs(cardProject("p", {cardSession("s1")}));
  // The header shows the context at any height as long as there is a session. 42 is far below the
  // 80 at which the warning in the body starts.
  working.contextPercent = 42;
  EXPECT_FALSE(cardHeaderLook(working, now).strongName);
  EXPECT_EQ(cardHeaderLook(working, now).metaColor, &Theme::fg3);
  EXPECT_EQ(cardHeaderLook(working, now).contextPercent, 42);
  CardInputs waiting = inputs(cardProject("p", {cardSession("s1", LiveState::waiting)}));
  EXPECT_EQ(cardHeaderLook(waiting, now).metaColor, &Theme::orange);
  EXPECT_TRUE(cardHeaderLook(waiting, now).strongName);
  // The same 42 percent without a session is not passed on to the header.
  CardInputs paused = inputs(cardProject("p"));
  paused.contextPercent = 42;
  EXPECT_FALSE(cardHeaderLook(paused, now).collapseButton);
  EXPECT_FALSE(cardHeaderLook(paused, now).contextPercent);
}

TEST(CardHeader, OnlyAnHttpsRemoteControlAddressOfClaudesHostIsOffered) {
  // Scheme and host both have to match in full. A host that merely begins with "claude.ai" is
  // refused, and so is an address with a user name before the host.
  for (auto [url, opens] : std::vector<std::pair<std::string, bool>>{{"https://claude.ai/code/session_01ABC", true},
                                                                     {"http://claude.ai/code/session_01ABC", false},
                                                                     {"https://claude.ai.evil.example/code", false},
                                                                     {"https://user@claude.ai/code", false},
                                                                     {"file:///etc/passwd", false},
                                                                     {"javascript:alert(1)", false},
                                                                     {"", false}}) {
    EXPECT_EQ(opensRemoteControl(url), opens) << url;
    // The same address goes through the header, which must leave `remoteURL` empty when the check
    // refuses it, so that no button can open it.
    CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
    in.item.sessions[0].remoteURL = url;
    EXPECT_EQ(cardHeaderLook(in, now).remoteURL.has_value(), opens) << url;
  }
  test::ScopedLanguage german("de");
  // The help text is filled in even for a card without a session or an address; whether it is used
  // depends on `remoteURL`.
  EXPECT_EQ(cardHeaderLook(inputs(cardProject("p")), now).remoteHelp,
            "Mit Remote Control verbunden – in claude.ai öffnen");
}

// ---- Status texts ----

TEST(CardTexts, FoldableAboveFortySixPlainCharactersOfAnyTextButTheMessage) {
  struct Case {
    std::string step;
    bool foldable;
  };
  // The limit is 46: a text of 46 characters still fits and one of 47 folds. The link counts 40 +
  // 1 + 4 = 45, its address left out. The umlauts make 44 + 3 = 47 characters in 50 bytes. The
  // accented letters make 43 + 3 = 46, though each is a letter and a combining mark.
  for (const Case& c : std::vector<Case>{
           {repeat('a', 46), false},
           {repeat('a', 47), true},
           {repeat('a', 40) + " [docs](https://example.org/a/very/long/address)", false},  // the label counts
           {repeat('a', 44) + "\u00e4\u00f6\u00fc", true},                                 // characters, not bytes
           {repeat('a', 43) + "e\u0301e\u0301e\u0301", false},                             // 46 perceived
       }) {
    CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
    in.item.status = ProjectStatus();
    in.item.status->nextSteps = {c.step};
    EXPECT_EQ(cardTextsLook(in).foldable, c.foldable) << c.step;
  }
  // The approval message is left out of the count: 200 characters of it do not make the block
  // foldable, while a hint of 47 beside it does.
  CardInputs message = inputs(cardProject("p", {cardSession("s1", LiveState::permission)}));
  message.item.sessions[0].message = repeat('m', 200);
  message.userHint.reset();
  EXPECT_FALSE(cardTextsLook(message).foldable);
  message.userHint = repeat('h', 47);
  EXPECT_TRUE(cardTextsLook(message).foldable);
}

TEST(CardTexts, NoStatusYetUnlessAStepOrAnApprovalMessageStandsThere) {
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  EXPECT_TRUE(cardTextsLook(in).noStatusYet);
  in.item.fallbackSteps = {"plan step"};
  EXPECT_FALSE(cardTextsLook(in).noStatusYet);
  EXPECT_EQ(cardTextsLook(in).nextStep, "plan step");
  in.item.fallbackSteps.clear();
  // Two sessions ask, with different messages, so the text that comes out tells which of them was
  // taken. The third one just works and has no say.
  in.item.sessions = {cardSession("s1", LiveState::permission), cardSession("s2", LiveState::permission),
                      cardSession("s0")};
  in.item.sessions[0].message = "Bash(make)";
  in.item.sessions[1].message = "Bash(other)";
  CardTextsLook asking = cardTextsLook(in);
  EXPECT_EQ(asking.permissionMessage, "Bash(make)");  // the first asking session's
  EXPECT_FALSE(asking.noStatusYet);
  EXPECT_TRUE(asking.strongHint);
  in.item.sessions[0].message.reset();
  EXPECT_FALSE(cardTextsLook(in).permissionMessage);  // no fallback to a later session
  EXPECT_FALSE(cardTextsLook(in).noStatusYet) << "an approval asked for before its message came";
  // A project without a session is not expected to report, so the missing status is not mentioned.
  EXPECT_FALSE(cardTextsLook(inputs(cardProject("p"))).noStatusYet);
}

// While the pointer rests on a card its sessions keep their order, so a session that began asking may stand below a
// first row whose buttons reach another: the approval's message, its emphasis and the red terminal button stay off
// that row, where a reply would reach the session that does not ask.
TEST(CardTexts, AnApprovalBelowAHeldFirstRowIsNotShownAboveIt) {
  // The project's state is taken from all its sessions, while these looks go by the first row,
  // since that is the session the card's buttons reach. The test sets the two against each other.
  CardInputs held = inputs(cardProject("p", {cardSession("s0"), cardSession("s1", LiveState::permission)}));
  held.item.sessions[1].message = "Bash(make)";
  EXPECT_EQ(held.item.displayState(), DisplayState::permission) << "the project still asks";
  EXPECT_FALSE(cardTextsLook(held).permissionMessage);
  EXPECT_FALSE(cardTextsLook(held).strongHint);
  EXPECT_FALSE(cardActionsLook(held).jumpRed);

  // Only the order changes. Message, emphasis and red button all appear from that alone.
  std::swap(held.item.sessions[0], held.item.sessions[1]);  // the model's order, once the pointer left
  EXPECT_EQ(cardTextsLook(held).permissionMessage, "Bash(make)");
  EXPECT_TRUE(cardTextsLook(held).strongHint);
  EXPECT_TRUE(cardActionsLook(held).jumpRed);
}

// The header names the project's state with the age of the session in that state, also while a held order keeps
// that session below a first row that has waited longer.
TEST(CardHeader, TheAgeIsThatOfTheSessionWhoseStateTheHeaderNames) {
  test::ScopedLanguage english("en");
  // The ages are far apart on purpose: "just now" can only come from the 30 seconds of the asking
  // session, not from the 20 minutes of the waiting one.
  ProjectItem item =
      cardProject("p", {cardSession("s0", LiveState::waiting), cardSession("s1", LiveState::permission)});
  item.sessions[0].since = at(20min);
  item.sessions[1].since = at(30s);
  EXPECT_EQ(cardMeta(item, now), "Approval \u00b7 just now");
  std::swap(item.sessions[0], item.sessions[1]);
  EXPECT_EQ(cardMeta(item, now), "Approval \u00b7 just now");
}

// A question Claude Code holds open in the terminal is no plain waiting: the card names it and asks for no status.
TEST(CardTexts, AnOpenQuestionOfClaudeCodeShowsAsAQuestionInsteadOfAMissingStatus) {
  test::ScopedLanguage english("en");
  CardInputs in = inputs(cardProject("p", {cardSession("s1", LiveState::waiting)}));
  EXPECT_TRUE(cardTextsLook(in).noStatusYet);
  EXPECT_TRUE(cardMeta(in.item, now).starts_with("waiting \u00b7 "));
  // The question alone changes the result; the session's state stays `waiting`. The header takes
  // another word for it, and the note about the missing status goes.
  in.item.sessions[0].question = "dialog open";
  EXPECT_FALSE(cardTextsLook(in).noStatusYet);
  EXPECT_TRUE(cardMeta(in.item, now).starts_with("question \u00b7 ")) << cardMeta(in.item, now);
  // The flyout gets its look from a function of its own, which has to agree with the card on this.
  CardLook flyout = cardLook(in.item, std::nullopt, false, now);
  EXPECT_FALSE(flyout.noStatusYet);
}

TEST(CardTexts, StatusStepsWinOverPlanStepsAndAnOpenInfoWellUnfolds) {
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  in.item.status = ProjectStatus();
  in.item.status->title = "Title";
  in.item.status->waitingFor = "review";
  in.item.fallbackSteps = {"plan"};
  // A status is there but lists no steps, so the step of the plan file stands in. As soon as the
  // status has steps of its own, the first of them is shown.
  EXPECT_EQ(cardTextsLook(in).nextStep, "plan");
  in.item.status->nextSteps = {"status step", "second"};
  EXPECT_EQ(cardTextsLook(in).nextStep, "status step");
  EXPECT_EQ(cardTextsLook(in).title, "Title");
  EXPECT_EQ(cardTextsLook(in).waitingFor, "review");
  // A folded block is held to one line. When it is open the limit is absent, which means as many
  // lines as the text needs.
  EXPECT_EQ(cardTextsLook(in).lineLimit, 1);
  in.expansion = Expansion{in.item.id, ExpansionTab::info};
  EXPECT_TRUE(cardTextsLook(in).open);
  EXPECT_FALSE(cardTextsLook(in).lineLimit);
  // The files well says nothing about the texts and leaves them folded. The user's own mark opens
  // them even while that well is shown.
  in.expansion = Expansion{in.item.id, ExpansionTab::files};
  EXPECT_FALSE(cardTextsLook(in).open);
  in.textsMark = true;
  EXPECT_TRUE(cardTextsLook(in).open);
}

TEST(CardTexts, AFoldedBlockShowsTheWholeNextStepAsItsTooltip) {
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  in.item.status = ProjectStatus();
  in.item.status->nextSteps = {"see `make check`"};
  // The step is just 14 characters long without its backticks, so it would not fold the block by
  // itself; the hint of 60 does. The tooltip still gives the step, as plain text without the
  // markup.
  in.userHint = repeat('h', 60);  // another text makes the block foldable
  CardTextsLook look = cardTextsLook(in);
  EXPECT_TRUE(look.foldable);
  EXPECT_EQ(look.tooltip, "see make check");
  // Once the block is open the step can be read in full, so the tooltip is empty.
  in.textsMark = true;
  EXPECT_EQ(cardTextsLook(in).tooltip, "");
  in.textsMark = false;
  in.userHint.reset();
  EXPECT_EQ(cardTextsLook(in).tooltip, "");  // not foldable: no tooltip
}

// ---- Action row ----

TEST(CardActions, LeadingGroupByCaseAndButtonsByProject) {
  test::ScopedLanguage english("en");
  CardInputs none = inputs(cardProject("p"));
  CardActionsLook look = cardActionsLook(none);
  EXPECT_EQ(look.leading, ActionCase::noSession);
  EXPECT_EQ(look.resumeHelp, "Resume session \u00b7 Like Claude Code");
  EXPECT_TRUE(look.localButtons && look.detachButton);

  CardInputs viewOnly = inputs(cardProject("p", {cardSession("s1")}));
  // Turns the project into one on a server: id and path carry the server prefix and the session
  // names its server. The buttons that need a local folder are then gone.
  viewOnly.item.id = viewOnly.item.path = "srv-box:/srv/p";
  viewOnly.item.sessions[0].server = "box";
  viewOnly.item.sessions[0].tty.reset();
  EXPECT_EQ(cardActionsLook(viewOnly).leading, ActionCase::viewOnly);
  EXPECT_FALSE(cardActionsLook(viewOnly).localButtons);
  // A terminal address is what separates the two cases: with one the session can be typed into,
  // without one it can only be looked at. The buttons for a local folder do not depend on this.
  viewOnly.item.sessions[0].tty = "srv-box:%3";
  EXPECT_EQ(cardActionsLook(viewOnly).leading, ActionCase::controllable);

  CardInputs approval = inputs(cardProject("p", {cardSession("s1", LiveState::permission)}));
  EXPECT_TRUE(cardActionsLook(approval).jumpRed);
  // Waiting for the user is not enough for the red terminal button; it is kept for an approval.
  EXPECT_FALSE(cardActionsLook(inputs(cardProject("p", {cardSession("s1", LiveState::waiting)}))).jumpRed);
  // A card that is itself the detached copy offers no detaching. On the original the button stays
  // and is marked active while its copy is open.
  approval.detachedCopy = true;
  EXPECT_FALSE(cardActionsLook(approval).detachButton);
  approval.detachedCopy = false;
  approval.detachOpen = true;
  EXPECT_TRUE(cardActionsLook(approval).detachActive);
  approval.expansion = Expansion{approval.item.id, ExpansionTab::info};
  EXPECT_TRUE(cardActionsLook(approval).infoActive);
  EXPECT_FALSE(cardActionsLook(approval).filesActive);
}

TEST(CardActions, CompactAndReplyShowTheirPendingState) {
  test::ScopedLanguage english("en");
  CardInputs in = inputs(cardProject("p", {cardSession("s1")}));
  // Only the beginning is compared, as the help goes on after this sentence.
  EXPECT_TRUE(cardActionsLook(in).compactHelp.starts_with("Compact the context (/compact) once the session waits."));
  // With a compact pending the button works the other way round: a click takes the request back,
  // and the help has to say so.
  in.compactPending = true;
  in.replyOpen = true;
  EXPECT_TRUE(cardActionsLook(in).compactActive);
  EXPECT_TRUE(cardActionsLook(in).replyActive);
  EXPECT_EQ(cardActionsLook(in).compactHelp, "Compacts once the session waits – click to cancel");
}

// ---- End control, wrap-up line, further sessions ----

TEST(WrapUpLine, PhasesShowTheirTextBarAndCancel) {
  test::ScopedLanguage english("en");
  // The question is asked by the end control in the action row, so the line stays hidden in this
  // phase.
  EXPECT_FALSE(wrapUpLineLook(wrapUp(WrapUp::Phase::confirming(at(0s)))).visible);
  // The second value is set only for a failure; the last three are the text, the filled part of
  // the bar and whether cancel is offered. The bar stands at a fixed place for each phase, 0.45
  // and then 0.92, and does not measure progress.
  EXPECT_EQ(wrapUpLineLook(wrapUp(WrapUp::Phase::documenting(at(0s)))),
            (WrapUpLineLook{true, false, "Documenting … changelog, plan, status", 0.45, true}));
  // Once the session is being ended there is no way back, so cancel is no longer offered.
  EXPECT_EQ(wrapUpLineLook(wrapUp(WrapUp::Phase::exiting(at(0s)))),
            (WrapUpLineLook{true, false, "Ending …", 0.92, false}));
  // A failure shows its reason in place of a phase text and has no bar. Cancel stays, which lets
  // the user clear the line.
  EXPECT_EQ(wrapUpLineLook(wrapUp(WrapUp::Phase::failed("Terminal tab not found"))),
            (WrapUpLineLook{true, true, "Terminal tab not found", std::nullopt, true}));
  // `endConfirming` is given no clock and goes by the phase alone. Dropping a question whose time
  // is over has to happen where the wrap-up is kept.
  EXPECT_TRUE(endConfirming(wrapUp(WrapUp::Phase::confirming(at(10s)))));  // a lapsed until date still asks
  EXPECT_FALSE(endConfirming(wrapUp(WrapUp::Phase::documenting(at(0s)))));
  EXPECT_FALSE(endConfirming(wrapUp(WrapUp::Phase::failed("x"))));
  EXPECT_FALSE(endConfirming(std::nullopt));
  test::ScopedLanguage german("de");
  EXPECT_EQ(wrapUpLineLook(wrapUp(WrapUp::Phase::exiting(at(0s)))).text, "Beendet …");
}

TEST(ExtraSessionLine, AnEndedSessionReadsAsWaitingForYou) {
  test::ScopedLanguage english("en");
  struct Case {
    LiveState state;
    GlyphKind glyph;
    std::string label;
  };
  // Waiting and ended share both glyph and label, because in either case it is the user's turn.
  for (const Case& c : std::vector<Case>{{LiveState::permission, GlyphKind::permission, "needs approval"},
                                         {LiveState::waiting, GlyphKind::waiting, "waiting for you"},
                                         {LiveState::ended, GlyphKind::waiting, "waiting for you"},
                                         {LiveState::working, GlyphKind::working, "working"}}) {
    EXPECT_EQ(extraSessionLook(cardSession("s", c.state)), (ExtraSessionLook{c.glyph, c.label}));
  }
}

// ---- Files well ----

TEST(FilesWell, TitleCountAndLinesFromTheGitState) {
  test::ScopedLanguage english("en");
  // No git state at all means it has not been read yet. The title then shows an ellipsis and no
  // count, which keeps it apart from a repository that was read and has 0 changes.
  FilesWellLook never = filesWellLook(std::nullopt, "/code/p", now);
  EXPECT_EQ(never.title, "CHANGED \u00b7 \u2026");
  EXPECT_FALSE(never.count);
  EXPECT_TRUE(never.loading);

  GitInfo clean;
  clean.isRepo = true;
  clean.branch = "main";
  FilesWellLook none = filesWellLook(clean, "/code/p", now);
  EXPECT_EQ(none.title, "CHANGED \u00b7 main");
  EXPECT_EQ(none.count, "0 FILES");
  EXPECT_TRUE(none.noChanges);
  EXPECT_FALSE(none.loading);

  GitInfo busy = clean;
  for (int i = 0; i < 30; ++i) busy.files.push_back({i % 2 ? "M" : "?", "src/f" + std::to_string(i), at(1h)});
  FilesWellLook many = filesWellLook(busy, "/code/p", now);
  EXPECT_EQ(many.count, "30 FILES");
  ASSERT_EQ(many.lines.size(), 12u);
  EXPECT_EQ(many.lines[1].full, "/code/p/src/f1");
  EXPECT_EQ(many.lines[1].age, Fmt::ago(at(1h), now));

  // Not marked as a repository, so the title speaks of recent changes and names no branch. A file
  // without a status gets a middle dot in the faint colour, and one without a time an empty age.
  GitInfo folder;
  folder.files = {{"", "notes.txt", std::nullopt}};
  FilesWellLook plain = filesWellLook(folder, "/code/p", now);
  EXPECT_EQ(plain.title, "RECENTLY CHANGED");
  EXPECT_EQ(plain.lines[0].status, "\u00b7");
  EXPECT_EQ(plain.lines[0].color, &Theme::fg3);
  EXPECT_EQ(plain.lines[0].age, "");
}

TEST(FilesWell, StatusColoursByTheWholeStatus) {
  // The status is compared as a whole, not letter by letter: "AD" contains both A and D but is
  // neither, so it gets the orange of the other changes. An empty status is faint.
  for (auto [status, color] : std::vector<std::pair<std::string, ThemeColor>>{{"A", &Theme::green},
                                                                              {"?", &Theme::green},
                                                                              {"D", &Theme::red},
                                                                              {"M", &Theme::orange},
                                                                              {"R", &Theme::orange},
                                                                              {"AD", &Theme::orange},
                                                                              {"", &Theme::fg3}}) {
    EXPECT_EQ(fileStatusColor(status), color) << status;
  }
}

// ---- Running sessions ----

TEST(RunningSessions, UrgencyThenLowerCasedNameByCharacterCodeKeepingTheListOrderOnTies) {
  // Writes each row as "name:session", which lets one comparison check the order of the projects
  // and of the sessions within them.
  auto names = [](const std::vector<RunningSession>& running) {
    std::vector<std::string> out;
    for (const RunningSession& r : running) out.push_back(r.item.name + ":" + r.session.id);
    return out;
  };
  EXPECT_TRUE(runningSessions({cardProject("idle")}).empty());
  // Urgency comes first: the approval of "zeta", then the ended "gamma", then the two that work.
  // Those two tie and are sorted by name, Alpha before beta, against their order in the list.
  std::vector<ProjectItem> shown{cardProject("beta", {cardSession("b")}), cardProject("Alpha", {cardSession("a")}),
                                 cardProject("zeta", {cardSession("z", LiveState::permission)}),
                                 cardProject("gamma", {cardSession("g", LiveState::ended)})};
  EXPECT_EQ(names(runningSessions(shown)), (std::vector<std::string>{"zeta:z", "gamma:g", "Alpha:a", "beta:b"}));

  // Waiting and ended are equally urgent, so the name decides and "a" moves up, though it is
  // listed second.
  std::vector<ProjectItem> ties{cardProject("b", {cardSession("w", LiveState::waiting)}),
                                cardProject("a", {cardSession("e", LiveState::ended)})};
  EXPECT_EQ(names(runningSessions(ties)), (std::vector<std::string>{"a:e", "b:w"}));

  std::vector<ProjectItem> codes{cardProject("\u00e4pfel", {cardSession("u")}),
                                 cardProject("Zeta", {cardSession("z")})};
  EXPECT_EQ(names(runningSessions(codes)), (std::vector<std::string>{"Zeta:z", "\u00e4pfel:u"}));

  // Lower-cased, both names are "web" and tie, so the order of the list holds. Compared as
  // written, the capital W would have put "Web" first.
  std::vector<ProjectItem> same{cardProject("web", {cardSession("1"), cardSession("2"), cardSession("3")}),
                                cardProject("Web", {cardSession("4")})};
  same[1].id = "/other/Web";
  EXPECT_EQ(names(runningSessions(same)), (std::vector<std::string>{"web:1", "web:2", "web:3", "Web:4"}));
}

// ---- Info well ----

TEST(InfoWell, BlocksAndPillsByStatusAndSessions) {
  test::ScopedLanguage english("en");
  // Without a status the steps come from the plan, and `stepsFromPlan` says so. Without a session
  // the project can be hidden.
  ProjectItem bare = cardProject("p");
  bare.fallbackSteps = {"plan one", "plan two"};
  InfoWellLook look = infoWellLook(bare, "~/code/p");
  EXPECT_EQ(look.steps, bare.fallbackSteps);
  EXPECT_TRUE(look.stepsFromPlan);
  EXPECT_TRUE(look.done.empty());
  EXPECT_FALSE(look.note);
  ASSERT_EQ(look.details.size(), 2u);  // no "Status from" without a status
  EXPECT_EQ(look.details[0].first, "Last active");
  EXPECT_EQ(look.details[1], (std::pair<std::string, std::string>{"Path", "~/code/p"}));
  EXPECT_EQ(look.pills, (std::vector<InfoPill>{InfoPill::newSession, InfoPill::hide}));

  ProjectItem active = cardProject("p", {cardSession("s1")});
  active.fallbackSteps = {"plan"};
  active.planFile = "/code/p/GEPLANTE-AENDERUNGEN.md";
  active.status = ProjectStatus();
  active.status->nextSteps = {"status step"};
  active.status->note = "remember";
  // Ten entries are given and the first six are kept, in their order, so the last one shown is
  // "done 5".
  for (int i = 0; i < 10; ++i)
    active.status->done.push_back({"done " + std::to_string(i), std::chrono::floor<std::chrono::seconds>(now)});
  look = infoWellLook(active, "~/code/p");
  EXPECT_EQ(look.steps, std::vector<std::string>{"status step"});
  EXPECT_FALSE(look.stepsFromPlan);
  ASSERT_EQ(look.done.size(), 6u);
  EXPECT_EQ(look.done[5].second, "done 5");
  EXPECT_EQ(look.note, "remember");
  // The line about the status is put between the last activity and the path, so the path moves
  // from the second place to the third.
  EXPECT_EQ(look.details[1].first, "Status from");
  EXPECT_EQ(look.pills, (std::vector<InfoPill>{InfoPill::openPlan, InfoPill::newSession}));  // neither hide nor show

  // A project marked done is offered to be shown again, even with a session running. The pills do
  // not depend on the path text, which is empty here.
  active.status->phase = ProjectPhase::done;
  EXPECT_EQ(infoWellLook(active, "").pills,
            (std::vector<InfoPill>{InfoPill::openPlan, InfoPill::newSession, InfoPill::show}));
  EXPECT_EQ(pillTitle(InfoPill::show), "Show");
}
