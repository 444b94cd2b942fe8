/*
 * Keeps each project's notes as a JSON list in a file of its own and turns them into the text a
 * starting session gets. The changing functions lock that file, then load, alter and save the
 * whole list, while plain reads take no lock. An empty list is stored as no file, so load gives
 * the same result for both. Failures come back as false or as no notes.
 */
#include "WayfellCore/Inbox.hpp"

#include <algorithm>
#include <system_error>

#include "Base/FileLock.hpp"
#include "Base/Uuid.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ShortDates.hpp"

namespace murvo {

namespace fs = std::filesystem;

InboxNote InboxNote::make(std::string text) {
  // The clock ticks finer than seconds and does not convert to createdAt's type by itself, so the
  // fraction is cut: 12:00:05.9 becomes 12:00:05.
  return {Uuid::generate(), std::move(text),
          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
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

namespace {

// The notes of a list that decode, in order.
std::vector<InboxNote> decodableNotes(const Json& list) {
  std::vector<InboxNote> notes;
  for (const Json& element : list) {
    try {
      notes.push_back(InboxNote::fromJSON(element));
    } catch (const std::exception&) {
      // Left out here; the file keeps it until a rewrite, which keeps the whole file aside first.
    }
  }
  return notes;
}

// No value means "not a list", which counts skips; a list whose notes all fail to decode is an
// empty vector and counts as 0.
std::optional<std::vector<InboxNote>> readNotes(const fs::path& file) {
  auto value = JSONIO::readJSON(file);
  if (!value || !value->is_array()) return std::nullopt;
  return decodableNotes(*value);
}

// The lock of the project's notes file for one load-modify-save; the folder is made first. Throws.
FileLock lock(const ProjectRef& project) {
  Paths::ensureDirs();
  fs::create_directories(folder());
  return FileLock(url(project));
}

}  // namespace

fs::path folder() { return Paths::base() / "inbox"; }

fs::path url(const ProjectRef& project) { return folder() / (project.key() + ".json"); }

std::vector<InboxNote> load(const ProjectRef& project) {
  return readNotes(url(project)).value_or(std::vector<InboxNote>{});
}

bool save(const std::vector<InboxNote>& notes, const ProjectRef& project) {
  try {
    auto held = lock(project);
    // Has to come before the delete or write: `notes` usually stems from load, which already
    // dropped what did not decode. A throw here skips both.
    JSONIO::keepUndecodable<std::vector<InboxNote>>(url(project));
    // Removing a file that is not there is no error, so saving an empty list twice succeeds.
    if (notes.empty()) fs::remove(url(project));
    else JSONIO::write(notes, url(project));
    return true;
  } catch (const std::exception&) {
    // A failed write leaves the previous file; callers see the difference at their next load.
    return false;
  }
}

bool add(const std::string& text, const ProjectRef& project) {
  try {
    auto held = lock(project);
    // Read only once the lock is held; an earlier copy could miss another writer's note, and save
    // would then overwrite it. save locks the same file again while `held` lives, so this depends
    // on FileLock allowing that.
    auto notes = load(project);
    notes.push_back(InboxNote::make(text));
    return save(notes, project);
  } catch (const std::exception&) {
    return false;
  }
}

bool remove(const std::vector<InboxNote>& notes, const ProjectRef& project) {
  try {
    auto held = lock(project);
    auto kept = load(project);
    // With A, B and C in the file and A and B given, C stays. Ids no longer in the file are
    // ignored.
    std::erase_if(kept, [&](const InboxNote& note) {
      return std::any_of(notes.begin(), notes.end(), [&](const InboxNote& gone) { return gone.id == note.id; });
    });
    return save(kept, project);
  } catch (const std::exception&) {
    return false;
  }
}

std::map<std::string, size_t> counts() {
  std::map<std::string, size_t> result;
  std::error_code ec;
  // A missing folder sets `ec` and gives an empty map; an error midway ends the loop with the
  // counts so far.
  for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    if (auto notes = readNotes(it->path())) result[it->path().stem().string()] = notes->size();
  }
  return result;
}

std::optional<std::string> sessionText(const std::vector<InboxNote>& notes, const std::string& userName) {
  if (notes.empty()) return std::nullopt;
  std::string text =
      L("Notizen von " + userName + " für diese Session (über den dunmerrow Murvo gesammelt, bitte berücksichtigen):",
        "Notes from " + userName + " for this session (collected in dunmerrow Murvo, please take them into account):") +
      "\n";
  for (auto& note : notes) text += "- [" + ShortDates::moment(note.createdAt, L10n::lang()) + "] " + note.text + "\n";
  return text;
}

std::optional<std::string> takeForSession(const ProjectRef& project, const std::string& userName) {
  auto notes = load(project);
  auto text = sessionText(notes, userName);
  // Only the notes loaded above go, so one added meanwhile waits for the next session. The result
  // is not checked: if removal fails, the text is still returned and the notes are handed over
  // again.
  if (text) remove(notes, project);
  return text;
}

}  // namespace InboxStore
}  // namespace murvo
