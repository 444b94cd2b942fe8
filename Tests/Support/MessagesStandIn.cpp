/*
 * Runs an HTTP server on a loopback port that plays the model's side of a conversation by a fixed
 * script. The constructor registers the handlers and starts listening. Each message request is
 * parsed, held back by the set delay if it offers tools, and passed to decide(), which picks the
 * content blocks from the last user message. The answer then leaves either as one JSON message or,
 * through eventStream(), as server-sent events. Handlers run on the server's threads while the
 * test calls in from its own, so the turns, the answer count and the edited files are touched only
 * under the mutex, and the delay is atomic.
 */
#include "Support/MessagesStandIn.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "Support/LoopbackHttp.hpp"

namespace murvo::test {

namespace {

using Json = nlohmann::json;

// The text blocks of a message's content, or the content itself when it is a text.
std::string textOf(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string text;
  if (!content.is_array()) return text;
  for (const Json& block : content) {
    // The newline after each block keeps a block's last line apart from the next block, so a "RUN:
    // " or "EDIT: " line never swallows text that follows it.
    if (block.is_object() && block.value("type", "") == "text") text += block.value("text", "") + "\n";
  }
  return text;
}

bool holdsToolResult(const Json& content) {
  if (!content.is_array()) return false;
  for (const Json& block : content)
    if (block.is_object() && block.value("type", "") == "tool_result") return true;
  return false;
}

// Without a user message this gives an empty object, so decide() sees null content and an empty
// text.
Json lastUserMessage(const Json& body) {
  Json last = Json::object();
  for (const Json& message : body.value("messages", Json::array()))
    if (message.is_object() && message.value("role", "") == "user") last = message;
  return last;
}

bool offers(const Json& body, const std::string& toolName) {
  for (const Json& tool : body.value("tools", Json::array()))
    if (tool.is_object() && tool.value("name", "") == toolName) return true;
  return false;
}

// The first line of `text` that begins with `start`.
std::optional<std::string> lineStartingWith(const std::string& text, const std::string& start) {
  for (std::size_t at = 0; at < text.size();) {
    // The last line may have no newline; min() then turns npos into the text's size, and `at`
    // steps past the end, which ends the loop. For "a\nb c" and start "b": `at` 0 fails, `at` 2
    // with `end` 5 returns "b c".
    std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return std::nullopt;
}

Json text(const std::string& words) { return {{"type", "text"}, {"text", words}}; }

Json bash(int number, const std::string& command) {
  return {{"type", "tool_use"},
          {"id", "toolu_standin" + std::to_string(number)},
          {"name", "Bash"},
          {"input", {{"command", command}, {"description", "run"}}}};
}

// An edit of the file that replaces its "one" with "two".
Json edit(int number, const std::string& file) {
  return {{"type", "tool_use"},
          {"id", "toolu_standin" + std::to_string(number)},
          {"name", "Edit"},
          {"input", {{"file_path", file}, {"old_string", "one"}, {"new_string", "two"}}}};
}

// Blocks that hold a tool call go with the stop reason "tool_use", which tells the client to run
// the tool; the default ends the turn.
struct Answer {
  Json blocks = Json::array();
  std::string stopReason = "end_turn";
};

// A blank line ends an event. dump() without indentation writes a single line and escapes newlines
// inside strings, so one data field holds it all.
std::string event(const std::string& name, const Json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// The answer as the stream of events that Claude Code reads, text in word-sized pieces.
std::string eventStream(const Answer& answer, const std::string& model, const Json& usage) {
  std::string out = event("message_start", {{"type", "message_start"},
                                            {"message",
                                             {{"id", "msg_standin"},
                                              {"type", "message"},
                                              {"role", "assistant"},
                                              {"model", model},
                                              {"content", Json::array()},
                                              {"stop_reason", nullptr},
                                              {"stop_sequence", nullptr},
                                              {"usage", usage}}}});
  for (std::size_t index = 0; index < answer.blocks.size(); ++index) {
    const Json& block = answer.blocks[index];
    bool isText = block["type"] == "text";
    // A block starts empty and is filled by the deltas that follow, so neither the text nor the
    // tool's input may appear here.
    Json start =
        isText ? text("")
               : Json{{"type", "tool_use"}, {"id", block["id"]}, {"name", block["name"]}, {"input", Json::object()}};
    out += event("content_block_start", {{"type", "content_block_start"}, {"index", index}, {"content_block", start}});
    std::vector<Json> deltas;
    if (isText) {
      std::string words = block["text"];
      for (std::size_t from = 0; from < words.size();) {
        std::size_t to = words.find(' ', from);
        // The space stays with the word before it, so the joined pieces give back the exact text:
        // "Running it." becomes "Running " and "it.".
        to = to == std::string::npos ? words.size() : to + 1;
        deltas.push_back({{"type", "text_delta"}, {"text", words.substr(from, to - from)}});
        from = to;
      }
    } else {
      std::string input = block["input"].dump();
      // The input is cut in the middle, so neither half is JSON by itself and the client has to
      // join them before parsing: {"a":1} goes out as {"a and ":1}.
      deltas.push_back({{"type", "input_json_delta"}, {"partial_json", input.substr(0, input.size() / 2)}});
      deltas.push_back({{"type", "input_json_delta"}, {"partial_json", input.substr(input.size() / 2)}});
    }
    for (const Json& delta : deltas)
      out += event("content_block_delta", {{"type", "content_block_delta"}, {"index", index}, {"delta", delta}});
    out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
  }
  out += event("message_delta", {{"type", "message_delta"},
                                 {"delta", {{"stop_reason", answer.stopReason}, {"stop_sequence", nullptr}}},
                                 {"usage", {{"output_tokens", 12}}}});
  out += event("message_stop", {{"type", "message_stop"}});
  return out;
}

}  // namespace

struct MessagesStandIn::State {
  Options options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<long> delayMs{0};
  mutable std::mutex mutex;
  std::vector<Turn> turns;
  // Counts requests without tools too, so reply numbers can skip: a summary between two replies
  // leaves "Reply 1" and "Reply 3".
  int answered = 0;
  std::set<std::string> filesEdited;

  Answer decide(const Json& body) {
    Json last = lastUserMessage(body);
    Json content = last.value("content", Json());
    std::string said = textOf(content);
    // Held to the end, so that the number, the recorded turn and the entry in filesEdited belong
    // to the same request.
    std::lock_guard lock(mutex);
    int number = ++answered;
    if (!body.contains("tools") || body["tools"].empty()) return {Json::array({text("Stand-in summary.")})};
    turns.push_back({body.value("model", ""), said});
    // Claude Code sends the next line in the same message as the last tool's result, and the lines sent so again
    // with the results that follow: the file of the last one is edited, and each file once.
    static const std::regex editLine("EDIT: ([^\n]+)");
    std::string file;
    // Each match overwrites the one before, so the last line wins: "EDIT: a" followed by "EDIT: b"
    // leaves b.
    for (auto match = std::sregex_iterator(said.begin(), said.end(), editLine); match != std::sregex_iterator();
         ++match)
      file = (*match)[1];
    // insert() stands last because it marks the file as edited, which may happen only when the
    // edit is really sent. For a repeated file it reports false, and the checks below decide.
    if (offers(body, "Edit") && !file.empty() && filesEdited.insert(file).second)
      return {Json::array({text("Editing it."), edit(number, file)}), "tool_use"};
    // Comes after the edit check, since a new EDIT line can arrive together with a result, and
    // before the rest, since a RUN line repeated beside its result would otherwise start the
    // command again.
    if (holdsToolResult(content)) return {Json::array({text("The tool ran.")})};
    std::smatch run;
    auto call = [&](const std::string& command) {
      return Answer{Json::array({text("Running it."), bash(number, command)}), "tool_use"};
    };
    if (offers(body, "Bash")) {
      if (std::regex_search(said, run, std::regex("RUN: ([^\n]+)"))) return call(run[1]);
      if (said.find("# Wrap up the session") != std::string::npos) return call(options.helper + " abschluss");
      if (said.find("# Murvo status") != std::string::npos) {
        // The status command as the skill's example writes it, word for word.
        if (auto example = lineStartingWith(said, options.helper + " status ")) return call(*example);
      }
      if (said.find("TOOL") != std::string::npos) return call("ls /");
    }
    if (said.find("PROCEED") != std::string::npos)
      return {Json::array({text("Reply " + std::to_string(number) + " has a plan.\n\nDo you want to proceed?")})};
    return {Json::array({text("Reply " + std::to_string(number) + " from the stand-in.")})};
  }

  void rateLimitHeaders(httplib::Response& response) const {
    // Reset times are Unix seconds counted from the moment of the answer, so both windows always
    // end in the future.
    auto in = [](std::time_t seconds) { return std::to_string(std::time(nullptr) + seconds); };
    response.set_header("anthropic-ratelimit-unified-status", "allowed");
    response.set_header("anthropic-ratelimit-unified-reset", in(2 * 3600));
    response.set_header("anthropic-ratelimit-unified-representative-claim", "five_hour");
    response.set_header("anthropic-ratelimit-unified-5h-status", "allowed");
    response.set_header("anthropic-ratelimit-unified-5h-reset", in(2 * 3600));
    response.set_header("anthropic-ratelimit-unified-5h-utilization", options.fiveHourUse);
    response.set_header("anthropic-ratelimit-unified-7d-status", "allowed");
    response.set_header("anthropic-ratelimit-unified-7d-reset", in(3 * 86400));
    response.set_header("anthropic-ratelimit-unified-7d-utilization", options.sevenDayUse);
  }

  void messages(const httplib::Request& request, httplib::Response& response) {
    // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
    // ends in the 400 below.
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      response.status = 400;
      return;
    }
    // The wait comes before decide() takes the mutex, so turns() and other requests are not held
    // up; the turn is recorded only afterwards.
    if (body.contains("tools") && !body["tools"].empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
    Answer answer = decide(body);
    std::string model = body.value("model", "claude-standin");
    // Roughly four bytes a token, plus one so that it is never zero: a body of 400 bytes counts as
    // 101.
    Json usage = {{"input_tokens", 1 + request.body.size() / 4},
                  {"cache_creation_input_tokens", 0},
                  {"cache_read_input_tokens", 0},
                  {"output_tokens", 12}};
    rateLimitHeaders(response);
    response.set_header("request-id", "req_standin");
    if (!body.value("stream", false)) {
      Json message = {{"id", "msg_standin"},      {"type", "message"},
                      {"role", "assistant"},      {"model", model},
                      {"content", answer.blocks}, {"stop_reason", answer.stopReason},
                      {"stop_sequence", nullptr}, {"usage", usage}};
      response.set_content(message.dump(), "application/json");
      return;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(eventStream(answer, model, usage), "text/event-stream; charset=utf-8");
  }
};

MessagesStandIn::MessagesStandIn(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  auto& server = state_->server;
  server.Post("/v1/messages/count_tokens", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(Json{{"input_tokens", 1 + request.body.size() / 4}}.dump(), "application/json");
  });
  server.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
    state_->messages(request, response);
  });
  server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
    Json error = {{"type", "error"},
                  {"error", {{"type", "not_found_error"}, {"message", "no such path " + request.path}}}};
    response.set_content(error.dump(), "application/json");
  });
  // Comes last, because requests can arrive as soon as the port listens, and they need the options
  // and handlers in place.
  state_->port = listenOnLoopback(server, state_->thread, "Messages stand-in");
}

MessagesStandIn::~MessagesStandIn() {
  // Stopping comes first, or join() would wait forever on a server still listening. Joining before
  // state_ is destroyed matters too, since the handlers use it.
  state_->server.stop();
  state_->thread.join();
}

std::string MessagesStandIn::url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<MessagesStandIn::Turn> MessagesStandIn::turns() const {
  std::lock_guard lock(state_->mutex);
  return state_->turns;
}

// A request already waiting keeps the delay it read; the new one holds for those that come after.
void MessagesStandIn::setDelay(std::chrono::milliseconds delay) { state_->delayMs = delay.count(); }

}  // namespace murvo::test
