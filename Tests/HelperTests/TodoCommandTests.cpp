#include <gtest/gtest.h>

#include <cmath>

#include "HelperRun.hpp"
#include "wayfell/HelpText.hpp"
#include "wayfell/TodoCommands.hpp"

using murvo::test::HelperHome;

namespace {

// Members are initialised in the order they are declared, so `home` exists before the constructor
// asks it for the project folder.
class TodoProject {
 public:
  explicit TodoProject(const std::string& language = "en") : home(language) {
    folder = home.projectFolder("alpha").string();
  }
  murvo::test::RunResult todo(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), "todo");
    args.insert(args.end(), {"--project", folder});
    return home.run(args, input);
  }
  murvo::test::RunResult job(std::vector<std::string> args) const {
    args.insert(args.begin(), "job");
    args.insert(args.end(), {"--project", folder});
    return home.run(args);
  }
  // state:id:text per item, for compact comparisons.
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    auto status = home.onlyStatus();
    for (const auto& item : status["todos"])
      out.push_back(item["state"].get<std::string>() + ":" + std::to_string(item["id"].get<int>()) + ":" +
                    (item.value("important", false) ? "!" : "") + item["text"].get<std::string>());
    return out;
  }

  HelperHome home;
  std::string folder;
};

}  // namespace

TEST(HelperTodoNumbers, ReadsNumbersAsTyped) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> number;
  };
  // Leading "#" and trailing "." or "," are dropped however many there are, so "##3,." is 3.
  // Spaces, other characters, "1.5" and numbers beyond 64 bits give no value. "+-3" is refused,
  // although stripping the plus would leave a valid -3.
  const Case cases[] = {
      {"3", 3},   {"#3", 3}, {"3.", 3},  {"4,", 4}, {"##3,.", 3}, {"+5", 5},  {"-2", -2},
      {"x", {}},  {"", {}},  {"3x", {}}, {"#", {}}, {"1.5", {}},  {" 3", {}}, {"99999999999999999999", {}},
      {"+-3", {}}};
  for (const auto& c : cases) EXPECT_EQ(murvo::helper::todoNumber(c.text), c.number) << c.text;
}

TEST(HelperJobFigures, ReadsDecimalsAndRefusesNonFiniteValues) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The comma is a decimal sign, so "1,000" is 1 and not a thousand. "1e999" is too large for a
  // double and is refused like "inf". "timeout" must give no value because `job fail` takes such a
  // word as its reason.
  const Case cases[] = {{"2,5", 2.5}, {"1,000", 1.0}, {"1e3", 1000.0}, {"+4", 4.0},   {"-1.5", -1.5},
                        {"nan", {}},  {"inf", {}},    {"-inf", {}},    {"1e999", {}}, {"abc", {}},
                        {"", {}},     {"3 ", {}},     {"timeout", {}}, {"+-3", {}}};
  for (const auto& c : cases) EXPECT_EQ(murvo::helper::jobFigure(c.text), c.value) << c.text;
}

