#pragma once
// Sets the interface language for one test and puts the previous setting back afterwards, so the
// process-wide setting of the other tests stays untouched.
#include <string>
#include <utility>

#include "WayfellCore/L10n.hpp"

namespace murvo::test {

class LanguageSetting {
 public:
  explicit LanguageSetting(std::string value) : previous_(L10n::setting()) { L10n::setSetting(std::move(value)); }
  ~LanguageSetting() { L10n::setSetting(previous_); }
  LanguageSetting(const LanguageSetting&) = delete;
  LanguageSetting& operator=(const LanguageSetting&) = delete;

 private:
  std::string previous_;
};

}  // namespace murvo::test
