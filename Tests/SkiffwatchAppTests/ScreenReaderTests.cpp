// The real application read by a real screen reader's library while it changes: under Xvfb with the desktop's
// accessibility services (bus launcher, accessibility bus, AT-SPI registry) on a private session bus, a pyatspi
// client walks the whole widget tree over and over (role, name, place and states of every node) while the tabs
// switch, cards come and go through the helper, the calendar and usage tabs are rebuilt from a new transcript
// index, a toast shows, and the strip and its flyout open. The application must answer every walk and live on,
// and what it writes must hold no painter's complaint.
#include <gtest/gtest.h>

#include <fstream>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Base/Dates.hpp"
#include "Desk.hpp"
#include "Support/BuildPaths.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int projectCount = 25;
// What the screen reader reads after each change before the next: a second's worth, well inside the rebuild.
constexpr int nodesPerStep = 50;
const std::vector<std::string> sheetTabs = {"Projects", "Terminals", "Today", "Calendar", "Usage"};

std::string projectName(int n) { return (n < 10 ? "card-0" : "card-") + std::to_string(n); }

// The screen reader: the pyatspi walk of the application `pid` for at most `seconds`, the nodes it read counted as
// it reads them.
class ScreenReader {
 public:
  ScreenReader(const std::map<std::string, std::optional<std::string>>& environment, pid_t pid, int seconds)
      : client_({"/usr/bin/python3",
                 (fs::path(fixturesFolder()).parent_path() / "SkiffwatchAppTests/read_accessible_tree.py").string(),
                 std::to_string(pid), std::to_string(seconds)},
                environmentWith(environment)) {}

  // Waits until the client read `more` further nodes; false when it stopped before (the application gone).
  bool reads(int more, std::chrono::seconds limit = 60s) {
    const int wanted = nodes_ + more;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (nodes_ < wanted && std::chrono::steady_clock::now() < deadline) {
      auto line = client_.readLine(1s);
      if (!line) continue;
      if (line->starts_with("read ")) nodes_ = std::stoi(line->substr(5));
      if (line->starts_with("walk ")) log_ += *line + " after " + std::to_string(nodes_) + " nodes\n";
      if (*line == "gone") return log_ += "gone\n", false;
    }
    return nodes_ >= wanted;
  }
  const std::string& log() const { return log_; }

 private:
  ChildProcess client_;
  int nodes_ = 0;
  std::string log_;
};

