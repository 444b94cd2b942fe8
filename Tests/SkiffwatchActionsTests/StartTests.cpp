// Starting and resuming sessions here and on servers: the command line, the profile, and the known projects.
#include "SkiffwatchActionsTests/ActionsFixture.hpp"
#include "Support/BuildPaths.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Templates.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Drives session starts through the model and compares the exact command lines in the terminal
// log, or the commands sent over a server's link, with what each case expects. A local start turns
// the chosen profile into quoted arguments. A server start sends the same values as separate
// words, and a tab opens only when the server's answer names a tmux session. Terminal work
// finishes later than the call that asks for it, so tests go through settle or outcome before they
// read the log. The last tests follow a changed configuration through saving to the skills, the
// language and the appearance.
struct StartTest : test::ActionsFixture {
  // Puts a file into the folder where Claude Code keeps this project's transcripts. The caller
  // picks the name, because the ending decides whether resume finds something to continue.
  void withTranscripts(const std::string& file) const {
    home.write(".claude/projects/" + ProjectResolver::claudeProjectDirName(app()) + "/" + file, "{}\n");
  }
  // Changes a copy of the current configuration and sets it back whole, so fields the caller
  // leaves alone survive: servers set up earlier remain when only the profiles change.
  void configureStarts(const std::function<void(WayfellConfig&)>& change) {
    auto config = model->settings().config();
    change(config);
    model->settings().setConfig(config);
  }
};

}  // namespace

TEST_F(StartTest, TheCommandLineIsTheClaudeCommandWithQuotedProfileArgumentsInTheProjectFolder) {
  start(false);
  configureStarts([](WayfellConfig& c) {
    // The empty effort of "odd" must add no --effort at all, and its model holds spaces, a
    // semicolon and $(...), which have to reach the shell as one quoted word.
    c.profiles = {{"plain", std::nullopt, "opus", "high"}, {"odd", std::nullopt, "x; rm -rf ~ $(id)", ""}};
  });
  struct Case {
    std::optional<std::string> profile;
    std::string line;
  };
  // An unknown id such as "gone" gives the bare command, just like no profile: the start still
  // succeeds.
  const Case cases[] = {
      {std::nullopt, "claude"},
      {"plain", "claude --model opus --effort high"},
      {"odd", "claude --model 'x; rm -rf ~ $(id)'"},
      {"gone", "claude"},
  };
  for (const auto& c : cases) {
    // The comparison below covers the whole log, so entries from the case before have to go; a
    // start that opened two tabs would fail too.
    terminalLog.opened.clear();
    EXPECT_EQ(outcome([&](auto done) { model->sessionControl().newSession(app(), c.profile, done); }), true);
    EXPECT_EQ(terminalLog.opened, std::vector<std::string>{app() + " $ " + c.line}) << c.profile.value_or("-");
  }
}

TEST_F(StartTest, ResumeContinuesOnlyWithATranscriptAndRemoteControlComesLast) {
  start(false);
  configureStarts([](WayfellConfig& c) {
    c.profiles = {{"model-only", std::nullopt, "sonnet", ""}};
    c.defaultProfile = "model-only";
    c.remoteControl = true;
  });
  // The transcript folder now exists but holds no .jsonl file, so this resume must start afresh,
  // without --continue.
  withTranscripts("notes.txt");
  ASSERT_TRUE(model->sessionControl().resume(app()));
  settle(*model);
  // With a .jsonl file present the same call adds --continue, placed after the profile's arguments
  // and before --rc.
  withTranscripts("abc.jsonl");
  ASSERT_TRUE(model->sessionControl().resume(app()));
  settle(*model);
  EXPECT_EQ(terminalLog.opened, (std::vector<std::string>{app() + " $ claude --model sonnet --rc",
                                                          app() + " $ claude --model sonnet --continue --rc"}));
}

TEST_F(StartTest, AProjectsOwnChoiceWinsEvenWhenItsProfileIsGone) {
  start(false);
  configureStarts([](WayfellConfig& c) {
    c.profiles = {{"strong", std::nullopt, "opus", "high"}};
    c.defaultProfile = "strong";
  });
  EXPECT_EQ(model->sessionControl().profileFor(app())->id, "strong");
  // No profile has this id. The choice still counts, so the lookup gives nothing rather than
  // falling back to "strong".
  model->settings().setProjectProfile("deleted", app());
  EXPECT_EQ(WayfellConfig::load().projectProfiles.at(app()), "deleted") << "stored at once";
  EXPECT_EQ(model->sessionControl().profileFor(app()), std::nullopt);
  ASSERT_TRUE(model->sessionControl().newSession(app()));
  settle(*model);
  EXPECT_EQ(terminalLog.opened.back(), app() + " $ claude");
  // Clearing the project's choice, unlike naming a missing profile, brings the default back.
  model->settings().setProjectProfile(std::nullopt, app());
  EXPECT_EQ(model->sessionControl().profileFor(app())->id, "strong");
}

