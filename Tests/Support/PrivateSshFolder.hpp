#pragma once
// A program run with an ~/.ssh of the test's own. ssh reads its configuration, keys and known hosts below the
// home that the password database gives, not below $HOME, so the program runs in a mount namespace of its own
// (unshare -m) in which a folder of the test is mounted over that home's .ssh; where the home has no .ssh, the
// home is first overlaid with a layer in memory that holds the mount point. The mounts live and die with the
// namespace: the real home is never written to, and nothing is left mounted when the program ends.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Subprocess.hpp"
#include "Base/System.hpp"

namespace murvo::test {

class PrivateSshFolder {
 public:
  // `folder` is the test's own; it gets the .ssh folder and the memory layer's mount point.
  explicit PrivateSshFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    fs::create_directories(ssh());
    fs::create_directories(folder_ / "layer");
    fs::permissions(ssh(), fs::perms::owner_all);
  }

  // Empty when programs can be run so here (tried with `true`), else why not.
  std::string unavailable() const {
    if (!std::filesystem::exists("/usr/bin/unshare")) return "unshare (util-linux) is not installed";
    auto user = System::currentUser();
    if (!user || user->home.empty() || user->home == "/" || !std::filesystem::is_directory(user->home))
      return "the account has no home folder of its own";
    auto tried = Subprocess::run(wrap({"/bin/true"}));
    if (!tried.ok()) return "no mount namespace with a private ~/.ssh can be made here: " + tried.err;
    return "";
  }

  std::filesystem::path ssh() const { return folder_ / ".ssh"; }
  // A file of the .ssh folder, readable by its owner only, as ssh demands of its configuration and keys.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(ssh() / name) << text;
    std::filesystem::permissions(ssh() / name,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // The command line that runs `argv` (in place of the shell, so with the same process id) with the folder as
  // the account's ~/.ssh.
  std::vector<std::string> wrap(const std::vector<std::string>& argv) const {
    std::string layer = (folder_ / "layer").string();
    std::vector<std::string> command{"/usr/bin/unshare",
                                     "-m",
                                     "--propagation",
                                     "private",
                                     "/bin/sh",
                                     "-ec",
                                     R"(home=$1 ssh=$2 layer=$3
shift 3
if [ ! -d "$home/.ssh" ]; then
  mount -t tmpfs murvo-test "$layer"
  mkdir "$layer/upper" "$layer/work"
  mount -t overlay murvo-test -o "lowerdir=$home,upperdir=$layer/upper,workdir=$layer/work" "$home"
  mkdir "$home/.ssh"
fi
mount --bind "$ssh" "$home/.ssh"
exec "$@")",
                                     "sh",
                                     System::currentUser()->home,
                                     ssh().string(),
                                     layer};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace murvo::test
