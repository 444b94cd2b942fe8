/*
 * Checks how machines are named, listed and filtered, and how a project's path tells which machine
 * it belongs to: a "srv-<id>:" prefix points to a server, a plain path to this computer. Fake
 * links stand in for connections, so a test decides when a server says hello or goes away. The hub
 * must be synced with the server configs before a link event for their hosts, since sync is what
 * makes the servers known to it.
 */
#include "Skiffwatch/Model/Machines.hpp"

#include "ModelTestSupport.hpp"
#include "Support/FakeFeedLinks.hpp"
#include "Support/ScopedEnv.hpp"

#include <gtest/gtest.h>

using namespace murvo;

namespace {

ServerConfig server(std::string id, std::string host, std::string label, bool enabled = true) {
  ServerConfig s;
  s.id = std::move(id);
  s.host = std::move(host);
  s.label = std::move(label);
  s.enabled = enabled;
  return s;
}

ProjectItem item(std::string path) {
  ProjectItem i;
  i.id = i.path = std::move(path);
  return i;
}

using test::ids;

TEST(MachineName, KeepsTheDevicePartOfAGivenName) {
  struct Case {
    std::optional<std::string> given;
    bool demo;
    std::string expected;
  };
  // Text from " von " on is cut off, and so is an owner ending in an apostrophe and s, straight or
  // curly. "Annas" has no apostrophe and stays. With both forms in one name the part before " von
  // " is kept. Demo mode overrides whatever name is given.
  const std::vector<Case> cases = {
      {"MacBook Pro von Anna", false, "MacBook Pro"}, {"Anna\u2019s ThinkPad", false, "ThinkPad"},
      {"Anna's ThinkPad", false, "ThinkPad"},         {"Annas Rechner von Anna\u2019s Team", false, "Annas Rechner"},
      {"Annas ThinkPad", false, "Annas ThinkPad"},    {"workstation", true, "ThinkPad"},
      {"MacBook Pro von Anna", true, "ThinkPad"},     {std::nullopt, false, "Linux"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or("(none)"));
    EXPECT_EQ(machineDisplayName(c.given, c.demo), c.expected);
  }
}

// Surrounding quotes of either kind are removed, but a backslash is kept as it stands. An empty
// value counts as no name, just like a missing key.
TEST(MachineName, PrettyHostNameOfAMachineInfoFile) {
  EXPECT_EQ(prettyHostName("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Anna's Laptop\"\n"), "Anna's Laptop");
  EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME=Build\\ box"), "Build\\ box");
  EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME='Küche'"), "Küche");
  EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME=\"\"\n"), std::nullopt);
  EXPECT_EQ(prettyHostName("ICON_NAME=computer"), std::nullopt);
}

TEST(Machines, ListsThisComputerThenEnabledServersWithTheirLinkState) {
  test::FakeFeedLinks links;
  RemoteHub hub({.links = links.factory()});
  std::vector<ServerConfig> servers = {server("A", "a.example", ""), server("B", "b.example", "Build"),
                                       server("C", "c.example", "off", false)};
  hub.sync(servers);
  // Links are addressed by host, not by server id. The hello makes B connected; the exit leaves A
  // in the list, but as not connected.
  links.hello("b.example");
  links.exit("a.example", 255, "refused");
  auto list = machines("Laptop", servers, hub);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Machine{"local", "Laptop", false, true}));
  // The label is empty, so the host serves as the name.
  EXPECT_EQ(list[1], (Machine{"A", "a.example", true, false}));
  EXPECT_EQ(list[2], (Machine{"B", "Build", true, true}));
  EXPECT_TRUE(multipleMachines(servers));
  EXPECT_FALSE(multipleMachines({server("C", "c", "", false)}));
  EXPECT_EQ(machines("Laptop", {}, hub).size(), 1u);
}

