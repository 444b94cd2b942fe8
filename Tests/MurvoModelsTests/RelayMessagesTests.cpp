/*
 * Encodes the two pairing messages as JSON and decodes them again, then checks what decoding
 * tolerates: an unknown key or a null appVersion is accepted, while a missing required key or a
 * value of the wrong type throws DecodingError.
 */
#include <gtest/gtest.h>

#include "MurvoModels/RelayMessages.hpp"
#include "RelayAPI/WireJSON.hpp"

namespace murvo {
namespace {

TEST(RelayMessages, RoundTrip) {
  RelayPairRequest request{"key", "Pixel", "android", "1.2"};
  EXPECT_EQ(decode<RelayPairRequest>(encode(request)), request);
  RelayPairRequest withoutVersion{"key", "", "ios", std::nullopt};
  std::string text = encode(withoutVersion);
  // An absent version leaves its key out altogether instead of writing null.
  EXPECT_EQ(text.find("appVersion"), std::string::npos);
  EXPECT_EQ(decode<RelayPairRequest>(text), withoutVersion);
  EXPECT_EQ(decode<RelayPairRequest>(R"({"deviceKey":"k","name":"n","platform":"p","appVersion":null,"x":1})"),
            (RelayPairRequest{"k", "n", "p", std::nullopt}));
  RelayPairAnswer answer{"dev", "tok", "mid", "Rechner"};
  EXPECT_EQ(decode<RelayPairAnswer>(encode(answer)), answer);
}

TEST(RelayMessages, MissingOrMistypedKeysDoNotRead) {
  // In turn: deviceKey missing, a number as name, a number as appVersion, which may be absent but
  // not mistyped, and an array where an object belongs.
  for (const char* text : {R"({"name":"n","platform":"p"})", R"({"deviceKey":"k","name":1,"platform":"p"})",
                           R"({"deviceKey":"k","name":"n","platform":"p","appVersion":2})", "[]"})
    EXPECT_THROW(decode<RelayPairRequest>(text), DecodingError) << text;
  for (const char* text : {R"({"deviceId":"d","deviceToken":"t","machineId":"m"})",
                           R"({"deviceId":"d","deviceToken":"t","machineId":3,"machineName":"n"})"})
    EXPECT_THROW(decode<RelayPairAnswer>(text), DecodingError) << text;
}

}  // namespace
}  // namespace murvo
