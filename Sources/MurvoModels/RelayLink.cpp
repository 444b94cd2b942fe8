#include "MurvoModels/RelayLink.hpp"

#include <utility>
#include <vector>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"

namespace murvo {
namespace {

constexpr std::string_view scheme = "murvo";
constexpr std::string_view host = "pair";
// The machine key must have exactly this many bytes after decoding, whereas the secret only has a
// lower bound.
constexpr std::size_t keyLength = 32;
constexpr std::size_t minimumSecretLength = 16;

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Characters a query item keeps as they are: the query's allowed set less "&" and "=", which separate items.
bool keptInQueryItem(unsigned char c) {
  return isUnreserved(c) || std::string_view("!$'()*+,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters that may appear in a URL text at all (after percent-escapes are taken apart).
bool allowedInURL(unsigned char c) {
  return keptInQueryItem(c) || std::string_view("&=#[]%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte, so a UTF-8 "ä" becomes "%C3%A4". "%", "&" and "=" are escaped too, which
// lets a name contain them without splitting the query. The unsigned type keeps the shifted digit
// index between 0 and 15.
std::string encodeQueryItem(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (keptInQueryItem(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0f]);
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a "+" stays a "+". None for a broken escape.
std::optional<std::string> decodeComponent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must exist: "%41" has length 3 and passes at index 0, "%4" has length 2 and
    // fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Returns a view into the given text, so the result must not outlive it. Text of white space alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The optional value tells "k" (no value) from "k=" (empty value). Items keep their order and may
// repeat.
struct ParsedURL {
  std::string scheme;
  std::string host;
  std::vector<std::pair<std::string, std::optional<std::string>>> query;
};

std::optional<ParsedURL> parseURL(std::string_view text) {
  // Checked on the raw text before any decoding, so inner spaces and raw non-ASCII bytes are
  // refused while their escaped forms pass.
  for (unsigned char c : text)
    if (!allowedInURL(c)) return std::nullopt;
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  ParsedURL url{std::string(text.substr(0, colon)), {}, {}};
  std::string_view rest = text.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    rest.remove_prefix(authority.size());
    // Removes user information up to the last "@", then a port after the last ":". A bracketed
    // address is left whole, because its colons do not mark a port.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (auto port = authority.rfind(':');
        port != std::string_view::npos && authority.find(']') == std::string_view::npos)
      authority = authority.substr(0, port);
    auto decodedHost = decodeComponent(authority);
    if (!decodedHost) return std::nullopt;
    url.host = *decodedHost;
  }
  // The fragment goes first, so a "?" behind "#" does not start a query. Any path before the "?"
  // is skipped.
  rest = rest.substr(0, rest.find('#'));
  std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return url;
  std::string_view query = rest.substr(question + 1);
  while (!query.empty()) {
    std::string_view item = query.substr(0, query.find('&'));
    // Drops the item and its "&". The last item has no "&" behind it, so the minimum stops the
    // removal at the end of the query.
    query.remove_prefix(std::min(query.size(), item.size() + 1));
    // Only the first "=" separates name and value; further ones belong to the value. Splitting
    // happens before decoding, so an escaped "&" or "=" cannot divide an item.
    std::size_t equals = item.find('=');
    auto name = decodeComponent(item.substr(0, equals));
    if (!name) return std::nullopt;
    std::optional<std::string> value;
    if (equals != std::string_view::npos) {
      value = decodeComponent(item.substr(equals + 1));
      if (!value) return std::nullopt;
    }
    url.query.emplace_back(std::move(*name), std::move(value));
  }
  return url;
}

// The first item of that name decides, even if it has no value; a later duplicate is not
// consulted.
std::optional<std::string> item(const ParsedURL& url, std::string_view name) {
  for (const auto& [itemName, value] : url.query)
    if (itemName == name) return value;
  return std::nullopt;
}

}  // namespace

// The key and secret need no escaping, since base64url uses only unreserved characters; channel,
// name and relay may.
std::string RelayLink::url() const {
  std::vector<std::pair<std::string_view, std::string>> items{
      {"c", channel}, {"k", RelayCrypto::b64(machineKey)}, {"s", RelayCrypto::b64(secret)}, {"n", name}};
  // Left out for the default relay to keep the link short; parse then fills in the default of the
  // build that reads it.
  if (relay != Relay::defaultURL) items.emplace_back("r", relay);
  std::string out = std::string(scheme) + "://" + std::string(host);
  char separator = '?';
  for (const auto& [itemName, value] : items) {
    out += separator;
    out += itemName;
    out += '=';
    out += encodeQueryItem(value);
    separator = '&';
  }
  return out;
}

std::optional<RelayLink> RelayLink::parse(std::string_view text) {
  auto url = parseURL(trimmed(text));
  if (!url || url->scheme != scheme || url->host != host) return std::nullopt;
  RelayLink link;
  auto channel = item(*url, "c");
  if (!channel || channel->empty()) return std::nullopt;
  link.channel = *channel;
  auto keyText = item(*url, "k");
  // A missing item and text that does not decode both end up as no key, so one test covers them
  // along with a wrong length.
  auto key = keyText ? RelayCrypto::unb64(*keyText) : std::nullopt;
  if (!key || key->size() != keyLength) return std::nullopt;
  link.machineKey = *key;
  auto secretText = item(*url, "s");
  auto secret = secretText ? RelayCrypto::unb64(*secretText) : std::nullopt;
  if (!secret || secret->size() < minimumSecretLength) return std::nullopt;
  link.secret = *secret;
  // The default applies only when "r" is absent or has no "=". An empty "r=" stays empty and fails
  // the prefix check below.
  link.relay = item(*url, "r").value_or(std::string(Relay::defaultURL));
  if (!link.relay.starts_with("https://") && !link.relay.starts_with("http://")) return std::nullopt;
  // The name is the only item whose absence is neither an error nor replaced by a setting; it just
  // stays empty.
  link.name = item(*url, "n").value_or("");
  return link;
}

}  // namespace murvo
