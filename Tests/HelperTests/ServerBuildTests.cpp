// The helper built for aarch64 servers: an Arm program at a fixed address that runs (under emulation here), keeps
// records this machine's helper reads alike, and is packed with its digest for the set-up to upload.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"

using murvo::test::HelperHome;
using murvo::test::runProgram;
namespace fs = std::filesystem;

namespace {

#ifdef MURVO_AARCH64_BINARY
const char* const aarch64Binary = MURVO_AARCH64_BINARY;
const fs::path packageFolder = MURVO_LINUX_PACKAGE_DIR;
#else
// The null pointer is the mark for "no such build" that SetUp looks at; the empty folder beside it
// is then not used, since the tests reading it belong to the same fixture.
const char* const aarch64Binary = nullptr;
const fs::path packageFolder;
#endif

// Skipping in SetUp keeps GoogleTest from running the test body, so a test of this fixture can use
// the binary path without checking it for null.
struct ServerBuildAarch64 : ::testing::Test {
  void SetUp() override {
    if (!aarch64Binary) GTEST_SKIP() << "no aarch64 cross compiler here, so no build for aarch64 servers";
  }
};

// What an ELF header says about the program that follows it.
struct ElfKind {
  bool elf64LittleEndian = false;
  int type = 0;
  int machine = 0;
};

// Needs at least the 64 bytes of an ELF64 header. Shorter input, such as the empty output of a
// failed command, returns the defaults, which match none of the expected values. The fields are
// copied as they lie in memory, so type and machine mean something only if the class and byte
// order match too.
ElfKind elfKind(const std::string& start) {
  ElfKind kind;
  Elf64_Ehdr header{};
  if (start.size() < sizeof header) return kind;
  std::memcpy(&header, start.data(), sizeof header);
  kind.elf64LittleEndian = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                           header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB;
  kind.type = header.e_type;
  kind.machine = header.e_machine;
  return kind;
}

// The first bytes a command prints.
std::string firstBytes(std::vector<std::string> command) {
  // The second "sh" becomes $0 of the script and the command becomes "$@", so paths need no
  // quoting. head stops after 64 bytes, exactly one ELF64 header, instead of collecting a whole
  // program.
  command.insert(command.begin(), {"sh", "-c", "\"$@\" | head -c 64", "sh"});
  return runProgram(command).out;
}

murvo::test::RunResult onArm(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), {"qemu-aarch64", aarch64Binary});
  return runProgram(args, input);
}

}  // namespace

TEST_F(ServerBuildAarch64, IsAnArmExecutableAtAFixedAddress) {
  ElfKind kind = elfKind(firstBytes({"cat", aarch64Binary}));
  EXPECT_TRUE(kind.elf64LittleEndian);
  // A position-independent program would be ET_DYN here.
  EXPECT_EQ(kind.type, ET_EXEC);
  EXPECT_EQ(kind.machine, EM_AARCH64);
}

TEST_F(ServerBuildAarch64, RunsAndKeepsTheRecordsThisMachinesHelperReads) {
  HelperHome home("de");
  auto version = onArm({"version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // Compared with this machine's helper rather than a written version, so the check holds when the
  // version changes.
  EXPECT_EQ(version.out, runProgram({murvo::test::helperBinary(), "version"}).out);

  std::string folder = home.projectFolder("straße").string();
  auto status = onArm({"status", "--project", folder}, R"({"title":"Grüße","done":"Ärger geprüft"})");
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, "Murvo-Status aktualisiert: straße\n");
  auto added = onArm({"todo", "add", "!Zoë fragen", "--project", folder});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "+ 1 · 0/1 erledigt · als Nächstes: 1. ! Zoë fragen\n");

  // Dates are shown in a zone away from UTC by a half hour, from ICU's data inside each build.
  auto shownOnArm = runProgram(
      {"sh", "-c", "TZ=Asia/Kolkata exec qemu-aarch64 \"$0\" show --all --project \"$1\"", aarch64Binary, folder});
  // The script's $0 is the program and $1 the folder, and exec hands the time zone on to it. Both
  // helpers read the same project, so their outputs must agree byte for byte, dates included.
  auto shownHere = runProgram(
      {"sh", "-c", "TZ=Asia/Kolkata exec \"$0\" show --all --project \"$1\"", murvo::test::helperBinary(), folder});
  EXPECT_EQ(shownOnArm.status, 0) << shownOnArm.err;
  EXPECT_NE(shownOnArm.out.find("Titel: Grüße"), std::string::npos) << shownOnArm.out;
  EXPECT_NE(shownOnArm.out.find("Ärger geprüft"), std::string::npos) << shownOnArm.out;
  EXPECT_NE(shownOnArm.out.find("○ 1. ! Zoë fragen"), std::string::npos) << shownOnArm.out;
  EXPECT_EQ(shownOnArm.out, shownHere.out);
}

TEST_F(ServerBuildAarch64, IsPackedWithItsDigest) {
  // Parsing without exceptions turns a missing or broken file into a value that is not an object,
  // which the next check reports.
  auto checksums =
      nlohmann::json::parse(runProgram({"cat", (packageFolder / "checksums.json").string()}).out, nullptr, false);
  ASSERT_TRUE(checksums.is_object()) << packageFolder;
  ASSERT_TRUE(checksums.contains("aarch64")) << checksums.dump();
  for (const auto& [processor, digest] : checksums.items()) {
    fs::path packed = packageFolder / ("murvo-" + processor + ".gz");
    // sha256sum prints 64 hex digits before the file name. A missing package prints none, and the
    // empty text then differs from the digest.
    EXPECT_EQ(runProgram({"sha256sum", packed.string()}).out.substr(0, 64), digest.get<std::string>()) << packed;
  }
  ElfKind kind = elfKind(firstBytes({"gzip", "-dc", (packageFolder / "murvo-aarch64.gz").string()}));
  EXPECT_TRUE(kind.elf64LittleEndian);
  EXPECT_EQ(kind.machine, EM_AARCH64);
}
