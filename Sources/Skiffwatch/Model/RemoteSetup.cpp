/*
 * Carries out a helper set-up as a chain of ssh commands, each started only when the one before it
 * succeeded: ask for the processor, pick a local build for it, upload that build, run its
 * installer. The commands go through `run`, which folds a child's ways to end into one status,
 * with -1 for those where ssh gave no result of its own. Log lines carry a tick or cross mark; a
 * failure's line, without its mark, also becomes the returned status. Nothing is kept between
 * calls, so a failed set-up is simply run again from the start.
 */
#include "Skiffwatch/Model/RemoteSetup.hpp"

#include <fmt/format.h>

#include <cstring>

#include "Base/AtomicFile.hpp"
#include "Base/Subprocess.hpp"
#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "MurvoModels/Crypto.hpp"
#include "WayfellCore/HelperLauncher.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

// `failure` strips exactly this prefix, so a line meant to end up as a status text has to start
// with this constant and not with a cross written another way.
constexpr std::string_view failed = "\u2717 ";
constexpr std::string_view succeeded = "\u2713 ";

std::string trimmed(std::string_view text) { return Text::trimWhitespaceAndNewlines(text); }

// Lower-case hex, two digits per byte, as `sha256sum` prints it: the upload script compares the
// two as plain text. Byte 0xA7 gives index 10 and index 7, so "a7".
std::string sha256Hex(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : Crypto::sha256(toBytes(text))) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// The digest "checksums.json" in the folder gives for the processor.
std::optional<std::string> expectedDigest(const fs::path& folder, const std::string& processor) {
  // An unreadable file, a top level that is no object, a processor not listed and a value that is
  // no string all end as "no digest", and `linuxBinary` then passes over the folder.
  auto json = JSONIO::readJSON(folder / "checksums.json");
  if (!json || !json->is_object()) return std::nullopt;
  auto entry = json->find(processor);
  if (entry == json->end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

// The program compressed as the upload carries it; none when gzip fails.
std::optional<std::string> gzipped(const std::string& program) {
  Subprocess::Options options;
  options.input = program;
  options.timeout = std::chrono::seconds(60);
  // `-n` keeps name and time out of the gzip header, so the packed bytes, and with them the
  // digest, do not vary with the time of packing.
  auto result = Subprocess::run({"gzip", "-6", "-n", "-c"}, options);
  if (!result.ok()) return std::nullopt;
  return std::move(result.out);
}

std::string noBuildText(const std::string& processor, bool anyDigests) {
  if (anyDigests)
    return fmt::format(
        fmt::runtime(L("Kein murvo f\u00fcr {} in dieser Murvo-Version", "No helper build for {} in this Murvo build")),
        processor);
  return L("Diese Murvo-Version enth\u00e4lt kein murvo f\u00fcr Linux",
           "This Murvo build contains no murvo for Linux");
}

// The failure's status: the line's text without its mark.
ServerLinkStatus failure(const std::string& line) {
  // A line without the mark, such as the installer's own last line, is taken whole.
  return {ServerLinkStatus::Kind::problem, {}, line.starts_with(failed) ? line.substr(failed.size()) : line};
}

}  // namespace

std::vector<fs::path> SetupTools::defaultBuildFolders() {
  std::vector<fs::path> folders;
  // A variable set to an empty text counts as not set.
  if (auto developer = System::environment("MURVO_LINUX_DIR"); developer && !developer->empty())
    folders.emplace_back(*developer);
  std::error_code error;
  // The error code form does not throw; when the link cannot be read, the list just lacks this
  // folder and may be empty.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(HelperLauncher::installationFolder(program) / "linux");
  return folders;
}

namespace RemoteSetup {

Output run(const SetupTools& tools, const std::string& host, const std::string& command,
           const std::optional<std::string>& input, std::chrono::seconds timeout) {
  std::vector<std::string> argv{tools.sshProgram};
  for (std::string& argument : sshArguments(host)) argv.push_back(std::move(argument));
  // ssh hands its command to the login shell as one string. Quoting the whole command as one word
  // lets any login shell pass it on untouched, so that `sh` alone expands `$HOME` and runs the
  // script.
  argv.push_back("sh -c " + System::shellWord(command));
  Subprocess::Options options;
  options.input = input.value_or("");
  options.timeout = timeout;
  options.stopper = tools.stopper;
  auto result = Subprocess::run(argv, options);
  // These three cases come before the exit code, which says nothing useful then. Each puts a text
  // ready to show into `err`, which `perform` relies on when it sees -1.
  if (result.stopped) return {-1, "", L("Abgebrochen", "Stopped")};
  if (result.spawnError != 0) return {-1, "", tools.sshProgram + ": " + std::strerror(result.spawnError)};
  if (result.timedOut)
    return {-1, Text::repairUTF8(result.out),
            fmt::format(fmt::runtime(L("Keine Antwort vom Server nach {} s", "No answer from the server after {} s")),
                        timeout.count())};
  // A child ended by a signal has no exit code to go by; the signal's number, never 0, keeps it
  // from passing as success.
  int status = result.signal != 0 ? result.signal : result.exitCode;
  return {status, Text::repairUTF8(result.out), Text::repairUTF8(result.err)};
}

// "Linux arm64" gives "aarch64". "Linux riscv64" is refused naming "riscv64", while "Darwin
// arm64", or output with extra words from a login script, is refused naming the whole text.
Processor processor(std::string_view unameOutput) {
  std::string text = trimmed(unameOutput);
  auto pieces = Text::words(text);
  if (pieces.size() != 2 || pieces[0] != "Linux") return {std::nullopt, text};
  if (pieces[1] == "x86_64" || pieces[1] == "amd64") return {"x86_64", {}};
  if (pieces[1] == "aarch64" || pieces[1] == "arm64") return {"aarch64", {}};
  return {std::nullopt, pieces[1]};
}

std::optional<Build> linuxBinary(const SetupTools& tools, const std::string& processor,
                                 const std::function<void(const std::string&)>& log) {
  bool anyDigests = false;
  bool mismatch = false;
  for (const fs::path& folder : tools.buildFolders) {
    if (folder.empty()) continue;
    // Noted before the processor is looked up, so the final message can tell digests that lack
    // this processor from no digests at all.
    anyDigests = anyDigests || fs::exists(folder / "checksums.json");
    auto digest = expectedDigest(folder, processor);
    if (!digest) continue;
    // The digest belongs to whichever file is there, the packed one first. If that one does not
    // match, the plain program beside it is not tried, but the next folder is.
    if (auto bytes = AtomicFile::read(folder / ("murvo-" + processor + ".gz"))) {
      if (sha256Hex(*bytes) == *digest) return Build{std::move(*bytes), *digest};
      mismatch = true;
    } else if (auto program = AtomicFile::read(folder / ("murvo-" + processor))) {
      if (sha256Hex(*program) != *digest) {
        mismatch = true;
      } else if (auto packed = gzipped(*program)) {
        // The server hashes the bytes it receives, which are the packed ones, so the listed digest
        // of the plain program would not match there.
        std::string packedDigest = sha256Hex(*packed);
        return Build{std::move(*packed), std::move(packedDigest)};
      }
    }
  }
  // A mismatch in one folder outranks a missing build in another.
  if (mismatch)
    log(std::string(failed) +
        L("Pr\u00fcfsumme passt nicht \u2013 Datei verworfen", "Checksum mismatch \u2013 file discarded"));
  else log(std::string(failed) + noBuildText(processor, anyDigests));
  return std::nullopt;
}

std::string uploadScript(const std::string& digest) {
  // The opening quote is left open on purpose: each use adds the rest of the path and closes it.
  // `$HOME` still expands, and a home folder with spaces stays one word.
  const std::string bin = R"("$HOME/.murvo/bin)";
  // `set -e` ends the script at a failing step, so `mv` is reached only after unpacking and
  // `chmod` worked. Both temporary files lie in the helper's own folder, which makes `mv` a rename
  // within one file system. The last command's exit status is the script's, and its output is the
  // version `perform` logs.
  return "set -e\n"
         "mkdir -p " +
         bin +
         "\"\n"
         "cat > " +
         bin +
         "/murvo.gz.neu\"\n"
         "if [ \"$(sha256sum < " +
         bin + "/murvo.gz.neu\" | cut -d ' ' -f 1)\" != " + System::shellWord(digest) +
         " ]; then\n"
         "  rm -f " +
         bin +
         "/murvo.gz.neu\"\n"
         "  echo 'Checksum mismatch on the server' >&2\n"
         "  exit 1\n"
         "fi\n"
         "gzip -dc < " +
         bin + "/murvo.gz.neu\" > " + bin +
         "/murvo.neu\"\n"
         "rm -f " +
         bin +
         "/murvo.gz.neu\"\n"
         "chmod 755 " +
         bin +
         "/murvo.neu\"\n"
         "mv -f " +
         bin + "/murvo.neu\" " + bin + "/murvo\"\n" + bin + "/murvo\" version";
}

std::string installCommand(const SetupRequest& request) {
  std::string command = R"("$HOME/.murvo/bin/murvo" install --statusline --language )";
  command += request.english ? "en" : "de";
  // A name of blanks only counts as none.
  if (request.userName && !trimmed(*request.userName).empty())
    command += " --user-name " + System::shellWord(trimmed(*request.userName));
  // Quoting keeps the server's shell from expanding "~/code"; the helper receives the tilde as
  // written.
  for (const std::string& root : request.roots) command += " --root " + System::shellWord(root);
  return command;
}

std::optional<ServerLinkStatus> perform(const SetupTools& tools, const SetupRequest& request,
                                        const std::function<void(const std::string&)>& log) {
  auto fail = [&](const std::string& line) {
    log(line);
    return failure(line);
  };
  log(fmt::format(fmt::runtime(L("Verbinde mit {} \u2026", "Connecting to {} \u2026")), request.host));
  Output uname = run(tools, request.host, "uname -sm", std::nullopt, tools.probeTimeout);
  if (uname.status != 0) {
    ServerLinkStatus status =
        uname.status == -1 ? failure(trimmed(uname.err)) : classifyLinkEnd(uname.status, uname.err);
    log(std::string(failed) + linkStatusText(status));
    return status;
  }
  Processor found = processor(uname.out);
  if (!found.name)
    return fail(std::string(failed) +
                fmt::format(fmt::runtime(L("Nicht unterst\u00fctzt: {} (nur Linux x86_64/aarch64)",
                                           "Not supported: {} (Linux x86_64/aarch64 only)")),
                            found.unsupported));
  log(std::string(succeeded) + "Linux " + *found.name);

  // The status line says what the log says: no build here, or one whose digest did not match.
  std::string buildProblem;
  auto build = linuxBinary(tools, *found.name, [&](const std::string& line) {
    buildProblem = line;
    log(line);
  });
  // Already logged by the callback, so `failure` and not `fail`, which would log it twice.
  if (!build) return failure(buildProblem);
  // Whole megabytes, rounded down: 7,900,000 bytes show as 7.
  log(fmt::format(fmt::runtime(L("Lade murvo hoch ({} MB) \u2026", "Uploading murvo ({} MB) \u2026")),
                  build->bytes.size() / 1'000'000));
  Output upload = run(tools, request.host, uploadScript(build->digest), build->bytes, tools.uploadTimeout);
  if (upload.status != 0) return fail(std::string(failed) + trimmed(upload.err));
  log(std::string(succeeded) + "murvo " + trimmed(upload.out) + " \u2192 ~/.murvo/bin/murvo");

  Output install = run(tools, request.host, installCommand(request), std::nullopt, tools.installTimeout);
  std::string lastLine;
  // Error output is put after normal output, so when both have lines, `lastLine` comes from the
  // error output, where a reason is likelier to stand.
  for (const std::string& line : Text::splitLines(install.out + install.err)) {
    if (line.empty()) continue;
    log(line);
    lastLine = line;
  }
  if (install.status != 0) {
    if (install.status == -1 && !install.err.empty()) return fail(std::string(failed) + install.err);
    return failure(lastLine.empty() ? L("Einrichten fehlgeschlagen", "Set-up failed") : lastLine);
  }
  log(std::string(succeeded) + L("Eingerichtet \u2013 Hooks, Skills und Statuszeile auf dem Server",
                                 "Set up \u2013 hooks, skills and status line on the server"));
  return std::nullopt;
}

}  // namespace RemoteSetup

}  // namespace murvo
