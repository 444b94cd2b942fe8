/*
 * Converts JSON values to text and files and back: reading reports failure as an empty optional,
 * writing as an exception. File content passes a size cap and the JSONInput parser, while decode
 * hands its text straight to the library. keepAside gives a file's bytes a second, unused name and
 * leaves the original in place.
 */
#include "WayfellCore/JSONIO.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/Dates.hpp"
#include "Base/JSONInput.hpp"

namespace murvo::JSONIO {

std::string encode(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> decode(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> readJSON(const fs::path& url) {
  auto content = AtomicFile::read(url, maxRecordBytes);
  if (!content) return std::nullopt;
  Json value = JSONInput::parse(*content);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void writeJSON(const Json& value, const fs::path& url, AtomicFile::Sync sync) {
  AtomicFile::write(url, encode(value), AtomicFile::privateMode, sync);
}

fs::path keepAside(const fs::path& url) {
  std::error_code ec;
  auto stamp = Dates::toISO8601(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  auto aside = url;
  aside += ".bad-" + stamp;
  // symlink_status does not follow links, so even a dangling link counts as taken. The first retry
  // ends in "-2", the next in "-3".
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
    aside = url;
    aside += ".bad-" + stamp + "-" + std::to_string(n);
  }
  // A second name for the same bytes; a copy where the file system has no hard links.
  fs::create_hard_link(url, aside, ec);
  // This overload throws, so a failed copy reaches the caller instead of a path to nothing.
  if (ec) fs::copy_file(url, aside);
  return aside;
}

std::string encodeDate(std::chrono::sys_seconds date) { return Dates::toISO8601(date); }

std::optional<std::chrono::sys_seconds> decodeDate(std::string_view text) { return Dates::parseISO8601(text); }

const Json& object(const Json& value) {
  if (!value.is_object()) throw DecodeError("expected an object");
  return value;
}

}  // namespace murvo::JSONIO