TEST(Machines, FilterAndBadgesFollowTheEnabledServers) {
  test::FakeFeedLinks links;
  RemoteHub hub({.links = links.factory()});
  // The last item has a prefix without an id and fits neither server; it still appears whenever no
  // filter applies.
  std::vector<ProjectItem> items = {item("/home/me/a"), item("srv-A:/srv/x"), item("srv-B:/srv/y"), item("srv-:no")};
  std::vector<ServerConfig> two = {server("A", "a", ""), server("B", "b", "")};
  auto list = machines("Me", two, hub);
  std::optional<std::string> local = "local";
  EXPECT_EQ(ids(shownItems(items, two, local, list)), (std::vector<std::string>{"/home/me/a"}));
  // With the filter on one machine the items share their origin, so a badge would tell nothing
  // new.
  EXPECT_FALSE(showsMachineBadges(two, local, list));
  EXPECT_EQ(ids(shownItems(items, two, std::string("B"), list)), (std::vector<std::string>{"srv-B:/srv/y"}));
  EXPECT_TRUE(showsMachineBadges(two, std::nullopt, list));
  // A filter naming a server that was disabled shows everything, with badges while another server is on.
  std::vector<ServerConfig> bOff = {server("A", "a", ""), server("B", "b", "", false)};
  auto listOff = machines("Me", bOff, hub);
  EXPECT_EQ(shownItems(items, bOff, std::string("B"), listOff).size(), items.size());
  EXPECT_TRUE(showsMachineBadges(bOff, std::string("B"), listOff));
  // No enabled server: no filtering and no badges, even with a stored filter.
  std::vector<ServerConfig> none;
  auto alone = machines("Me", none, hub);
  EXPECT_EQ(shownItems(items, none, local, alone).size(), items.size());
  EXPECT_FALSE(showsMachineBadges(none, local, alone));
}

TEST(Machines, NamesAndDisplayPathsOfServerProjects) {
  test::ScopedEnv env;
  env.set("WAYFELL_HOME", "/home/me");
  test::FakeFeedLinks links;
  RemoteHub hub({.links = links.factory()});
  // Synced twice on purpose: the hello tells the hub the server's home, and the second sync
  // disables the server. Its label and home must outlast that, as the paths below still use both.
  hub.sync({server("S", "host", "Build")});
  links.hello("host");  // its home is /home/dev
  hub.sync({server("S", "host", "Build", false)});
  struct Case {
    std::string path, expected;
  };
  // The home is shortened only at a folder boundary, so "/home/dev2/x" stays whole although it
  // starts with "/home/dev". An unknown server shows as "?", and a text without a colon is
  // returned unchanged.
  const std::vector<Case> cases = {
      {"srv-S:/home/dev/proj", "Build:~/proj"},
      {"srv-S:/home/dev", "Build:~"},
      {"srv-S:/home/dev2/x", "Build:/home/dev2/x"},
      {"srv-T:/home/dev/proj", "?:/home/dev/proj"},
      {"/home/me/code/p", "~/code/p"},
      {"srv-nocolon", "srv-nocolon"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayPath(c.path, hub), c.expected) << c.path;
  hub.sync({server("S", "host", "", false)});
  EXPECT_EQ(machineName("srv-S:/x", "Me", hub), "host");
  EXPECT_EQ(machineName("srv-T:/x", "Me", hub), "?");
  EXPECT_EQ(machineName("/x", "Me", hub), "Me");
  // This hub has had no hello, so it does not know the server's home and shows the path in full.
  RemoteHub fresh({.links = links.factory()});
  fresh.sync({server("S", "host", "Build")});
  EXPECT_EQ(displayPath("srv-S:/home/u/proj", fresh), "Build:/home/u/proj");
}

TEST(Machines, StartFoldersListLocalThenServersById) {
  test::FakeFeedLinks links;
  RemoteHub hub({.links = links.factory()});
  // Given as b, then a, so that the expected order shows sorting by id. Within a server the
  // folders keep the order it reported: "y" before "x".
  hub.sync({server("b", "b.example", ""), server("a", "a.example", "")});
  FeedState b, a;
  b.folders = {{"y", "/b/y"}, {"x", "/b/x"}};
  a.folders = {{"z", "/a/z"}};
  for (auto [host, state] : {std::pair{"b.example", b}, std::pair{"a.example", a}}) {
    links.hello(host);
    links.state(host, state);
  }
  auto folders = startFolders({{"mine", "/home/me/mine"}}, hub);
  std::vector<std::string> paths;
  for (const auto& f : folders) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/me/mine", "srv-a:/a/z", "srv-b:/b/y", "srv-b:/b/x"}));
  // The path gains the server prefix, the name does not.
  EXPECT_EQ(folders[2].name, "y");
}

}  // namespace
