/*
 * Decides between German and English and supplies the texts, date locale and user name that depend
 * on it. The configured setting is loaded once, cached under a mutex and replaced by setSetting; a
 * value other than "de" or "en" hands the choice to the environment. L and the locale ask for the
 * language at each call, so a changed setting takes effect with the next text.
 */
#include "WayfellCore/L10n.hpp"

#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

namespace L10n {

namespace {

std::mutex settingMutex;
std::optional<std::string> currentSetting;

// "C", "POSIX" and their codeset or modifier forms ("C.UTF-8") name no language.
bool namesNoLanguage(std::string_view value) {
  // Without a "." or "@" the search gives npos and substr keeps the whole value; "C.UTF-8" is cut
  // to "C".
  std::string_view language = value.substr(0, value.find_first_of(".@"));
  return language == "C" || language == "POSIX";
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // Empty pieces are dropped, so ":de::en" yields "de" and "en".
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::optional<Lang> langFromRaw(std::string_view raw) {
  if (raw == "de") return Lang::de;
  if (raw == "en") return Lang::en;
  return std::nullopt;
}

std::string_view rawValue(Lang lang) { return lang == Lang::en ? "en" : "de"; }

std::string setting() {
  std::lock_guard lock(settingMutex);
  // Loading happens while the mutex is held, and std::mutex is not recursive: the load must not
  // call setting() or setSetting().
  if (!currentSetting) currentSetting = WayfellConfig::load().language;
  return *currentSetting;
}

void setSetting(std::string value) {
  std::lock_guard lock(settingMutex);
  currentSetting = std::move(value);
}

std::optional<std::string> systemLanguage() {
  std::optional<std::string> value;
  if (auto list = System::environment("LANGUAGE")) {
    auto entries = split(*list, ':');
    if (!entries.empty()) value = entries.front();
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!value) value = System::environment(name);
  }
  // The check comes after the choice: LC_ALL=C ends in no language even when LANG names one.
  if (!value || namesNoLanguage(*value)) return std::nullopt;
  return value;
}

Lang lang() {
  if (auto chosen = langFromRaw(setting())) return *chosen;
  // No language at all means German, while a foreign one such as "fr_FR" means English.
  auto preferred = systemLanguage().value_or("de");
  return preferred.starts_with("de") ? Lang::de : Lang::en;
}

bool isEnglish() { return lang() == Lang::en; }

std::string locale() { return isEnglish() ? "en_US" : "de_DE"; }

std::string DateFormatter::string(std::chrono::sys_seconds time) const {
  return Text::formatDateTemplate(time, dateTemplate, locale);
}

DateFormatter dateFormatter(std::string_view dateTemplate) { return {locale(), std::string(dateTemplate)}; }

std::optional<std::string> systemFullName() {
  auto user = System::currentUser();
  if (!user) return std::nullopt;
  // The full name is the part of the gecos field before the first comma; without a comma the whole
  // field counts.
  std::string fullName = user->gecos.substr(0, user->gecos.find(','));
  if (fullName.empty()) return std::nullopt;
  return fullName;
}

std::string userName() {
  if (auto configured = WayfellConfig::load().userName) {
    auto trimmed = Text::trimWhitespace(*configured);
    if (!trimmed.empty()) return trimmed;
  }
  if (auto fullName = systemFullName()) {
    auto words = split(*fullName, ' ');
    if (!words.empty()) return words.front();
  }
  return L("der Nutzer", "the user");
}

}  // namespace L10n

std::string L(std::string_view de, std::string_view en) { return std::string(L10n::isEnglish() ? en : de); }

std::string L(std::int64_t count, Plural de, Plural en) {
  // Only exactly 1 takes the singular; 0 and negative counts use the plural form.
  const Plural& forms = L10n::isEnglish() ? en : de;
  return fmt::format(fmt::runtime(count == 1 ? forms.one : forms.many), count);
}

}  // namespace murvo
