// The actions on projects, work items, settings and the integration, against the real files of a throw-away home
// and the real installer.
#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"
#include "Platform/LoginItem.hpp"
#include "SkiffwatchActionsTests/AutomationFixture.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/LockHolder.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Todos.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs the model's project and settings actions and judges them by what they leave behind: files
// in the home, JSON lines on a server's link, command lines handed to the terminal, and the toast
// or report the user reads. What the application should find at its start, such as session files,
// the helper's path or the answer wait, is set before open(); the actions follow it. Local
// projects are checked by reading their status file back, server projects by the commands their
// link recorded. The tests hand in project items they built themselves, so an item can be older
// than the file or the server's list.
struct ProjectActionsTest : test::AutomationFixture {
  // The commands handed to the server's links, as JSON.
  std::vector<Json> sent() {
    // Built anew on each call from the lines of the links listed for the host, so the count only
    // grows during a test. An unchanged size therefore shows that nothing more was sent.
    std::vector<Json> commands;
    for (const auto& link : links.of("dev-box"))
      for (const std::string& line : link->lines) commands.push_back(Json::parse(line));
    return commands;
  }
  // The server "S" with its link up, and its project "/srv/app" whose status holds `todos`.
  ProjectItem serverProject(std::vector<TodoItem> todos = {}) {
    // The order matters: the server has to be in the saved configuration before the model loads
    // it, sync then learns of the server, and only after that can its link say hello and count as
    // up.
    configure([&](WayfellConfig& c) { c.servers = {ServerConfig{"S", "dev-box", "Dev", true, false}}; });
    model->settings().setConfig(WayfellConfig::load());
    model->remote().sync(model->settings().config().servers);
    links.hello("dev-box");
    ProjectItem item;
    // The item's path carries the server's prefix, while the ProjectRef below holds the bare path.
    // Commands to the server are expected to name the bare one.
    item.id = item.path = "srv-S:/srv/app";
    item.name = "app";
    item.status = ProjectStatus(ProjectRef{"app", "/srv/app"});
    item.status->todos = std::move(todos);
    return item;
  }
  ProjectItem localProject(const std::string& name) {
    ProjectItem item;
    // The item gets no status, so anything an action keeps from earlier edits must have come from
    // the project's file.
    item.id = item.path = folder(name);
    item.name = name;
    return item;
  }
  std::optional<ProjectStatus> stored(const ProjectItem& item) const {
    return StatusStore::loadOwn(ProjectRef{item.name, item.path});
  }
  static std::vector<std::string> texts(const std::vector<TodoItem>& todos) {
    std::vector<std::string> list;
    for (const TodoItem& todo : todos) list.push_back(todo.text);
    return list;
  }
};

}  // namespace

TEST_F(ProjectActionsTest, ANewProjectIsAFolderDirectlyInTheFirstRootWithASessionStarted) {
  open();
  // The name is trimmed first and its slash then becomes a dash: " my/app \n" ends as the folder
  // "my-app".
  EXPECT_TRUE(model->projectActions().createProject(" my/app \n"));
  settle(*model);
  EXPECT_TRUE(fs::is_directory(root() + "/my-app"));
  EXPECT_EQ(terminalLog.opened, (std::vector<std::string>{root() + "/my-app $ claude"}));

  for (const std::string name : {"   ", ""}) EXPECT_FALSE(model->projectActions().createProject(name));
  // These two names would mean the root itself and its parent. The spaces around " .. " do not
  // hide it, and the toast names the trimmed form.
  for (const std::string name : {"..", ".", " .. "}) {
    EXPECT_FALSE(model->projectActions().createProject(name));
    EXPECT_EQ(model->panel().toast(), "Invalid project name: " + Text::trimWhitespaceAndNewlines(name));
  }
  // Only a whole name of "." or ".." is refused. Here the slashes are replaced, which leaves
  // "..-..-etc", one folder inside the root.
  EXPECT_EQ(model->projectActions().createProject("../../etc"), true) << "slashes become dashes: a plain name";
  settle(*model);
  EXPECT_TRUE(fs::is_directory(root() + "/..-..-etc"));
  EXPECT_EQ(terminalLog.opened.size(), 2u);

  // A plain file already has the name, so no folder can be made. The start of a session must not
  // follow: the count of opened terminals stays at 2.
  home.write("code/taken", "a file");
  EXPECT_FALSE(model->projectActions().createProject("taken"));
  ASSERT_TRUE(model->panel().toast());
  EXPECT_FALSE(model->panel().toast()->empty());
  EXPECT_EQ(terminalLog.opened.size(), 2u);

  auto config = model->settings().config();
  // Without a root there is no place for the folder. The fixture's root() still names the old one,
  // which lets the test see that nothing was created there.
  config.projectRoots.clear();
  model->settings().setConfig(config);
  EXPECT_FALSE(model->projectActions().createProject("other"));
  EXPECT_FALSE(fs::exists(root() + "/other"));
}

