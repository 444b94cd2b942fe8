#pragma once
// The argument and output helpers every command uses, and the commands' exit statuses.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo::helper {

using Args = std::vector<std::string>;

// Exit statuses of every command.
inline constexpr int exitOK = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// A command's or verb's word and its other spellings; the places left over stay empty. Unlike a braced list
// (std::initializer_list) inside a table's entry, an array needs no code at the program's start to fill the table.
using Words = std::array<std::string_view, 5>;
// Whether `word` is one of `words` (an empty word is none of them).
bool isOneOf(std::string_view word, const Words& words);

// Every value that follows an exact occurrence of `name` in `args`, in order.
std::vector<std::string> option(std::string_view name, const Args& args);

// The project a record command acts on: --project, else the Claude Code session's folder, else the working directory.
ProjectRef currentProject(const Args& args);

// The texts printed come from stored records, folder names and peers; both print functions take out the control
// characters but tab and line feed (Text::withoutControls), so none of them can drive the user's terminal.
// Writes the text and one line feed to standard output in one write; false when the write failed.
bool printLine(std::string_view text);
// Writes the text and one line feed to standard error in one write.
void printError(std::string_view text);
using AtomicFile::writeAll;
// Reads a descriptor to its end.
std::string readAll(int fd);
enum class ReadOutcome { whole, tooLarge, failed };
// Appends what a descriptor holds to `text` until its end, a read error or more than `limit` bytes in all.
ReadOutcome readAtMost(int fd, std::size_t limit, std::string& text);

// The most that Claude Code's input to a hook or the status line may hold. Its events are JSON objects of a few
// hundred bytes, its status-line input about one KB; the largest event, a prompt the user submits, cannot outgrow the
// model's context window (a million tokens: a few MB of text, twice that with JSON's escapes). 64 MiB lies far above
// any of them, while an endless or runaway stream can neither fill the memory nor hold the command up.
inline constexpr std::size_t claudeInputLimit = std::size_t{64} << 20;
// Claude Code's whole input on standard input; none when it goes past claudeInputLimit or cannot be read to its end.
std::optional<std::string> readClaudeInput();

// The text under `key` of a JSON object; nothing when the key is missing or holds another type.
std::optional<std::string> stringField(const nlohmann::json& object, const char* key);

// The parts joined with the separator.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// The current working directory, or "/" when it cannot be read.
std::string workingDirectory();

}  // namespace murvo::helper
