// Keys typed into the project search while a card's reply field is open stay in the search through every rebuild
// of the list (the search's own filtering, a session's news, a project joining, a language switch, the search
// closing), in the real application under Xvfb with a window manager; the session runs in a pane of a private tmux
// server: the stand-in Claude Code, which shows every line typed into it, or the real Claude Code.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>

#include "SessionPaneApp.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// The application, set up as `murvo install` leaves it, with the project `alpha` whose session runs in the tmux
// session "alpha".
struct ReplyFocusWorld : PanelApp {
  // The search field and the reply field, when both show.
  std::optional<std::pair<Accessible, Accessible>> searchAndReply() const {
    auto search = field(searchNames), reply = field(replyNames);
    if (!search || !reply) return std::nullopt;
    return std::pair{*search, *reply};
  }
  // The search holds `query` and the keyboard, and the reply field is empty.
  void expectTypedIntoSearch(const std::string& query, const std::string& after) const {
    std::optional<std::pair<Accessible, Accessible>> both;
    EXPECT_TRUE(eventually([&] { return (both = searchAndReply()) && both->first.text() == query; }, 30s))
        << after << ": the search holds " << (both ? both->first.text() : "nothing");
    if (!both) return;
    EXPECT_TRUE(both->first.focused()) << after << ": the search lost the keyboard";
    EXPECT_EQ(both->second.text(), "") << after;
  }

  // The user opens the card's reply field, types into the search from the toolbar through every rebuild of the
  // list and closes it again, and `nothingReachedTheSession` looks at the session; then the user clicks into the
  // reply field and sends `reply` from it.
  void searchThroughRebuildsThenReply(const std::function<void()>& nothingReachedTheSession, const std::string& reply) {
    ASSERT_TRUE(world.panelBoundsWhen([](const std::array<int, 4>& b) { return b[2] - b[0] == 420; }));
    // The user opens the card's reply field: it takes the keyboard.
    std::optional<Accessible> replyButton;
    ASSERT_TRUE(eventually(
        [&] {
          return (replyButton =
                      desk().find([](const Accessible& w) { return w.description() == replyHelp && w.showing(); }))
              .has_value();
        },
        90s))
        << "no reply button on the card of alpha";
    desk().focusWindow(panelTitle);
    // A click that lands while the list still settles can miss the button (the field then never opens): the user
    // clicks again. A field that opened is never clicked shut.
    auto fieldOpened = [&] { return field(replyNames).has_value(); };
    for (int click = 0; click < 3 && !fieldOpened(); ++click) {
      ASSERT_TRUE(desk().click(*replyButton, panelTitle));
      if (eventually(fieldOpened, std::chrono::seconds(5))) break;
      replyButton = desk().find([](const Accessible& w) { return w.description() == replyHelp && w.showing(); });
      ASSERT_TRUE(replyButton) << "the reply button went";
    }
    std::optional<Accessible> replyField;
    ASSERT_TRUE(eventually([&] { return (replyField = field(replyNames)) && replyField->focused(); }))
        << "the opened reply field has not taken the keyboard ";

    // The search from the toolbar: its first key filters the list, which makes the card again with its field open.
    auto searchButton =
        desk().find([](const Accessible& w) { return w.description() == "Search projects (Ctrl+F)" && w.showing(); });
    ASSERT_TRUE(searchButton);
    ASSERT_TRUE(desk().click(*searchButton, panelTitle));
    ASSERT_TRUE(eventually([&] {
      auto both = searchAndReply();
      return both && both->first.focused();
    })) << "the opened search has not taken the keyboard";
    type("al");
    desk().key("Return");
    expectTypedIntoSearch("al", "the search's filtering");

    // A session's news rebuilds the results.
    ASSERT_EQ(world.status("alpha", {{"title", "Fresh news"}}).status, 0);
    ASSERT_TRUE(eventually([&] {
      return desk().find([](const Accessible& w) { return w.name() == "Fresh news" && w.showing(); }).has_value();
    })) << "the card never showed the news";
    type("p");
    desk().key("Return");
    expectTypedIntoSearch("alp", "a session's news");

    // A project joins.
    ASSERT_EQ(world.status("alpine", {{"waitingFor", "the review"}}).status, 0);
    ASSERT_TRUE(eventually(
        [&] {
          return desk().find([](const Accessible& w) { return w.name() == "alpine" && w.showing(); }).has_value();
        },
        90s))
        << "the joining project never showed";
    type("h");
    desk().key("Return");
    expectTypedIntoSearch("alph", "a project joining");

    // The language changes: the whole panel is made anew.
    ASSERT_EQ(world.helper({"install", "--language", "de"}).status, 0);
    ASSERT_TRUE(eventually([&] {
      return desk().find([](const Accessible& w) { return w.description() == "Projekt suchen (Strg+F)"; }).has_value();
    })) << "the panel never switched to German";
    type("a");
    desk().key("Return");
    expectTypedIntoSearch("alpha", "a language switch");

    // Escape closes the search: the keyboard goes to no field.
    desk().key("Escape");
    ASSERT_TRUE(eventually([&] { return !field(searchNames); })) << "the search did not close";
    type("z");
    desk().key("Return");

    nothingReachedTheSession();

    // What the user types into the reply field after a click on it is sent.
    ASSERT_TRUE(eventually([&] { return (replyField = field(replyNames)).has_value(); }));
    EXPECT_EQ(replyField->text(), "");
    ASSERT_TRUE(desk().click(*replyField, panelTitle));
    type(reply);
    desk().key("Return");
  }
};

