#pragma once
// The fixture files under Tests/fixtures: what the real Claude Code wrote and sent, and other projects'
// transcripts. A missing fixture throws with its full path, so a test says what is missing.
#include <filesystem>
#include <string>

namespace murvo::test {

// The path of a fixture below Tests/fixtures; throws std::runtime_error naming the path when it is missing.
std::filesystem::path fixture(const std::filesystem::path& relative);
// A fixture file's bytes; throws as `fixture` does.
std::string readFixture(const std::filesystem::path& relative);

}  // namespace murvo::test
