#include "WayfellCore/JSONIO.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/Dates.hpp"

namespace murvo::JSONIO {

std::string encode(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> decode(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> readJSON(const fs::path& url) {
  auto content = AtomicFile::read(url);
  if (!content) return std::nullopt;
  return decode(*content);
}

void writeJSON(const Json& value, const fs::path& url) {
  AtomicFile::write(url, encode(value));
}

std::string encodeDate(std::chrono::sys_seconds date) { return Dates::toISO8601(date); }

std::optional<std::chrono::sys_seconds> decodeDate(std::string_view text) { return Dates::parseISO8601(text); }

const Json& object(const Json& value) {
  if (!value.is_object()) throw DecodeError("expected an object");
  return value;
}

}  // namespace murvo::JSONIO
