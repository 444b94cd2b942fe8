#pragma once
// Seeded generator of synthetic Claude Code transcript trees for the indexing tests and benchmarks, written as
// Claude Code writes them: several projects and days, sessions with prompts, assistant responses split over lines
// that share a message id and a request id (with usage whose cache-creation object adds up to its total), tool
// results of varied size, titles, costs and the bookkeeping line types, some sessions with subagent transcripts in
// `<session>/subagents/` on request; on request damaged lines among them, and sessions that go on in a later write.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace murvo::test {

class TranscriptWriter {
 public:
  using Time = std::chrono::sys_time<std::chrono::milliseconds>;

  // A prompt or a reply the index must count once, however many lines carry it.
  struct Counted {
    Time time;
    int project = 0;  // the project folder's number: /home/ada/code/proj<N>
    bool prompt = false;
    std::string model;  // a reply's
    std::int64_t input = 0, output = 0, cacheRead = 0, cacheCreate = 0;
  };

  // `damagedPerMille`: of every thousand lines, about this many are followed by a damaged copy (cut
  // short, with a byte that is not UTF-8, or with a timestamp of the wrong type).
  explicit TranscriptWriter(std::uint64_t seed, int damagedPerMille = 0) : rng_(seed), damaged_(damagedPerMille) {}

  // Makes every text `divisor` times shorter: sessions then span hours in a few bytes.
  void shortenTexts(std::size_t divisor) { textDivisor_ = divisor; }

  // About every fourth session gets a subagent's transcript too (more transcripts than `files` in a tree).
  void writeSubagents() { subagents_ = true; }

  // Every prompt and reply written so far, in the order written.
  const std::vector<Counted>& counted() const { return counted_; }

  // Writes `files` transcripts of about `totalBytes` together below `projectsDir`; gives their paths.
  std::vector<std::filesystem::path> writeTree(const std::filesystem::path& projectsDir, std::uint64_t totalBytes,
                                               int files) {
    std::vector<std::filesystem::path> paths;
    std::uint64_t written = 0;
    for (int i = 0; i < files; ++i) {
      const int project = static_cast<int>(rng_() % 10);
      const auto dir = projectsDir / fmt::format("-home-ada-code-proj{}", project);
      std::filesystem::create_directories(dir);
      // Aim each file at the mean of what is left, so that the tree ends near its size.
      const std::uint64_t left = totalBytes > written ? totalBytes - written : 0;
      const std::uint64_t mean = left / static_cast<std::uint64_t>(files - i);
      paths.push_back(dir / (uuid() + ".jsonl"));
      written += writeSession(paths.back(), project, mean / 2 + rng_() % (mean + 1));
    }
    return paths;
  }

  // Writes one session of about `bytes`; gives the bytes written.
  std::uint64_t writeSession(const std::filesystem::path& file, int project, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    const std::string session = file.stem().string();
    const std::string cwd = projectFolder(project);
    const std::string model = pickModel();
    startClock();
    emit(out, fmt::format(R"({{"type":"mode","mode":"normal","sessionId":"{}"}})", session));
    emit(
        out,
        fmt::format(
            R"({{"type":"file-history-snapshot","messageId":"{}","snapshot":{{"trackedFileBackups":{{}},"timestamp":"{}"}},"isSnapshotUpdate":false}})",
            uuid(), timestamp()));
    writeTurns(out, session, project, cwd, model, bytes);
    emit(out, fmt::format(R"({{"type":"cost-state","sessionId":"{}","totalCostUSD":{}.{:02}}})", session, rng_() % 40,
                          rng_() % 100));
    const auto written = static_cast<std::uint64_t>(out.tellp());
    if (subagents_ && rng_() % 4 == 0)
      writeSubagent(file.parent_path() / session / "subagents", session, project, cwd, model);
    return written;
  }

