#include "WayfellCore/DefaultModel.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::DefaultModel {

namespace {

using Settings = nlohmann::ordered_json;  // Claude Code's own order of the entries stays

constexpr std::size_t maxSettingsBytes = 4 * 1024 * 1024;

std::optional<Settings> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto settings = Settings::parse(*text, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return std::nullopt;
  return settings;
}

std::optional<std::string> modelOf(const Settings& settings) {
  auto found = settings.find("model");
  if (found == settings.end()) return std::nullopt;
  return found->dump();
}

void putBack(Settings& settings, const std::optional<std::string>& model) {
  if (model) settings["model"] = Settings::parse(*model);
  else settings.erase("model");
}

// The same entries with the same values, in any order.
bool sameEntries(const Settings& one, const Settings& other) {
  return nlohmann::json::parse(one.dump()) == nlohmann::json::parse(other.dump());
}

}  // namespace

Saved read() {
  auto file = AtomicFile::read(Paths::claudeSettings(), maxSettingsBytes);
  auto settings = parsed(file);
  return {file, settings ? modelOf(*settings) : std::nullopt};
}

bool restore(const Saved& saved) {
  auto settings = parsed(AtomicFile::read(Paths::claudeSettings(), maxSettingsBytes));
  if (!settings) return false;
  if (modelOf(*settings) == saved.model) return true;
  putBack(*settings, saved.model);
  auto before = parsed(saved.file);
  // Laid out as Claude Code writes it: two spaces, no final line end.
  std::string text = before && sameEntries(*before, *settings) ? *saved.file : settings->dump(2);
  try {
    // A settings file linked from elsewhere (a dotfiles folder) stays a link: its target is replaced.
    auto path = std::filesystem::canonical(Paths::claudeSettings());
    struct stat info {};
    std::optional<mode_t> mode = AtomicFile::umaskMode;
    if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
    AtomicFile::write(path, text, mode);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace murvo::DefaultModel