// A prompt and its reply in the transcript of the project `name`, stamped now, so that the next indexing run has
// something new for today's calendar and the usage tab.
void talk(AppWorld& world, const std::string& name, int turn) {
  std::string folder = world.project(name);
  std::replace(folder.begin(), folder.end(), '/', '-');
  const auto file = world.home().path() / ".claude/projects" / folder / ("s-" + name + ".jsonl");
  fs::create_directories(file.parent_path());
  const std::string at = Dates::toISO8601(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  const nlohmann::json common = {{"timestamp", at}, {"cwd", world.project(name)}, {"sessionId", "s-" + name}};
  nlohmann::json prompt = common, reply = common;
  prompt.update({{"type", "user"}, {"message", {{"role", "user"}, {"content", "go on " + std::to_string(turn)}}}});
  reply.update({{"type", "assistant"},
                {"message",
                 {{"id", "m-" + name + "-" + std::to_string(turn)},
                  {"model", "claude-sonnet-4-5"},
                  {"type", "message"},
                  {"role", "assistant"},
                  {"content", nlohmann::json::array({{{"type", "text"}, {"text", "done"}}})},
                  {"usage", {{"input_tokens", 1200 + turn}, {"output_tokens", 300}}}}}});
  std::ofstream(file, std::ios::app) << prompt.dump() << '\n' << reply.dump() << '\n';
}

// On an odd turn a project starts waiting for others (a card of its own); on the next turn it leaves that card
// again. The helper's exit status.
int cardComesOrGoes(AppWorld& world, int turn) {
  const std::string other = "other-" + std::to_string((turn + 1) / 2);
  return world
      .status(other,
              {{"nextSteps", {"ship"}}, {"waitingFor", turn % 2 ? nlohmann::json("the review") : nlohmann::json()}})
      .status;
}

// The first widget below `node` on the screen for which `accept` holds, depth first.
std::optional<Accessible> firstShown(const Accessible& node, const std::function<bool(const Accessible&)>& accept) {
  for (const Accessible& child : node.children()) {
    if (!child.showing()) continue;
    if (accept(child)) return child;
    if (auto found = firstShown(child, accept)) return found;
  }
  return std::nullopt;
}

// A scroll area on the screen with a scroll bar among its children, as a client finds it: a child after the first
// (the viewport) holds a scroll bar.
bool scrollsWithABar(const Accessible& node) {
  const std::vector<Accessible> children = node.children();
  for (std::size_t i = 1; i < children.size(); ++i)
    for (const Accessible& part : children[i].children())
      if (part.role() == "scroll bar") return true;
  return false;
}

// The scroll areas shown below `node` with the number of children each reported, not looking inside them.
void countShownScrollAreas(const Accessible& node, std::vector<std::pair<Accessible, int>>& found) {
  for (const Accessible& child : node.children()) {
    if (!child.showing()) continue;
    if (scrollsWithABar(child)) found.emplace_back(child, child.childCount());
    else countShownScrollAreas(child, found);
  }
}

// A list, tree or table: what answers AT-SPI's Table questions about its cells.
bool isList(const Accessible& widget) {
  const std::string role = widget.role();
  return role == "list" || role == "tree" || role == "table";
}

// The demonstration home shows sessions without a running Claude Code, and never indexes; a home that indexes
// shows its projects through their status files.
enum class Home { demonstration, indexing };

class ReadApp {
 public:
  explicit ReadApp(Home home = Home::demonstration)
      : world_({.width = 1600, .height = 1200, .windowManager = true}), home_(home) {
    world_.configureRoots();
    world_.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(40 60 460 1060)\n");
    for (int i = 1; i <= projectCount; ++i) {
      if (home == Home::demonstration)
        world_.session(4600000 + i, projectName(i), i % 3 ? LiveState::working : LiveState::waiting,
                       i % 3 ? "busy" : "idle");
      else world_.status(projectName(i), {{"nextSteps", {"step " + std::to_string(i)}}});
      talk(world_, projectName(i), 0);
    }
  }

  AppWorld& world() { return world_; }
  // Starts the application on the desktop and the screen reader on it for `seconds`.
  void start(int seconds) {
    desktop_.emplace(world_.home().path() / "desktop", world_.display().name());
    auto environment = desktop_->environment(world_.display().name());
    // Freed memory filled at once: a read of a deleted widget crashes here as it would after reuse.
    environment["ASAN_OPTIONS"] = "detect_leaks=0:max_free_fill_size=4096:free_fill_byte=170";
    if (home_ == Home::indexing) environment["WAYFELL_DEMO"] = std::nullopt;
    app_ = world_.start(environment);
    ASSERT_TRUE(eventually([&] { return (application_ = desktop_->application(app_->pid())).has_value(); }, 90s));
    output_.emplace(*app_);
    reader_.emplace(desktop_->environment(world_.display().name()), app_->pid(), seconds);
    ASSERT_TRUE(reader_->reads(nodesPerStep, 90s)) << reader_->log();
  }
  ScreenReader& reader() { return *reader_; }
  // The application's top-level window with this title.
  std::optional<Accessible> window(const std::string& title) const {
    for (const Accessible& each : application_->children())
      if (each.name() == title) return each;
    return std::nullopt;
  }
  // What the application wrote so far, read on (so that its pipe never fills).
  Output& output() { return *output_; }
  bool running() {
    output_->holds({});
    return !app_->waitExit(0ms);
  }

  // The place of the first widget on the screen whose name (or help text) is `label`, found over the
  // accessibility bus without going into what is hidden (the tabs not on show).
  std::optional<Bounds> boundsOf(const std::string& label) {
    std::optional<Bounds> bounds;
    eventually(
        [&] {
          auto found = firstShown(*application_, [&](const Accessible& w) {
            return (w.name() == label || w.description() == label) && w.bounds();
          });
          return found && (bounds = found->bounds()).has_value();
        },
        30s);
    return bounds;
  }
  void pointAt(const Bounds& b) {
    world_.display().run(
        {"xdotool", "mousemove", std::to_string((b[0] + b[2]) / 2), std::to_string((b[1] + b[3]) / 2)});
  }
  void clickAt(const Bounds& b) {
    pointAt(b);
    world_.display().run({"xdotool", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
  }

 private:
  AppWorld world_;
  Home home_;
  std::optional<DesktopAccessibility> desktop_;
  std::unique_ptr<ChildProcess> app_;
  std::optional<Accessible> application_;
  std::optional<Output> output_;
  std::optional<ScreenReader> reader_;
};

}  // namespace

// Two rounds through the five tabs of the demonstration home, each change while the screen reader walks: a card
// comes or goes through the helper; then a toast, the strip, the flyout of one of its tiles, and the wide panel
// again.
TEST(ScreenReader, TheApplicationAnswersWhileItsViewsAreRebuiltAndItsToastFadesWithoutAPainterComplaint) {
  ReadApp run;
  ASSERT_NO_FATAL_FAILURE(run.start(150));
  std::map<std::string, Bounds> tab;
  for (const std::string& name : sheetTabs) {
    auto bounds = run.boundsOf(name);
    ASSERT_TRUE(bounds) << "no tab " << name;
    tab[name] = *bounds;
  }
  int turn = 0;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : sheetTabs) {
      run.clickAt(tab[name]);
      ++turn;
      ASSERT_EQ(cardComesOrGoes(run.world(), turn), 0);
      ASSERT_TRUE(run.reader().reads(nodesPerStep)) << "on " << name << " in round " << round << ":\n"
                                                    << run.reader().log();
      ASSERT_TRUE(run.running()) << "on " << name << " in round " << round << ":\n" << run.output().all();
    }
  }
  // The jump to a session's terminal, refused in the demonstration home with a toast that fades in and out again.
  run.clickAt(tab["Projects"]);
  auto jump = run.boundsOf("Jump to Terminal");
  ASSERT_TRUE(jump);
  run.clickAt(*jump);
  run.clickAt(tab["Usage"]);
  EXPECT_TRUE(run.boundsOf("Demo mode: no terminal actions")) << "no toast";
  EXPECT_TRUE(run.reader().reads(nodesPerStep)) << run.reader().log();
  auto narrow = run.boundsOf("Narrow mode");
  ASSERT_TRUE(narrow);
  run.clickAt(*narrow);
  ASSERT_TRUE(eventually(
      [&] {
        auto strip = run.world().display().windowBounds(panelTitle);
        return strip && (*strip)[2] - (*strip)[0] == 56;
      },
      60s))
      << "no strip";
  auto tile = run.boundsOf(projectName(3));
  ASSERT_TRUE(tile) << "no tile in the strip";
  run.pointAt(*tile);
  EXPECT_TRUE(run.reader().reads(nodesPerStep)) << run.reader().log();
  auto wide = run.boundsOf("Wide mode");
  ASSERT_TRUE(wide);
  run.clickAt(*wide);
  EXPECT_TRUE(run.reader().reads(nodesPerStep)) << run.reader().log();
  EXPECT_TRUE(run.running()) << run.output().all();
  // No painter complained: none painted outside its paint event, none on a device another painter held.
  Output& output = run.output();
  EXPECT_FALSE(output.holds("QPainter") || output.holds("Painter not active") || output.holds("paint device"))
      << output.all();
}

