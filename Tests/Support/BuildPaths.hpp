// The programs and the folder of this build that the tests run and write to. Their paths are compiled into one
// source (BuildPaths.cpp): on the command line of every test source they made a clone in another folder miss the
// compiler cache for all of them.
#pragma once

#include <string>

namespace murvo::test {

// The helper `murvo` of this build.
const std::string& helperBinary();
// The desktop application of this build.
const std::string& applicationBinary();
// The build folder.
const std::string& buildFolder();
// The fixtures of the source tree.
const std::string& fixturesFolder();

}  // namespace murvo::test
