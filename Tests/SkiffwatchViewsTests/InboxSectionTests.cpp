// The notes for the next session in the info well: adding and removing through a real model into the project's
// notes file in a throw-away home, with the model's counts following at once; notes the real helper adds show
// once the model's counts change and whenever the section comes on screen again.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Card/InboxSection.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Inbox.hpp"

using namespace murvo;

namespace {

class InboxEdits : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override { model = makeDemo(); }

  std::string path() const { return root() + "/paused-a"; }
  ProjectRef project() const { return ProjectRef{"paused-a", path()}; }
  ProjectItem item() const {
    for (const ProjectItem& each : model->projects().items())
      if (each.path == path()) return each;
    throw std::runtime_error("no project");
  }
  std::vector<std::string> texts(const std::vector<InboxNote>& notes) const {
    std::vector<std::string> out;
    for (const InboxNote& note : notes) out.push_back(note.text);
    return out;
  }
  void type(InboxSection& section, const QString& text) {
    section.field()->setText(text);
    QTest::keyClick(section.field(), Qt::Key_Return);
  }
  std::size_t count() const {
    auto found = model->details().inboxCounts().find(project().key());
    return found == model->details().inboxCounts().end() ? 0 : found->second;
  }

  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

TEST_F(InboxEdits, AddsTrimmedNotesKeepsBlanksInTheFieldAndCountsAtOnce) {
  InboxSection section(model->details());
  section.setItem(item());
  type(section, "  \n ");
  EXPECT_EQ(section.field()->text(), "  \n ");  // nothing to add: the field keeps what was typed
  EXPECT_FALSE(std::filesystem::exists(InboxStore::url(project())));

  type(section, "  check the migration\n");
  type(section, "then the docs");
  EXPECT_EQ(section.field()->text(), "");
  EXPECT_EQ(texts(InboxStore::load(project())), (std::vector<std::string>{"check the migration", "then the docs"}));
  EXPECT_EQ(texts(section.notes()), texts(InboxStore::load(project())));
  EXPECT_EQ(count(), 2u);
}

TEST_F(InboxEdits, ChangesKeepNotesWrittenElsewhereAndNeverBringBackHandedOverOnes) {
  InboxStore::add("first", project());
  InboxSection section(model->details());
  section.setItem(item());
  ASSERT_EQ(texts(section.notes()), (std::vector<std::string>{"first"}));
  std::string firstId = section.notes()[0].id;

  // The helper adds a note while the section is on screen; a starting session then takes every note.
  InboxStore::add("from the helper", project());
  type(section, "mine");
  EXPECT_EQ(texts(InboxStore::load(project())), (std::vector<std::string>{"first", "from the helper", "mine"}));
  ASSERT_TRUE(InboxStore::takeForSession(project(), "Ann"));
  section.removeNote(firstId);
  EXPECT_TRUE(InboxStore::load(project()).empty());
  EXPECT_TRUE(section.notes().empty());
  EXPECT_FALSE(model->panel().toast());  // a note already handed over is no failure

  // Removing the last note deletes the file, and the project's count goes.
  type(section, "again");
  ASSERT_EQ(count(), 1u);
  section.removeNote(section.notes()[0].id);
  EXPECT_FALSE(std::filesystem::exists(InboxStore::url(project())));
  EXPECT_EQ(count(), 0u);
}

TEST_F(InboxEdits, NotesTheHelperAddsShowOnceTheCountsChangeAndTheFileIsReadAgainWhenTheSectionReturns) {
  InboxStore::add("one", project());
  InboxStore::add("two", project());
  model->details().reloadInboxCounts();
  InboxSection section(model->details());
  section.setItem(item());
  section.show();
  ASSERT_EQ(texts(section.notes()), (std::vector<std::string>{"one", "two"}));

  // The helper leaves a third note; the model's tick finds the new count.
  auto added = test::runProgram({murvo::test::helperBinary(), "inbox", "add", "three", "--project", path()});
  ASSERT_EQ(added.status, 0) << added.err;
  ASSERT_TRUE(test::waitUntil([&] {
    tick(*model);
    return count() == 3u;
  }));
  EXPECT_EQ(texts(section.notes()), (std::vector<std::string>{"one", "two", "three"}));

  // Closed while a starting session takes the notes, the section shows the file as it is when it returns.
  section.hide();
  ASSERT_TRUE(InboxStore::takeForSession(project(), "Ann"));
  section.show();
  EXPECT_TRUE(section.notes().empty());
}

}  // namespace