// The calendar and usage tabs of a home that indexes, switched back and forth while the screen reader walks: each
// switch starts an indexing run over transcripts that grew meanwhile, whose new index rebuilds the tab being read,
// while cards come and go through the helper.
TEST(ScreenReader, TheCalendarAndUsageTabsAnswerWhileEachIndexingRunRebuildsThem) {
  ReadApp run(Home::indexing);
  ASSERT_NO_FATAL_FAILURE(run.start(150));
  std::map<std::string, Bounds> tab;
  for (const char* name : {"Calendar", "Usage", "Projects"}) {
    auto bounds = run.boundsOf(name);
    ASSERT_TRUE(bounds) << "no tab " << name;
    tab[name] = *bounds;
  }
  // The overview is laid out on the screen once there is an index (a widget never shown reads as showing, at
  // no size): the run the tab started has ended.
  auto overviewShown = [&] {
    return eventually([&] {
      auto bounds = run.boundsOf("OVERVIEW");
      return bounds && (*bounds)[2] > (*bounds)[0];
    });
  };
  run.clickAt(tab["Calendar"]);
  ASSERT_TRUE(overviewShown()) << "the calendar shows no index";
  for (int turn = 1; turn <= 12; ++turn) {
    for (int i = 0; i < 3; ++i) talk(run.world(), projectName(1 + (turn * 3 + i) % projectCount), turn);
    ASSERT_EQ(cardComesOrGoes(run.world(), turn), 0);
    run.clickAt(tab[turn % 3 == 0 ? "Projects" : turn % 3 == 1 ? "Usage" : "Calendar"]);
    ASSERT_TRUE(run.reader().reads(nodesPerStep)) << "on turn " << turn << ":\n" << run.reader().log();
    ASSERT_TRUE(run.running()) << "on turn " << turn << ":\n" << run.output().all();
  }
  run.clickAt(tab["Calendar"]);
  EXPECT_TRUE(overviewShown());
  EXPECT_TRUE(run.reader().reads(nodesPerStep)) << run.reader().log();
  EXPECT_TRUE(run.running()) << run.output().all();
}