// The stand-in Claude Code: quick, and it shows every line it was given.
struct ReplyFocusApp : ReplyFocusWorld {
  void SetUp() override {
    startStandInPane();
    ASSERT_FALSE(HasFatalFailure());
    startApp();
  }
};

TEST_F(ReplyFocusApp, KeysTypedIntoTheSearchNeverReachTheSessionWhateverRebuildsTheList) {
  auto nothingGiven = [&] { EXPECT_EQ(linesGiven(pane()), std::vector<std::string>{}) << pane(); };
  ASSERT_NO_FATAL_FAILURE(searchThroughRebuildsThenReply(nothingGiven, "typed into the reply"));
  // The line from the reply field is the first line the session gets.
  ASSERT_TRUE(eventually([&] { return !linesGiven(pane()).empty(); })) << pane();
  EXPECT_EQ(linesGiven(pane()), std::vector<std::string>{"typed into the reply"}) << pane();
}

// The real Claude Code: nothing typed into the search reaches its input box or its conversation.
struct ReplyFocusClaudeCodeApp : ReplyFocusWorld {
  std::optional<ClaudeCodePanes> claude;
  std::string paneId;

  void SetUp() override {
    if (auto missing = claudeCodeMissing()) GTEST_SKIP() << *missing;
    claude.emplace(world, tmux);
    ASSERT_FALSE(HasFatalFailure());
    auto started = claude->start("alpha", "alpha");
    ASSERT_TRUE(started) << "Claude Code did not come to its prompt";
    paneId = *started;
    startApp();
  }
};

TEST_F(ReplyFocusClaudeCodeApp, KeysTypedIntoTheSearchNeverReachTheSessionWhateverRebuildsTheList) {
  auto nothingSent = [&] {
    EXPECT_TRUE(claude->atPrompt(paneId)) << "the input box holds keys: " << claude->screen(paneId);
    EXPECT_TRUE(claude->api().turns().empty()) << claude->api().turns().front().userText;
  };
  ASSERT_NO_FATAL_FAILURE(searchThroughRebuildsThenReply(nothingSent, "typed into the reply"));
  ASSERT_TRUE(claude->conversationHas("typed into the reply")) << claude->screen(paneId);
  // The reply was the conversation's first and only message.
  EXPECT_EQ(claude->api().turns().size(), 1u);
  auto id = claude->sessionId(paneId);
  ASSERT_TRUE(id);
  EXPECT_TRUE(eventually([&] { return claude->userMessages(*id) == std::vector<std::string>{"typed into the reply"}; }))
      << fmt::format("{}", fmt::join(claude->userMessages(*id), " | "));
  EXPECT_TRUE(eventually([&] { return claude->atPrompt(paneId); })) << claude->screen(paneId);
}

}  // namespace
