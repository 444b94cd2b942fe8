#pragma once
// The interface language (German or English), its locale, the name texts use for the user, and the
// text picker L that every user-visible text goes through.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

namespace L10n {

enum class Lang { de, en };

std::optional<Lang> langFromRaw(std::string_view raw);
std::string_view rawValue(Lang lang);

// The configured language ("de", "en" or anything else meaning "system"). Read from the configuration
// file on first use in the process; afterwards only setSetting changes it.
std::string setting();
void setSetting(std::string value);

// The system's first preferred language: the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG
// (the first that is set and not empty); nothing when none is set or the locale is "C"/"POSIX".
std::optional<std::string> systemLanguage();

Lang lang();
bool isEnglish();
// "en_US" for English, else "de_DE".
std::string locale();

// Formats dates in the interface locale with that locale's pattern for a template such as "ddMMHHmm".
struct DateFormatter {
  std::string locale;
  std::string dateTemplate;
  std::string string(std::chrono::sys_seconds time) const;
};
// A new formatter for `dateTemplate` in the current locale.
DateFormatter dateFormatter(std::string_view dateTemplate);

// The full name of the logged-in user from the password database (first comma field of GECOS).
std::optional<std::string> systemFullName();
// The configured user name (trimmed), else the first word of the full name, else "der Nutzer"/"the user".
std::string userName();

}  // namespace L10n

// The English text when the interface language is English, else the German one.
std::string L(std::string_view de, std::string_view en);

// A text about a number of things in its singular and plural form; "{}" stands for the number.
struct Plural {
  std::string_view one;
  std::string_view many;
};
// The text for `count` in the interface language: the singular form for exactly one, else the plural.
std::string L(std::int64_t count, Plural de, Plural en);

}  // namespace murvo