  // Goes on with the session of a transcript (its id is the file's name) for about `bytes` more.
  void continueSession(const std::filesystem::path& file, std::uint64_t bytes) {
    const std::uint64_t start = std::filesystem::file_size(file);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const int project = static_cast<int>(rng_() % 10);
    const std::string cwd = projectFolder(project);
    const std::string model = pickModel();
    startClock();
    writeTurns(out, file.stem().string(), project, cwd, model, start + bytes);
  }

  // Ends a transcript with the first half of a line, as while Claude Code is writing it.
  void writeHalfLine(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const std::string line = fmt::format(
        R"({{"type":"user","message":{{"role":"user","content":"{}"}},"timestamp":"{}")", words(80), timestamp());
    out << line.substr(0, line.size() / 2);
  }

  // One transcript of `bytes` made of line types that carry nothing for the index, with one line of
  // 64 MiB among them.
  void writeOtherLines(const std::filesystem::path& file, std::uint64_t bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::uint64_t written = 0;
    bool longLineWritten = false;
    std::string line;
    while (written < bytes) {
      line.clear();
      const auto kind = rng_() % 3;
      const std::size_t size =
          !longLineWritten && written > bytes / 2 ? (longLineWritten = true, 64u << 20) : 500 + rng_() % 4000;
      if (kind == 0)
        line = fmt::format(
            R"({{"type":"file-history-snapshot","messageId":"{}","snapshot":{{"trackedFileBackups":{{"{}":"{}"}}}}}})",
            uuid(), words(40), words(size));
      else if (kind == 1)
        line = fmt::format(
            R"({{"parentUuid":"{}","attachment":{{"type":"environment","text":"{}"}},"type":"attachment","timestamp":"2026-03-04T10:00:00.000Z","cwd":"/home/ada/code/proj1"}})",
            uuid(), words(size));
      else
        line = fmt::format(
            R"({{"parentUuid":"{}","type":"system","subtype":"stop_hook_summary","content":"{}","timestamp":"2026-03-04T10:00:00.000Z"}})",
            uuid(), words(size));
      line += '\n';
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      written += line.size();
    }
  }

 private:
  std::mt19937_64 rng_;
  int damaged_ = 0;
  Time clock_{};
  std::vector<Counted> counted_;
  std::size_t textDivisor_ = 1;
  bool subagents_ = false;