// A client counts the children of each scroll area on show (viewport and scroll bars), the tab changes (which hides
// that sheet and its bars), and the client asks for the last child it counted, as a screen reader does whose walk
// the switch overtook: every such question gets an answer, a child or none, and the application lives on. Through
// every tab switch, with the Projects sheet long enough to scroll.
TEST(ScreenReader, AScrollAreaAskedForAChildCountedBeforeATabSwitchAnswersWithoutOne) {
  ReadApp run;
  ASSERT_NO_FATAL_FAILURE(run.start(150));
  std::map<std::string, Bounds> tab;
  for (const std::string& name : sheetTabs) {
    auto bounds = run.boundsOf(name);
    ASSERT_TRUE(bounds) << "no tab " << name;
    tab[name] = *bounds;
  }
  auto panel = run.window(panelTitle);
  ASSERT_TRUE(panel);
  int shrunk = 0;
  for (std::size_t i = 0; i < sheetTabs.size(); ++i) {
    const std::string& from = sheetTabs[i];
    const std::string& to = sheetTabs[(i + 1) % sheetTabs.size()];
    SCOPED_TRACE("from " + from + " to " + to);
    std::vector<std::pair<Accessible, int>> counted;
    countShownScrollAreas(*panel, counted);
    if (from == "Projects") {
      ASSERT_FALSE(counted.empty()) << "the Projects sheet does not scroll";
    }
    run.clickAt(tab[to]);
    for (const auto& [area, count] : counted) {
      // The sheet left the screen once its bars did.
      if (eventually([&] { return area.childCount() < count; }, 5s)) {
        ++shrunk;
        EXPECT_FALSE(area.childAt(count - 1)) << "the last of " << count << " children counted";
      }
      EXPECT_FALSE(area.childAt(count + 3));
      EXPECT_TRUE(area.childAt(0)) << "the viewport";
    }
    ASSERT_TRUE(run.running()) << run.output().all();
  }
  EXPECT_GE(shrunk, 1) << "no scroll area lost its bars in a tab switch";
  EXPECT_TRUE(run.reader().reads(nodesPerStep)) << run.reader().log();
  EXPECT_TRUE(run.running()) << run.output().all();
}

