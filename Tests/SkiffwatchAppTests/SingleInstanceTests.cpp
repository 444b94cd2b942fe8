// One application per user, however busy the running one is: a second start while the first is stopped ends
// saying so, and a phone's command through the real test relay is carried out once. Without a runtime folder the
// lock lives in a folder of the user's own, and no other user's lock in the shared temporary folder ends a start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "AppWorld.hpp"
#include "RelayHost/RelayPairing.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/TestRelay.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

struct PairedPhone {
  std::string file;

  // Pairs `murvo debug-phone` with the home's machine through the relay, as the pairing sheet does.
  PairedPhone(const TestRelay& relay, const TempHome& home) : file((home.path() / "phone.json").string()) {
    auto pairing = RelayPairing::open(relay.url(), std::string("desk"), std::nullopt);
    ChildProcess phone({murvo::test::helperBinary(), "debug-phone", "pair", pairing->link().url(), "--file", file},
                       environmentWith({}));
    std::vector<RelayPairing::Request> requests;
    for (int i = 0; i < 10 && requests.empty(); ++i) requests = pairing->waitForRequests();
    if (requests.empty()) throw std::runtime_error("no pairing request");
    pairing->accept(requests.front());
    if (phone.waitExit(60s) != 0) throw std::runtime_error("pairing failed");
  }
  RunResult operator()(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {murvo::test::helperBinary(), "debug-phone"});
    arguments.insert(arguments.end(), {"--file", file});
    return runProgram(arguments);
  }
};

// The application's output until it ends.
std::string outputOf(ChildProcess& program) {
  std::string text;
  while (auto line = program.readLine(5s)) text += *line + "\n";
  return text;
}

// A folder that every user may write to, as the temporary folder is; removed at the end.
struct SharedFolder {
  std::filesystem::path path;
  SharedFolder() {
    char name[] = "/tmp/murvo-shared-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path = name;
    chmod(name, 01777);
  }
  ~SharedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Where this user's lock folder lies (and the lock and socket lay before there was a folder).
  std::filesystem::path ownPlace() const { return path / ("dunmerrow-murvo-" + std::to_string(getuid())); }
};

// A process of another user (nobody) that holds a lock and answers "ok" to whoever connects to its socket, as the
// running instance does; it makes `folder` first when one is given.
class OtherUsersInstance {
 public:
  OtherUsersInstance(const std::filesystem::path& lock, const std::filesystem::path& socketPath,
                     const std::optional<std::filesystem::path>& folder) {
    constexpr uid_t nobody = 65534;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const std::string lockFile = lock.string();
    const std::string folderPath = folder ? folder->string() : std::string();
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {  // system calls only from here on: the test's other threads are gone in the child
      if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, nobody, nobody, nobody) != 0 ||
          syscall(SYS_setresuid, nobody, nobody, nobody) != 0)
        _exit(1);
      if (!folderPath.empty() && mkdir(folderPath.c_str(), 0755) != 0) _exit(2);
      int held = open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
      int server = socket(AF_UNIX, SOCK_STREAM, 0);
      if (held < 0 || flock(held, LOCK_EX) != 0 || server < 0 ||
          bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(server, 8) != 0)
        _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      char request[64];
      for (;;) {
        int client = accept(server, nullptr, nullptr);
        if (client < 0) continue;
        if (read(client, request, sizeof request) > 0 && write(client, "ok\n", 3) != 3) _exit(5);
        close(client);
      }
    }
    close(ready[1]);
    char answer = 0;
    bool started = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!started) throw std::runtime_error("the other user's instance did not start");
  }
  ~OtherUsersInstance() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Without a runtime folder, in a shared temporary folder of its own.
std::map<std::string, std::optional<std::string>> withoutRuntimeFolder(const SharedFolder& shared) {
  return {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", shared.path.string()}};
}

}  // namespace

