/*
 * Checks how the interface language is chosen and what follows from it: the text picked by L, the
 * locale, the month names and the name used for the user. The language comes from the setting when
 * that is exactly "de" or "en", otherwise from the environment. Both are state of the whole
 * process, so the tests change them through scoped helpers and read the results while those are
 * alive.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"

using namespace murvo;

namespace {

// The order must match the `env` column of the cases below, since both are walked with the same
// index.
const char* const languageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace

TEST(L10n, LangRawValues) {
  EXPECT_EQ(L10n::langFromRaw("de"), L10n::Lang::de);
  EXPECT_EQ(L10n::langFromRaw("en"), L10n::Lang::en);
  // Matching is exact: capitals do not count, and "system" is a setting but not a language.
  EXPECT_FALSE(L10n::langFromRaw("EN"));
  EXPECT_FALSE(L10n::langFromRaw("system"));
  EXPECT_EQ(L10n::rawValue(L10n::Lang::en), "en");
}

TEST(L10n, LanguageFromSettingAndEnvironment) {
  struct Case {
    const char* setting;
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    std::optional<std::string> env[4];
    L10n::Lang expected;
  };
  using L10n::Lang;
  const auto none = std::nullopt;
  // "EN" and "bogus" are no known setting, so they behave like "system". Empty variables are
  // passed over, and the first filled one decides: LC_ALL "de" wins over LANG "en". Of a LANGUAGE
  // list the first entry counts, so "fr:de" gives English. No variable at all, "C" and "POSIX"
  // give German; a value starting with "de" gives German too, and other languages or unreadable
  // bytes give English.
  const Case cases[] = {
      {"en", {none, none, none, "de_DE.UTF-8"}, Lang::en},
      {"de", {none, none, none, "fr_FR.UTF-8"}, Lang::de},
      {"system", {none, none, none, "de_AT.UTF-8"}, Lang::de},
      {"system", {none, none, none, "fr_FR.UTF-8"}, Lang::en},
      {"system", {none, none, none, none}, Lang::de},
      {"system", {none, none, none, "C"}, Lang::de},
      {"system", {none, "C.UTF-8", none, none}, Lang::de},
      {"system", {none, none, none, "POSIX"}, Lang::de},
      {"EN", {none, none, none, "fr_FR"}, Lang::en},
      {"EN", {none, none, none, "de_CH"}, Lang::de},
      {"bogus", {none, none, none, "en_GB"}, Lang::en},
      {"system", {"fr:de", none, none, "de_DE"}, Lang::en},
      {"system", {"de_CH:en", "en_US", none, "en_US"}, Lang::de},
      {"system", {"", "", "en_US.UTF-8", "de_DE"}, Lang::en},
      {"system", {":", "fr", none, none}, Lang::en},
      {"system", {none, "de", "en", "en"}, Lang::de},
      {"system", {none, none, none, "\xFF\xFE"}, Lang::en},
      {"system", {none, none, none, "deutsch"}, Lang::de},
  };
  for (const Case& c : cases) {
    test::ScopedEnv env;
    // All four are handled in every round, absent ones included, so the environment of the machine
    // running the test cannot decide a case.
    for (int i = 0; i < 4; ++i) env.set(languageVariables[i], c.env[i]);
    test::ScopedLanguage setting(c.setting);
    EXPECT_EQ(L10n::lang(), c.expected) << c.setting << " " << c.env[0].value_or("-") << " " << c.env[1].value_or("-")
                                        << " " << c.env[2].value_or("-") << " " << c.env[3].value_or("-");
  }
}

TEST(L10n, TextPickerAndLocaleFollowTheSetting) {
  {
    test::ScopedLanguage setting("en");
    EXPECT_TRUE(L10n::isEnglish());
    EXPECT_EQ(L("Hallo", "Hello"), "Hello");
    EXPECT_EQ(L10n::locale(), "en_US");
  }
  {
    test::ScopedLanguage setting("de");
    EXPECT_FALSE(L10n::isEnglish());
    EXPECT_EQ(L("Hallo", "Hello"), "Hallo");
    EXPECT_EQ(L10n::locale(), "de_DE");
  }
}

TEST(L10n, DateFormatterUsesTheInterfaceLocale) {
  using namespace std::chrono;
  // Noon in the middle of the month: no time zone offset can move it into another month.
  const sys_seconds midMonth = sys_days{2024y / 1 / 15} + 12h;
  test::ScopedLanguage setting("de");
  auto german = L10n::dateFormatter("MMMM");
  EXPECT_EQ(german.locale, "de_DE");
  EXPECT_EQ(german.string(midMonth), "Januar");
  L10n::setSetting("en");
  // A new formatter is requested after the switch, because the first one carries its own locale.
  EXPECT_EQ(L10n::dateFormatter("MMMM").string(midMonth), "January");
}

TEST(L10n, UserName) {
  // Works out the expected fallback from the real system name: its first word after leading
  // blanks. " Ada Lovelace" starts at 1 and has its next blank at 4, so three characters are
  // taken. With a single word, find returns npos and substr simply stops at the end of the string.
  const auto systemFirstWord = [] {
    auto full = L10n::systemFullName();
    if (!full) return std::optional<std::string>();
    auto start = full->find_first_not_of(' ');
    if (start == std::string::npos) return std::optional<std::string>();
    return std::optional(full->substr(start, full->find(' ', start) - start));
  }();
  struct Case {
    std::optional<std::string> configured;
    std::optional<std::string> expected;  // nothing: the system's name or the generic words
  };
  const Case cases[] = {
      {"Ada", "Ada"},
      {" \tAda Lovelace\u00A0", "Ada Lovelace"},
      {"Ada\n", "Ada\n"},  // only horizontal white space is trimmed
      {" \t\u2003", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const char* language : {"de", "en"}) {
    test::ScopedLanguage setting(language);
    for (const Case& c : cases) {
      // A fresh home for each case, so no configuration carries over from the one before.
      test::TempHome home;
      WayfellConfig config;
      config.userName = c.configured;
      config.save();
      std::string generic = std::string(language) == "en" ? "the user" : "der Nutzer";
      // The order is the configured name, then the first word of the system name, then the generic
      // words. A configured name that is empty after trimming counts as absent.
      EXPECT_EQ(L10n::userName(), c.expected.value_or(systemFirstWord.value_or(generic)))
          << c.configured.value_or("<absent>");
    }
  }
}

TEST(L10n, UserNameReadsTheConfigurationAtEveryCall) {
  test::TempHome home;
  WayfellConfig config;
  config.userName = "Ada";
  config.save();
  EXPECT_EQ(L10n::userName(), "Ada");
  // A name kept from the first call would still be "Ada" here.
  config.userName = "Grace";
  config.save();
  EXPECT_EQ(L10n::userName(), "Grace");
}
