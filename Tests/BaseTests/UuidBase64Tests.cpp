/*
 * Checks UUID generation, parsing and formatting, and Base64 in its standard and URL alphabets.
 * Valid values are compared in both directions, and lists of malformed strings must be refused
 * without a result.
 */
#include "Base/Base64.hpp"
#include "Base/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace murvo;

namespace {

TEST(Uuid, GeneratesUpperCaseVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = Uuid::generate();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id, Uuid::normalized(id));
    // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version, and index 19
    // opens the fourth. The variant's top bits are 10, which leaves 8, 9, A or B there.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(Uuid::randomBytes(33).size(), 33u);
}

TEST(Uuid, ParsesEitherCaseAndRejectsOtherForms) {
  EXPECT_EQ(Uuid::normalized("0f8fad5b-d9cb-469f-a165-70867728950e"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  auto bytes = Uuid::parse("00112233-4455-6677-8899-AABBCCDDEEFF");
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[0], 0x00);
  EXPECT_EQ((*bytes)[15], 0xFF);
  EXPECT_EQ(Uuid::format(*bytes), "00112233-4455-6677-8899-AABBCCDDEEFF");
  // In turn: empty, no hyphens, braces, one digit short, one too many, an underscore as separator,
  // a non-hex letter, and a hyphen one place early though the length is still 36.
  for (std::string_view bad : {"", "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                               "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950e0",
                               "0f8fad5b-d9cb-469f-a165_70867728950e", "0g8fad5b-d9cb-469f-a165-70867728950e",
                               "0f8fad5-bd9cb-469f-a165-70867728950e"}) {
    EXPECT_FALSE(Uuid::isValid(bad)) << bad;
  }
}

TEST(Base64, KnownVectorsBothAlphabets) {
  // FB FF BF splits into the six-bit values 62 63 62 63, the two characters in which the alphabets
  // differ. The explicit length 4 keeps the zero byte in the string.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA==", "-_-_AA"},
  };
  for (const auto& [bytes, standard, url] : cases) {
    EXPECT_EQ(Base64::encode(bytes), standard);
    EXPECT_EQ(Base64::decode(standard), bytes);
    EXPECT_EQ(Base64::encodeURL(bytes), url);
    EXPECT_EQ(Base64::decodeURL(url), bytes);
  }
  EXPECT_EQ(Base64::decodeURL("Zg=="), "f");  // padding is optional
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    std::string part = all.substr(0, n);
    EXPECT_EQ(Base64::decode(Base64::encode(part)), part);
    EXPECT_EQ(Base64::decodeURL(Base64::encodeURL(part)), part);
  }
}

TEST(Base64, RejectsInvalidInput) {
  // The standard form needs its exact padding, so "Zg" fails here although the URL form accepts
  // it.
  for (std::string_view bad :
       {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9v=", "Zm=v", "=Zm9", "Zm9-", "Zm9_", "Zm9vY", "\xC3\xA4\xC3\xA4"}) {
    EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
  }
  // Padding may be left out but not be partial: "Zg" and "Zg==" decode, "Zg=" does not. A lone
  // last character, as in "Zm9vY", carries six bits, too few for a byte.
  for (std::string_view bad : {"Zm9v+", "Zm9/", "Z", "Zm9vY", "Zg=", "Zm=v", "Z===", "Zm9 "}) {
    EXPECT_FALSE(Base64::decodeURL(bad).has_value()) << bad;
  }
}

}  // namespace
