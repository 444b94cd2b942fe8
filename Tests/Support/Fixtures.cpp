/*
 * Finds fixtures below the folder that `fixturesFolder` names and reads them whole, throwing where
 * a test would otherwise go on with a missing path or empty text.
 */
#include "Support/Fixtures.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Support/BuildPaths.hpp"

namespace murvo::test {

std::filesystem::path fixture(const std::filesystem::path& relative) {
  const std::filesystem::path path = std::filesystem::path(fixturesFolder()) / relative;
  if (!std::filesystem::exists(path)) throw std::runtime_error("fixture missing: " + path.string());
  return path;
}

std::string readFixture(const std::filesystem::path& relative) {
  const std::filesystem::path path = fixture(relative);
  std::ifstream in(path, std::ios::binary);
  // The file exists by now, but opening can still fail, for instance for lack of permission.
  if (!in) throw std::runtime_error("fixture unreadable: " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace murvo::test
