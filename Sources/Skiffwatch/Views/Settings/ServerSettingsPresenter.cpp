/*
 * Turns what the hub knows of a server into the text, colour and button of its row, and what the
 * user types into a host or a list of folders. Nothing is kept between calls, so a caller asks
 * again after each change of the hub or the configuration.
 */
#include "Skiffwatch/Views/Settings/ServerSettingsPresenter.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::ServerSettings {

namespace {

// Decodes to code points first, so that blanks beyond ASCII count as well; control characters and
// DEL are refused along with them.
bool holdsWhiteSpace(std::string_view text) {
  for (char32_t scalar : Text::toUTF32(text))
    if (Text::isWhitespace(scalar) || Text::isNewline(scalar) || scalar < 0x20 || scalar == 0x7f) return true;
  return false;
}

// The format strings are picked by language at run time, so the compiler can't check them: both
// languages need the same number of placeholders, or formatting throws.
std::string connectedText(const FeedHello& hello) {
  std::string text = fmt::format(
      fmt::runtime(L("Verbunden \u00b7 {} \u00b7 murvo {} \u00b7 {}", "Connected \u00b7 {} \u00b7 murvo {} \u00b7 {}")),
      hello.hostName, hello.murvoVersion,
      hello.tmux ? L("mit tmux", "with tmux") : L("ohne tmux \u2013 nur Anzeige", "without tmux \u2013 view only"));
  if (hello.murvoVersion != Brand::version)
    text += "\n" + fmt::format(fmt::runtime(L("murvo auf dem Server ist {} \u2013 bitte aktualisieren",
                                              "murvo on the server is {} \u2013 please update")),
                               hello.murvoVersion);
  return text;
}

StatusTone tone(const ServerLinkStatus& status, const FeedHello* hello) {
  using Kind = ServerLinkStatus::Kind;
  switch (status.kind) {
    case Kind::off:
    case Kind::connecting:
      return StatusTone::secondary;
    case Kind::connected:
      // A connected server without a hello counts as green, since there is nothing yet to warn of.
      // Another version or a missing tmux turns it orange.
      return hello && (hello->murvoVersion != Brand::version || !hello->tmux) ? StatusTone::orange : StatusTone::green;
    default:
      return StatusTone::orange;
  }
}

}  // namespace

std::optional<std::string> hostToAdd(std::string_view typed) {
  // Trimming comes first, so " -x" can't slip past the check of the first character.
  std::string host = Text::trimWhitespace(typed);
  if (host.empty() || host.starts_with('-') || holdsWhiteSpace(host)) return std::nullopt;
  return host;
}

// Looser than hostToAdd(): "a b" enables the button, yet adding it is refused.
bool canAdd(std::string_view typed) { return !Text::trimWhitespace(typed).empty(); }

std::vector<std::string> roots(std::string_view typed) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // "~/a, ,b" has 7 characters: commas at 3 and 5 give "~/a" and a blank piece that is dropped,
  // then no comma is found, the end 7 stands in and gives "b"; start becomes 8 and the loop ends.
  // The `<=` lets an empty text or a trailing comma run one last, empty piece.
  while (start <= typed.size()) {
    std::size_t comma = std::min(typed.find(',', start), typed.size());
    std::string piece = Text::trimWhitespace(typed.substr(start, comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

// Does not look for an equal host, so adding one twice appends two entries.
void addServer(WayfellConfig& config, const std::string& host) {
  config.servers.push_back(ServerConfig::create(host, ""));
}

void removeServer(WayfellConfig& config, const std::string& id) {
  std::erase_if(config.servers, [&](const ServerConfig& server) { return server.id == id; });
}

RowLook rowLook(const RemoteHub& hub, const ServerConfig& server) {
  RowLook look;
  look.status = hub.statusOf(server.id);
  auto hello = hub.hellos().find(server.id);
  const FeedHello* shownHello = hello == hub.hellos().end() ? nullptr : &hello->second;
  // A server that has sent a hello keeps "Update" while it is offline; only a missing helper
  // brings "Set up" back.
  look.needsSetup = look.status.kind == ServerLinkStatus::Kind::notInstalled || !shownHello;
  look.setupRunning = hub.setupRunning().count(server.id) > 0;
  look.buttonTitle = look.needsSetup ? L("Einrichten", "Set up") : L("Aktualisieren", "Update");
  // An old hello may outlive its connection, so its details are shown only while the link is up.
  look.statusText = look.status.isConnected() && shownHello ? connectedText(*shownHello) : linkStatusText(look.status);
  look.tone = tone(look.status, shownHello);
  if (auto log = hub.setupLog().find(server.id); log != hub.setupLog().end()) look.log = log->second;
  return look;
}

ThemeColor toneColor(StatusTone tone) {
  switch (tone) {
    case StatusTone::green:
      return &Theme::green;
    case StatusTone::orange:
      return &Theme::orange;
    case StatusTone::secondary:
      break;
  }
  return &Theme::fg2;
}

}  // namespace murvo::ServerSettings
