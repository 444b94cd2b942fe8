// `cmake --install` of this build into a throw-away prefix puts both programs, the desktop entry and the icon
// in their XDG places.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Support/BuildPaths.hpp"
#include "Support/TempHome.hpp"

using namespace murvo::test;

TEST(Install, PutsTheProgramsTheDesktopEntryAndTheIconInTheirPlaces) {
  TempHome prefix;
  RunResult result = runProgram({"cmake", "--install", murvo::test::buildFolder(), "--prefix", prefix.path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  for (std::string file : {"bin/DunmerrowMurvo", "bin/murvo"}) {
    auto status = std::filesystem::status(prefix.path() / file);
    EXPECT_TRUE((status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none) << file;
  }
  std::ifstream entry(prefix.path() / "share/applications/dunmerrow-murvo.desktop");
  std::stringstream text;
  text << entry.rdbuf();
  EXPECT_NE(text.str().find("\nExec=DunmerrowMurvo\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\nIcon=dunmerrow-murvo\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(prefix.path() / "share/icons/hicolor/scalable/apps/dunmerrow-murvo.svg"));
}
