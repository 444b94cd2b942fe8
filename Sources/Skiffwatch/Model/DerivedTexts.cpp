/*
 * Turns project items, usage snapshots and start profiles into the short labels, counts and
 * filtered lists shown to the user. No state is kept between calls, so a caller asks again after
 * its data changed. A project's displayState and its sessions decide the summary and the hint, the
 * profile functions combine fixed names with model and effort, and both searches trim the query
 * before they match. Texts passed through L carry the German wording first and the English second.
 */
#include "Skiffwatch/Model/DerivedTexts.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

namespace {

// The fixed name of a built-in profile.
std::optional<std::string> builtInBase(std::string_view id) {
  if (id == "fast") return L("Schnell", "Fast");
  if (id == "standard") return "Standard";
  if (id == "strong") return L("Stark", "Strong");
  return std::nullopt;
}

std::string likeClaudeCode() { return L("Wie Claude Code", "Like Claude Code"); }

// Splits at the space character only; tabs and line breaks stay inside a word. Leading, trailing
// and repeated spaces give no empty words, and a blank text gives an empty list.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so clear() makes it empty before the next
      // word starts.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Returns pointers into the item instead of copies, so the result may be used only while the item
// lives unchanged.
std::vector<const std::string*> searchableTexts(const ProjectItem& item) {
  std::vector<const std::string*> texts{&item.name};
  const auto& status = item.status;
  if (status) {
    for (const auto* text : {&status->title, &status->waitingFor, &status->userAction})
      if (*text) texts.push_back(&**text);
  }
  // The fallback steps stand in only when the status is missing or lists no next steps; the two
  // lists are never mixed.
  const auto& steps = status && !status->nextSteps.empty() ? status->nextSteps : item.fallbackSteps;
  for (const std::string& step : steps) texts.push_back(&step);
  return texts;
}

}  // namespace

// Counts projects, not sessions. Three projects with sessions, one of them waiting, plus two
// without sessions, one of those waitingExternal, give active 3, waiting 1 and paused 1, so "2
// working · 1 waiting for you · 1 paused".
std::string summaryText(const std::vector<ProjectItem>& items) {
  int active = 0, waiting = 0, paused = 0;
  for (const ProjectItem& item : items) {
    // A project without a session that waits for others is not paused: the strip and the panel show it apart.
    if (item.sessions.empty()) {
      if (item.displayState() != DisplayState::waitingExternal) ++paused;
      continue;
    }
    ++active;
    // Relies on the order of DisplayState: the states declared before working count as waiting for
    // the user, so adding or moving a state in that enum can change this count.
    if (item.displayState() < DisplayState::working) ++waiting;
  }
  // German verbs agree with the count: "1 arbeitet", "2 arbeiten".
  auto count = [](int n, const char* deOne, const char* deMany, const char* en) {
    return std::to_string(n) + " " + L(n == 1 ? deOne : deMany, en);
  };
  std::vector<std::string> parts;
  if (active - waiting >= 1) parts.push_back(count(active - waiting, "arbeitet", "arbeiten", "working"));
  if (waiting > 0) parts.push_back(count(waiting, "wartet auf dich", "warten auf dich", "waiting for you"));
  if (paused > 0) parts.push_back(std::to_string(paused) + " " + L("pausiert", "paused"));
  // Also reached when the list holds only waitingExternal projects without sessions, since those
  // enter none of the counts.
  if (parts.empty()) return L("Keine aktiven Projekte", "No active projects");
  std::string text = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) text += " \u00b7 " + parts[i];
  return text;
}

// Counts sessions, so a project with two waiting sessions adds two here but at most one to
// summaryText.
int attentionCount(const std::vector<ProjectItem>& items) {
  int count = 0;
  for (const ProjectItem& item : items)
    for (const SessionItem& session : item.sessions)
      if (session.state != LiveState::working) ++count;
  return count;
}

std::string userLabel(const std::optional<std::string>& configured, const std::optional<std::string>& fullName,
                      const std::string& loginName) {
  if (configured) {
    std::string trimmed = Text::trimWhitespace(*configured);
    if (!trimmed.empty()) return Text::uppercased(trimmed);
  }
  // A full name that is missing or only spaces yields no words, and the login name takes over.
  auto pieces = words(fullName.value_or(""));
  return Text::uppercased(pieces.empty() ? loginName : pieces.front());
}

bool asksQuestion(const ProjectItem& item) {
  return std::any_of(item.sessions.begin(), item.sessions.end(), [](const SessionItem& session) {
    return session.state == LiveState::waiting && session.question;
  });
}

std::optional<std::string> userHint(const ProjectItem& item, ReplyHere reply) {
  // The order of the checks sets the priority: an action written in the status wins even over a
  // pending approval.
  if (item.status && item.status->userAction) return item.status->userAction;
  if (item.displayState() == DisplayState::permission && reply == ReplyHere::absent)
    return L("Freigabe im Terminal erteilen", "Grant the approval in Terminal");
  if (item.displayState() == DisplayState::permission)
    return L("Freigabe im Terminal erteilen \u2013 oder hier mit \u201E1\u201C antworten",
             "Grant the approval in Terminal \u2013 or reply \u201C1\u201D here");
  // The hints below ask for something in a running session, so a project without one gets none.
  if (item.sessions.empty()) return std::nullopt;
  if (asksQuestion(item))
    return L("Claude Code stellt im Terminal eine Frage \u2013 dort beantworten",
             "Claude Code asks a question in Terminal \u2013 answer it there");
  if (!item.status) return L("/murvo aufrufen, damit hier ein Status steht", "Run /murvo so a status shows up here");
  return std::nullopt;
}

