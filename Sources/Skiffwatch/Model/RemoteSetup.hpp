#pragma once
// Setting up or updating the helper on a Linux server over ssh: find the server's processor, take the helper's
// Linux build (checked against the SHA-256 digests that come with the application), upload it (checked again on
// the server before it replaces anything), and run the helper's `install` there. Blocking; the hub runs it on a
// thread of its own.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Subprocess.hpp"
#include "Skiffwatch/Model/RemoteLink.hpp"

namespace murvo {

// What a set-up runs and where it looks for the helper's builds.
struct SetupTools {
  std::string sshProgram = "/usr/bin/ssh";
  // Folders holding "murvo-<processor>.gz" with their "checksums.json", tried in order: the developer's
  // (MURVO_LINUX_DIR), then the one installed with the application. An empty path is skipped.
  std::vector<std::filesystem::path> buildFolders = defaultBuildFolders();
  std::chrono::seconds probeTimeout{30};         // "uname -sm"
  std::chrono::seconds uploadTimeout{300};       // the upload and its unpacking
  std::chrono::seconds installTimeout{120};      // the helper's `install`
  const Subprocess::Stopper* stopper = nullptr;  // once stopped, the ssh commands end at once and the set-up fails

  // MURVO_LINUX_DIR when set, then the "linux" folder of the application's installation folder.
  static std::vector<std::filesystem::path> defaultBuildFolders();
};

// What the user chose, read on the main thread before the work starts.
struct SetupRequest {
  std::string host;
  std::vector<std::string> roots;       // project folders on the server, "~" left for the helper
  bool english = false;                 // the interface language
  std::optional<std::string> userName;  // the configured name; none: the helper keeps its own
};

namespace RemoteSetup {

struct Output {
  int status = -1;  // the exit status; -1 when ssh could not run or ran out of time
  std::string out;
  std::string err;
};

// Runs `command` through `sh -c` on the server (ssh with the link's options) and waits at most `timeout`.
Output run(const SetupTools& tools, const std::string& host, const std::string& command,
           const std::optional<std::string>& input, std::chrono::seconds timeout);
// "x86_64" or "aarch64" for the output of "uname -sm"; otherwise what the not-supported line names.
struct Processor {
  std::optional<std::string> name;
  std::string unsupported;
};
Processor processor(std::string_view unameOutput);
// The compressed build for the processor and its digest, from the first folder whose build matches the digest
// its "checksums.json" gives; logs why when there is none. A folder holds the build packed (murvo-<processor>.gz),
// or, where the build is the installed helper itself, that program (murvo-<processor>, a link to it), whose digest
// is then the program's and which is packed here.
struct Build {
  std::string bytes;
  std::string digest;
};
std::optional<Build> linuxBinary(const SetupTools& tools, const std::string& processor,
                                 const std::function<void(const std::string&)>& log);
// The script that takes the build on standard input, checks its digest, unpacks it beside the helper, replaces
// the helper in one rename and prints the new helper's version.
std::string uploadScript(const std::string& digest);
// `murvo install` with the request's language, user name and roots, every value quoted.
std::string installCommand(const SetupRequest& request);
// The whole set-up; logs one line per step. Nothing on success, else the status the server is to show.
std::optional<ServerLinkStatus> perform(const SetupTools& tools, const SetupRequest& request,
                                        const std::function<void(const std::string&)>& log);

}  // namespace RemoteSetup

}  // namespace murvo
