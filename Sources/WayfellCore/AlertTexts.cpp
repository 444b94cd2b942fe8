/*
 * Words the project alerts in German and English and lets `L` choose between them, German first.
 * Nothing is stored, so each call words its text anew.
 */
#include "WayfellCore/AlertTexts.hpp"

#include "WayfellCore/L10n.hpp"

namespace murvo::AlertTexts {

// For "site", "build" and false, the English text is "site: build failed".
std::string jobEnded(const std::string& project, const std::string& job, bool finished) {
  return finished ? L(project + ": " + job + " fertig", project + ": " + job + " finished")
                  : L(project + ": " + job + " fehlgeschlagen", project + ": " + job + " failed");
}

std::string needsApproval(const std::string& project) {
  return L(project + " braucht eine Freigabe", project + " needs approval");
}

std::string waiting(const std::string& project) {
  return L(project + " wartet auf dich", project + " is waiting for you");
}

// `percent` is inserted as it comes, without rounding or checking: "92" ends the English title
// with "context 92 %".
std::string contextTitle(const std::string& project, const std::string& percent) {
  return L(project + ": Kontext " + percent + " %", project + ": context " + percent + " %");
}

std::string contextBody() {
  return L("Kontext fast voll – bald automatische Zusammenfassung. Jetzt sauber beenden?",
           "Context almost full – automatic compaction soon. Wrap up cleanly now?");
}

}  // namespace murvo::AlertTexts
