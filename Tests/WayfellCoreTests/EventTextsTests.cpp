// The event log's phrases read back in either language: a text the helper logged in one language is shown in
// the other with its detail kept, and texts it does not know, or knows only for another kind, stay as logged.
#include <gtest/gtest.h>

#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/EventTexts.hpp"

using namespace murvo;

namespace {

using Kind = WayfellEvent::Kind;
using EventTexts::Phrase;

struct Logged {
  Phrase phrase;
  Kind kind;
  std::string detail;
};

const std::vector<Logged> everyPhrase = {
    {Phrase::sessionStarted, Kind::started, ""},
    {Phrase::sessionResumed, Kind::started, ""},
    {Phrase::inboxHandedOver, Kind::started, ""},
    {Phrase::needsApproval, Kind::permission, ""},
    {Phrase::needsApprovalFor, Kind::permission, "Claude needs your permission to use Bash"},
    {Phrase::doneWithoutStatus, Kind::waiting, ""},
    {Phrase::doneWaitingFor, Kind::waiting, "the review by Ann"},
    {Phrase::doneForYou, Kind::waiting, "merge the branch"},
    {Phrase::doneNextStep, Kind::waiting, "Wartet auf Freigabe"},
    {Phrase::doneWaitingForYou, Kind::waiting, ""},
    {Phrase::documentedAndEnded, Kind::ended, ""},
    {Phrase::sessionEnded, Kind::ended, ""},
    {Phrase::waitingFor, Kind::others, "CI: 3 jobs"},
};

std::string written(const Logged& logged, const std::string& language) {
  test::ScopedLanguage scoped(language);
  return EventTexts::text(logged.phrase, logged.detail);
}

TEST(EventTexts, APhraseLoggedInOneLanguageReadsInTheOtherWithItsDetail) {
  for (const Logged& logged : everyPhrase) {
    std::string german = written(logged, "de"), english = written(logged, "en");
    ASSERT_NE(german, english);
    for (const std::string reader : {"en", "de"}) {
      test::ScopedLanguage scoped(reader);
      const std::string& wanted = reader == "en" ? english : german;
      EXPECT_EQ(EventTexts::inInterfaceLanguage(logged.kind, german), wanted) << german << " read in " << reader;
      EXPECT_EQ(EventTexts::inInterfaceLanguage(logged.kind, english), wanted) << english << " read in " << reader;
    }
  }
}

TEST(EventTexts, TextsItDoesNotKnowForTheKindStayAsLogged) {
  test::ScopedLanguage english("en");
  const std::vector<std::pair<Kind, std::string>> kept = {
      {Kind::ended, "Session gestartet"},             // a phrase of another kind
      {Kind::permission, "Braucht Freigabeprüfung"},  // begins like a phrase, but is another word
      {Kind::started, "Session gestartet!"},          // a phrase that stands alone, with more after it
      {Kind::others, "Bash: rm -rf build"},
      {Kind::working, ""},
  };
  for (const auto& [kind, text] : kept) EXPECT_EQ(EventTexts::inInterfaceLanguage(kind, text), text);
}

}  // namespace
