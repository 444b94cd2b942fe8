/*
 * Hands out four paths that the build supplies as macros, each kept in a function-local static so
 * that the returned reference stays valid between calls.
 */
#include "Support/BuildPaths.hpp"

namespace murvo::test {

const std::string& helperBinary() {
  static const std::string path = MURVO_HELPER_PATH;
  return path;
}

const std::string& applicationBinary() {
  static const std::string path = MURVO_APPLICATION_PATH;
  return path;
}

const std::string& buildFolder() {
  static const std::string path = MURVO_BUILD_FOLDER;
  return path;
}

const std::string& fixturesFolder() {
  static const std::string path = MURVO_FIXTURES_FOLDER;
  return path;
}

}  // namespace murvo::test