TEST(HelperTodo, ListAndAddWithImportantMark) {
  TodoProject p;
  EXPECT_EQ(p.todo({}).out, "Todo list alpha: empty\n");
  // "!  Logo" loses the mark and the spaces after it and becomes important. The blank argument is
  // skipped without using up a number, so "Colours" gets 2.
  auto added = p.todo({"add", "!  Logo", "   ", "Colours"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "+ 1, 2 · 0/2 done · next: 1. ! Logo\n");
  EXPECT_EQ(p.items(), (std::vector<std::string>{"open:1:!Logo", "open:2:Colours"}));
  EXPECT_EQ(p.todo({"ls"}).out, "Todo list alpha · 0/2 done\n  ○ 1. ! Logo\n  ○ 2. Colours\n");
  // The next item gets 3. Only the first four characters are compared, as the summary after them
  // is covered above.
  EXPECT_EQ(p.todo({"add", "Third"}).out.substr(0, 4), "+ 3 ");
}

TEST(HelperTodo, NumberVerbs) {
  TodoProject p;
  p.todo({"add", "a", "b", "c", "d"});
  struct Case {
    std::vector<std::string> args;
    std::string headline;
    std::vector<std::string> items;
  };
  // One list passes through all cases, each starting from the items the one before left. `start 2
  // 3` uses the first number alone, and `doing 1` puts 2 back to open, so one item at most is
  // active. `done` takes several numbers and ignores "x". `prio 4` takes away the mark that
  // `wichtig` had set, so the verb switches it. Removing items leaves the numbers of the others
  // unchanged.
  const Case cases[] = {
      {{"start", "2", "3"}, "▶ 2", {"open:1:a", "active:2:b", "open:3:c", "open:4:d"}},
      {{"doing", "1"}, "▶ 1", {"active:1:a", "open:2:b", "open:3:c", "open:4:d"}},
      {{"done", "#3", "4,", "x"}, "✓ 3, 4", {"active:1:a", "open:2:b", "done:3:c", "done:4:d"}},
      {{"reopen", "4."}, "○ 4", {"active:1:a", "open:2:b", "done:3:c", "open:4:d"}},
      {{"wichtig", "2", "4"}, "! 2, 4", {"active:1:a", "open:2:!b", "done:3:c", "open:4:!d"}},
      {{"prio", "4"}, "! 4", {"active:1:a", "open:2:!b", "done:3:c", "open:4:d"}},
      {{"rm", "1"}, "− 1", {"open:2:!b", "done:3:c", "open:4:d"}},
      {{"clear"}, "Completed items removed", {"open:2:!b", "open:4:d"}},
      {{"clear", "--all"}, "Todo list cleared", {}},
  };
  for (const auto& c : cases) {
    auto result = p.todo(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0] << result.err;
    EXPECT_TRUE(result.out.starts_with(c.headline + " · ")) << result.out;
    EXPECT_EQ(p.items(), c.items) << c.args[0];
  }
}

// Item 1 exists and 7 does not. The command must not mark 1 as done before it fails on 7, so both
// stay open.
TEST(HelperTodo, MissingItemLeavesTheWholeListUnchanged) {
  TodoProject p;
  p.todo({"add", "a", "b"});
  auto result = p.todo({"done", "1", "7"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: No item #7 in the todo list\n");
  EXPECT_EQ(p.items(), (std::vector<std::string>{"open:1:a", "open:2:b"}));
}

TEST(HelperTodo, UsageErrors) {
  TodoProject p;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"add"}, "Error: text missing – murvo todo add \"Text\"\n"},
      {{"active", "x"}, "Error: number missing – murvo todo start N\n"},
      {{"check"}, "Error: number missing – murvo todo done N\n"},
      {{"offen"}, "Error: number missing – murvo todo open N\n"},
      {{"important"}, "Error: number missing – murvo todo prio N\n"},
      {{"delete"}, "Error: number missing – murvo todo remove N\n"},
      {{"Done", "1"}, "Unknown subcommand \"Done\".\n\n" + std::string(murvo::helper::helpTextEN) + "\n"},
  };
  for (const auto& c : cases) {
    auto result = p.todo(c.args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST(HelperTodo, SetReplacesTheList) {
  TodoProject p("de");
  p.todo({"add", "old"});
  struct Case {
    std::string input;
    int status;
    std::string out;
    std::vector<std::string> items;
  };
  // Input may be a bare array or an object with a key such as "aufgaben"; null counts as an empty
  // list. The last two cases are refused and expect no items because the null case before them has
  // already emptied the list.
  const Case cases[] = {
      {R"(["Schritt 1", "Schritt 2"])", 0, "Todo-Liste gesetzt: 2 Punkte", {"open:1:Schritt 1", "open:2:Schritt 2"}},
      {R"({"aufgaben": ["Nur einer"]})", 0, "Todo-Liste gesetzt: 1 Punkte", {"open:1:Nur einer"}},
      {"null", 0, "Todo-Liste gesetzt: 0 Punkte", {}},
      {"42", 1, "", {}},
      {"[broken", 1, "", {}},
  };
  for (const auto& c : cases) {
    auto result = p.todo({"plan"}, c.input);
    EXPECT_EQ(result.status, c.status) << c.input;
    EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
    if (c.status != 0) {
      EXPECT_TRUE(result.err.starts_with("Fehler: ")) << result.err;
    }
    EXPECT_EQ(p.items(), c.items) << c.input;
  }
}

TEST(HelperTodo, TextsThatAreOnlyTheImportantMarkAreSkipped) {
  TodoProject p;
  // A text that is nothing but the mark counts as blank and takes no number, so "real" becomes 1.
  auto added = p.todo({"add", "!", " ! ", "real"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "+ 1 · 0/1 done · next: 1. real\n");
  // When nothing is left after skipping, the call is treated like `add` without a text: exit
  // status 2.
  auto nothing = p.todo({"add", "!", "  "});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.err, "Error: text missing – murvo todo add \"Text\"\n");
  // Entries may be texts or objects with a "text" key, and the same skipping applies. Numbering
  // starts again: "kept" is 1, although "real" had that number in the replaced list.
  auto set = p.todo({"set"}, R"(["!", {"text": "! "}, "kept"])");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(p.items(), (std::vector<std::string>{"open:1:kept"}));
}

TEST(HelperTodo, NumbersOutOfRangeAreNamed) {
  TodoProject p;
  p.todo({"add", "a"});
  for (const char* number : {"99999999999999999999999", "-99999999999999999999999"}) {
    auto removed = p.todo({"remove", number});
    EXPECT_EQ(removed.status, 2);
    EXPECT_EQ(removed.err, std::string("Error: number out of range – ") + number + "\n");
  }
  // The valid 1 comes first, and still nothing is marked: all numbers are checked before the list
  // changes.
  auto mixed = p.todo({"done", "1", "99999999999999999999999"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(p.items(), (std::vector<std::string>{"open:1:a"})) << "nothing changes";
  TodoProject german("de");
  EXPECT_EQ(german.todo({"done", "99999999999999999999999"}).err,
            "Fehler: Nummer außerhalb des gültigen Bereichs – 99999999999999999999999\n");
}

TEST(HelperTodo, SetRefusesDeeplyNestedInput) {
  TodoProject p;
  p.todo({"add", "keep"});
  const std::size_t depth = 100000;
  // Both forms that `set` accepts, the bare array and the object, with balanced brackets, so the
  // depth alone is the reason for refusing them. The error is the one for invalid JSON, and the
  // stored list stays.
  for (std::string input : {std::string(depth, '[') + std::string(depth, ']'),
                            R"({"todos":)" + std::string(depth, '[') + std::string(depth, ']') + "}"}) {
    auto result = p.todo({"set"}, input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Invalid JSON via stdin.\n");
  }
  EXPECT_EQ(p.items(), (std::vector<std::string>{"open:1:keep"}));
}

TEST(HelperJob, Lifecycle) {
  TodoProject p;
  EXPECT_EQ(p.job({}).out, "No runs.\n");
  auto started = p.job({"start", "Build", "--total", "10"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.out, "⟳ Build 0/10 (0 %)\n");
  // Names are matched without regard to case, and the output keeps the spelling from `start`. The
  // figure 2,5 of 10 gives 25 %.
  EXPECT_EQ(p.job({"update", "build", "2,5"}).out, "⟳ Build 2.5/10 (25 %)\n");
  // "nan" is no usable figure, so the progress stays at 2.5 and does not turn into something that
  // can't be compared or printed.
  EXPECT_EQ(p.job({"update", "build", "nan"}).out, "⟳ Build 2.5/10 (25 %)\n");
  EXPECT_EQ(p.job({"update", "build", "--label", "linking"}).out, "⟳ Build 2.5/10 (25 %) · linking\n");
  EXPECT_EQ(p.job({"done", "BUILD"}).out, "✓ Build done after 0 min\n");
  // Finishing a run sets `current` to its total, from 2.5 to 10, even though no update reported
  // it.
  EXPECT_EQ(p.home.onlyStatus()["jobs"][0]["current"], 10.0);

  // "Deploy" was never started; `fail` records it all the same. In the next call `--label` takes
  // precedence over the reason given as a plain argument.
  EXPECT_EQ(p.job({"fail", "Deploy", "timeout"}).out, "✗ Deploy failed: timeout\n");
  EXPECT_EQ(p.job({"failed", "Deploy", "timeout", "--label", "other"}).out, "✗ Deploy failed: other\n");
  p.job({"start", "Watch"});
  EXPECT_EQ(p.job({"list"}).out, "✓ Build done after 0 min\n✗ Deploy failed: other\n⟳ Watch\n");
  // Finished covers both outcomes: the completed Build and the failed Deploy go, and the running
  // Watch stays.
  EXPECT_EQ(p.job({"clear"}).out, "Finished runs removed.\n");
  EXPECT_EQ(p.job({"ls"}).out, "⟳ Watch\n");
}

TEST(HelperJob, UsageErrors) {
  TodoProject p;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"start"}, "Error: name missing – murvo job start \"Name\"\n"},
      {{"failed", ""}, "Error: name missing – murvo job failed \"Name\"\n"},
      {{"Start", "x"}, "Unknown subcommand \"Start\" – start, update, done, fail, list, clear\n"},
  };
  for (const auto& c : cases) {
    auto result = p.job(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
  }
}