// The folder chooser, opened from the assistant of a first start in a home of many folders: a client counts the
// rows of every list the chooser has (the folders, the places beside them, the popups of its combo boxes), most
// folders go meanwhile, and the client asks about cells in the rows it counted, as a screen reader does whose
// reading the change overtook. Every question gets an answer, a cell of a row the folders lost is neither selected
// nor spans anything, and the application lives on.
TEST(ScreenReader, TheFolderChoosersListsAnswerForCellsInRowsCountedBeforeFoldersWent) {
  constexpr int folders = 12, kept = 2;
  AppWorld world({.windowManager = true});
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":false})");
  for (int n = 1; n <= folders; ++n) fs::create_directories(world.home().path() / ("folder-" + std::to_string(n)));
  AccessibleApp running(world);
  ASSERT_TRUE(running.desk);
  ASSERT_TRUE(running.desk->openFolderChooser());
  std::optional<Accessible> chooser;
  ASSERT_TRUE(eventually([&] { return (chooser = running.desk->window(folderChooserTitle)).has_value(); }, 30s));

  // Counted once the folders are all in the list that shows them.
  std::vector<std::pair<Accessible, int>> counted;
  ASSERT_TRUE(eventually(
      [&] {
        counted.clear();
        for (const Accessible& list : chooser->findAll(isList)) counted.emplace_back(list, list.rowCount());
        return std::any_of(counted.begin(), counted.end(), [](const auto& each) { return each.second >= folders; });
      },
      30s))
      << "the folders never showed";
  const auto& [folderList, rowsBefore] = *std::max_element(
      counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

  for (int n = kept + 1; n <= folders; ++n) fs::remove(world.home().path() / ("folder-" + std::to_string(n)));
  ASSERT_TRUE(eventually([&] { return folderList.rowCount() == rowsBefore - (folders - kept); }, 30s))
      << folderList.rowCount() << " rows of " << rowsBefore;

  for (const auto& [list, rows] : counted) {
    SCOPED_TRACE("a " + list.role() + " of " + std::to_string(rows) + " rows");
    for (int row : {rows - 1, rowsBefore - 1, rows + 3}) {
      for (const char* question : {"IsSelected", "GetRowExtentAt", "GetColumnExtentAt"}) {
        QDBusMessage reply = list.askTable(question, {row, 0});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << question << " at row " << row << ": " << reply.errorMessage().toStdString();
      }
      QDBusMessage reply = list.askTable("GetRowColumnExtentsAtIndex", {row * std::max(list.columnCount(), 1)});
      ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << "the cell at row " << row;
    }
  }
  const int lostRow = rowsBefore - 1;
  EXPECT_EQ(folderList.askTable("IsSelected", {lostRow, 0}).arguments().value(0), QVariant(false));
  EXPECT_EQ(folderList.askTable("GetRowExtentAt", {lostRow, 0}).arguments().value(0), QVariant(0));
  EXPECT_EQ(folderList.askTable("GetColumnExtentAt", {lostRow, 0}).arguments().value(0), QVariant(0));
  EXPECT_FALSE(running.app->waitExit(0ms)) << "the application ended";
}

