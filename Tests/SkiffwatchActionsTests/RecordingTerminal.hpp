#pragma once
// A terminal backend that records what the model asks of it and answers as the test says. Its tabs show Claude
// Code waiting at its prompt with the lines typed so far, unless the test gives a tab a screen of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/TerminalController.hpp"

namespace murvo::test {

struct RecordingTerminal : TerminalController {
  struct Log {
    std::vector<std::pair<std::string, std::string>> typed;  // device, text
    std::vector<std::string> focused;
    std::vector<std::string> opened;  // command lines
    std::vector<std::string> closedTabs;
    std::vector<std::vector<Placement>> placements;
    std::vector<std::vector<int>> closedWindows;
    std::map<std::string, TerminalError> failing;  // device to the error its calls give
    std::vector<IdleWindow> idle;
    std::optional<TerminalError> boundsError;
    std::string openedTTY = "/dev/pts/77";
    std::map<std::string, std::uint64_t> tabsOpened;  // device to when its tab was opened; 1 when not listed
    std::map<std::string, std::string> titles;        // every tab's title; `setTitles` changes them
    std::optional<TerminalError> titlesError;         // the title scan's answer
    int titleScans = 0;
    std::vector<std::map<std::string, std::string>> titleWrites;
    std::vector<std::set<std::string>> titleRestores;  // the devices of each call that gives tabs their titles back
    // Device to what its tab shows, one screen after the other: each typing or key press there moves on to the
    // next (the last one stays).
    std::map<std::string, std::vector<std::string>> screens;
    std::vector<std::pair<std::string, std::string>> pressed;  // device, keys
    std::function<void()> onPress;                             // what the program does on a key press
    std::function<void()> onType;                              // what happens as a text is typed
  };
  explicit RecordingTerminal(Log& log) : log(log) {}
  Log& log;

  std::optional<TerminalError> failure(const std::string& tty) const {
    auto found = log.failing.find(tty);
    if (found == log.failing.end()) return std::nullopt;
    return found->second;
  }
  TerminalResult<std::string> open(const std::string& command, const std::optional<std::string>& folder,
                                   const std::string&) override {
    log.opened.push_back(folder ? *folder + " $ " + command : command);
    return {log.openedTTY, std::nullopt};
  }
  TerminalResult<std::map<std::string, std::string>> tabTitles() override {
    ++log.titleScans;
    if (log.titlesError) return {{}, log.titlesError};
    return {log.titles, std::nullopt};
  }
  std::optional<TerminalError> setTitles(const std::map<std::string, std::string>& titles) override {
    if (titles.empty()) return std::nullopt;
    log.titleWrites.push_back(titles);
    for (const auto& [tty, title] : titles)
      if (log.titles.count(tty)) log.titles[tty] = title;
    return std::nullopt;
  }
  std::optional<TerminalError> restoreTitles(const std::set<std::string>& ttys) override {
    if (!ttys.empty()) log.titleRestores.push_back(ttys);
    return std::nullopt;
  }
  TerminalResult<std::vector<RawWindow>> readWindowLayout() override { return {}; }
  TerminalResult<std::vector<IdleWindow>> idleWindows() override { return {log.idle, std::nullopt}; }
  std::optional<TerminalError> closeWindows(const std::vector<int>& ids) override {
    log.closedWindows.push_back(ids);
    return std::nullopt;
  }
  TerminalResult<int> setBounds(const std::vector<Placement>& placements) override {
    log.placements.push_back(placements);
    if (log.boundsError) return {0, log.boundsError};
    return {static_cast<int>(placements.size()), std::nullopt};
  }
  std::optional<TerminalError> focus(const std::string& tty) override {
    log.focused.push_back(tty);
    return failure(tty);
  }
  std::optional<TerminalError> type(const std::string& tty, const std::string& text) override {
    if (auto error = failure(tty)) return error;
    log.typed.emplace_back(tty, text);
    if (log.onType) log.onType();
    nextScreen(tty);
    return std::nullopt;
  }
  std::optional<TerminalError> press(const std::string& tty, const std::string& keys) override {
    if (auto error = failure(tty)) return error;
    log.pressed.emplace_back(tty, keys);
    if (log.onPress) log.onPress();
    nextScreen(tty);
    return std::nullopt;
  }
  void nextScreen(const std::string& tty) {
    auto shown = log.screens.find(tty);
    if (shown != log.screens.end() && shown->second.size() > 1) shown->second.erase(shown->second.begin());
  }
  TerminalResult<std::string> screen(const std::string& tty) override {
    if (auto error = failure(tty)) return {{}, error};
    if (log.screens.count(tty)) return {log.screens[tty].front(), std::nullopt};
    std::string shown;
    for (const auto& [device, text] : log.typed) {
      if (device != tty) continue;
      shown += "\u276F " + text + "\n";
      if (text == "/model sonnet")
        shown += "  \u23BF  Set model to Sonnet 5.5 and saved as your default for new sessions\n";
    }
    const std::string rule = "\u2500\u2500\u2500\u2500\u2500\u2500\n";
    return {shown + rule + "\u276F \n" + rule + "  ? for shortcuts\n", std::nullopt};
  }
  TerminalResult<ScreenWithHistory> screenWithHistory(const std::string& tty) override {
    auto shown = screen(tty);
    return {{"", std::move(shown.value)}, shown.error};
  }
  std::optional<TerminalError> closeTab(const std::string& tty, std::uint64_t) override {
    log.closedTabs.push_back(tty);
    return failure(tty);
  }
  TerminalResult<std::uint64_t> tabOpened(const std::string& tty) override {
    if (auto failed = failure(tty)) return {0, failed};
    auto opened = log.tabsOpened.find(tty);
    return {opened == log.tabsOpened.end() ? 1 : opened->second, std::nullopt};
  }
};

}  // namespace murvo::test
