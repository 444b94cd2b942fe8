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
// The project's notes in the order added; empty when the file is missing or does not decode.
std::vector<InboxNote> load(const ProjectRef& project);
// Writes the notes, or deletes the file for an empty list; false when that failed (nothing is thrown).
bool save(const std::vector<InboxNote>& notes, const ProjectRef& project);
// Appends a note; false when it could not be written.
bool add(const std::string& text, const ProjectRef& project);
// Project key to number of notes, over every decodable notes file.
std::map<std::string, size_t> counts();
// The text that hands the project's notes to a starting session; nothing without notes. Changes nothing,
// so a caller can print the text first and then delete the notes with save({}, project).
std::optional<std::string> sessionText(const ProjectRef& project, const std::string& userName);
// sessionText, and the notes file deleted once the text exists.
std::optional<std::string> takeForSession(const ProjectRef& project, const std::string& userName);

}  // namespace InboxStore
}  // namespace murvo
