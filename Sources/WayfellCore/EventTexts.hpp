#pragma once
// The texts the helper writes into the event log, in both languages. An event keeps the text of the language it
// was logged in; a reader shows the texts it knows for the event's kind in the interface language of now.
#include <string>
#include <string_view>

#include "WayfellCore/Insights.hpp"

namespace murvo {

namespace EventTexts {

enum class Phrase {
  sessionStarted,
  sessionResumed,
  inboxHandedOver,
  needsApproval,
  needsApprovalFor,  // takes the message Claude Code gave
  doneWithoutStatus,
  doneWaitingFor,  // takes what the project waits for
  doneForYou,      // takes what the user is to do
  doneNextStep,    // takes the next step
  doneWaitingForYou,
  documentedAndEnded,
  sessionEnded,
  waitingFor,  // takes what the project waits for
};

// The phrase in the interface language, followed by `detail` for a phrase that takes one.
std::string text(Phrase phrase, std::string_view detail = {});

// An event's text as the interface language writes it: a phrase of the event's kind logged in the other language
// is written anew, its detail kept; any other text stays as it was logged.
std::string inInterfaceLanguage(WayfellEvent::Kind kind, std::string_view logged);

}  // namespace EventTexts

}  // namespace murvo