  std::string uuid() {
    return fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", rng_() & 0xffffffff, rng_() & 0xffff, rng_() & 0xfff,
                       rng_() & 0xfff, rng_() & 0xffffffffffff);
  }

  std::string timestamp() const {
    const auto day = std::chrono::floor<std::chrono::days>(clock_);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss<std::chrono::milliseconds> time{clock_ - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
  }

  // Text of about `length` bytes, JSON-escaped, with line breaks, quotes and a few non-ASCII letters.
  std::string words(std::size_t length) {
    static const char* vocabulary[] = {"the",         "index", "reads",     "only",  "what",   "was",   "added",
                                       "since",       "last",  "run",       "fn",    "return", "value", "const",
                                       "std::string", "\\n",   "\\\"x\\\"", "größe", "build",  "test",  "passes",
                                       "{",           "}",     "if",        "(x)",   "=>",     "0x1f"};
    length /= textDivisor_;
    std::string text;
    text.reserve(length + 16);
    while (text.size() < length) {
      text += vocabulary[rng_() % std::size(vocabulary)];
      text += ' ';
    }
    return text;
  }

  void advance(std::uint64_t minMs, std::uint64_t maxMs) {
    clock_ += std::chrono::milliseconds(minMs + rng_() % (maxMs - minMs + 1));
  }

  void emit(std::ofstream& out, const std::string& line) {
    write(out, line);
    if (damaged_ > 0 && static_cast<int>(rng_() % 1000) < damaged_) write(out, damage(line));
  }

  void write(std::ofstream& out, const std::string& line) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
  }

  std::string damage(std::string line) {
    switch (rng_() % 3) {
      case 0:
        return line.substr(0, rng_() % line.size());
      case 1: {
        const std::size_t at = rng_() % line.size();
        return line.substr(0, at) + '\xff' + line.substr(at);
      }
      default: {
        const auto at = line.find(R"("timestamp":")");
        return at == std::string::npos ? line : line.replace(at, 13, R"("timestamp":1,"was":")");
      }
    }
  }

  std::string projectFolder(int project) {
    return fmt::format("/home/ada/code/proj{}{}", project, rng_() % 3 == 0 ? "/src" : "");
  }

  std::string pickModel() {
    const char* models[] = {"claude-opus-4-5", "claude-sonnet-4-5", "claude-haiku-4-5"};
    return models[rng_() % 3];
  }

  // A session starts at some hour of February and the first half of March 2026.
  void startClock() {
    clock_ = Time(std::chrono::sys_days(std::chrono::year(2026) / 2 / 1)) + std::chrono::hours(rng_() % (24 * 45));
  }

  // Turns of a session until the file holds `bytes`.
  void writeTurns(std::ofstream& out, const std::string& session, int project, const std::string& cwd,
                  const std::string& model, std::uint64_t bytes) {
    const std::string tail = fmt::format(
        R"("userType":"external","entrypoint":"cli","cwd":"{}","sessionId":"{}","version":"2.1.346","gitBranch":"main")",
        cwd, session);
    std::uint64_t written = out.tellp();
    for (int turn = 0; written < bytes; ++turn) {
      advance(20'000, rng_() % 20 == 0 ? 4 * 3600'000 : 300'000);
      const bool meta = rng_() % 10 == 0;
      emit(
          out,
          fmt::format(
              R"({{"parentUuid":"{}","isSidechain":false,"promptId":"{}","type":"user","message":{{"role":"user","content":"{}{}"}},{}"uuid":"{}","timestamp":"{}","permissionMode":"default",{}}})",
              uuid(), uuid(), meta ? "<command-name>/clear</command-name>" : "", words(50 + rng_() % 400),
              meta ? R"("isMeta":true,)" : "", uuid(), timestamp(), tail));
      if (!meta) counted_.push_back({.time = clock_, .project = project, .prompt = true});
      emit(
          out,
          fmt::format(
              R"({{"parentUuid":"{}","isSidechain":false,"attachment":{{"type":"environment","snapshot":{{"workingDirectory":"{}","text":"{}"}}}},"type":"attachment","uuid":"{}","timestamp":"{}",{}}})",
              uuid(), cwd, words(300 + rng_() % 1500), uuid(), timestamp(), tail));
      const int replies = 1 + static_cast<int>(rng_() % 4);
      for (int reply = 0; reply < replies; ++reply) writeReply(out, project, model, tail, reply + 1 == replies);
      if (turn == 0)
        emit(out, fmt::format(R"({{"type":"ai-title","sessionId":"{}","aiTitle":"{}"}})", session, words(30)));
      if (rng_() % 4 == 0)
        emit(
            out,
            fmt::format(
                R"({{"parentUuid":"{}","isSidechain":false,"type":"system","subtype":"stop_hook_summary","content":"{}","level":"info","timestamp":"{}","uuid":"{}",{}}})",
                uuid(), words(100 + rng_() % 600), timestamp(), uuid(), tail));
      written = out.tellp();
    }
  }

  // A subagent's transcript beside its session's: its task, then a few responses, all on the side chain.
  void writeSubagent(const std::filesystem::path& folder, const std::string& session, int project,
                     const std::string& cwd, const std::string& model) {
    std::filesystem::create_directories(folder);
    const std::string agent = fmt::format("{:016x}", rng_());
    std::ofstream out(folder / ("agent-" + agent + ".jsonl"), std::ios::binary);
    const std::string tail = fmt::format(
        R"("userType":"external","entrypoint":"cli","cwd":"{}","sessionId":"{}","version":"2.1.346","gitBranch":"main","agentId":"{}")",
        cwd, session, agent);
    advance(1'000, 20'000);
    emit(
        out,
        fmt::format(
            R"({{"parentUuid":null,"isSidechain":true,"type":"user","message":{{"role":"user","content":"{}"}},"uuid":"{}","timestamp":"{}",{}}})",
            words(100 + rng_() % 800), uuid(), timestamp(), tail));
    counted_.push_back({.time = clock_, .project = project, .prompt = true});
    const int replies = 1 + static_cast<int>(rng_() % 3);
    for (int reply = 0; reply < replies; ++reply) writeReply(out, project, model, tail, reply + 1 == replies, true);
  }

  // One assistant response: thinking, text and maybe a tool use on lines that share a message id and a request
  // id, then the tool's result.
  void writeReply(std::ofstream& out, int project, const std::string& model, const std::string& tail, bool last,
                  bool sidechain = false) {
    advance(1'000, 40'000);
    const std::string id = fmt::format("msg_{:016x}", rng_());
    Counted reply{.time = clock_, .project = project, .model = model};
    // Drawn in the order the generated trees have always had.
    reply.output = static_cast<std::int64_t>(1 + rng_() % 2000);
    reply.cacheRead = static_cast<std::int64_t>(rng_() % 200000);
    reply.cacheCreate = static_cast<std::int64_t>(rng_() % 5000);
    reply.input = static_cast<std::int64_t>(rng_() % 50);
    counted_.push_back(reply);
    const std::string usage = fmt::format(
        R"("usage":{{"input_tokens":{},"cache_creation_input_tokens":{},"cache_read_input_tokens":{},"output_tokens":{},"service_tier":"standard","cache_creation":{{"ephemeral_1h_input_tokens":0,"ephemeral_5m_input_tokens":{}}}}})",
        reply.input, reply.cacheCreate, reply.cacheRead, reply.output, reply.cacheCreate);
    const std::string request = fmt::format("req_{:016x}", rng_());
    const char* chain = sidechain ? "true" : "false";
    const bool toolUse = !last || rng_() % 2 == 0;
    const std::vector<std::string> blocks = {
        fmt::format(R"({{"type":"thinking","thinking":"{}","signature":"{}"}})", words(100 + rng_() % 1500),
                    words(200)),
        fmt::format(R"({{"type":"text","text":"{}"}})", words(50 + rng_() % 1200)),
        fmt::format(
            R"({{"type":"tool_use","id":"toolu_{:016x}","name":"Bash","input":{{"command":"{}","description":"{}"}}}})",
            rng_(), words(20 + rng_() % 200), words(20))};
    for (std::size_t i = 0; i < (toolUse ? 3u : 2u); ++i) {
      emit(
          out,
          fmt::format(
              R"({{"parentUuid":"{}","isSidechain":{},"message":{{"id":"{}","type":"message","role":"assistant","model":"{}","content":[{}],"stop_reason":null,"stop_sequence":null,{}}},"requestId":"{}","type":"assistant","uuid":"{}","timestamp":"{}",{}}})",
              uuid(), chain, id, model, blocks[i], usage, request, uuid(), timestamp(), tail));
    }
    if (!toolUse) return;
    advance(200, 20'000);
    const auto roll = rng_() % 1000;
    const std::size_t output = roll < 5 ? 350'000 : roll < 100 ? 20'000 + rng_() % 60'000 : 100 + rng_() % 6'000;
    const std::string result = words(output);
    emit(
        out,
        fmt::format(
            R"({{"parentUuid":"{}","isSidechain":{},"promptId":"{}","type":"user","message":{{"role":"user","content":[{{"tool_use_id":"toolu_1","type":"tool_result","content":"{}","is_error":false}}]}},"uuid":"{}","timestamp":"{}","toolUseResult":{{"stdout":"{}","stderr":"","interrupted":false}},{}}})",
            uuid(), chain, uuid(), result, uuid(), timestamp(), result, tail));
  }
};

}  // namespace murvo::test
