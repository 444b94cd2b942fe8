/*
 * Follows notes through InboxStore, which keeps them in one JSON file per project: adding,
 * counting, and handing them to a session as text, after which the file is gone. The later tests
 * damage that file on purpose. Whatever does not decode is left out of the results, but the file's
 * full content is copied aside before a write or a hand-over replaces or deletes it.
 */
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

// Each test has its own home, so inbox files never carry over. The language is fixed because the
// session text depends on it.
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
  // The id is stored in its normalized form, so normalizing it again changes nothing.
  EXPECT_EQ(json[0]["id"], Uuid::normalized(json[0]["id"].get<std::string>()));
  // Blanks and the line feed are kept, not trimmed.
  EXPECT_EQ(json[0]["text"], "  check the *logs*\n");
  EXPECT_TRUE(Dates::parseISO8601(json[0]["createdAt"].get<std::string>()));
  EXPECT_EQ(InboxStore::load(project_).size(), 1u);
}

TEST_F(InboxTest, CountsAndEmptySave) {
  // Same name but another folder: the keys must differ, or the two projects would share notes.
  ProjectRef other{"web", "/work/b/web"};
  InboxStore::add("one", project_);
  InboxStore::add("two", project_);
  InboxStore::add("three", other);
  home_.write(".murvo/inbox/broken.json", "{not json");
  home_.write(".murvo/inbox/notes.txt", "[]");
  home_.write(".murvo/inbox/empty.json", "[]");
  EXPECT_NE(project_.key(), other.key());
  // broken.json is left out because it does not parse and notes.txt because of its extension,
  // while a valid empty list counts as 0.
  EXPECT_EQ(InboxStore::counts(), (std::map<std::string, size_t>{{project_.key(), 2}, {other.key(), 1}, {"empty", 0}}));
  // Saving no notes deletes the file, so the project vanishes from the counts instead of showing
  // 0.
  InboxStore::save({}, project_);
  EXPECT_FALSE(fs::exists(InboxStore::url(project_)));
  EXPECT_TRUE(InboxStore::load(project_).empty());
  EXPECT_EQ(InboxStore::counts().count(project_.key()), 0u);
}

TEST_F(InboxTest, TakeForSessionHandsOverOnce) {
  auto time = Dates::fromLocalTime(2025, 3, 7, 9, 5);
  // 09:05 plus 61 minutes gives the 10:06 expected below, crossing the hour.
  InboxStore::save({{"A", "first", time}, {"B", "second", time + std::chrono::minutes(61)}}, project_);
  // sessionText only formats and leaves the file alone; takeForSession returns the same text and
  // removes the file, so a second call finds nothing.
  auto text = InboxStore::sessionText(InboxStore::load(project_), "Anna");
  EXPECT_TRUE(fs::exists(InboxStore::url(project_)));
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), text);
  EXPECT_EQ(text,
            "Notes from Anna for this session (collected in dunmerrow Murvo, please take them into account):\n"
            "- [03/07, 09:05] first\n"
            "- [03/07, 10:06] second\n");
  EXPECT_FALSE(fs::exists(InboxStore::url(project_)));
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), std::nullopt);

  // German changes the date order as well as the heading: 03/07 becomes 07.03.
  L10n::setSetting("de");
  InboxStore::save({{"A", "x", time}}, project_);
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"),
            "Notizen von Anna für diese Session (über den dunmerrow Murvo gesammelt, bitte berücksichtigen):\n"
            "- [07.03. 09:05] x\n");
}

namespace {

// The files kept aside beside the notes file, with their content.
std::vector<std::string> keptAside(const test::TempHome& home, const fs::path& file) {
  std::vector<std::string> contents;
  // The folder must exist, since this iterator throws otherwise. Its order is unspecified, so
  // comparing whole lists is reliable only with at most one copy.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with(file.filename().string() + ".bad-"))
      contents.push_back(home.read(fs::relative(entry.path(), home.path())));
  return contents;
}

}  // namespace

TEST_F(InboxTest, ANoteThatDoesNotDecodeHidesNoOtherAndIsKeptAsideOnTheNextWrite) {
  // Note B fails to decode because of the fraction in its time, 00:00:00.5Z; its neighbours must
  // still load.
  const std::string notes = R"([{"id": "A", "text": "first", "createdAt": "2025-01-01T00:00:00Z"},
    {"id": "B", "text": "fractional", "createdAt": "2025-01-01T00:00:00.5Z"},
    {"id": "C", "text": "third", "createdAt": "2025-01-02T00:00:00Z"}])";
  auto file = InboxStore::url(project_);
  home_.write(fs::relative(file, home_.path()), notes);
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& note : InboxStore::load(project_)) out.push_back(note.text);
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(InboxStore::counts(), (std::map<std::string, size_t>{{project_.key(), 2}}));

  // Adding rewrites the file from the notes that decoded, which would lose B without the copy. The
  // rewritten file is whole, so the next add makes no second copy.
  ASSERT_TRUE(InboxStore::add("new", project_));
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "third", "new"}));
  EXPECT_EQ(keptAside(home_, file), std::vector<std::string>{notes}) << "the undecodable note survives in the copy";
  ASSERT_TRUE(InboxStore::add("newer", project_));
  EXPECT_EQ(keptAside(home_, file).size(), 1u) << "a whole file is not kept again";
}

TEST_F(InboxTest, ADamagedFileIsKeptAsideBeforeItIsReplacedOrDeleted) {
  auto file = InboxStore::url(project_);
  // Cut off inside a string, so the file as a whole does not parse and yields no notes.
  const std::string damaged = R"([{"id": "A", "text": "half a no)";
  home_.write(fs::relative(file, home_.path()), damaged);
  EXPECT_TRUE(InboxStore::load(project_).empty());
  EXPECT_EQ(InboxStore::takeForSession(project_, "Anna"), std::nullopt);
  ASSERT_TRUE(InboxStore::add("new", project_));
  ASSERT_EQ(InboxStore::load(project_).size(), 1u);
  EXPECT_EQ(keptAside(home_, file), std::vector<std::string>{damaged});

  // Handing over a file with a note that does not decode deletes the file, but not that note.
  ProjectRef other{"api", "/work/a/api"};
  // The second entry has a number as its id and no text. One good note is enough for a hand-over.
  const std::string mixed = R"([{"id": "A", "text": "ok", "createdAt": "2025-01-01T00:00:00Z"}, {"id": 5}])";
  home_.write(fs::relative(InboxStore::url(other), home_.path()), mixed);
  ASSERT_TRUE(InboxStore::takeForSession(other, "Anna"));
  EXPECT_FALSE(fs::exists(InboxStore::url(other)));
  EXPECT_EQ(keptAside(home_, InboxStore::url(other)), std::vector<std::string>{mixed});
}

TEST_F(InboxTest, HandingOverRemovesOnlyTheNotesThatWereRead) {
  InboxStore::add("read by the session", project_);
  // This snapshot stands for what a session has read. Removal takes out just these notes, so one
  // added between loading and removing survives.
  auto handedOver = InboxStore::load(project_);
  InboxStore::add("added meanwhile", project_);
  ASSERT_TRUE(InboxStore::remove(handedOver, project_));
  auto left = InboxStore::load(project_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "added meanwhile");
}
