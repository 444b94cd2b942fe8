// The rhythm and the inbox handling that the application's relay engine and the helper's agent share, and what a
// phone's todo command does to a list.
#include <gtest/gtest.h>

#include "PhoneBuild/PhoneLinkSchedule.hpp"
#include "PhoneBuild/PhoneTodoEdit.hpp"
#include "RelayHost/RelayInbox.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Kind = MobileCommand::Kind;
using PhoneLinkSchedule::Time;

namespace {

// Fills in only what a case varies; machine, path and sender are the same in each command. Two
// calls give two commands with ids of their own, which the inbox test relies on.
MobileCommand command(Kind kind, std::optional<std::int64_t> todo = std::nullopt,
                      std::optional<std::string> text = std::nullopt) {
  return MobileCommand(kind, "mac", "/p", std::nullopt, std::move(text), std::nullopt, todo, "phone");
}

// One step of a relay link's life: what happened at `at` seconds, and whether a snapshot is due right after.
struct Step {
  int at;
  // `command` stands for a phone command other than a hello; the loop below plays it as a reply.
  enum { check, sent, failed, hello, command } event;
  // Whether the snapshot differs from the last one sent. It is handed to `due` as it stands, since
  // the schedule itself never sees a snapshot.
  bool changed;
  bool due;
};

}  // namespace

// The pacing is 5 s from the last send: after the send at 0, a change at 3 waits and one at 5 goes
// out. The hello at 6 opens a 90 s window, so the change at 7 goes out 1 s after a send, while at
// 200 that window (until 96) is long over. The refresh counts from the send at 210: 449 is 239 s
// later and not due, 450 is 240 s later and due.
TEST(RelayUploads, SendsWhenForcedChangedOrStaleAndHoldsBackAfterAFailure) {
  const Step steps[] = {
      {0, Step::check, false, true},      // nothing sent yet
      {0, Step::sent, false, false},      //
      {3, Step::check, true, false},      // a change waits for the pacing
      {5, Step::check, true, true},       //
      {5, Step::sent, false, false},      //
      {6, Step::hello, false, true},      // a hello asks for a fresh snapshot at once
      {6, Step::sent, false, false},      //
      {7, Step::check, true, true},       // while the phone looks, a change goes out at once
      {7, Step::sent, false, false},      //
      {200, Step::check, true, true},     // the phone stopped looking: paced again
      {200, Step::failed, false, false},  // a failure holds back for 10 s, even a forced send
      {201, Step::command, false, false}, {210, Step::check, false, true}, {210, Step::sent, false, false},
      {449, Step::check, false, false},  // unchanged: refreshed 240 s after the last try
      {450, Step::check, false, true},
  };
  // One object lives through the whole table, so each row builds on the sends, failures and hellos
  // before it. Moving or removing a row changes what the later ones expect.
  PhoneLinkSchedule::RelayUploads uploads;
  for (const Step& step : steps) {
    Time now{std::chrono::seconds(1'000'000 + step.at)};
    switch (step.event) {
      case Step::check:
        break;
      case Step::sent:
        uploads.sending(now);
        break;
      case Step::failed:
        // A failure ends a send that has started, so both calls are made, here at the same moment.
        // The hold-back then runs from 200 to 210, which is why the command at 201 gets nothing
        // out.
        uploads.sending(now);
        uploads.failed(now);
        break;
      case Step::hello:
        uploads.phoneSpoke(now, Kind::hello);
        break;
      case Step::command:
        uploads.phoneSpoke(now, Kind::reply);
        break;
    }
    EXPECT_EQ(uploads.due(now, step.changed), step.due) << "at " << step.at << " s, event " << step.event;
  }
}

TEST(RelayUploads, AForcedSendAskedForWhileOneRunsIsNotLost) {
  PhoneLinkSchedule::RelayUploads uploads;
  Time start{std::chrono::seconds(1'000'000)};
  // Starting a send settles the forced or first send that was due, so a second later an unchanged
  // snapshot is not due.
  uploads.sending(start);
  EXPECT_FALSE(uploads.due(start + 1s, false));
  // The request arrives after `sending` and must outlive the send in progress, which may carry an
  // older snapshot.
  uploads.sendSoon();
  EXPECT_TRUE(uploads.due(start + 1s, false)) << "asked for while the first send ran";
  uploads.sending(start + 1s);
  uploads.failed(start + 2s);
  // The 10 s count from the failure at 2 s, not from the start of the send at 1 s: 11 s is still
  // held back, 12 s is not.
  EXPECT_FALSE(uploads.due(start + 11s, false));
  EXPECT_TRUE(uploads.due(start + 12s, false)) << "the failed forced send is tried again";
}

TEST(RelayUploads, APhoneLooksLongerAfterACommandThanAfterAHello) {
  PhoneLinkSchedule::RelayUploads uploads;
  Time start{std::chrono::seconds(1'000'000)};
  uploads.phoneSpoke(start, Kind::hello);
  EXPECT_TRUE(uploads.phoneLooking(start + 89s));
  // The window's end is exclusive: 89 s after a hello the phone still looks, at exactly 90 s it no
  // longer does.
  EXPECT_FALSE(uploads.phoneLooking(start + 90s));
  uploads.phoneSpoke(start, Kind::compact);
  EXPECT_TRUE(uploads.phoneLooking(start + 119s));
  // The hello alone would end at 90 s. The later of the two ends wins, so the command's window
  // still holds at 119 s.
  uploads.phoneSpoke(start, Kind::hello);
  EXPECT_TRUE(uploads.phoneLooking(start + 119s)) << "a later hello does not cut a command's wait short";
}

