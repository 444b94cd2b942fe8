#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayLink.hpp"

namespace murvo {
namespace {

RelayLink sample(std::string relay, std::string name) {
  // Channel, 32-byte machine key and 16-byte secret are fixed, so samples differ only in relay and
  // name.
  return RelayLink{std::move(relay), "Ch4nnel_-x", Bytes(32, 0xab), Bytes(16, 0x11), std::move(name)};
}

std::string linkWith(std::string_view query) { return "murvo://pair?" + std::string(query); }

const std::string key = RelayCrypto::b64(Bytes(32, 1));
const std::string secret = RelayCrypto::b64(Bytes(16, 2));

TEST(RelayLink, RoundTripsNamesAndRelays) {
  for (auto name : {"", "Mein Rechner", "Grüße & Co=1+2 #3 ünïcödé", "a/b?c"}) {
    for (auto relay : {std::string(Relay::defaultURL), std::string("http://127.0.0.1:9000/base")}) {
      RelayLink link = sample(relay, name);
      EXPECT_EQ(RelayLink::parse(link.url()), link) << link.url();
    }
  }
}

TEST(RelayLink, TextForm) {
  RelayLink link = sample(std::string(Relay::defaultURL), "Mein Rechner+1");
  std::string text = link.url();
  // The default relay is left out of the text. A space becomes %20 but '+' stays as it is, so
  // parse() must not read '+' as a space.
  EXPECT_EQ(text, "murvo://pair?c=Ch4nnel_-x&k=" + RelayCrypto::b64(link.machineKey) +
                      "&s=" + RelayCrypto::b64(link.secret) + "&n=Mein%20Rechner+1");
  EXPECT_EQ(RelayLink::parse(text)->name, "Mein Rechner+1");
  std::string own = sample("https://relay.example.org", "x").url();
  EXPECT_TRUE(own.ends_with("&r=https://relay.example.org")) << own;
}

TEST(RelayLink, ReadsPastedLinksAndIgnoresExtras) {
  // Outer whitespace, the order of the items and the unknown x do not matter; a missing n gives an
  // empty name and a missing r the default relay.
  auto link = RelayLink::parse("  " + linkWith("x=1&s=" + secret + "&k=" + key + "&c=chan") + "\n");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->channel, "chan");
  EXPECT_EQ(link->name, "");
  EXPECT_EQ(link->relay, Relay::defaultURL);
  EXPECT_EQ(link->machineKey, Bytes(32, 1));
  // Of a repeated item the first one counts.
  auto first = RelayLink::parse(linkWith("c=one&c=two&k=" + key + "&s=" + secret));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->channel, "one");
  // 16 bytes is the least a secret may have, not its exact length: 24 are read here, 15 are
  // refused below.
  EXPECT_EQ(RelayLink::parse(linkWith("c=a&k=" + key + "&s=" + RelayCrypto::b64(Bytes(24, 3))))->secret.size(), 24u);
}

TEST(RelayLink, RefusesInvalidLinks) {
  // Complete by itself, so a link built on it is refused for the one thing changed around it.
  const std::string valid = "c=chan&k=" + key + "&s=" + secret;
  const std::vector<std::string> invalid{
      linkWith("c=&k=" + key + "&s=" + secret),
      linkWith("c&k=" + key + "&s=" + secret),  // an item without a value counts as missing
      linkWith("k=" + key + "&s=" + secret),
      linkWith("c=chan&k=" + RelayCrypto::b64(Bytes(31, 1)) + "&s=" + secret),
      linkWith("c=chan&k=" + RelayCrypto::b64(Bytes(33, 1)) + "&s=" + secret),
      linkWith("c=chan&k=" + key + "&s=" + RelayCrypto::b64(Bytes(15, 2))),
      linkWith("c=chan&k=" + key),
      linkWith(valid + "&r=ftp://relay.example.org"),
      linkWith(valid + "&r=HTTPS://relay.example.org"),
      "murvo://unpair?" + valid,
      "other://pair?" + valid,
      "murvo://pair?" + valid + "&n=two words",
      "murvo://pair?c=%zz&k=" + key + "&s=" + secret,
      "",
      "not a link",
  };
  for (const auto& text : invalid) EXPECT_EQ(RelayLink::parse(text), std::nullopt) << text;
}

}  // namespace
}  // namespace murvo
