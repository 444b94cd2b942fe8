// What the helper does at its start: the hook and the status line start for every event of every session, so they
// run no start-up code of libraries they do not use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ScopedEnv.hpp"

using murvo::test::HelperHome;
using murvo::test::linesOf;

namespace {

// The names a run of the helper looked up in its environment, in order, through the preloaded GetenvSpy.
std::vector<std::string> namesLookedUp(const HelperHome& home, const std::vector<std::string>& args,
                                       const std::string& input) {
  auto log = home.path() / "getenv.log";
  // A sanitized helper wants its runtime first among the libraries; the spy comes before it.
  murvo::test::ScopedEnv env;
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  env.set("ASAN_OPTIONS", std::string(asanOptions ? asanOptions : "") + ":verify_asan_link_order=0");
  std::filesystem::remove(log);
  auto result = home.run(args, input,
                         {"LD_PRELOAD=" + murvo::test::buildFolder() + "/Tests/HelperTests/libGetenvSpy.so",
                          "MURVO_GETENV_LOG=" + log.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  return linesOf(home.read("getenv.log"));
}

// The libraries a run opened after its start (dlopen), as the dynamic loader reports them: a library it loads anew
// is "dynamically loaded", one already in the process (a sanitized build has libm from the start) is "opening".
std::vector<std::string> librariesOpenedWhileRunning(const HelperHome& home, const std::vector<std::string>& args,
                                                     const std::string& input) {
  auto result = home.run(args, input, {"LD_DEBUG=files"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> opened;
  for (const auto& line : linesOf(result.err))
    if (line.find("dynamically loaded by") != std::string::npos || line.find("opening file=") != std::string::npos)
      opened.push_back(line);
  return opened;
}

bool looksUpPrefix(const std::vector<std::string>& names, std::string_view prefix) {
  for (const auto& name : names)
    if (name.starts_with(prefix)) return true;
  return false;
}

struct Run {
  std::vector<std::string> args;
  std::string input;
};

// A hook and a status line (wrapped, as the settings set it up), with a project and usage limits to show.
std::vector<Run> hookAndStatusLine(const HelperHome& home) {
  auto folder = home.projectFolder("quiet").string();
  nlohmann::json hook = {{"session_id", "s-start"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}};
  nlohmann::json statusLine = {
      {"session_id", "s-start"},
      {"workspace", {{"project_dir", folder}}},
      {"rate_limits", {{"five_hour", {{"used_percentage", 23.7}, {"resets_at", 1893456000.4}}}}}};
  return {{{"hook"}, hook.dump()}, {{"statusline", "--wrap"}, statusLine.dump()}};
}

}  // namespace

// libcrypto is linked into the helper for the phone link; its processor probe (which reads OPENSSL_ia32cap or
// OPENSSL_armcap) runs before its first operation only, not at the start of every hook and status line.
TEST(HelperStart, HookAndStatusLineRunNoStartUpCodeOfLibcrypto) {
  HelperHome home("en");
  // A helper linked with the shared libcrypto (MURVO_PORTABLE_LINK off) has the dynamic loader run its start-up.
  auto libraries = home.run({}, "", {"LD_TRACE_LOADED_OBJECTS=1"}).out;
  if (libraries.find("libcrypto") != std::string::npos) GTEST_SKIP() << "libcrypto is a shared library here";
  for (const auto& [args, input] : hookAndStatusLine(home)) {
    auto names = namesLookedUp(home, args, input);
    // The spy sees the helper's own lookups: it finds its data folder through WAYFELL_HOME.
    EXPECT_TRUE(looksUpPrefix(names, "WAYFELL_HOME")) << args.front() << ": " << testing::PrintToString(names);
    EXPECT_FALSE(looksUpPrefix(names, "OPENSSL_")) << args.front() << ": " << testing::PrintToString(names);
  }
}

// Libraries that only some commands need (libm, libcurl, libqrencode) are opened at their first use; a hook and a
// status line use none of them, so they run with what the program started with.
TEST(HelperStart, HookAndStatusLineOpenNoLibraryWhileTheyRun) {
  HelperHome home("en");
  for (const auto& [args, input] : hookAndStatusLine(home))
    EXPECT_EQ(librariesOpenedWhileRunning(home, args, input), std::vector<std::string>{}) << args.front();
}
