#include "WayfellCore/LineFile.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"

namespace murvo::LineFile {

std::string encode(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<std::vector<std::string>> readLines(const std::filesystem::path& url) {
  auto content = AtomicFile::read(url);
  if (!content) return std::nullopt;
  std::vector<std::string> lines;
  std::string_view rest = *content;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && Text::isValidUTF8(line)) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

void append(const std::filesystem::path& url, const std::vector<std::string>& lines) {
  try {
    AtomicFile::appendLines(url, lines);
  } catch (const std::exception&) {
  }
}

void replace(const std::filesystem::path& url, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& line : lines) content.append(line).push_back('\n');
  try {
    AtomicFile::write(url, content);
  } catch (const std::exception&) {
  }
}

std::optional<std::uintmax_t> size(const std::filesystem::path& url) {
  std::error_code ec;
  auto bytes = std::filesystem::file_size(url, ec);
  if (ec) return std::nullopt;
  return bytes;
}

}  // namespace murvo::LineFile
