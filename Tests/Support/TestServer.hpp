#pragma once
// What a server of the tests needs besides its sshd: the helper of this build packed as a set-up takes it
// (murvo-<processor>.gz and its checksums.json), and a home whose login shells find a stand-in claude.
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Base/Subprocess.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/FakeClaude.hpp"

namespace murvo::test {

inline std::string processorName() {
  utsname system{};
  ::uname(&system);
  return std::string(system.machine) == "aarch64" ? "aarch64" : "x86_64";
}

// Packs murvo::test::helperBinary() into `folder` and returns the folder.
inline std::filesystem::path packHelper(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::string gz = (folder / ("murvo-" + processorName() + ".gz")).string();
  if (!Subprocess::run({"sh", "-c", "gzip -1 -c \"$0\" > \"$1\"", murvo::test::helperBinary(), gz}).ok())
    throw std::runtime_error("could not pack " + murvo::test::helperBinary());
  std::string digest = Subprocess::run({"sha256sum", gz}).out.substr(0, 64);
  std::ofstream(folder / "checksums.json") << nlohmann::json{{processorName(), digest}}.dump();
  return folder;
}

// A server home with the stand-in claude on the PATH of its login shells and the project folder code/app.
inline void prepareServerHome(const std::filesystem::path& serverHome) {
  namespace fs = std::filesystem;
  fs::create_directories(serverHome / "bin");
  fs::create_directories(serverHome / "code/app");
  std::ofstream(serverHome / "bin/claude") << fakeClaude;
  fs::permissions(serverHome / "bin/claude", fs::perms::owner_all);
  // Sessions started on the server run in login shells, which take the user's PATH from the profile.
  std::ofstream(serverHome / ".profile") << "PATH=\"" << (serverHome / "bin").string() << ":$PATH\"; export PATH\n";
}

}  // namespace murvo::test