TEST_F(ProjectActionsTest, MarkingAProjectDoneChangesItsStatusFileAsItIsNow) {
  open();
  ProjectItem fresh = localProject("fresh");
  // The project has no status yet, so marking it done has to create one that holds the phase and
  // nothing else.
  model->projectActions().setHidden(true, fresh);
  auto status = stored(fresh);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->phase, ProjectPhase::done);
  EXPECT_TRUE(status->todos.empty() && status->jobs.empty() && status->nextSteps.empty());

  // A session reported after the card was drawn: its report stays.
  TodoStore::update(ProjectRef{"fresh", fresh.path},
                    [](std::vector<TodoItem>& todos) { TodoStore::add({"ship"}, todos); });
  // The same old item is passed again. Only the phase may change in the file, otherwise the task
  // "ship" added in between would be lost.
  model->projectActions().setHidden(false, fresh);
  status = stored(fresh);
  EXPECT_EQ(status->phase, ProjectPhase::active);
  EXPECT_EQ(texts(status->todos), (std::vector<std::string>{"ship"}));
}

TEST_F(ProjectActionsTest, ServerProjectsChangeThroughTheirLinkOrSayTheServerIsNotConnected) {
  open();
  ProjectItem remote = serverProject({TodoItem(1, "first", TodoState::open, false, {})});
  // For a server project the change leaves as one "murvo" command, with the bare project path in
  // its arguments and the new phase as JSON on its input.
  model->projectActions().setHidden(true, remote);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0]["kind"], "murvo");
  EXPECT_EQ(sent()[0]["args"], (Json{"status", "--project", "/srv/app"}));
  EXPECT_EQ(sent()[0]["input"], R"({"phase": "done"})");

  EXPECT_TRUE(model->projectActions().changeTodos(
      remote, [](std::vector<TodoItem>& todos) { TodoStore::add({"second"}, todos); }));
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1]["kind"], "todos");
  EXPECT_EQ(sent()[1]["path"], "/srv/app");
  // The whole list travels, not the single change: "first" from the item plus the added "second"
  // makes 2.
  EXPECT_EQ(sent()[1]["todos"].size(), 2u);
  EXPECT_EQ(model->panel().toast(), std::nullopt);

  // The edit runs before anything is sent, so an exception from it ends the change with false and
  // the link stays untouched.
  EXPECT_FALSE(model->projectActions().changeTodos(
      remote, [](std::vector<TodoItem>&) { throw TodoStore::TodoError::unknown(7); }));
  EXPECT_EQ(sent().size(), 2u) << "a failed edit sends nothing and says nothing";
  EXPECT_EQ(model->panel().toast(), std::nullopt);

  model->projectActions().removeJob(remote, JobItem{});
  EXPECT_EQ(model->panel().toast(), "Not possible on the server");

  // After a reconnect the new link has not said hello yet, so the server counts as not connected.
  // Both changes below must leave the count at 2.
  model->remote().reconnect("S");
  EXPECT_FALSE(model->projectActions().changeTodos(
      remote, [](std::vector<TodoItem>& todos) { TodoStore::add({"third"}, todos); }));
  EXPECT_EQ(model->panel().toast(), "Server not connected");
  model->projectActions().setHidden(false, remote);
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(ProjectActionsTest, AServerThatRefusesOrNeverAnswersAChangeShowsItAsNotSaved) {
  // Set before open() and kept short, because two changes below are left unanswered until this
  // wait runs out.
  feedAnswerWait = 300ms;
  open();
  ProjectItem remote = serverProject({TodoItem(1, "first", TodoState::open, false, {})});
  auto add = [](std::vector<TodoItem>& todos) { TodoStore::add({"second"}, todos); };
  // True means only that the change was handed to the link. Whether the server saved it shows
  // later, as a toast if it did not.
  ASSERT_TRUE(model->projectActions().changeTodos(remote, add));
  // An answer is matched to its command by the id that was sent with it; the server's own words
  // end up behind the colon.
  ASSERT_TRUE(links.answer("dev-box", {sent().at(0)["id"], false, "disk full"}));
  EXPECT_EQ(model->panel().toast(), "Todo list not saved: disk full");

  ASSERT_TRUE(model->projectActions().changeTodos(remote, add));
  EXPECT_TRUE(test::waitUntil(
      [&] { return model->panel().toast() == "Todo list not saved: The server did not answer in time"; }));
  // A status change waits the same way but has its own opening words, so this toast cannot be
  // mistaken for the one before.
  model->projectActions().setHidden(true, remote);
  EXPECT_TRUE(
      test::waitUntil([&] { return model->panel().toast() == "Status not saved: The server did not answer in time"; }));
}

