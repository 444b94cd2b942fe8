#pragma once
// Sets the interface language for one test and restores the previous setting afterwards.
#include <string>

#include "WayfellCore/L10n.hpp"

namespace murvo::test {

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const std::string& language) : previous_(L10n::setting()) { L10n::setSetting(language); }
  ~ScopedLanguage() { L10n::setSetting(previous_); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::string previous_;
};

}  // namespace murvo::test
