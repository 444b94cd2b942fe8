#pragma once
// What the model hands its parts so that they reach the sessions, the terminal and the background queues without
// knowing the model: typing a command, calling the terminal in turn, and running work off the main thread.
#include <functional>
#include <optional>
#include <string>

#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

// How a typed command ended: nothing when the text was handed on, else what went wrong as the user reads it.
using CommandDone = std::function<void(const std::optional<std::string>& problem)>;
// Types a slash command into a session that still runs; what went wrong otherwise (also told through `done`).
using TypeCommand =
    std::function<std::optional<std::string>(const std::string& command, const SessionItem& session, CommandDone done)>;
// Runs `work` on one of the model's queues, then `back` on the main thread with whether the work ran to its end.
using RunInBackground = std::function<void(std::function<void()> work, std::function<void(bool finished)> back)>;

using TerminalCall = std::function<std::optional<TerminalError>(TerminalController&)>;
using TerminalAnswer = std::function<void(const std::optional<TerminalError>& error)>;

// The terminal as the model's parts reach it.
struct TerminalAccess {
  // Why no terminal can be driven now (demo mode, no backend); none when one can.
  std::function<std::optional<std::string>()> missing;
  // Runs `call` on the terminal queue, then `answer` on the main thread with the call's error; a call that could not
  // run answers with a failure. `run` is for what the user asked for: it goes before the background scans waiting.
  std::function<void(TerminalCall call, TerminalAnswer answer)> run;
  // The same for background work (tab titles): after every call asked for before it.
  std::function<void(TerminalCall call, TerminalAnswer answer)> scan;
  // What a failed terminal call means for the user.
  std::function<std::string(const TerminalError& error)> problem;
};

}  // namespace murvo