TEST_F(ProjectActionsTest, AServerTodoEditIsMadeOnTheListSeenAndNeverOverwritesANewerOne) {
  open();
  ProjectItem seen = serverProject({TodoItem(1, "first", TodoState::open, false, {})});
  FeedState state;
  // The server's list now has tasks 1 and 2, while the item in `seen` still has only task 1.
  ProjectStatus onServer = *seen.status;
  onServer.nextSteps = {"review"};  // a project without sessions is listed while it has steps
  onServer.todos.push_back(TodoItem(2, "added on the server", TodoState::open, false, {}));
  state.statuses = {onServer};
  links.state("dev-box", state);
  tick(*model);
  auto current = std::find_if(model->projects().items().begin(), model->projects().items().end(),
                              [&](const ProjectItem& item) { return item.id == seen.id; });
  ASSERT_NE(current, model->projects().items().end());
  ASSERT_EQ(current->status->todos.size(), 2u);

  auto done = [](std::vector<TodoItem>& todos) { TodoStore::set({1}, TodoState::done, todos); };
  // Task 1 exists in both lists, so the edit itself would work. It is refused because the whole
  // list is sent: one made from `seen` would drop task 2 on the server.
  EXPECT_FALSE(model->projectActions().changeTodos(seen, done));
  EXPECT_EQ(model->panel().toast(), "The task list changed on the server \u2013 please try again");
  EXPECT_TRUE(sent().empty());

  // The model's current item matches the server's list, so the same edit goes out, with both tasks
  // and the first one done.
  EXPECT_TRUE(model->projectActions().changeTodos(*current, done));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0]["todos"].size(), 2u);
  EXPECT_EQ(sent()[0]["todos"][0]["state"], "done");
}