std::vector<UsageLimit> visibleUsage(const std::optional<UsageSnapshot>& usage,
                                     const std::vector<std::string>& hiddenKeys) {
  if (!usage) return {};
  std::vector<UsageLimit> limits = usage->sortedLimits();
  std::erase_if(limits, [&](const UsageLimit& limit) {
    return std::find(hiddenKeys.begin(), hiddenKeys.end(), limit.key) != hiddenKeys.end();
  });
  return limits;
}

std::string effortTitle(std::string_view effort) {
  if (effort == "low") return L("niedrig", "low");
  if (effort == "medium") return L("mittel", "medium");
  if (effort == "high") return L("hoch", "high");
  if (effort == "xhigh") return L("sehr hoch", "very high");
  if (effort == "max") return L("maximal", "max");
  return L("Standard", "Default");
}

// Only a space, tab or line feed starts a new word: "big-MODEL two" becomes "Big-model Two".
std::string capitalizedWords(std::string_view text) {
  std::string out;
  bool wordStart = true;
  for (const std::string& character : Text::characters(text)) {
    bool blank = character == " " || character == "\t" || character == "\n";
    out += blank ? character : wordStart ? Text::uppercased(character) : Text::lowercased(character);
    wordStart = blank;
  }
  return out;
}

std::string profileTitle(const std::optional<StartProfile>& profile) {
  if (!profile) return likeClaudeCode();
  if (profile->name && !profile->name->empty()) return *profile->name;
  std::vector<std::string> parts;
  if (!profile->model.empty()) parts.push_back(capitalizedWords(profile->model));
  if (!profile->effort.empty()) parts.push_back(effortTitle(profile->effort));
  std::string detail = parts.empty() ? "" : parts.size() == 1 ? parts[0] : parts[0] + " \u00b7 " + parts[1];
  // With id "fast", model "abc" and effort "low", detail is "Abc · low" and the title "Fast · Abc
  // · low".
  if (auto base = builtInBase(profile->id)) return detail.empty() ? *base : *base + " \u00b7 " + detail;
  return detail.empty() ? likeClaudeCode() : detail;
}

std::string profileShortName(const StartProfile& profile) {
  if (auto base = builtInBase(profile.id)) return *base;
  return profile.model.empty() ? likeClaudeCode() : capitalizedWords(profile.model);
}

// With A and B chosen and only B attached, the result is B. With neither attached,
// defaultSelection is returned as given, without a check against attachedIds.
std::set<std::string> arrangeSelection(const std::vector<std::string>& chosen,
                                       const std::vector<std::string>& attachedIds,
                                       const std::set<std::string>& defaultSelection) {
  std::set<std::string> selection;
  for (const std::string& key : chosen)
    if (std::find(attachedIds.begin(), attachedIds.end(), key) != attachedIds.end()) selection.insert(key);
  return selection.empty() ? defaultSelection : selection;
}

std::vector<ProjectItem> searchItems(const std::vector<ProjectItem>& items, std::string_view query) {
  std::string needle = Text::trimWhitespace(query);
  if (needle.empty()) return {};
  std::vector<ProjectItem> found;
  for (const ProjectItem& item : items) {
    auto texts = searchableTexts(item);
    // One matching text is enough, so a project is added once however many of its texts match.
    if (std::any_of(texts.begin(), texts.end(),
                    [&](const std::string* text) { return Text::containsCaseInsensitive(*text, needle); }))
      found.push_back(item);
  }
  return found;
}

std::vector<ProjectRef> searchFolders(const std::vector<ProjectRef>& folders, const std::vector<ProjectItem>& items,
                                      std::string_view query) {
  std::string needle = Text::trimWhitespace(query);
  if (needle.empty()) return {};
  std::set<std::string> projectPaths;
  for (const ProjectItem& item : items) projectPaths.insert(item.path);
  std::vector<ProjectRef> found;
  for (const ProjectRef& folder : folders)
    if (!projectPaths.count(folder.path) && Text::containsCaseInsensitive(folder.name, needle)) found.push_back(folder);
  return found;
}

// A server project's path is reduced to its path on that server before the key is made; a local
// path is used unchanged.
std::string inboxKey(const ProjectItem& item) {
  auto remote = RemotePath::split(item.path);
  return ProjectRef{item.name, remote ? remote->path : item.path}.key();
}

std::vector<std::string> doneEntries(const std::optional<ProjectStatus>& status, std::string_view dayKey) {
  std::vector<std::string> texts;
  if (!status) return texts;
  for (const DoneEntry& entry : status->done)
    if (TranscriptIndex::dayKey(entry.date) == dayKey) texts.push_back(entry.text);
  return texts;
}

int claudeTerminalCount(const std::vector<ProjectItem>& items) {
  int count = 0;
  for (const ProjectItem& item : items)
    for (const SessionItem& session : item.sessions)
      if (session.tty) ++count;
  return count;
}

}  // namespace murvo