TEST(SingleInstance, WithoutARuntimeFolderTheLockLivesInAFolderOfTheUsersOwn) {
  AppWorld world;
  SharedFolder shared;
  auto first = world.start(withoutRuntimeFolder(shared));
  ASSERT_TRUE(world.panelBounds());
  struct stat info {};
  ASSERT_EQ(lstat(shared.ownPlace().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, getuid());
  EXPECT_TRUE(std::filesystem::is_regular_file(shared.ownPlace() / "dunmerrow-murvo.lock"));
  EXPECT_TRUE(std::filesystem::is_socket(shared.ownPlace() / "dunmerrow-murvo"));

  auto second = world.start(withoutRuntimeFolder(shared));
  EXPECT_EQ(second->waitExit(90s), 0) << "a second start shows the first one's panel and ends";
  EXPECT_FALSE(first->waitExit(0ms)) << "the first one runs on";
}

TEST(SingleInstance, TheSocketOfAnInstanceThatWasKilledIsTakenOverAndTheNextStartReachesTheNewOne) {
  AppWorld world;
  const std::filesystem::path socketPath = world.runtime() / "dunmerrow-murvo";
  auto killed = world.start();
  ASSERT_TRUE(world.panelBounds());
  ASSERT_EQ(kill(killed->pid(), SIGKILL), 0);
  killed->waitExit(90s);
  ASSERT_TRUE(std::filesystem::is_socket(socketPath)) << "a killed instance leaves its socket behind";

  auto running = world.start();
  ASSERT_TRUE(world.panelBounds());
  auto later = world.start();
  EXPECT_EQ(later->waitExit(90s), 0);
  std::string said = outputOf(*later);
  EXPECT_EQ(said.find("its panel could not be shown"), std::string::npos) << said;
  EXPECT_FALSE(running->waitExit(0ms)) << "the instance that took the socket over runs on";
}

TEST(SingleInstance, AnotherUsersLockInTheSharedFolderIsNamedAndNotObeyed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  struct Placing {
    const char* name;
    bool inFolder;
  };
  for (Placing placing : {Placing{"beside the user's place", false}, Placing{"in a folder made in its place", true}}) {
    SCOPED_TRACE(placing.name);
    AppWorld world;
    SharedFolder shared;
    std::filesystem::path place = shared.ownPlace();
    std::optional<OtherUsersInstance> other;
    if (placing.inFolder) other.emplace(place / "dunmerrow-murvo.lock", place / "dunmerrow-murvo", place);
    else other.emplace(place.string() + ".lock", place, std::nullopt);

    auto app = world.start(withoutRuntimeFolder(shared));
    EXPECT_TRUE(world.panelBounds()) << "the start ended";
    app->stop();
    std::string said = outputOf(*app);
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
  }
}

TEST(SingleInstance, ASecondStartWhileTheFirstIsBusyEndsAndThePhonesCommandRunsOnce) {
  AppWorld world;
  world.configureRoots();
  const std::string app = world.project("app");
  std::filesystem::create_directories(app);
  TestRelay relay;
  PairedPhone phone(relay, world.home());
  // Not in demo mode: the relay engine runs.
  const std::map<std::string, std::optional<std::string>> live = {{"WAYFELL_DEMO", std::nullopt}};

  auto first = world.start(live);
  ASSERT_TRUE(world.panelBounds());
  // The instance is linked up: the phone reads its state.
  ASSERT_TRUE(eventually([&] { return phone({"state"}).status == 0; }, 90s));

  // The first instance cannot answer at all while it is stopped.
  ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
  auto second = world.start(live);
  auto ended = second->waitExit(90s);
  std::string said = outputOf(*second);
  ASSERT_EQ(kill(first->pid(), SIGCONT), 0);
  ASSERT_EQ(ended, 0);
  EXPECT_NE(said.find("is already running"), std::string::npos) << said;

  // The phone's command reaches the one instance and is carried out once: it answers, and logs it once.
  ASSERT_EQ(phone({"send", "todoAdd", app, "one todo"}).status, 0);
  ASSERT_TRUE(eventually([&] { return phone({"state"}).out.find("Ergebnis") != std::string::npos; }, 90s));
  const std::string log = outputOf(*first);
  std::size_t carriedOut = 0;
  for (std::size_t at = log.find("todoAdd"); at != std::string::npos; at = log.find("todoAdd", at + 1)) ++carriedOut;
  EXPECT_EQ(carriedOut, 1u) << log;
}