TEST_F(StartTest, AStartTheTerminalRefusesSaysWhy) {
  start(false);
  struct Refusing : test::RecordingTerminal {
    using RecordingTerminal::RecordingTerminal;
    // Gives an error naming the program and the reason; the toast joins both after "Terminal
    // error: ".
    TerminalResult<std::string> open(const std::string&, const std::optional<std::string>&,
                                     const std::string&) override {
      return {{}, TerminalError{TerminalError::Kind::unavailable, "xterm", "No such file or directory"}};
    }
  };
  terminal = std::make_unique<Refusing>(terminalLog);
  // The model from start() was made with the earlier terminal, so another is made after the swap.
  model = make();
  EXPECT_EQ(outcome([&](auto done) { model->sessionControl().newSession(app(), std::nullopt, done); }), false);
  EXPECT_EQ(model->panel().toast(), "Terminal error: xterm: No such file or directory");
}

TEST_F(StartTest, AFolderWhoseNameHoldsControlCharactersIsRefusedWithAClearMessage) {
  start(false);
  // The names hold Ctrl-C with carriage returns, a tab, and U+009B. The last is two bytes in
  // UTF-8, both above 0x7F, so a check for bytes below 0x20 alone would miss it.
  for (const std::string name : {"x\x03\rtouch PWNED\r", "tab\there", "c1\u009bname"}) {
    SCOPED_TRACE(name);
    // Creates the folder, so that the refusal comes from its name and not from a missing path.
    home.write("code/" + name + "/.keep", "");
    EXPECT_EQ(outcome([&](auto done) { model->sessionControl().newSession(root() + "/" + name, std::nullopt, done); }),
              false);
    EXPECT_EQ(model->panel().toast(), "The folder name contains control characters – no session started");
    EXPECT_EQ(model->sessionControl().terminalProblemText(),
              "The folder name contains control characters – no session started");
    // Lasts until the end of this pass, so the next name is checked in English first.
    test::ScopedLanguage german("de");
    EXPECT_FALSE(model->sessionControl().resume(root() + "/" + name));
    EXPECT_EQ(model->panel().toast(), "Der Ordnername enthält Steuerzeichen – keine Session gestartet");
  }
  EXPECT_TRUE(terminalLog.opened.empty());
}

TEST_F(StartTest, ServerStartsGoThroughTheFeedAndOpenATabWhenTheServerSaysSo) {
  start(false);
  configure([](WayfellConfig& c) { c.servers = {ServerConfig{"S", "dev-box", "Dev", true, true}}; });
  model->settings().setConfig(WayfellConfig::load());
  model->remote().sync(model->settings().config().servers);
  // The server is configured but its link has not said hello, so the start fails at once and
  // leaves its reason in remoteProblem.
  EXPECT_FALSE(model->sessionControl().newSession("srv-S:/srv/app"));
  EXPECT_EQ(model->sessionControl().remoteProblem()->first, "Server not connected");

  links.hello("dev-box");
  // A reference, so commands sent later show up in it: the resume is at(0), the new session at(1).
  const auto& lines = links.lines("dev-box");
  configureStarts([](WayfellConfig& c) { c.profiles = {{"p", std::nullopt, "opus", "high"}}; });
  ASSERT_TRUE(model->sessionControl().resume("srv-S:/srv/app", "p"));
  auto command = FeedCommand::decode(lines.at(0));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, FeedCommand::Kind::start);
  EXPECT_EQ(command->path, "/srv/app");
  EXPECT_EQ(command->args, (std::vector<std::string>{"--model", "opus", "--effort", "high"}));
  // Resuming travels as a flag of its own, not as --continue among the arguments, and is set
  // although no transcript was written here.
  EXPECT_EQ(command->resume, true);

  // The answer carries the command's id, and on success its text is the tmux session to attach to.
  EXPECT_TRUE(links.answer("dev-box", {command->id, true, "murvo-app"}));
  settle(*model);
  EXPECT_EQ(terminalLog.opened, std::vector<std::string>{"ssh -t -- dev-box 'tmux attach -t =murvo-app'"});

  ASSERT_TRUE(model->sessionControl().newSession("srv-S:/srv/app"));
  // On failure the text is the reason instead: it becomes the toast, and the one tab from before
  // stays the only one.
  EXPECT_TRUE(links.answer("dev-box", {FeedCommand::decode(lines.at(1))->id, false, "Folder not found"}));
  EXPECT_EQ(model->panel().toast(), "Folder not found");
  EXPECT_EQ(terminalLog.opened.size(), 1u);
}

