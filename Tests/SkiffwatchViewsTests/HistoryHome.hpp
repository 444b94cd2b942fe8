#pragma once
// A home for the history tabs: Claude Code transcripts written at chosen local times with chosen token counts,
// titles and costs, turned into transcript-index.json by the model's own indexing run, and usage.json and
// usage-history.jsonl written by the core library's usage store.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ModelFixture.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo::test {

// One transcript: its lines in order, written at once.
class TranscriptFile {
 public:
  TranscriptFile(std::string session, std::string cwd) : session_(std::move(session)), cwd_(std::move(cwd)) {}

  TranscriptFile& prompt(std::chrono::sys_seconds at) {
    lines_.push_back(event("user", at, {{"role", "user"}, {"content", "go on"}}));
    return *this;
  }
  TranscriptFile& reply(std::chrono::sys_seconds at, const std::string& model, std::int64_t input, std::int64_t output,
                        std::int64_t cacheRead = 0, std::int64_t cacheCreate = 0) {
    Json message = {{"id", "m" + std::to_string(lines_.size())},
                    {"model", model},
                    {"type", "message"},
                    {"role", "assistant"},
                    {"content", Json::array({{{"type", "text"}, {"text", "ok"}}})}};
    message["usage"] = {{"input_tokens", input},
                        {"output_tokens", output},
                        {"cache_read_input_tokens", cacheRead},
                        {"cache_creation_input_tokens", cacheCreate}};
    lines_.push_back(event("assistant", at, message));
    return *this;
  }
  // Prompts every `step` from `from` up to and including `to`.
  TranscriptFile& prompts(std::chrono::sys_seconds from, std::chrono::sys_seconds to, std::chrono::seconds step) {
    for (auto at = from; at <= to; at += step) prompt(at);
    return *this;
  }
  TranscriptFile& title(const std::string& text) {
    lines_.push_back({{"type", "ai-title"}, {"sessionId", session_}, {"aiTitle", text}});
    return *this;
  }
  TranscriptFile& cost(double dollars) {
    lines_.push_back({{"type", "cost-state"}, {"sessionId", session_}, {"totalCostUSD", dollars}});
    return *this;
  }
  void write() const {
    std::string folder = cwd_;
    std::replace(folder.begin(), folder.end(), '/', '-');
    const auto file = Paths::claudeProjects() / folder / (session_ + ".jsonl");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (const Json& line : lines_) out << line.dump() << '\n';
  }

 private:
  Json event(const std::string& type, std::chrono::sys_seconds at, Json message) const {
    return {{"type", type}, {"message", std::move(message)}, {"timestamp", Dates::toISO8601(at)},
            {"cwd", cwd_},  {"sessionId", session_},         {"parentUuid", "p"}};
  }

  std::string session_;
  std::string cwd_;
  std::vector<Json> lines_;
};

class HistoryHome : public ModelFixture {
 public:
  HistoryHome() {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
  }

  static std::chrono::sys_seconds local(int year, int month, int day, int hour = 0, int minute = 0) {
    return Dates::fromLocalTime(year, month, day, hour, minute);
  }
  void setNow(std::chrono::sys_seconds now) { clock = Instant(now); }
  std::string project(const std::string& name) const { return root() + "/" + name; }

  // A model whose index comes from the model's own indexing run over the transcripts written so far.
  std::unique_ptr<AppModel> makeIndexed() {
    auto model = make();
    model->history().runIndex();
    settle(*model);
    return model;
  }

  static UsageLimit limit(const std::string& key, double percent, std::chrono::sys_seconds seen,
                          std::optional<std::chrono::sys_seconds> reset = std::nullopt) {
    UsageLimit limit;
    limit.key = key;
    limit.label = UsageStore::label(key);
    limit.usedPercent = percent;
    limit.resetsAt = reset;
    limit.seenAt = seen;
    return limit;
  }
};

}  // namespace murvo::test
