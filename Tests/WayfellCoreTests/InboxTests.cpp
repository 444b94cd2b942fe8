#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Dates.hpp"
#include "Base/Uuid.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/L10n.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

class InboxTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  test::ScopedLanguage language_{"en"};
  ProjectRef project_{"web", "/work/a/web"};
};

}  // namespace

TEST_F(InboxTest, AddCreatesTheFileWithOneNote) {
  InboxStore::add("  check the *logs*\n", project_);
  auto file = home_.dataDir() / "inbox" / (project_.key() + ".json");
  ASSERT_TRUE(fs::exists(file));
  auto json = Json::parse(home_.read(fs::relative(file, home_.path())));
  ASSERT_EQ(json.size(), 1u);
  EXPECT_TRUE(Uuid::isValid(json[0]["id"].get<std::string>()));
  EXPECT_EQ(json[0]["id"], Uuid::normalized(json[0]["id"].get<std::string>()));
  EXPECT_EQ(json[0]["text"], "  check the *logs*\n");
  EXPECT_TRUE(Dates::parseISO8601(json[0]["createdAt"].get<std::string>()));
  EXPECT_EQ(InboxStore::load(project_).size(), 1u);
}

TEST_F(InboxTest, CountsAndEmptySave) {
  ProjectRef other{"web", "/work/b/web"};
  InboxStore::add("one", project_);
  InboxStore::add("two", project_);
  InboxStore::add("three", other);
  home_.write(".murvo/inbox/broken.json", "{not json");
  home_.write(".murvo/inbox/notes.txt", "[]");
  home_.write(".murvo/inbox/empty.json", "[]");
  EXPECT_NE(project_.key(), other.key());
  EXPECT_EQ(InboxStore::counts(),
            (std::map<std::string, size_t>{{project_.key(), 2}, {other.key(), 1}, {"empty", 0}}));
  InboxStore::save({}, project_);
  EXPECT_FALSE(fs::exists(InboxStore::url(project_)));
  EXPECT_TRUE(InboxStore::load(project_).empty());
  EXPECT_EQ(InboxStore::counts().count(project_.key()), 0u);
}

TEST_F(InboxTest, TakeForSessionHandsOverOnce) {
  auto time = Dates::fromLocalTime(2025, 3, 7, 9, 5);
  InboxStore::save({{"A", "first", time}, {"B", "second", time + std::chrono::minutes(61)}}, project_);
  auto text = InboxStore::sessionText(project_, "Anna");
  EXPECT_TRUE(fs::exists(InboxStore::url(project_)));
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), text);
  EXPECT_EQ(text,
            "Notes from Anna for this session (collected in dunmerrow Murvo, please take them into account):\n"
            "- [07.03. 09:05] first\n"
            "- [07.03. 10:06] second\n");
  EXPECT_FALSE(fs::exists(InboxStore::url(project_)));
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), std::nullopt);

  L10n::setSetting("de");
  InboxStore::save({{"A", "x", time}}, project_);
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"),
            "Notizen von Anna für diese Session (über den dunmerrow Murvo gesammelt, bitte berücksichtigen):\n"
            "- [07.03. 09:05] x\n");
}

TEST_F(InboxTest, UndecodableFileCountsAsNoNotes) {
  home_.write(".murvo/inbox/" + project_.key() + ".json",
              R"([{"id": "A", "text": "x", "createdAt": "2025-01-01T00:00:00.5Z"}])");
  EXPECT_TRUE(InboxStore::load(project_).empty());
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), std::nullopt);
  InboxStore::add("new", project_);
  ASSERT_EQ(InboxStore::load(project_).size(), 1u);
  EXPECT_EQ(InboxStore::load(project_)[0].text, "new");
}
