#include "WayfellCore/DefaultModel.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "Base/JSONInput.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::DefaultModel {

namespace {

using Settings = nlohmann::ordered_json;  // Claude Code's own order of the entries stays

constexpr std::size_t maxSettingsBytes = 4 * 1024 * 1024;
// Another program that saves the settings again and again gets the file this many times before the restore gives up.
constexpr int attempts = 5;

// Printing and comparing a value recurse once per level: settings nested deeper are refused unread.
std::optional<Settings> parsed(const std::optional<std::string>& text) {
  if (!text || !JSONInput::nestingWithin(*text)) return std::nullopt;
  auto settings = Settings::parse(*text, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return std::nullopt;
  return settings;
}

std::optional<std::string> modelOf(const Settings& settings) {
  auto found = settings.find("model");
  if (found == settings.end()) return std::nullopt;
  return found->dump();
}

bool names(const std::optional<std::string>& model, std::string_view name) {
  return model && Text::containsCaseInsensitive(*model, name);
}

void putBack(Settings& settings, const std::optional<std::string>& model) {
  if (model) settings["model"] = Settings::parse(*model);
  else settings.erase("model");
}

// The same entries with the same values, in any order.
bool sameEntries(const Settings& one, const Settings& other) {
  return nlohmann::json::parse(one.dump()) == nlohmann::json::parse(other.dump());
}

// One look at the file and, when the entry is to go back, one replacement of the text `current` that it held.
std::optional<Restore> restoreOnce(const Saved& saved, std::string_view switchedTo, const std::filesystem::path& path) {
  auto current = AtomicFile::read(path, maxSettingsBytes);
  auto settings = parsed(current);
  if (!settings) return Restore::unreadable;
  auto model = modelOf(*settings);
  if (model == saved.model) return Restore::done;
  if (!names(model, switchedTo)) return Restore::keptOtherDefault;
  putBack(*settings, saved.model);
  auto before = parsed(saved.file);
  // Laid out as Claude Code writes it: two spaces, no final line end.
  std::string text = before && sameEntries(*before, *settings) ? *saved.file : settings->dump(2);
  struct stat info {};
  std::optional<mode_t> mode = AtomicFile::umaskMode;
  if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  if (AtomicFile::replaceIfStill(path, *current, text, mode)) return Restore::done;
  return std::nullopt;  // changed meanwhile
}

}  // namespace

Saved read() {
  auto file = AtomicFile::read(Paths::claudeSettings(), maxSettingsBytes);
  auto settings = parsed(file);
  return {file, settings ? modelOf(*settings) : std::nullopt};
}

Restore restore(const Saved& saved, std::string_view switchedTo) {
  try {
    // A settings file linked from elsewhere (a dotfiles folder) stays a link: its target is replaced.
    auto path = std::filesystem::canonical(Paths::claudeSettings());
    for (int attempt = 0; attempt < attempts; ++attempt)
      if (auto result = restoreOnce(saved, switchedTo, path)) return *result;
    return Restore::notWritten;
  } catch (const std::filesystem::filesystem_error&) {
    return Restore::unreadable;
  } catch (const std::exception&) {
    return Restore::notWritten;
  }
}

}  // namespace murvo::DefaultModel
