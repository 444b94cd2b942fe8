/*
 * Tries fixed places beside the program first and searches PATH only when both fail.
 */
#include "Skiffwatch/App/HelperLocation.hpp"

#include <unistd.h>

#include "Base/Subprocess.hpp"

namespace murvo::HelperLocation {

namespace fs = std::filesystem;

namespace {

// The regular-file test matters because folders can carry the execute bit too; the error code
// keeps a failed lookup from throwing.
bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> find(const fs::path& programFolder, const fs::path& builtHelper) {
  // Joining with an absolute builtHelper drops programFolder.
  for (const fs::path& candidate : {programFolder / "murvo", programFolder / builtHelper})
    if (isExecutableFile(candidate)) return candidate;
  auto onPath = Subprocess::which("murvo");
  if (onPath && isExecutableFile(*onPath)) return onPath;
  return std::nullopt;
}

}  // namespace murvo::HelperLocation