TEST_F(ProjectActionsTest, LocalTodoAndJobChangesWorkOnTheFileAndReportTheirOutcome) {
  open();
  ProjectItem app = localProject("app");
  EXPECT_TRUE(
      model->projectActions().changeTodos(app, [](std::vector<TodoItem>& todos) { TodoStore::add({"one"}, todos); }));
  // Written meanwhile by a session; the model's copy does not know it yet.
  TodoStore::update(ProjectRef{"app", app.path}, [](std::vector<TodoItem>& todos) { TodoStore::add({"two"}, todos); });
  // The edit is applied to the list read from the file, so setting task 1 to done keeps "two",
  // which `app` has never seen.
  EXPECT_TRUE(model->projectActions().changeTodos(
      app, [](std::vector<TodoItem>& todos) { TodoStore::set({1}, TodoState::done, todos); }));
  EXPECT_EQ(texts(stored(app)->todos), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(stored(app)->todos[0].state, TodoState::done);
  // No task has the number 9: the edit fails, the caller gets false and the file keeps its two
  // tasks.
  EXPECT_FALSE(model->projectActions().changeTodos(
      app, [](std::vector<TodoItem>& todos) { TodoStore::set({9}, TodoState::done, todos); }));
  EXPECT_EQ(stored(app)->todos.size(), 2u);

  StatusStore::update(ProjectRef{"app", app.path}, [&](ProjectStatus& status) {
    // The id "build" is there twice on purpose: removing a job takes out each entry with that id,
    // so 3 jobs become 1.
    for (const std::string id : {"build", "test", "build"}) {
      JobItem job;
      job.id = job.name = id;
      status.jobs.push_back(job);
    }
  });
  // Only the id is filled in, which shows that the name plays no part in finding the job.
  JobItem build;
  build.id = "build";
  model->projectActions().removeJob(app, build);
  ASSERT_EQ(stored(app)->jobs.size(), 1u);
  EXPECT_EQ(stored(app)->jobs[0].id, "test");
}

// Another program holding the status file's lock (a command hanging in its save) must not freeze the panel: the
// edit is given up after a moment, saying why, and goes through once the lock is free.
TEST_F(ProjectActionsTest, ALocalTodoEditGivesUpOnALockHeldByAnotherProgramAndSaysSo) {
  open();
  ProjectItem app = localProject("app");
  auto add = [](const std::string& text) {
    // The text is captured by copy, since the returned edit is used after add's own parameter is
    // gone.
    return [text](std::vector<TodoItem>& todos) { TodoStore::add({text}, todos); };
  };
  ASSERT_TRUE(model->projectActions().changeTodos(app, add("one")));
  // Taken only after the first edit, which needs the lock itself. It stays held until release()
  // below.
  test::LockHolder holder(StatusStore::url(ProjectRef{"app", app.path}));

  // The result converts to false and also carries the reason, the same text as the toast, for
  // callers that show it elsewhere.
  ProjectActions::TodoChange refused = model->projectActions().changeTodos(app, add("two"));
  EXPECT_FALSE(refused);
  const std::string locked = "The todo list is locked by another program right now \u2013 please try again";
  EXPECT_EQ(refused.problem, locked);
  EXPECT_EQ(model->panel().toast(), locked);
  // Reading the status works while the lock is held; only the edit has to wait for it.
  EXPECT_EQ(texts(stored(app)->todos), (std::vector<std::string>{"one"}));

  holder.release();
  EXPECT_TRUE(model->projectActions().changeTodos(app, add("two")));
  EXPECT_EQ(texts(stored(app)->todos), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ProjectActionsTest, ContextPercentComesFromTheSessionsMetrics) {
  session("s1", folder("app"), LiveState::working, 0s, "/dev/pts/1");
  session("s2", folder("app"), LiveState::working, 0s, "/dev/pts/2");
  metrics("s1", 42.5);
  // This session has metrics, but no percentage in them. That must read as unknown, not as 0, just
  // like a session without metrics.
  metrics("s2", std::nullopt, "Opus");
  open();
  EXPECT_EQ(model->details().contextPercent(*sessionWithId("s1")), 42.5);
  EXPECT_EQ(model->details().contextPercent(*sessionWithId("s2")), std::nullopt);
  SessionItem unknown;
  unknown.id = "nobody";
  EXPECT_EQ(model->details().contextPercent(unknown), std::nullopt);
}

TEST_F(ProjectActionsTest, UsageLimitsAndRootsAreSavedAndAFailedSaveIsReported) {
  open();
  model->settings().setUsageLimit("five_hour", false);
  // Hiding the same limit twice must not list it twice.
  model->settings().setUsageLimit("five_hour", false);
  model->settings().setUsageLimit("seven_day", false);
  EXPECT_EQ(WayfellConfig::load().hiddenUsageLimits, (std::vector<std::string>{"five_hour", "seven_day"}));
  auto config = model->settings().config();
  // A list that already holds a duplicate: showing the limit again has to remove both entries, or
  // it would stay hidden.
  config.hiddenUsageLimits = {"five_hour", "seven_day", "five_hour"};
  model->settings().setConfig(config);
  model->settings().setUsageLimit("five_hour", true);
  EXPECT_EQ(WayfellConfig::load().hiddenUsageLimits, (std::vector<std::string>{"seven_day"}));

  // The trailing slash is dropped before the folder is stored, and choosing it a second time adds
  // nothing.
  std::optional<std::string> chosen = home.path().string() + "/more/";
  model->hooks.chooseFolder = [&] { return chosen; };
  model->settings().addRootViaPanel();
  model->settings().addRootViaPanel();
  EXPECT_EQ(WayfellConfig::load().projectRoots, (std::vector<std::string>{root(), home.path().string() + "/more"}));
  // The hook refers to this variable, so from here on it answers as if no folder was chosen, and
  // the list of roots gains nothing.
  chosen.reset();
  model->settings().removeRoot(root());
  model->settings().addRootViaPanel();
  EXPECT_EQ(WayfellConfig::load().projectRoots, (std::vector<std::string>{home.path().string() + "/more"}));

  // The file has to go first, since no folder can be created beneath a plain file. Afterwards the
  // path is a folder with content, which a save cannot replace.
  fs::remove(Paths::config());
  fs::create_directories(Paths::config() / "blocked");  // a folder where the file belongs
  model->settings().setUsageLimit("seven_day", true);
  ASSERT_TRUE(model->panel().toast());
  EXPECT_TRUE(model->panel().toast()->starts_with("Settings could not be saved: ")) << *model->panel().toast();
}

TEST_F(ProjectActionsTest, TheIntegrationIsInstalledWithTheBundledHelperAndItsSwitchesReport) {
  open();
  EXPECT_EQ(model->settings().installIntegration(), "\u2717 Helper 'murvo' not found next to the application.");
  EXPECT_FALSE(model->settings().integrationInstalled());

  // The helper's path is changed first and open() called again, so that the application starts
  // with a helper it can find.
  bundledHelper = murvo::test::helperBinary();
  open();
  auto report = model->settings().installIntegration();
  EXPECT_TRUE(report.find("\u2717") == std::string::npos) << report;
  EXPECT_TRUE(model->settings().integrationInstalled());
  EXPECT_TRUE(Installer::isInstalled());
  EXPECT_EQ(model->settings().config(), WayfellConfig::load()) << "the installer's changes are published";

  auto statusLine = model->settings().setStatusLine(true);
  EXPECT_EQ(statusLine.find("\u2717"), std::string::npos) << statusLine;
  EXPECT_TRUE(model->settings().statusLineInstalled());
  model->settings().setStatusLine(false);
  EXPECT_FALSE(model->settings().statusLineInstalled());

  model->settings().setTitleControl(true);
  EXPECT_TRUE(model->settings().titleControlInstalled());
  auto off = model->settings().setTitleControl(false);
  EXPECT_FALSE(model->settings().titleControlInstalled());
  // The note belongs to a switch that was set before the application touched it. Here the
  // application set it itself, so switching off removes it without a remark.
  EXPECT_EQ(off.find("Note:"), std::string::npos);
}

TEST_F(ProjectActionsTest, TheAssistantsSetUpWithoutAHelperWritesNothingAndSaysWhereItLooked) {
  struct Case {
    std::string language;
    std::string report;
  };
  const Case cases[] = {
      {"en", "\u2717 Helper 'murvo' not found next to the application."},
      {"de", "\u2717 Hilfsprogramm 'murvo' nicht neben der Anwendung gefunden."},
  };
  for (const Case& c : cases) {
    // Chosen before open() and given back at the end of each pass, so the two languages do not
    // mix.
    test::ScopedLanguage language{c.language};
    open();
    EXPECT_EQ(model->settings().setUpIntegration(true, true), c.report);
    EXPECT_FALSE(fs::exists(Paths::claudeSettings())) << "no half-done set-up: " << home.read(".claude/settings.json");
    EXPECT_FALSE(model->settings().titleControlInstalled());
    EXPECT_FALSE(model->settings().statusLineInstalled());
  }
}

// The application outlived its package: beside it no helper, in the data folder the launcher of the removed one.
// Setting up on that launcher would point the hooks at a program that is gone.
TEST_F(ProjectActionsTest, TheSetUpOfAnApplicationWhosePackageWasRemovedSaysTheHelperIsMissing) {
  test::ScopedLanguage language{"en"};
  fs::path installed = home.path() / "usr/bin/murvo";
  fs::create_directories(installed.parent_path());
  fs::create_directories(home.path() / "usr/lib/dunmerrow-murvo");
  // A copy, because the test deletes it later and the real helper is needed by other tests.
  fs::copy_file(murvo::test::helperBinary(), installed);
  bundledHelper = installed;
  open();
  // This has to succeed first: it leaves behind the settings and the launcher that the second
  // set-up must not build on.
  ASSERT_EQ(model->settings().installIntegration().find("\u2717"), std::string::npos);
  fs::remove(installed);
  // Kept after the helper is gone, to compare byte for byte once the refused set-up has run.
  std::string settings = home.read(".claude/settings.json");

  open();
  EXPECT_EQ(model->settings().setUpIntegration(true, false),
            "\u2717 Helper 'murvo' not found next to the application.");
  EXPECT_EQ(home.read(".claude/settings.json"), settings) << "nothing rewritten";
}

TEST_F(ProjectActionsTest, ATitleSwitchThatWasThereBeforeStaysAndTheReportSaysSo) {
  home.write(".claude/settings.json", R"({"env": {"CLAUDE_CODE_DISABLE_TERMINAL_TITLE": "1"}})");
  open();
  model->settings().setTitleControl(true);
  // Switching off leaves a variable that was in the settings beforehand, so the switch still reads
  // as installed and the report ends with the reason.
  auto off = model->settings().setTitleControl(false);
  EXPECT_TRUE(model->settings().titleControlInstalled());
  EXPECT_TRUE(off.ends_with("\nNote: this setting existed before Murvo and stays in place.")) << off;
}

TEST_F(ProjectActionsTest, TerminalAccessIsWhetherTmuxCanBeDriven) {
  open();
  auto access = [&] { return outcome([&](auto done) { model->settings().requestTerminalAccess(done); }); };
  EXPECT_EQ(access(), true);
  // The answer comes from a scan of the tab titles. Either kind of error, tmux missing or tmux
  // refusing, counts as no access.
  terminalLog.titlesError = TerminalError{TerminalError::Kind::unavailable, "tmux list-panes", ""};
  EXPECT_EQ(access(), false);
  terminalLog.titlesError = TerminalError{TerminalError::Kind::refused, "tmux list-panes", "access not allowed"};
  EXPECT_EQ(access(), false);
}

TEST_F(ProjectActionsTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  open();
  auto entry = home.path() / ".config/autostart/dunmerrow-murvo.desktop";
  EXPECT_EQ(LoginItem::file(), entry);
  model->settings().setLaunchAtLogin(true);
  auto text = AtomicFile::read(entry);
  ASSERT_TRUE(text);
  // The entry must start the running program, which here is the test binary itself, with its path
  // in quotes.
  EXPECT_NE(text->find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\"\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("Type=Application\n"), std::string::npos);
  EXPECT_TRUE(LoginItem::isEnabled());
  model->settings().setLaunchAtLogin(false);
  EXPECT_FALSE(fs::exists(entry));
  // Switching off with no entry left is not an error and shows no toast.
  model->settings().setLaunchAtLogin(false);
  EXPECT_EQ(model->panel().toast(), std::nullopt) << "already off";

  // Cleared first because autostart is a folder by now; a file in its place then keeps the entry
  // from being written.
  fs::remove_all(home.path() / ".config");
  home.write(".config/autostart", "a file where the folder belongs");
  model->settings().setLaunchAtLogin(true);
  ASSERT_TRUE(model->panel().toast()) << "the system's reason is shown";
  EXPECT_FALSE(model->panel().toast()->empty());
}
