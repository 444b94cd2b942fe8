/*
 * Tests program lookup along PATH, running a child process with its output captured, and the tmux
 * helpers that clean text, parse pane listings and escape formats. The lookup tests run against
 * small scripts made in a temporary home, the parsing tests on plain strings. The tests further
 * down talk to a real tmux server: they set TMUX_TMPDIR and unset TMUX before the first tmux call,
 * so that each command reaches a private server, and end it with kill-server.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Base/Tmux.hpp"
#include "Support/Eventually.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Without a value the variable is unset, which is a different state from being set to an empty
  // string.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous_) setenv(name_, previous_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> previous_;
};

// The script prints its folder's name and the path is returned for comparison with the lookup's
// result.
fs::path makeProgram(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  auto file = folder / name;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before its permissions change.
  std::ofstream(file) << "#!/bin/sh\necho " << folder.filename().string() << "\n";
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

}  // namespace

TEST(Which, SearchesPathThenTheExtraFolders) {
  test::TempHome home;
  auto first = makeProgram(home.path() / "one", "tool");
  makeProgram(home.path() / "two", "tool");
  auto extra = makeProgram(home.path() / "extra", "only-extra");
  {
    ScopedEnv path("PATH", (home.path() / "one").string() + ":" + (home.path() / "two").string());
    // Both folders hold a "tool"; the order in PATH decides.
    EXPECT_EQ(which("tool"), first.string());
    EXPECT_EQ(which("only-extra", {(home.path() / "missing").string(), (home.path() / "extra").string()}),
              extra.string());
    EXPECT_EQ(which("absent", {(home.path() / "extra").string()}), std::nullopt);
  }
  // The working folder belongs to the whole process, so it is put back before the temporary home
  // goes away.
  auto previous = fs::current_path();
  fs::current_path(home.path() / "one");
  // A shell reads an empty PATH entry as the current folder. "tool" lies right there, yet the
  // lookup must not find it.
  for (const char* pieces : {"::", ":", ""}) {
    ScopedEnv path("PATH", std::string(pieces));
    EXPECT_EQ(which("tool"), std::nullopt) << "'" << pieces << "'";
  }
  {
    ScopedEnv path("PATH", std::nullopt);
    EXPECT_EQ(which("tool"), std::nullopt);
  }
  fs::current_path(previous);
  // Folder "one" still comes first in PATH, but its file has lost the execute bit, so the search
  // has to go on to "two".
  fs::permissions(first, fs::perms::owner_read | fs::perms::owner_write);
  ScopedEnv path("PATH", (home.path() / "one").string() + ":" + (home.path() / "two").string());
  EXPECT_EQ(which("tool"), (home.path() / "two" / "tool").string()) << "a file that is not executable is skipped";
}

TEST(Capture, CombinesOutputsInWritingOrder) {
  // The line to standard error sits between two to standard output; two separately read pipes
  // could not guarantee this order.
  auto result = capture("/bin/sh", {"-c", "echo one; echo two >&2; echo three; exit 4"});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.output, "one\ntwo\nthree\n");
}

TEST(Capture, FeedsInputAndReplacesInvalidBytes) {
  // The bytes c3 a9 are a valid UTF-8 letter and stay. ff never occurs in UTF-8 and becomes
  // U+FFFD, the bytes ef bf bd.
  auto result = capture("/bin/cat", {}, std::string("caf\xc3\xa9 \xff"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "caf\xc3\xa9 \xef\xbf\xbd");
  // 8 << 20 is 8388608 bytes, far more than a pipe normally buffers, so the input must keep
  // flowing while the child reads.
  auto large = capture("/bin/sh", {"-c", "wc -c"}, std::string(8 << 20, 'x'));
  EXPECT_EQ(large.output, "8388608\n");
  EXPECT_EQ(capture("/bin/cat", {}).output, "") << "no input means an empty standard input";
}

TEST(Capture, MissingProgramGives127) {
  auto result = capture("/nonexistent/program", {"x"});
  EXPECT_EQ(result.status, 127);
  EXPECT_FALSE(result.output.empty());
  EXPECT_EQ(capture("sh", {"-c", "true"}).status, 127) << "a bare name is not searched in PATH";
}

TEST(Capture, TimeOutNeverCountsAsSuccess) {
  auto started = std::chrono::steady_clock::now();
  // The shell answers TERM with exit 0, so its own exit status would look like success. The
  // background sleep would run for 30 seconds; the bound of 10 shows that nobody waits for it.
  auto result =
      capture("/bin/sh", {"-c", "trap 'exit 0' TERM; sleep 30 & wait"}, std::nullopt, std::chrono::milliseconds(300));
  EXPECT_NE(result.status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Only the control characters go, not the printable rest of their sequences: ESC [201~ leaves
// "[201~", and U+009B followed by 2J leaves "2J".
TEST(TmuxTypeableText, TextFromOutsideKeepsOnlyTabsAndLineFeedsOfItsControls) {
  // ^C, the end of a bracketed paste, a clipboard write, carriage return, ^D, C1 CSI and a bidi override.
  EXPECT_EQ(Tmux::typeableText("a\x03\x1b[201~b\x1b]52;c;aGk=\x07\r\x04\tc\nd\u009b2J\u202Ee"),
            "a[201~b]52;c;aGk=\tc\nd2Je");
  EXPECT_EQ(Tmux::typeableText("plain \u00E4"), "plain \u00E4");
}

TEST(TmuxPaneList, ParsesTheListing) {
  // Fields are device, pane id, session and attached, split by tabs. The empty line and the one
  // with three fields are dropped, and a fifth field is ignored. For a repeated device the later
  // line wins; "2" counts as attached, while an empty field and "yes" do not.
  auto panes = Tmux::parsePaneList(
      "/dev/pts/3\t%0\twork\t1\n"
      "\n"
      "/dev/pts/4\t%1\tother\t0\textra\n"
      "/dev/pts/5\t%2\tbroken\n"
      "/dev/pts/6\t%3\tempty\t\n"
      "/dev/pts/7\t%4\ttext\tyes\n"
      "/dev/pts/3\t%5\twork\t2\n");
  // Checked first, because the [] lookups below would add an entry for a missing device.
  ASSERT_EQ(panes.size(), 4u);
  EXPECT_EQ(panes["/dev/pts/3"], (Tmux::Pane{"%5", "work", true}));
  EXPECT_EQ(panes["/dev/pts/4"], (Tmux::Pane{"%1", "other", false}));
  EXPECT_EQ(panes["/dev/pts/6"], (Tmux::Pane{"%3", "empty", false}));
  EXPECT_EQ(panes["/dev/pts/7"], (Tmux::Pane{"%4", "text", false}));
}

// A private tmux server: its default socket lives below a throw-away TMUX_TMPDIR.
TEST(TmuxPanes, ListsTheRealServersPanes) {
  ASSERT_TRUE(Tmux::path());
  test::TempHome home;
  ScopedEnv tmpdir("TMUX_TMPDIR", home.path().string());
  // Inside a tmux session TMUX names that session's server and would take precedence over
  // TMUX_TMPDIR.
  ScopedEnv outer("TMUX", std::nullopt);
  EXPECT_TRUE(Tmux::panes().empty()) << "no server runs yet";
  ASSERT_EQ(capture(*Tmux::path(), {"new-session", "-d", "-s", "work", "-x", "80", "-y", "20"}).status, 0);
  ASSERT_EQ(capture(*Tmux::path(), {"split-window", "-t", "work"}).status, 0);
  auto panes = Tmux::panes();
  // Ended before the assertions that follow, since a failing ASSERT leaves the test at once and
  // would leave the server running.
  capture(*Tmux::path(), {"kill-server"});
  ASSERT_EQ(panes.size(), 2u);
  for (const auto& [tty, pane] : panes) {
    EXPECT_TRUE(tty.starts_with("/dev/pts/")) << tty;
    EXPECT_TRUE(pane.id.starts_with("%")) << pane.id;
    EXPECT_EQ(pane.session, "work");
    EXPECT_FALSE(pane.attached);
  }
}

// A pane that tmux keeps after its program ended (remain-on-exit) still names the device it had, which is free for
// the next terminal by now: nothing that looks a pane up by its device reaches it.
TEST(TmuxPanes, APaneKeptAfterItsProgramEndedIsNotListed) {
  test::TempHome home;
  ScopedEnv tmpdir("TMUX_TMPDIR", home.path().string());
  ScopedEnv outer("TMUX", std::nullopt);
  auto tmux = [](std::vector<std::string> arguments) { return capture(*Tmux::path(), std::move(arguments)); };
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "work", "-x", "80", "-y", "20"}).status, 0);
  // Must be on before the next window opens, as its program "true" ends immediately.
  tmux({"set-option", "-g", "remain-on-exit", "on"});
  ASSERT_EQ(tmux({"new-window", "-d", "-t", "work:7", "true"}).status, 0);
  // The program's end reaches tmux at some later moment, so this polls; the result is asserted
  // only after the server is gone.
  bool dead = test::eventually([&] {
    return tmux({"display-message", "-p", "-t", "work:7", "#{pane_dead}"}).output == "1\n";
  });
  auto panes = Tmux::panes();
  tmux({"kill-server"});
  ASSERT_TRUE(dead);
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_TRUE(panes.begin()->first.starts_with("/dev/pts/")) << panes.begin()->first;
}

// tmux expands a window's new name as a format, as it does a start folder: what it keeps is the text itself.
TEST(TmuxFormatLiteral, TmuxReadsItBackAsTheTextAndRunsNothing) {
  ASSERT_TRUE(Tmux::path());
  test::TempHome home;
  ScopedEnv tmpdir("TMUX_TMPDIR", home.path().string());
  ScopedEnv outer("TMUX", std::nullopt);
  // A bare "cd" goes to HOME, so if tmux ran the first text as a command, PWNED would appear where
  // the last check looks.
  ScopedEnv ownHome("HOME", home.path().string());
  ASSERT_EQ(Tmux::run({"new-session", "-d", "-s", "names"}).status, 0);
  const std::string texts[] = {
      "#(cd;touch PWNED)",      "#{pane_tty}", "##",    "#",         "end#", "#[fg=red]", "##[fg=red]", "a#b#[c]#{d}",
      "#{?#{pane_tty},yes,no}", "#S #W #H",    "plain", "über ✓ #☂",
  };
  for (const auto& text : texts) {
    ASSERT_EQ(Tmux::run({"rename-window", "-t", "names:", "--", Tmux::formatLiteral(text)}).status, 0);
    auto name = Tmux::run({"display-message", "-p", "-t", "names:", "#{window_name}"}).output;
    // display-message ends its output with a line feed, which is not part of the name.
    EXPECT_EQ(name, text + "\n") << Tmux::formatLiteral(text);
  }
  Tmux::run({"kill-server"});
  EXPECT_FALSE(fs::exists(home.path() / "PWNED"));
}
