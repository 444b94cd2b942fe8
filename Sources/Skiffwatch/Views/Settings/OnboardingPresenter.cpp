/*
 * Works out the assistant's footer from the page number and two facts about the settings, and
 * supplies its German and English texts.
 */
#include "Skiffwatch/Views/Settings/OnboardingPresenter.hpp"

#include "WayfellCore/L10n.hpp"

namespace murvo::Onboarding {

namespace {
constexpr int integrationPage = 2;
constexpr int foldersPage = 1;
constexpr int lastPageWithBack = 3;
}  // namespace

Footer footer(const OnboardingState& state, int steps, bool integrationInstalled, bool hasProjectRoots) {
  Footer look;
  look.back = state.step >= 1 && state.step <= lastPageWithBack;
  // With 5 steps, page 4 is the last: its button finishes and stays enabled, as the early return
  // skips the rules below.
  if (state.step >= steps - 1) {
    look.main = L("Los geht's", "Let's go");
    look.finishes = true;
    return look;
  }
  // Leaving the integration page without the integration is allowed, but the button calls it
  // skipping.
  bool skip = state.step == integrationPage && !integrationInstalled;
  look.main = skip ? L("\u00dcberspringen", "Skip") : L("Weiter", "Next");
  // The folders page alone can block: it needs at least one project folder.
  look.mainEnabled = state.step != foldersPage || hasProjectRoots;
  return look;
}

std::string setUpTitle(bool integrationInstalled) {
  return integrationInstalled ? L("Erneut einrichten", "Set up again") : L("Einrichten", "Set up");
}

std::string windowTitle() { return L("dunmerrow Murvo einrichten", "Set up dunmerrow Murvo"); }

std::string privacyText() {
  return L(
      "Deine Daten bleiben in ~/.murvo auf diesem Rechner. Nichts verl\u00e4sst ihn \u2013 au\u00dfer \u00fcber ssh zu "
      "deinen eigenen Servern und, wenn ein Telefon gekoppelt ist, Ende-zu-Ende-verschl\u00fcsselt \u00fcber das "
      "Relay.",
      "Your data stays in ~/.murvo on this computer. Nothing leaves it except over ssh to your own servers and, "
      "when a phone is paired, end-to-end encrypted through the relay.");
}

}  // namespace murvo::Onboarding
