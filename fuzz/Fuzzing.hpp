#pragma once
// What the fuzz targets share: the input as text, a check that stops the run with a message when an invariant
// breaks, and a throw-away WAYFELL_HOME for the targets that read and write files.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace murvo::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// libFuzzer saves the input that made the run abort.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

// Where the homes are made: MURVO_FUZZ_HOMES (scripts/run-fuzzers sets it to a folder it removes afterwards, since
// libFuzzer ends a run without the exit handlers), else in memory where the system has such a folder: the stores sync
// what they write, and on a disk every input would wait for several syncs.
inline std::filesystem::path homesFolder() {
  if (const char* chosen = std::getenv("MURVO_FUZZ_HOMES"); chosen && *chosen) return chosen;
  std::error_code error;
  const std::filesystem::path memory = "/dev/shm";
  if (std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

// A fresh folder for the whole run, set as WAYFELL_HOME before the first file is looked at, removed at exit.
inline const std::filesystem::path& home() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path parent = homesFolder();
    std::string pattern = (parent / "murvo-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("WAYFELL_HOME", pattern.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(home()); });
    return std::filesystem::path(pattern);
  }();
  return path;
}

// Puts the input where a reader looks for its file, making the folders on the way.
inline void place(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The home emptied, so that every input meets the same one and an input that fails replays alone.
inline const std::filesystem::path& emptyHome() {
  for (const auto& entry : std::filesystem::directory_iterator(home())) std::filesystem::remove_all(entry.path());
  return home();
}

}  // namespace murvo::fuzz
