#pragma once
// Writing the files a test reads back, with the folders they sit in, and reading files byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace murvo::test {

// Writes `content` byte for byte into `file`, replacing it, after creating its folder.
inline void writeFile(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

// The bytes of `file`; empty when it cannot be read.
inline std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace murvo::test