TEST(PhoneLinkBackOff, DoublesUpToAMinuteAndStartsOverAfterASuccess) {
  PhoneLinkSchedule::BackOff backOff(5s);
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 6; ++i) pauses.push_back(backOff.next());
  // `next` returns the current pause and doubles it for the following call. After 40 s the doubled
  // 80 s is cut to 60 s, and it stays there.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 60s, 60s}));
  backOff.reset();
  EXPECT_EQ(backOff.next(), 5s);
}

TEST(PhoneLinkResults, KeepsTheNewestTwelve) {
  std::vector<int> results;
  for (int i = 1; i <= 15; ++i) PhoneLinkSchedule::keepResult(results, i);
  ASSERT_EQ(results.size(), PhoneLinkSchedule::keptResults);
  // Fifteen results less the twelve kept drop 1, 2 and 3 from the front. The literal 4 also pins
  // the constant: another `keptResults` would pass the size check and fail here.
  EXPECT_EQ(results.front(), 4);
  EXPECT_EQ(results.back(), 15);
}

// A reply that repeats a command and holds an unreadable item: each command runs once, the unreadable one is
// counted, and the mark passes every item.
TEST(RelayInbox, SortOutRunsEachCommandOnceAndPassesEveryItem) {
  RelaySetup::Device phone{"d1", "Pixel", "android", "key", "hash", {}};
  MobileCommand reply = command(Kind::reply, std::nullopt, "hi");
  MobileCommand status = command(Kind::status);
  RelayInboxMark mark("r", "c");
  // `see` answers true for a new id and records it in the same call, so item 7, which carries this
  // id, counts as a repeat.
  ASSERT_TRUE(mark.see(status.id)) << "handled in an earlier reply";
  // Item 4 is new, 5 could not be opened and so holds no command, 6 repeats 4 within this reply,
  // and 7 repeats a command from before it.
  std::vector<RelayInbox::OpenedItem> items{{4, "d1", RelayInbox::Command{phone, reply}},
                                            {5, "d9", std::nullopt},
                                            {6, "d1", RelayInbox::Command{phone, reply}},
                                            {7, "d1", RelayInbox::Command{phone, status}}};
  // The mark is changed here as well as read: fresh ids are recorded and its position moves on.
  RelayInbox::Sorted sorted = RelayInbox::sortOut(items, mark);
  ASSERT_EQ(sorted.fresh.size(), 1u);
  EXPECT_EQ(sorted.fresh.front().second.id, reply.id);
  EXPECT_EQ(sorted.fresh.front().first, phone);
  // Only the unreadable item counts as dropped; the two repeats are skipped without being counted.
  EXPECT_EQ(sorted.dropped, 1u);
  // The position passes 7 although that item ran nothing. Were it to stop at the last fresh item,
  // 4, the next request would fetch 5 to 7 again.
  EXPECT_EQ(mark.after(), 7);
}

TEST(PhoneTodoEdit, EachKindChangesTheListOrIsRefusedWithItsReason) {
  // The refusal texts are compared word for word, so the language is fixed for the length of the
  // test.
  test::ScopedLanguage english("en");
  // Builds a new list on each call, because an edit works in place and one case must not see
  // another's changes. It also serves as the untouched original for refused edits.
  auto list = [] {
    return std::vector<TodoItem>{{1, "Logo", TodoState::open, false, {}}, {2, "Colors", TodoState::done, false, {}}};
  };
  struct Case {
    const char* name;
    MobileCommand command;
    // Null for the cases that are refused, as there is no changed list to look at.
    std::function<void(const std::vector<TodoItem>&)> check;
    std::optional<std::string> refused;
  } cases[] = {
      {"toggle open", command(Kind::todoToggle, 1),
       [](const auto& items) { EXPECT_EQ(items[0].state, TodoState::done); }, std::nullopt},
      {"toggle done", command(Kind::todoToggle, 2),
       [](const auto& items) { EXPECT_EQ(items[1].state, TodoState::open); }, std::nullopt},
      {"important", command(Kind::todoImportant, 2), [](const auto& items) { EXPECT_TRUE(items[1].important); },
       std::nullopt},
      {"remove", command(Kind::todoRemove, 1), [](const auto& items) { EXPECT_EQ(items.size(), 1u); }, std::nullopt},
      {"add", command(Kind::todoAdd, std::nullopt, "  Deploy \n"),
       [](const auto& items) { EXPECT_EQ(items.back().text, "Deploy"); }, std::nullopt},
      {"add blank", command(Kind::todoAdd, std::nullopt, " \n "), nullptr, "No text"},
      {"toggle unknown", command(Kind::todoToggle, 9), nullptr, "not found: 9"},
      {"toggle without number", command(Kind::todoToggle), nullptr, "not found: 0"},
  };
  for (const Case& c : cases) {
    std::vector<TodoItem> items = list();
    try {
      // `change` returns the edit as a function, which is then applied to the list. The callback
      // words the refusal for an id that is not in the list; a command without a number arrives
      // there as 0.
      PhoneTodoEdit::change(c.command, [](std::int64_t id) { return "not found: " + std::to_string(id); })(items);
      // Reached only when nothing was thrown, so a case that names a refusal fails here.
      EXPECT_FALSE(c.refused) << c.name;
      if (c.check) c.check(items);
    } catch (const PhoneTodoEdit::Refused& error) {
      // An empty `refused` equals no string, so an unexpected refusal fails here too.
      EXPECT_EQ(c.refused, std::string(error.what())) << c.name;
      EXPECT_EQ(items, list()) << c.name << ": a refused edit changes nothing";
    }
  }
  EXPECT_TRUE(PhoneTodoEdit::isTodoCommand(Kind::todoAdd));
  EXPECT_FALSE(PhoneTodoEdit::isTodoCommand(Kind::reply));
}