// The folder chooser's lists, asked over the accessibility bus every question of AT-SPI's Table interface on the
// path of one of their cells (a row of a list, a tree or a table), as a client does that takes every node for a
// possible table: each question gets an answer, the cell answers as a table of nothing and reads as the cell it is,
// and the application lives on. A list without columns has no children to ask for.
TEST(ScreenReader, TheFolderChoosersCellsAnswerATablesQuestionsOnTheirOwnPaths) {
  AppWorld world({.windowManager = true});
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":false})");
  for (int n = 1; n <= 3; ++n) fs::create_directories(world.home().path() / ("folder-" + std::to_string(n)));
  AccessibleApp running(world);
  ASSERT_TRUE(running.desk);
  ASSERT_TRUE(running.desk->openFolderChooser());
  std::optional<Accessible> chooser;
  ASSERT_TRUE(eventually([&] { return (chooser = running.desk->window(folderChooserTitle)).has_value(); }, 30s));
  std::vector<Accessible> lists;
  ASSERT_TRUE(eventually([&] {
    lists = chooser->findAll(isList);
    return std::any_of(lists.begin(), lists.end(), [](const Accessible& list) { return list.rowCount() >= 3; });
  }));
  // Every question of the interface (the properties read as Get of the property), each with a row and column
  // the cell's view has.
  const std::vector<std::pair<const char*, QVariantList>> questions = {
      {"GetCaption", {}},          {"GetSummary", {}},
      {"GetNSelectedRows", {}},    {"GetNSelectedColumns", {}},
      {"GetAccessibleAt", {0, 0}}, {"GetIndexAt", {0, 0}},
      {"GetRowAtIndex", {0}},      {"GetColumnAtIndex", {0}},
      {"GetRowDescription", {0}},  {"GetColumnDescription", {0}},
      {"GetRowExtentAt", {0, 0}},  {"GetColumnExtentAt", {0, 0}},
      {"GetRowHeader", {0}},       {"GetColumnHeader", {0}},
      {"GetSelectedRows", {}},     {"GetSelectedColumns", {}},
      {"IsRowSelected", {0}},      {"IsColumnSelected", {0}},
      {"IsSelected", {0, 0}},      {"GetRowColumnExtentsAtIndex", {0}},
      {"AddRowSelection", {0}},    {"AddColumnSelection", {0}},
      {"RemoveRowSelection", {0}}, {"RemoveColumnSelection", {0}},
  };
  int cellsAsked = 0;
  for (const Accessible& list : lists) {
    std::optional<Accessible> cell;
    for (int index = 0; index < list.childCount() && !cell; ++index) {
      auto child = list.childAt(index);
      if (child && (child->role() == "list item" || child->role() == "tree item" || child->role() == "table cell"))
        cell = child;
    }
    if (!cell) continue;
    ++cellsAsked;
    const std::string role = cell->role(), name = cell->name();
    SCOPED_TRACE("a " + role + " " + name + " of a " + list.role());
    EXPECT_EQ(cell->rowCount(), 0);
    EXPECT_EQ(cell->columnCount(), 0);
    for (const auto& [question, arguments] : questions) {
      // Answered by the application (a reply, or its error for a question it does not take), not by the bus for a
      // name that went.
      QDBusMessage reply = cell->askTable(question, arguments);
      ASSERT_EQ(reply.service().toStdString(), cell->service().toStdString())
          << question << ": " << reply.errorName().toStdString() << " " << reply.errorMessage().toStdString();
      ASSERT_FALSE(running.app->waitExit(0ms)) << "the application ended at " << question;
    }
    EXPECT_EQ(cell->askTable("IsSelected", {0, 0}).arguments().value(0), QVariant(false));
    EXPECT_EQ(cell->askTable("GetRowExtentAt", {0, 0}).arguments().value(0), QVariant(0));
    EXPECT_EQ(cell->role(), role);
    EXPECT_EQ(cell->name(), name);
  }
  EXPECT_GE(cellsAsked, 3) << "the folders, the places and a combo box's choices";
  EXPECT_FALSE(running.app->waitExit(0ms)) << "the application ended";
}
