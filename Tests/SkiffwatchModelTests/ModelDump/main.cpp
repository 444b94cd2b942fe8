// Developer tool for end-to-end tests: loads the home named by WAYFELL_HOME into the application's model,
// runs its first ticks and prints the project list, the summary and the counts as one JSON object.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <QCoreApplication>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;

namespace {

// Each pass sleeps until an event arrives and then asks again, so the end of background work has
// to reach this thread as an event.
void waitForBackgroundWork(const AppModel& model) {
  while (model.hasPendingWork()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// `tty` and `server` appear only when the session has them; a reader must treat a missing key as
// "none", as no null is written.
Json sessionJSON(const SessionItem& session) {
  Json json = {{"id", session.id}, {"state", std::string(rawValue(session.state))}};
  if (session.tty) json["tty"] = *session.tty;
  if (session.server) json["server"] = *session.server;
  return json;
}

Json itemJSON(const ProjectItem& item) {
  Json sessions = Json::array();
  for (const SessionItem& session : item.sessions) sessions.push_back(sessionJSON(session));
  return {{"id", item.id},
          {"name", item.name},
          {"displayState", static_cast<int>(item.displayState())},
          {"displayLabel", label(item.displayState())},
          {"sessions", sessions}};
}

// `byDisplayState` lists only labels that occur, and its numbers add up to `items`. For example,
// two projects with one label and three sessions between them give items 2, sessions 3 and that
// label 2.
Json dump(const AppModel& model) {
  Json items = Json::array();
  std::map<std::string, int> byState;
  int sessions = 0;
  for (const ProjectItem& item : model.projects().items()) {
    items.push_back(itemJSON(item));
    byState[label(item.displayState())] += 1;
    sessions += static_cast<int>(item.sessions.size());
  }
  return {{"items", items},
          {"summary", model.projects().summary()},
          {"counts",
           {{"items", model.projects().items().size()},
            {"sessions", sessions},
            {"attention", model.projects().attentionCount()},
            {"byDisplayState", byState}}},
          {"tickCount", model.tickCount()}};
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 2;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A trailing `--ticks` without a number fails this test and ends in the usage message with
    // exit code 2.
    if (arg == "--ticks" && i + 1 < argc) {
      ticks = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: dump-model [--ticks N]   (reads the home named by WAYFELL_HOME)\n";
      return 2;
    }
  }
  // Must exist before the model, whose background results are delivered through its event loop.
  QCoreApplication app(argc, argv);
  AppModel::Options options;
  // With the timers off, only the loop below ticks the model, so the output depends on N and not
  // on how long the run takes.
  options.startTimers = false;
  // Preferences of the loaded home, never the developer's own.
  options.preferencesFile = QString::fromStdString((Paths::home() / "dump-model.ini").string());
  // Log lines go to stderr so that stdout holds nothing but the JSON.
  options.log = [](const std::string& line) { std::cerr << line << "\n"; };
  AppModel model(std::move(options));
  // Lets the work begun by the constructor finish before the first tick; the wait in the loop
  // likewise keeps one tick's work from running into the next.
  waitForBackgroundWork(model);
  for (int i = 0; i < ticks; ++i) {
    model.tick();
    waitForBackgroundWork(model);
  }
  std::cout << dump(model).dump(2) << "\n";
  return 0;
}
