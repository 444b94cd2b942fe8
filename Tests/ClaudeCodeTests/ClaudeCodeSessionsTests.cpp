// A project with two sessions of the real Claude Code: the card's reply and a session's end reach the session
// whose state they show, never the other one of the project.
#include <fstream>

#include "ClaudeCodeTests/ClaudeCodeWorld.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Strip/FlyoutPresenter.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Project "alpha" with two sessions started from the panel: B asks for an approval, then A finishes a turn, so A's
// state is the newer one.
struct ClaudeCodeTwoSessions : test::ClaudeCodeWorld {
  std::optional<SessionItem> a, b;

  // The project's sessions with their terminals, once it lists `count` of them.
  std::vector<SessionItem> sessionsOf(const std::string& name, std::size_t count) {
    std::vector<SessionItem> found;
    refreshUntil([&] {
      const ProjectItem* item = projectNamed(name);
      found.clear();
      if (item && item->sessions.size() == count)
        for (const SessionItem& session : item->sessions)
          if (session.tty) found.push_back(session);
      return found.size() == count;
    });
    return found;
  }

  bool send(const std::string& text, const SessionItem& session) {
    const ProjectItem* item = projectNamed("alpha");
    return item && model->sessionControl().sendReply(text, session, *item);
  }

  // B asks for an approval and A has answered after it; false when a step did not come.
  bool bAsksAndAAnsweredLater() {
    b = started("alpha");
    if (!b || !model->sessionControl().newSession(project("alpha"))) return false;
    for (const SessionItem& session : sessionsOf("alpha", 2))
      if (session.id != b->id) a = session;
    if (!a || !world->shows(*a->tty, "? for shortcuts")) return false;
    if (!send("please use a TOOL", *b) || !world->shows(*b->tty, "Do you want to proceed?") ||
        !reaches(b->id, LiveState::permission))
      return false;
    return send("hello from A", *a) && conversationHas("hello from A") && world->shows(*a->tty, "from the stand-in.") &&
           reaches(a->id, LiveState::waiting);
  }

  // The id of the strip's tile of this session, as the strip shows it.
  std::optional<std::string> tileOf(const std::string& sessionId) const {
    for (const StripTileEntry& tile : stripTiles(model->projects().shownItems(), false))
      if (tile.running.session.id == sessionId) return tile.running.session.id;
    return std::nullopt;
  }

  // The user's messages in the session's transcript, as Claude Code wrote them.
  std::vector<std::string> userMessages(const std::string& sessionId) const {
    return test::transcriptUserMessages(home, sessionId);
  }
};

}  // namespace

TEST_F(ClaudeCodeTwoSessions, TheCardsReplyApprovesTheAskingSessionAndItsTilesEndEndsItAlone) {
  ASSERT_TRUE(bAsksAndAAnsweredLater()) << (b ? screen(*b) : "") << (a ? screen(*a) : "");
  const ProjectItem* alpha = projectNamed("alpha");
  ASSERT_TRUE(alpha);
  ASSERT_EQ(alpha->sessions.size(), 2u);
  EXPECT_EQ(alpha->displayState(), DisplayState::permission);
  EXPECT_GT(alpha->sessions.back().since, alpha->sessions.front().since) << "A changed after B asked";
  ASSERT_EQ(alpha->sessions.front().id, b->id) << "the card shows B's approval and acts on its first session";

  // "1" as the card's reply field sends it: to the project's first session.
  const ProjectItem card = *alpha;
  ASSERT_TRUE(model->sessionControl().sendReply("1", card.sessions.front(), card));
  EXPECT_TRUE(world->shows(*b->tty, "The tool ran.")) << screen(*b);
  EXPECT_TRUE(reaches(b->id, LiveState::waiting)) << screen(*b);
  EXPECT_EQ(userMessages(a->id), (std::vector<std::string>{"hello from A"})) << "A's conversation got no message";
  for (const auto& turn : api->turns()) EXPECT_NE(turn.userText, "1");

  // A answers once more and comes first; B's tile still stands for B, and its flyout's end wraps up B alone.
  ASSERT_TRUE(send("hello again from A", *a));
  ASSERT_TRUE(conversationHas("hello again from A"));
  ASSERT_TRUE(refreshUntil([&] { return projectNamed("alpha")->sessions.front().id == a->id; })) << screen(*a);
  const std::string paneOfA = world->paneOn(*a->tty);
  for (int tap = 0; tap < 2; ++tap) {
    model->panel().setFlyout(projectNamed("alpha")->id, tileOf(b->id));
    FlyoutContent flyout =
        flyoutContent(model->panel().flyout(), model->panel().flyoutSession(), model->projects().items());
    ASSERT_TRUE(flyout.item);
    CardLook look = cardLook(*flyout.item, std::nullopt, false, model->currentTime());
    ASSERT_TRUE(look.session);
    model->wrapUps().endTapped(*look.session, *flyout.item);
    clock += 1s;
  }
  // The wrap-up skill reached B's conversation (the stand-in answers a conversation that ran a tool before with a
  // text, so B is not seen through to its exit here).
  EXPECT_TRUE(conversationHas("# Wrap up the session"));
  EXPECT_TRUE(world->shows(*b->tty, "/abschluss")) << screen(*b);
  EXPECT_TRUE(model->wrapUps().find(b->id)) << "B's wrap-up is under way";
  for (const std::string& message : userMessages(a->id))
    EXPECT_EQ(message.find("abschluss"), std::string::npos) << "nothing of the wrap-up reached A: " << message;
  EXPECT_FALSE(model->wrapUps().find(a->id));
  EXPECT_EQ(world->paneOn(*a->tty), paneOfA) << "A's terminal stays";
  EXPECT_TRUE(reaches(a->id, LiveState::waiting));
}
