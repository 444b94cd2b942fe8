/*
 * Words the refusals in German and English, with the limit read from maxLength so the text follows
 * it.
 */
#include "PhoneBuild/PhoneReply.hpp"

#include <fmt/format.h>

#include "WayfellCore/L10n.hpp"

namespace murvo::PhoneReply {

std::string tooLong() {
  return L(fmt::format("Text zu lang: höchstens {} Zeichen", maxLength),
           fmt::format("Text too long: at most {} characters", maxLength));
}

std::string noText() { return L("Kein Text", "No text"); }

}  // namespace murvo::PhoneReply
