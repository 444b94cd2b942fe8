// Terminal tab titles: each local session's state as a marked prefix of its tab's title.
#include "Skiffwatch/Model/TabTitles.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::TabTitles {

namespace {

// Each entry is one whole character in UTF-8 and is compared as a whole, so callers pass the first
// character of a title, not its first byte.
constexpr std::string_view claudeTitleSymbols[] = {"\u2733", "\u25D0", "\u25D3", "\u25D1", "\u25D2", "\u00B7",
                                                   "\u273B", "\u273D", "\u2736", "\u2722", "\u2802", "\u2810"};

// With the second marker, project "web" and state "needs approval" this gives "🔴 web · needs
// approval".
std::string prefixOf(std::string_view mark, const std::string& project, const std::string& state) {
  return std::string(mark) + " " + project + " \u00B7 " + state;
}

// Tests the Unicode category, so letters, combining marks and numbers of every script count, not
// just ASCII.
bool isLetterOrDigit(char32_t c) {
  auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

// The result is keyed by terminal device, so when two sessions share one, the later in the list
// decides what the tab shows.
Plan plan(const std::vector<ProjectItem>& items, bool titleControlInstalled) {
  Plan result;
  for (const ProjectItem& project : items) {
    std::optional<std::string> title;
    // The status's title is used only with the title control installed; otherwise it stays empty
    // and changes() builds on the tab's own title.
    if (titleControlInstalled && project.status) title = project.status->title;
    for (const SessionItem& session : project.sessions) {
      if (session.server || !session.tty) continue;
      switch (session.state) {
        case LiveState::permission:
          result[*session.tty] = {prefixOf(markers[1], project.name, L("braucht Freigabe", "needs approval")), title};
          break;
        case LiveState::waiting:
        case LiveState::ended:
          result[*session.tty] = {prefixOf(markers[0], project.name, L("wartet auf dich", "waiting for you")), title};
          break;
        case LiveState::working:
          // Without the title control a working session gets no entry, so a mark it carried before
          // turns up in marksToTakeBack.
          if (titleControlInstalled)
            result[*session.tty] = {prefixOf(markers[2], project.name, L("arbeitet", "working")), title, true};
          break;
      }
    }
  }
  return result;
}

bool isClaudeTitleSymbol(std::string_view character) {
  return std::find(std::begin(claudeTitleSymbols), std::end(claudeTitleSymbols), character) !=
         std::end(claudeTitleSymbols);
}

// Example: prefix "🟢 web · working" and current "🔴 web · needs approval — ✳ Fix login". The old
// mark is recognised and the text up to the separator cut, the leading symbol dropped, and "🟢 web
// · working — Fix login" comes back.
std::string compose(const std::string& prefix, const std::string& current) {
  std::string rest = current;
  bool ours = std::any_of(std::begin(markers), std::end(markers),
                          [&](std::string_view mark) { return current.starts_with(mark); });
  if (ours) {
    auto at = current.find(separator);
    // A marked title without a separator was a bare prefix, so nothing of it is kept.
    rest = at == std::string::npos ? "" : current.substr(at + separator.size());
  }
  // Repaired before the conversion to UTF-32, since a title may hold broken UTF-8.
  rest = Text::trimWhitespace(Text::repairUTF8(rest));
  auto scalars = Text::toUTF32(rest);
  if (!scalars.empty() && !isLetterOrDigit(scalars.front())) {
    // Cuts the whole first character, which may be several bytes long, so no partial UTF-8
    // sequence is left.
    auto characters = Text::characters(rest);
    rest = Text::trimWhitespace(rest.substr(characters.front().size()));
  }
  // The bare program name says nothing about the session, so the prefix stands alone.
  if (rest.empty() || rest == "Claude Code") return prefix;
  return prefix + std::string(separator) + rest;
}

std::map<std::string, std::string> changes(const Plan& plan, const std::map<std::string, std::string>& current) {
  std::map<std::string, std::string> titles;
  for (const auto& [tty, planned] : plan) {
    auto shown = current.find(tty);
    if (shown == current.end()) continue;
    const std::string& now = shown->second;
    // A title starting with one of Claude Code's own symbols already shows that it works, so the
    // tab is left alone. The empty test must come first, as front() needs a character.
    if (planned.working && !now.empty() && isClaudeTitleSymbol(Text::characters(now).front())) continue;
    std::string next =
        planned.title ? planned.prefix + std::string(separator) + *planned.title : compose(planned.prefix, now);
    // Cleaned before the comparison, so a title is compared in the form in which it would be
    // written.
    next = Text::withoutControls(next);
    if (next != now) titles[tty] = std::move(next);
  }
  return titles;
}

// With a and b marked and a plan for b and c, only a is returned.
std::set<std::string> marksToTakeBack(const Plan& plan, const std::set<std::string>& marked) {
  std::set<std::string> gone;
  for (const std::string& tty : marked)
    if (!plan.count(tty)) gone.insert(tty);
  return gone;
}

PassEnd run(const Plan& plan, const std::set<std::string>& takeBack, TerminalController& terminal) {
  auto current = terminal.tabTitles();
  // Both ends return before any title is written; without the current titles there is nothing to
  // compare the plan with.
  if (current.error) return current.error->kind == TerminalError::Kind::refused ? PassEnd::refused : PassEnd::failed;
  terminal.setTitles(changes(plan, current.value));
  if (terminal.restoreTitles(takeBack)) return PassEnd::failed;
  return PassEnd::done;
}

}  // namespace murvo::TabTitles