// The server's feed gets the profile's values as the words Claude Code takes, and quotes them there itself: a model
// that a shell would need quoted (a Vertex model id holds "@") must not reach Claude Code with the quotes in it.
TEST_F(StartTest, AServerStartPassesTheProfileWordForWord) {
  start(false);
  configure([](WayfellConfig& c) { c.servers = {ServerConfig{"S", "dev-box", "Dev", true, false}}; });
  model->settings().setConfig(WayfellConfig::load());
  model->remote().sync(model->settings().config().servers);
  links.hello("dev-box");
  configureStarts([](WayfellConfig& c) {
    c.profiles = {{"vertex", std::nullopt, "claude-opus-4@20250514", "high"}, {"odd", std::nullopt, "x; $(id)", ""}};
    c.remoteControl = true;
  });
  struct Case {
    std::string profile;
    std::vector<std::string> args;
  };
  // Each value stays one unquoted element: "x; $(id)" is a single word here, where a local command
  // line would put quotes around it.
  const Case cases[] = {
      {"vertex", {"--model", "claude-opus-4@20250514", "--effort", "high", "--rc"}},
      {"odd", {"--model", "x; $(id)", "--rc"}},
  };
  const auto& lines = links.lines("dev-box");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    ASSERT_TRUE(model->sessionControl().newSession("srv-S:/srv/app", c.profile));
    // Commands pile up unanswered, so the newest is at the back.
    auto command = FeedCommand::decode(lines.back());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->args, c.args);
  }
}

TEST_F(StartTest, KnownProjectsAreFoldersOfTheListOrOfTheRoots) {
  start(false);
  // A file and a folder side by side in the root: existing there is not enough, only the folder
  // counts as a project.
  home.write("code/file.txt", "");
  home.write("code/other/.keep", "");
  model->refreshSlow();
  settle(*model);
  EXPECT_TRUE(model->projects().isKnownProject(app()));
  EXPECT_TRUE(model->projects().isKnownProject(root() + "/other"));
  EXPECT_FALSE(model->projects().isKnownProject(root() + "/file.txt"));
  EXPECT_FALSE(model->projects().isKnownProject(root() + "/missing"));
  EXPECT_FALSE(model->projects().isKnownProject("srv-S:/srv/app")) << "a server that is not connected knows nothing";
}

TEST_F(StartTest, SavingRewritesTheSkillsOnlyWhenTheLanguageOrTheIntegrationChangedAndTellsThePhone) {
  start(false);
  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  auto skill =
      Paths::claudeSkills() / Templates::skills(model->settings().config().integration).at(0).name / "SKILL.md";
  ASSERT_TRUE(std::filesystem::exists(skill));
  // The missing file serves as the marker: if it is back after a save, that save rewrote the
  // skills.
  std::filesystem::remove(skill);
  neighbours.calls.clear();

  model->settings().saveConfig();
  EXPECT_FALSE(std::filesystem::exists(skill)) << "nothing changed that the skills say";
  // Both are told about a save even when the skills stay untouched.
  EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"mobile settings", "relay settings"}));

  configureStarts([](WayfellConfig& c) { c.language = "de"; });
  model->settings().saveConfig();
  EXPECT_TRUE(std::filesystem::exists(skill)) << "the skills are written in the new language";
  EXPECT_EQ(WayfellConfig::load().language, "de");
  EXPECT_EQ(L10n::setting(), "de");
}

TEST_F(StartTest, ANewLanguageRewritesTheSkillsAlsoWhenTheInterfaceSwitchedBeforeTheSave) {
  start(false);
  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  ASSERT_NE(home.read(".claude/skills/murvo/SKILL.md").find("# Murvo status"), std::string::npos);
  configureStarts([](WayfellConfig& c) { c.language = "de"; });
  // The panel redraws its texts in the new language as soon as it sees the configuration, before the settings
  // save it.
  L10n::setSetting("de");
  // The interface is already German here, so comparing the configuration with the interface
  // language would find no change and leave the English skills in place.
  model->settings().saveConfig();
  EXPECT_NE(home.read(".claude/skills/murvo/SKILL.md").find("# Murvo-Status"), std::string::npos)
      << home.read(".claude/skills/murvo/SKILL.md");
}

TEST_F(StartTest, EverySaveAppliesTheAppearance) {
  start(false);
  std::vector<std::string> applied;
  // Set after start(), so the list holds only what the three saves below apply.
  model->hooks.onApplyAppearance = [&](const std::string& appearance) { applied.push_back(appearance); };
  for (const char* appearance : {"dark", "light", "system"}) {
    configureStarts([&](WayfellConfig& c) { c.appearance = appearance; });
    model->settings().saveConfig();
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"dark", "light", "system"}));
}
