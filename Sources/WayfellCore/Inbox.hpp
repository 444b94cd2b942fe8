#pragma once
// Notes the user leaves for a project's next Claude Code session: one JSON file per project in the
// data directory's "inbox" folder, handed to the next session that starts and then deleted.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

struct InboxNote {
  std::string id;  // upper-case UUID
  std::string text;
  std::chrono::sys_seconds createdAt;

  // A new note with a fresh id, created now.
  static InboxNote make(std::string text);

  bool operator==(const InboxNote&) const = default;
  Json toJSON() const;
  static InboxNote fromJSON(const Json& value);
};

namespace InboxStore {

std::filesystem::path folder();
std::filesystem::path url(const ProjectRef& project);
// The project's notes in the order added. Each note decodes on its own: one that does not is left out, and a
// file that is missing or holds no list gives none.
std::vector<InboxNote> load(const ProjectRef& project);
// Writes the notes, or deletes the file for an empty list; false when that failed (nothing is thrown). A file
// there that does not decode whole (damaged, or with a note that does not decode) is first kept as
// "<name>.bad-<UTC time>" beside it, so no note is lost without a copy; when that fails, nothing changes.
bool save(const std::vector<InboxNote>& notes, const ProjectRef& project);
// Appends a note under the file's lock; false when it could not be written.
bool add(const std::string& text, const ProjectRef& project);
// Removes the given notes (by id) under the file's lock, keeping notes added since they were read; false when
// that failed.
bool remove(const std::vector<InboxNote>& notes, const ProjectRef& project);
// Project key to number of notes, over every notes file that holds a list.
std::map<std::string, size_t> counts();
// The text that hands the notes to a starting session; nothing without notes. Changes nothing, so a caller
// can print the text first and then remove the notes it handed over.
std::optional<std::string> sessionText(const std::vector<InboxNote>& notes, const std::string& userName);
// The project's notes as sessionText, removed once the text exists.
std::optional<std::string> takeForSession(const ProjectRef& project, const std::string& userName);

}  // namespace InboxStore
}  // namespace murvo
