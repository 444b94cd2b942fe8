/*
 * Keeps one table of phrases in German and English and uses it both ways. `text` looks a phrase up
 * and writes it for the log; inInterfaceLanguage finds a logged text in the table and writes it in
 * the language that L picks now. Since logged texts are recognised by their wording, changing a
 * wording leaves older entries in the language they were logged in.
 */
#include "WayfellCore/EventTexts.hpp"

#include <algorithm>
#include <array>

#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace EventTexts {

namespace {

// One phrase in both languages; a phrase with a detail is its lead, the detail follows it directly.
struct Wording {
  Phrase phrase;
  WayfellEvent::Kind kind;
  std::string_view de;
  std::string_view en;
  bool takesDetail;
};

using Kind = WayfellEvent::Kind;

// Phrases that stand alone come before the leads that begin like them ("Done – waiting for you" and the lead
// "Done – waiting for ").
constexpr std::array wordings = {
    Wording{Phrase::sessionStarted, Kind::started, "Session gestartet", "Session started", false},
    Wording{Phrase::sessionResumed, Kind::started, "Session fortgesetzt", "Session resumed", false},
    Wording{Phrase::inboxHandedOver, Kind::started, "Inbox an die Session übergeben", "Inbox handed to the session",
            false},
    Wording{Phrase::needsApproval, Kind::permission, "Braucht Freigabe", "Needs approval", false},
    Wording{Phrase::doneWithoutStatus, Kind::waiting, "Fertig – noch kein Status hinterlegt", "Done – no status yet",
            false},
    Wording{Phrase::doneWaitingForYou, Kind::waiting, "Fertig – wartet auf dich", "Done – waiting for you", false},
    Wording{Phrase::documentedAndEnded, Kind::ended, "Dokumentiert und beendet", "Documented and ended", false},
    Wording{Phrase::sessionEnded, Kind::ended, "Session beendet", "Session ended", false},
    Wording{Phrase::needsApprovalFor, Kind::permission, "Braucht Freigabe: ", "Needs approval: ", true},
    Wording{Phrase::doneWaitingFor, Kind::waiting, "Fertig – wartet auf ", "Done – waiting for ", true},
    Wording{Phrase::doneForYou, Kind::waiting, "Fertig – für dich: ", "Done – for you: ", true},
    Wording{Phrase::doneNextStep, Kind::waiting, "Fertig – nächster Schritt: ", "Done – next step: ", true},
    Wording{Phrase::waitingFor, Kind::others, "Wartet auf ", "Waiting for ", true},
};

}  // namespace

// Every Phrase needs a row in the table, as the search result is used without a check. `detail` is
// appended whatever `takesDetail` says, so leave it empty for a phrase that stands alone.
std::string text(Phrase phrase, std::string_view detail) {
  const Wording* wording =
      std::find_if(wordings.begin(), wordings.end(), [phrase](const Wording& each) { return each.phrase == phrase; });
  return L(wording->de, wording->en) + std::string(detail);
}

std::string inInterfaceLanguage(WayfellEvent::Kind kind, std::string_view logged) {
  // The first match wins: "Done – waiting for you" hits its own row and becomes "Fertig – wartet
  // auf dich", where the lead "Done – waiting for " would have kept "you" as the detail.
  for (const Wording& wording : wordings) {
    if (wording.kind != kind) continue;
    for (std::string_view written : {wording.de, wording.en}) {
      bool matches = wording.takesDetail ? logged.starts_with(written) : logged == written;
      // A phrase that stands alone matched in full, so the rest is empty; for a lead the rest is
      // the detail, kept untranslated.
      if (matches) return L(wording.de, wording.en) + std::string(logged.substr(written.size()));
    }
  }
  return std::string(logged);
}

}  // namespace EventTexts

}  // namespace murvo
