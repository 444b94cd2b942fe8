#pragma once
// How long a phone's reply to a session may be and the refusals of a text it cannot take, alike on every machine.
#include <cstddef>
#include <string>

namespace murvo::PhoneReply {

// Characters a reply may have at most; a longer one is refused, nothing of it typed.
inline constexpr std::size_t maxLength = 4000;

// What the phone is told when its reply is longer than `maxLength`.
std::string tooLong();
// What the phone is told when its reply, or the text of a todo it adds or changes, is empty.
std::string noText();

}  // namespace murvo::PhoneReply
