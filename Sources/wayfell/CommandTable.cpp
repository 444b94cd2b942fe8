/*
 * Turns the first process argument into a command and the command's result into the exit status.
 * One constant table pairs the accepted spellings with a handler, and the dispatcher hands the
 * handler the arguments after the word, so a handler never sees its own name. The list of command
 * names is read from the same table, so an entry added there is both runnable and listed.
 */
#include "wayfell/CommandTable.hpp"

#include "WayfellCore/Brand.hpp"
#include "wayfell/DevCommands.hpp"
#include "wayfell/Feed/Feed.hpp"
#include "wayfell/HelpText.hpp"
#include "wayfell/Hook.hpp"
#include "wayfell/InstallCommands.hpp"
#include "wayfell/NoteCommands.hpp"
#include "wayfell/PhoneLink/RelayAgent.hpp"
#include "wayfell/PhoneLink/RelayDebugPhone.hpp"
#include "wayfell/PhoneLink/RelayPair.hpp"
#include "wayfell/StatusCommands.hpp"
#include "wayfell/Statusline.hpp"
#include "wayfell/TodoCommands.hpp"

namespace murvo::helper {

namespace {

int runVersion() {
  printLine(Brand::version);
  return exitOK;
}

using Handler = int (*)(const Args&);

// The handler is a plain function pointer, so an entry's lambda must capture nothing. Lambdas
// adapt functions of another shape, such as those without a status to return.
struct Command {
  Words words;
  Handler handler;
};

// Compared in this order; the first exact match runs. The entry point ends hook, show and statusline with 0.
constexpr Command commandTable[] = {
    {{"hook"},
     [](const Args&) {
       runHook();
       return exitOK;
     }},
    {{"status"}, runStatus},
    {{"show"},
     [](const Args& a) {
       runShow(a);
       return exitOK;
     }},
    {{"abschluss", "wrap-up-done"}, runWrapUpDone},
    {{"statusline"},
     [](const Args& a) {
       runStatusline(a);
       return exitOK;
     }},
    {{"inbox"}, runInbox},
    {{"todo", "todos"}, runTodo},
    {{"report", "bericht"}, runReport},
    {{"job", "jobs", "lauf"}, runJob},
    {{"index", "debug-index"},
     [](const Args&) {
       runDebugIndex();
       return exitOK;
     }},
    {{"debug-git"},
     [](const Args& a) {
       runDebugGit(a);
       return exitOK;
     }},
    {{"debug-console-send"}, WindowsConsole::main},
    {{"debug-console-read"}, WindowsConsole::readMain},
    {{"debug-console-key"}, WindowsConsole::keyMain},
    {{"install"}, runInstall},
    {{"feed"}, [](const Args&) -> int { Feed::run(); }},
    {{"version", "--version"}, [](const Args&) { return runVersion(); }},
    {{"uninstall"}, [](const Args&) { return runUninstall(); }},
    {{"setup"}, runSetup},
    {{"agent"}, RelayAgent::main},
    {{"pair"}, RelayPair::main},
    {{"debug-phone"}, RelayDebugPhone::main},
};

}  // namespace

int runMain(const Args& args) {
  // Without arguments the word stays empty, matches no entry and falls through to the help text.
  std::string_view word = args.empty() ? std::string_view() : std::string_view(args.front());
  Args rest = args.empty() ? Args() : Args(args.begin() + 1, args.end());
  for (const auto& command : commandTable)
    if (isOneOf(word, command.words)) return command.handler(rest);
  printLine(helpText());
  // An unknown word prints the same help but returns 2; so does an empty first argument, since
  // `args` itself isn't empty then.
  bool askedForHelp = args.empty() || word == "help" || word == "--help";
  return askedForHelp ? exitOK : exitUsage;
}

std::vector<std::string_view> commandNames() {
  std::vector<std::string_view> names;
  for (const auto& command : commandTable) names.push_back(command.words.front());
  return names;
}

}  // namespace murvo::helper
