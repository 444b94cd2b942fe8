/*
 * Runs the helper binary once per spelling and expects exit status 0 and exactly the version line
 * as output.
 */
#include <gtest/gtest.h>

#include "Support/BuildPaths.hpp"
#include "Support/TempHome.hpp"

using murvo::test::runProgram;

TEST(HelperVersion, BothSpellingsPrintTheVersion) {
  for (const char* word : {"version", "--version"}) {
    auto result = runProgram({murvo::test::helperBinary(), word});
    EXPECT_EQ(result.status, 0) << word;
    EXPECT_EQ(result.out, "0.17.0\n") << word;
  }
}
