/*
 * Exercises what is read from the end of a session's transcript file: a short description of the
 * newest tool use and the current run of read-only tool uses. The helpers build JSON lines and
 * write them to the path that the reader itself derives from session id and working folder. That
 * path lies below the home folder, so tests touching files first set up a temporary home. Further
 * tests run the same calls on recorded transcripts, where line formats vary more.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Support/Fixtures.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const std::string cwd = "/home/ada/code/demo";
const std::string sid = "1abf1815-07f3-44f1-9ae4-ce5d72d30269";

// Puts a text element first and then the tool uses in the given order, which matters because the
// last one counts as the newest. An empty name leaves the key out, to imitate a tool use without a
// name.
std::string toolLine(const std::string& timestamp, const std::vector<std::pair<std::string, Json>>& uses) {
  Json content = Json::array();
  content.push_back({{"type", "text"}, {"text", "working"}});
  for (const auto& [name, input] : uses) {
    Json use = {{"type", "tool_use"}, {"id", "toolu_1"}, {"input", input}};
    if (!name.empty()) use["name"] = name;
    content.push_back(use);
  }
  return Json{
      {"type", "assistant"}, {"timestamp", timestamp}, {"message", {{"role", "assistant"}, {"content", content}}}}
      .dump();
}

std::string userLine(const std::string& timestamp) {
  return Json{{"type", "user"}, {"timestamp", timestamp}, {"message", {{"role", "user"}, {"content", "go on"}}}}.dump();
}

// Replaces the whole file on each call, so a test can go through several transcripts in turn.
// Binary mode keeps the byte counts exact, and the stream closes on return, before the reader
// opens the file.
void writeTranscript(const std::vector<std::string>& lines, const std::string& prefix = "") {
  const fs::path file = *TranscriptReader::transcriptPath(sid, cwd);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << prefix;
  for (const auto& line : lines) out << line << "\n";
}

TEST(TranscriptReader, DescribesToolUses) {
  L10n::setSetting("en");
  // Exactly the longest detail shown in full. One character more is cut to 69 plus an ellipsis, so
  // the result is again 70 characters long.
  const std::string seventy(70, 'd');
  struct Case {
    std::string name;
    Json input;
    std::string expected;
  };
  // The command is preferred to the description and the pattern to the URL; values that are empty
  // or not text leave just the tool's name. Of a command, the first line that is not empty is
  // shown. A path below the working folder is shortened to the part behind it, any other to its
  // file name, and "demoother" shares the folder's letters without lying in it. The umlaut takes
  // two bytes but counts as one character.
  const std::vector<Case> cases = {
      {"Bash", {{"command", "npm test\nnpm run lint"}, {"description", "tests"}}, "Bash: npm test"},
      {"Bash", {{"command", "\n\n\n"}}, "Bash"},
      {"Bash", {{"command", "\n\necho hi"}}, "Bash: echo hi"},
      {"Edit", {{"file_path", cwd + "/src/main.cpp"}}, "Edit: src/main.cpp"},
      {"Read", {{"file_path", "/etc/hosts"}}, "Read: hosts"},
      {"Read", {{"file_path", cwd + "other/x.txt"}}, "Read: x.txt"},
      {"Grep", {{"pattern", "TODO"}, {"url", "u"}}, "Grep: TODO"},
      {"WebFetch", {{"url", "https://example.com/a"}}, "WebFetch: https://example.com/a"},
      {"Task", {{"description", seventy + "e"}}, "Task: " + std::string(69, 'd') + "\u2026"},
      {"Task", {{"description", seventy}}, "Task: " + seventy},
      {"Task",
       {{"description", std::string(71, 'a').replace(0, 1, "\u00e4")}},
       "Task: \u00e4" + std::string(68, 'a') + "\u2026"},
      {"Todo", {{"todos", Json::array()}, {"command", 5}}, "Todo"},
      {"Empty", {{"pattern", ""}}, "Empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranscriptReader::describe(c.name, c.input, cwd), c.expected) << c.input;
}

TEST(TranscriptReader, LastActionIsTheNewestToolUseOfTheTail) {
  test::TempHome home;
  EXPECT_FALSE(TranscriptReader::lastAction(sid, cwd));
  EXPECT_FALSE(TranscriptReader::readOnlyStreak(sid, cwd));

  // Of two tool uses in one message the later one wins. The prompt and the damaged line behind
  // them are passed over, although the damaged one contains the searched word.
  writeTranscript({toolLine("2026-03-04T09:00:00.000Z", {{"Read", {{"file_path", cwd + "/a.txt"}}}}),
                   toolLine("2026-03-04T09:00:01.000Z",
                            {{"Bash", {{"command", "make"}}}, {"Edit", {{"file_path", cwd + "/b.txt"}}}}),
                   userLine("2026-03-04T09:00:02.000Z"), "{\"message\": \"tool_use\" broken"});
  EXPECT_EQ(TranscriptReader::lastAction(sid, cwd), "Edit: b.txt");

  L10n::setSetting("de");
  // A tool use without a name gets a general word in the current language, hence the switch to
  // German and back.
  writeTranscript({toolLine("2026-03-04T09:00:00.000Z", {{"", {{"pattern", "x"}}}})});
  EXPECT_EQ(TranscriptReader::lastAction(sid, cwd), "Werkzeug: x");
  L10n::setSetting("en");

  // A tail that is not UTF-8 gives nothing; one that starts inside a character drops only its cut line.
  const std::string read = toolLine("2026-03-04T09:00:00.000Z", {{"Read", {{"file_path", "/x"}}}});
  writeTranscript({read, "{\"note\":\"\xff\"}"});
  EXPECT_FALSE(TranscriptReader::lastAction(sid, cwd));
  // The tail holds the last byte of the first line's ä, its end, the filler line and the Read line.
  const std::size_t fill = 96000 - 4 - 1 - (read.size() + 1) - 8;
  writeTranscript({"{\"d\":\"\u00e4\"}", "{\"f\":\"" + std::string(fill, 'x') + "\"}", read});
  EXPECT_EQ(TranscriptReader::lastAction(sid, cwd), "Read: x");

  // Only the last 96000 bytes count.
  const std::string filler = Json{{"type", "progress"}, {"data", std::string(100000, 'x')}}.dump();
  // The filler alone is longer than the tail, so the Read line before it is out of reach.
  writeTranscript({toolLine("2026-03-04T09:00:00.000Z", {{"Read", {{"file_path", "/x"}}}}), filler});
  EXPECT_FALSE(TranscriptReader::lastAction(sid, cwd));
}

TEST(TranscriptReader, SessionIdsThatAreNoFileNameAreNotRead) {
  test::TempHome home;
  // By its text, the id "../x" leads out of a project folder to this very file, which holds a tool
  // use that must not be reported.
  const fs::path outside = Paths::claudeProjects() / "x.jsonl";
  fs::create_directories(outside.parent_path());
  std::ofstream(outside) << toolLine("2026-03-04T09:00:00.000Z", {{"Read", {{"file_path", "/x"}}}}) << "\n";
  EXPECT_FALSE(TranscriptReader::transcriptPath("../x", cwd));
  EXPECT_FALSE(TranscriptReader::transcriptPath("", cwd));
  EXPECT_FALSE(TranscriptReader::lastAction("../x", "/a"));
  // Pins the folder name: each slash of the working folder becomes a hyphen, the leading one
  // included.
  EXPECT_EQ(TranscriptReader::transcriptPath(sid, cwd)->string(),
            (Paths::claudeProjects() / "-home-ada-code-demo" / (sid + ".jsonl")).string());
}

TEST(TranscriptReader, ReadOnlyStreak) {
  test::TempHome home;
  const auto at = [](int second) {
    return "2026-03-04T09:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".500Z";
  };
  const Json input = {{"file_path", "/x"}};
  // The streak counts tool uses, not lines: Read and Grep at second 2 and Read at second 5 make 3.
  // The prompt does not interrupt it. The Edit at second 4 has no fraction in its time, so its
  // line is ignored; otherwise the count would be 1.
  writeTranscript({toolLine(at(1), {{"Edit", input}}), toolLine(at(2), {{"Read", input}, {"Grep", input}}),
                   userLine(at(3)), toolLine("2026-03-04T09:00:04Z", {{"Edit", input}}),
                   toolLine(at(5), {{"Read", input}})});
  auto streak = TranscriptReader::readOnlyStreak(sid, cwd);
  ASSERT_TRUE(streak.has_value());
  EXPECT_EQ(streak->count, 3);
  EXPECT_EQ(streak->since, *Dates::parseISO8601Fractional(at(2)));
  EXPECT_EQ(streak->last, *Dates::parseISO8601Fractional(at(5)));

  // An edit as the newest tool use ends the streak, and so does a use without a name, which cannot
  // be recognised as read-only.
  writeTranscript({toolLine(at(1), {{"Read", input}}), toolLine(at(2), {{"Edit", input}})});
  EXPECT_FALSE(TranscriptReader::readOnlyStreak(sid, cwd));
  writeTranscript({toolLine(at(1), {{"Read", input}}), toolLine(at(2), {{"", input}})});
  EXPECT_FALSE(TranscriptReader::readOnlyStreak(sid, cwd));
}

// Nesting this deep would exhaust the stack of a reader that recursed once per bracket. A depth of
// 40000 adds 80000 bytes and still fits the tail for the last action; 190000 adds 380000, which
// the streak reads although it exceeds those 96000 bytes.
TEST(TranscriptReader, DeeplyNestedInputIsReadInPlace) {
  test::TempHome home;
  const auto deepLine = [](std::size_t depth) {
    return R"({"type":"assistant","timestamp":"2026-03-04T09:00:06.500Z","message":{"content":[)"
           R"({"type":"tool_use","name":"Grep","input":{"pattern":"x","d":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}}]}}";
  };
  writeTranscript({deepLine(40000)});
  EXPECT_EQ(TranscriptReader::lastAction(sid, cwd), "Grep: x");
  writeTranscript({deepLine(190000)});
  auto streak = TranscriptReader::readOnlyStreak(sid, cwd);
  ASSERT_TRUE(streak.has_value());
  EXPECT_EQ(streak->count, 1);
}

TEST(TranscriptReader, RealTranscriptTail) {
  test::TempHome home;
  const std::string content = test::readFixture(
      "claude-code-2.1.346/oauth-run/projects/-home-ada-code-demo/2df8cad5-6a25-4548-aad9-b957969ce3fc.jsonl");
  const std::string session = "2df8cad5-6a25-4548-aad9-b957969ce3fc";
  const fs::path file = *TranscriptReader::transcriptPath(session, cwd);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  // The command merely lists a folder, yet no streak is reported for this transcript.
  EXPECT_EQ(TranscriptReader::lastAction(session, cwd), "Bash: ls /");
  EXPECT_FALSE(TranscriptReader::readOnlyStreak(session, cwd));
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

// Copies an outside transcript to where the reader looks for the session.
void installTranscript(const std::string& fixture, const std::string& session, const std::string& folder) {
  const fs::path file = *TranscriptReader::transcriptPath(session, folder);
  fs::create_directories(file.parent_path());
  // Overwriting lets a fixture be installed again under the same session.
  fs::copy_file(test::fixture(fixture), file, fs::copy_options::overwrite_existing);
}

TEST(TranscriptReader, OtherProjectsTranscripts) {
  test::TempHome home;
  const std::string vibe = "external/vibe-replay/";
  installTranscript(vibe + "claude-code-session.jsonl", "test-session-123", "/Users/test/project");
  EXPECT_EQ(TranscriptReader::lastAction("test-session-123", "/Users/test/project"), "Bash: npm test");
  // Their time stamps have no fraction of a second: the streak ignores those lines.
  EXPECT_FALSE(TranscriptReader::readOnlyStreak("test-session-123", "/Users/test/project"));
  installTranscript(vibe + "claude-code-real-world-edges.jsonl", "real-edge-001", "/Users/test/realproject");
  EXPECT_EQ(TranscriptReader::lastAction("real-edge-001", "/Users/test/realproject"), "Bash: ls -la");
  installTranscript(vibe + "claude-code-edge-cases.jsonl", "edge-session-001", "/Users/test/edgeproject");
  EXPECT_FALSE(TranscriptReader::lastAction("edge-session-001", "/Users/test/edgeproject"));
  installTranscript("external/claude-code-log/edge_cases.jsonl", "test_session", "/tmp");
  // The results are deliberately not compared: the two calls merely have to return without
  // throwing on these irregular lines.
  TranscriptReader::lastAction("test_session", "/tmp");
  TranscriptReader::readOnlyStreak("test_session", "/tmp");
}

}  // namespace
}  // namespace murvo
