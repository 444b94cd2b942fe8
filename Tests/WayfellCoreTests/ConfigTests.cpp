/*
 * Checks how the configuration is decoded from JSON, loaded, saved and turned into command-line
 * arguments. Decoding throws on a wrongly typed plain key, load turns such a failure into the
 * defaults, and save keeps a file it cannot decode beside the new one under a name that begins
 * with "config.json.bad-". Tests that touch the disk create a TempHome before the first load or
 * save, because its data directory is where the configuration is then read and written. The last
 * tests need no home: they cover the status line's choice, the quoting of a profile's arguments
 * for a shell, and servers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "Base/Dates.hpp"
#include "Base/Uuid.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Paths.hpp"

namespace fs = std::filesystem;
using namespace murvo;

namespace {

// Goes to fromJSON without a file between, so a DecodeError reaches the test; load would hide it
// behind the defaults.
WayfellConfig decoded(const std::string& text) { return WayfellConfig::fromJSON(Json::parse(text)); }

// The data directory has to exist by now, as the iterator throws otherwise. Its order is
// unspecified, so callers compare a single copy or collect the contents in a set.
std::vector<fs::path> badCopies(const test::TempHome& home) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(home.dataDir()))
    if (entry.path().filename().string().starts_with("config.json.bad-")) found.push_back(entry.path());
  return found;
}

}  // namespace

TEST(Config, DefaultsAndConstructor) {
  WayfellConfig d;
  EXPECT_EQ(d, WayfellConfig({}, "Terminal", 14, "claude", {}));
  EXPECT_EQ(d.profiles, StartProfile::defaults());
  // Ends the test if the count is off, since the next line reads the third entry by index.
  ASSERT_EQ(StartProfile::defaults().size(), 3u);
  EXPECT_EQ(StartProfile::defaults()[2], (StartProfile{"strong", std::nullopt, "opus", "high"}));
  EXPECT_FALSE(d.onboardingDone);
  EXPECT_TRUE(d.integration.todos);
  EXPECT_FALSE(d.integration.reports);
  EXPECT_FALSE(d.mobile.enabled);
  EXPECT_TRUE(d.mobile.pushOnlyWhenAway);

  WayfellConfig custom({"/r"}, "kitty", 3, "cl", {"screen"});
  EXPECT_EQ(custom.projectRoots, std::vector<std::string>{"/r"});
  EXPECT_EQ(custom.claudeCommand, "cl");
  // The constructor has no parameter for the language, so it keeps its default here.
  EXPECT_EQ(custom.language, "system");
}

// A missing key or a null takes the default. The nested parts, integration, mobile, profiles and
// servers, stand or fall whole: one bad flag or entry sets that part back to its default and
// leaves the other keys as read.
TEST(Config, ForgivingDecoding) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(WayfellConfig&)> expectedChange;  // applied to the default configuration
  };
  // In the flag case "jobs" is "no", so the valid "reports":true is dropped with it and the
  // defaults remain. An empty profile list is a valid choice and stays empty, while a list with
  // one incomplete profile gives the three default profiles. A root without "onboardingDone"
  // counts as onboarding done, but an explicit false is kept.
  const Case cases[] = {
      {"empty object", "{}", [](WayfellConfig&) {}},
      {"nulls take defaults", R"({"terminalApp":null,"integration":null,"profiles":null,"userName":null})",
       [](WayfellConfig&) {}},
      {"one root turns onboarding on", R"({"projectRoots":["/r"]})",
       [](WayfellConfig& c) {
         c.projectRoots = {"/r"};
         c.onboardingDone = true;
       }},
      {"explicit onboarding wins", R"({"projectRoots":["/r"],"onboardingDone":false})",
       [](WayfellConfig& c) { c.projectRoots = {"/r"}; }},
      {"integration as a number", R"({"integration":5,"pausedDays":7})", [](WayfellConfig& c) { c.pausedDays = 7; }},
      {"integration with only reports", R"({"integration":{"reports":true}})",
       [](WayfellConfig& c) { c.integration.reports = true; }},
      {"integration flag of wrong type", R"({"integration":{"reports":true,"jobs":"no"}})", [](WayfellConfig&) {}},
      {"mobile as a list", R"({"mobile":[],"language":"en"})", [](WayfellConfig& c) { c.language = "en"; }},
      {"empty profile list stays empty", R"({"profiles":[]})", [](WayfellConfig& c) { c.profiles.clear(); }},
      {"profile with only an id", R"({"profiles":[{"id":"x"}]})", [](WayfellConfig&) {}},
      {"named profile", R"({"profiles":[{"id":"x","name":"X","model":"opus","effort":""}]})",
       [](WayfellConfig& c) {
         c.profiles = {{"x", "X", "opus", ""}};
       }},
      {"server lacking keys", R"({"servers":[{"id":"1","host":"h"}]})", [](WayfellConfig&) {}},
      {"complete server", R"({"servers":[{"id":"1","host":"h","label":"","enabled":false,"openTerminal":true}]})",
       [](WayfellConfig& c) {
         c.servers = {{"1", "h", "", false, true}};
       }},
      {"optionals present", R"({"statusLineOriginal":"x","statusLineUsage":false,"userName":"Ada"})",
       [](WayfellConfig& c) {
         c.statusLineOriginal = "x";
         c.statusLineUsage = false;
         c.userName = "Ada";
       }},
      {"unknown keys ignored", R"({"future":{"a":1},"projectProfiles":{"/r/a":"fast"}})",
       [](WayfellConfig& c) {
         c.projectProfiles = {{"/r/a", "fast"}};
       }},
  };
  for (const Case& c : cases) {
    WayfellConfig expected;
    c.expectedChange(expected);
    EXPECT_EQ(decoded(c.json), expected) << c.name;
  }
}

// Unlike the nested parts, a plain key of the wrong type is not replaced by its default. Nothing
// is converted either: 1.5 is no number of days and 0 is no false. Because the whole file fails,
// save keeps it aside together with the roots written in it.
TEST(Config, WronglyTypedPlainKeyFailsTheWholeFile) {
  const char* cases[] = {
      R"({"projectRoots":["/r"],"pausedDays":"14"})",
      R"({"terminalApp":5})",
      R"({"projectRoots":"/r"})",
      R"({"projectRoots":["/r",3]})",
      R"({"pausedDays":1.5})",
      R"({"statusLineUsage":"yes"})",
      R"({"projectProfiles":{"/r":1}})",
      R"({"onboardingDone":0})",
      R"([])",
      R"("text")",
  };
  for (const char* json : cases) EXPECT_THROW(decoded(json), JSONIO::DecodeError) << json;
}

TEST(Config, LoadGivesDefaultsForMissingOrBadFiles) {
  test::TempHome home;
  EXPECT_EQ(WayfellConfig::load(), WayfellConfig());
  // Besides broken JSON this holds a byte that UTF-8 does not allow, and valid JSON whose top
  // level is not an object.
  const std::string bad[] = {
      "", "{", R"({"projectRoots":["/r"],"pausedDays":"x"})", "{\"userName\":\"\xFF\"}", "null", "[1]",
  };
  for (const std::string& content : bad) {
    home.write(".murvo/config.json", content);
    EXPECT_EQ(WayfellConfig::load(), WayfellConfig()) << content;
  }
  fs::remove(home.dataDir() / "config.json");
  // With a directory in the file's place the reading itself fails, not the decoding; load still
  // answers the defaults and does not throw.
  fs::create_directory(home.dataDir() / "config.json");
  EXPECT_EQ(WayfellConfig::load(), WayfellConfig());
}

TEST(Config, SaveAndLoadRoundTripWithoutNulls) {
  test::TempHome home;
  WayfellConfig c({"~/Projekte", "/srv"}, "kitty", 30, "claude --x", {"DP-1"});
  c.statusLineUsage = true;
  c.integration.autoStatus = true;
  c.mobile.keepAwake = true;
  c.profiles.push_back({"abcd1234", "Mine", "opus[1m]", ""});
  c.projectProfiles["/srv/app"] = "abcd1234";
  c.servers.push_back(ServerConfig::create("user@host", "Box"));
  c.onboardingDone = true;
  c.save();
  EXPECT_EQ(WayfellConfig::load(), c);

  // Reads the raw JSON, because the loaded object cannot show whether an absent optional was left
  // out or written as null.
  Json saved = *JSONIO::readJSON(Paths::config());
  EXPECT_EQ(saved.size(), 25u);  // every key but the absent optionals statusLineOriginal and userName
  EXPECT_FALSE(saved.contains("userName"));
  EXPECT_FALSE(saved.contains("statusLineOriginal"));
  EXPECT_FALSE(saved["profiles"][0].contains("name"));
  EXPECT_EQ(home.read(".murvo/config.json").find("null"), std::string::npos);
  // There was no file before this save, so there was nothing to keep.
  EXPECT_TRUE(badCopies(home).empty());
}

// Loading leaves the bad file where it is; the save that would overwrite it is what sets it aside.
// Without that, changing one setting after a failed load would replace the user's handwritten file
// with defaults.
TEST(Config, SaveKeepsAnUndecodableFileBesideIt) {
  const std::string bad[] = {
      R"({"projectRoots":["/home/ada/Hand written"],"pausedDays":"14"})",
      "{ truncated",
      "\xFF\xFE not UTF-8",
  };
  for (const std::string& content : bad) {
    test::TempHome home;
    home.write(".murvo/config.json", content);
    WayfellConfig loaded = WayfellConfig::load();
    EXPECT_EQ(loaded, WayfellConfig());
    loaded.language = "en";
    loaded.save();

    EXPECT_EQ(WayfellConfig::load().language, "en");
    auto copies = badCopies(home);
    ASSERT_EQ(copies.size(), 1u) << content;
    // The copy has to match byte for byte, including text that is not UTF-8.
    EXPECT_EQ(home.read(".murvo" / copies[0].filename()), content);
    std::string stamp = copies[0].filename().string().substr(std::string("config.json.bad-").size());
    EXPECT_TRUE(Dates::parseISO8601(stamp).has_value()) << stamp;

    loaded.save();  // the file decodes now: nothing more is kept
    EXPECT_EQ(badCopies(home).size(), 1u);
  }
}

// The copy's name ends in a time stamp, so two saves within one second would arrive at the same
// name. If the clock ticks over between them the names differ anyway, and the test holds as well.
TEST(Config, SecondBadFileInTheSameSecondDoesNotOverwriteTheFirst) {
  test::TempHome home;
  home.write(".murvo/config.json", "first");
  WayfellConfig().save();
  home.write(".murvo/config.json", "second");
  WayfellConfig().save();
  std::set<std::string> kept;
  for (const auto& copy : badCopies(home)) kept.insert(home.read(".murvo" / copy.filename()));
  EXPECT_EQ(kept, (std::set<std::string>{"first", "second"}));
}

// Unlike load, this call moves the bad file away at once and returns its new path, so the user can
// be told where it went. A missing file is not an unreadable one and names nothing.
TEST(Config, LoadingForTheUserMovesAnUnreadableFileAsideAndNamesIt) {
  test::TempHome home;
  EXPECT_EQ(WayfellConfig::loadKeepingUnreadable().keptAside, std::nullopt) << "no file";
  home.write(".murvo/config.json", R"({"language":"en"})");
  auto readable = WayfellConfig::loadKeepingUnreadable();
  EXPECT_EQ(readable.config.language, "en");
  EXPECT_EQ(readable.keptAside, std::nullopt);
  EXPECT_TRUE(badCopies(home).empty());

  home.write(".murvo/config.json", "{ truncated");
  auto unreadable = WayfellConfig::loadKeepingUnreadable();
  EXPECT_EQ(unreadable.config, WayfellConfig());
  ASSERT_TRUE(unreadable.keptAside);
  // Exactly one copy exists and it is the one named. Paths compare by their spelling, so keptAside
  // has to be built on the same data directory.
  EXPECT_EQ(badCopies(home), std::vector<fs::path>{*unreadable.keptAside});
  EXPECT_EQ(home.read(".murvo" / unreadable.keptAside->filename()), "{ truncated");
  EXPECT_FALSE(fs::exists(Paths::config())) << "moved, so a later save keeps no second copy";
  WayfellConfig().save();
  EXPECT_EQ(badCopies(home).size(), 1u);
}

TEST(Config, TheRelayAddressIsKeptWhenGivenAndLeftOutOtherwise) {
  test::TempHome home;
  EXPECT_EQ(decoded("{}").relay, std::nullopt);
  EXPECT_EQ(decoded(R"({"relay":"https://relay.example.org"})").relay, "https://relay.example.org");
  WayfellConfig config;
  config.relay = "https://relay.example.org";
  config.save();
  EXPECT_EQ(WayfellConfig::load().relay, "https://relay.example.org");
  // Without an address the key is absent from the JSON, not null or empty.
  EXPECT_FALSE(WayfellConfig().toJSON().contains("relay"));
}

TEST(Config, ShowUsageInStatusLine) {
  struct Case {
    std::optional<std::string> original;
    std::optional<bool> usage;
    bool expected;
  };
  // An explicit usage setting decides by itself. Without one, usage shows only if there is no
  // original status line: "other" with no setting gives false, and neither of the two gives true.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {"other", std::nullopt, false},
      {"other", true, true},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    WayfellConfig config;
    config.statusLineOriginal = c.original;
    config.statusLineUsage = c.usage;
    EXPECT_EQ(config.showUsageInStatusLine(), c.expected);
  }
}

// Each option brings its own leading space, so the result can be appended straight to a command,
// and an empty value leaves its option out. A value of plain characters stays bare, while others
// go in single quotes: brackets would be a file pattern to the shell. A quote inside closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
TEST(Config, ProfileArguments) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"opus", "", " --model opus"},
      {"", "", ""},
      {"", "high", " --effort high"},
      {"sonnet", "medium", " --model sonnet --effort medium"},
      {"opus[1m]", "x-1.2_a:b/c", " --model 'opus[1m]' --effort x-1.2_a:b/c"},
      {"opus; touch /tmp/x", "", " --model 'opus; touch /tmp/x'"},
      {"it's", "$(id)", " --model 'it'\\''s' --effort '$(id)'"},
  };
  for (const auto& [model, effort, expected] : cases)
    EXPECT_EQ((StartProfile{"p", std::nullopt, model, effort}.arguments()), expected) << model;
}

TEST(Config, ProfileArgumentsStayLiteralWordsInAShell) {
  // Each value would be changed or split by a shell if left bare; "/[b]in", for one, is a pattern
  // that matches /bin.
  const std::string hostile[] = {"a b", "$(echo pwned)", "`id`", "x'y\"z", "a;b|c&d>e", "~/*", "\\n\t\n", "/[b]in"};
  for (const std::string& value : hostile) {
    // printf repeats its format for each argument, so the bars show where the shell split the
    // words. For "a b" the output is "--model|a b|--effort|a b|"; unquoted, a and b would be
    // separate pieces.
    std::string line = "printf '%s|'" + StartProfile{"p", std::nullopt, value, value}.arguments();
    auto result = test::runProgram({"/bin/sh", "-c", line});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "--model|" + value + "|--effort|" + value + "|") << value;
  }
}

TEST(Config, ServerCreationAndName) {
  ServerConfig server = ServerConfig::create("me@box", "");
  EXPECT_TRUE(Uuid::isValid(server.id));
  EXPECT_EQ(Uuid::normalized(server.id), server.id);  // upper case
  EXPECT_TRUE(server.enabled);
  EXPECT_TRUE(server.openTerminal);
  // With an empty label the host serves as the name; a label replaces it once set.
  EXPECT_EQ(server.name(), "me@box");
  server.label = "Box";
  EXPECT_EQ(server.name(), "Box");
  // The id is made anew on each call, so two entries for the same host can still be told apart.
  EXPECT_NE(ServerConfig::create("me@box", "").id, server.id);
}
