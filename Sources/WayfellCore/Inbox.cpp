#include "WayfellCore/Inbox.hpp"

#include <system_error>

#include "Base/Text.hpp"
#include "Base/Uuid.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace fs = std::filesystem;

InboxNote InboxNote::make(std::string text) {
  return {Uuid::generate(), std::move(text), std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
}

Json InboxNote::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "id", id);
  JSONIO::put(out, "text", text);
  JSONIO::put(out, "createdAt", createdAt);
  return out;
}

InboxNote InboxNote::fromJSON(const Json& value) {
  return {JSONIO::requiredField<std::string>(value, "id"), JSONIO::requiredField<std::string>(value, "text"),
          JSONIO::requiredField<std::chrono::sys_seconds>(value, "createdAt")};
}

namespace InboxStore {

fs::path folder() { return Paths::base() / "inbox"; }

fs::path url(const ProjectRef& project) { return folder() / (project.key() + ".json"); }

std::vector<InboxNote> load(const ProjectRef& project) {
  return JSONIO::read<std::vector<InboxNote>>(url(project)).value_or(std::vector<InboxNote>{});
}

bool save(const std::vector<InboxNote>& notes, const ProjectRef& project) {
  std::error_code error;
  fs::create_directories(folder(), error);
  if (notes.empty()) {
    fs::remove(url(project), error);
    return !error;
  }
  try {
    JSONIO::write(notes, url(project));
    return true;
  } catch (const std::exception&) {
    // A failed write leaves the previous file; callers see the difference at their next load.
    return false;
  }
}

bool add(const std::string& text, const ProjectRef& project) {
  auto notes = load(project);
  notes.push_back(InboxNote::make(text));
  return save(notes, project);
}

std::map<std::string, size_t> counts() {
  std::map<std::string, size_t> result;
  for (const auto& [path, notes] : JSONIO::readFolder<std::vector<InboxNote>>(folder()))
    result[path.stem().string()] = notes.size();
  return result;
}

std::optional<std::string> sessionText(const ProjectRef& project, const std::string& userName) {
  auto notes = load(project);
  if (notes.empty()) return std::nullopt;
  std::string text = L("Notizen von " + userName +
                           " für diese Session (über den dunmerrow Murvo gesammelt, bitte berücksichtigen):",
                       "Notes from " + userName +
                           " for this session (collected in dunmerrow Murvo, please take them into account):") +
                     "\n";
  for (auto& note : notes)
    text += "- [" + Text::formatDate(note.createdAt, "dd.MM. HH:mm", "en_US_POSIX") + "] " + note.text + "\n";
  return text;
}

std::optional<std::string> takeForSession(const ProjectRef& project, const std::string& userName) {
  auto text = sessionText(project, userName);
  if (text) save({}, project);
  return text;
}

}  // namespace InboxStore
}  // namespace murvo
