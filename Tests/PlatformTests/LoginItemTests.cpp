// The autostart entry as a desktop reads it: GLib's desktop-entry reader (the one GNOME's session uses for its
// autostart) starts the program through it while the program is there, and skips the entry once it is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/LoginItem.hpp"
#include "Support/Eventually.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
namespace fs = std::filesystem;

TEST(LoginItem, TheDesktopStartsTheProgramWhileItIsThereAndSkipsTheEntryOnceItIsGone) {
  if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  test::TempHome home;
  fs::path program = home.path() / "an odd $folder \\ name" / "DunmerrowMurvo";
  fs::create_directories(program.parent_path());
  fs::path started = home.path() / "started";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << started.string() << "'\n";
  fs::permissions(program, fs::perms(0755));
  LoginItem::enable(program);
  std::ifstream entry(LoginItem::file());
  std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
  // Desktops that check nothing else skip an entry whose TryExec program is missing; GLib's reader refuses an entry
  // whose TryExec it cannot read or find, so the start below shows the value names the program.
  EXPECT_NE(text.find("\nTryExec="), std::string::npos) << text;

  auto launched = test::runProgram({"gio", "launch", LoginItem::file().string()}, "", {"LC_ALL=C", "LANGUAGE="});
  EXPECT_EQ(launched.status, 0) << launched.err;
  EXPECT_TRUE(test::eventually([&] { return fs::exists(started); }));

  fs::remove(program);
  auto skipped = test::runProgram({"gio", "launch", LoginItem::file().string()}, "", {"LC_ALL=C", "LANGUAGE="});
  EXPECT_NE(skipped.status, 0);
  EXPECT_NE(skipped.err.find("Unable to load application information"), std::string::npos) << skipped.err;
}
