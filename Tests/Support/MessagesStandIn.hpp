#pragma once
// A stand-in of the Messages API on 127.0.0.1 (a free port) that the real Claude Code talks to in the tests, with
// replies streamed as server-sent events and the subscription's rate-limit headers. What it answers depends on
// the last user turn of a request that offers tools (the conversation's main loop):
//   - after a tool result: a short text;
//   - "RUN: <command>": a Bash call of that command;
//   - "EDIT: <file>": once for each file, an Edit call replacing "one" with "two" in it, which needs the user's
//     permission;
//   - the wrap-up skill (its heading "# Wrap up the session"): a Bash call of "<helper> abschluss";
//   - the status skill (its heading "# Murvo status"): a Bash call of the status command its example shows;
//   - the word TOOL: a Bash call of "ls /", which needs the user's permission;
//   - the word PROCEED: an answer that ends by asking "Do you want to proceed?", as Claude Code's own question does;
//   - anything else: "Reply <n> from the stand-in.".
// A request without tools (a title, a summary, a compaction) gets "Stand-in summary.". Token counts answer with a
// rough count; every other path answers 404.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace murvo::test {

class MessagesStandIn {
 public:
  struct Options {
    std::string helper = "murvo";       // the helper's command in the skills' Bash calls
    std::string fiveHourUse = "0.237";  // the rate-limit headers' utilisations
    std::string sevenDayUse = "0.41";
  };
  // One request of the conversation's main loop as it came.
  struct Turn {
    std::string model;
    std::string userText;  // the text of its last user message
  };

  explicit MessagesStandIn(Options options);
  ~MessagesStandIn();
  MessagesStandIn(const MessagesStandIn&) = delete;
  MessagesStandIn& operator=(const MessagesStandIn&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  std::vector<Turn> turns() const;
  // Main-loop answers wait this long before they start, so that the session is seen working.
  void setDelay(std::chrono::milliseconds delay);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murvo::test
