/*
 * Fixes the JSON form of the records exchanged with the relay. A template takes sample records to
 * JSON, to text and back, and later tests compare exact text or feed in hand-written documents.
 * Together they draw the line between lenient and strict: an optional key may be missing or null
 * and unknown keys are skipped, while a wrong type, a number out of range or a missing required
 * key raises DecodingError for the whole record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "RelayAPI/RelayAPI.hpp"

namespace murvo::RelayAPI {
namespace {

using nlohmann::json;

// Checks the json value first, then the path through text. The first half is what catches a
// misnamed key, since a writer and reader that share the same wrong name would still round-trip.
template <class T>
void expectRoundTrip(const T& record, const json& expected) {
  const json written = record.toJSON();
  EXPECT_EQ(written, expected);
  EXPECT_EQ(decode<T>(encode(record)), record);
}

TEST(RelayAPIRecords, EveryRecordWritesItsKeysAndReadsBack) {
  expectRoundTrip(PushToken{PushService::apnsSandbox, "tok"}, json{{"service", "apns-sandbox"}, {"token", "tok"}});
  expectRoundTrip(Notify{"sealed", "proj"}, json{{"body", "sealed"}, {"collapse", "proj"}});
  expectRoundTrip(NotifyResult{3}, json{{"devices", 3}});
  expectRoundTrip(NotifyContent{"T", "B", "p", "mac", 1700000000.25},
                  json{{"title", "T"}, {"body", "B"}, {"project", "p"}, {"machine", "mac"}, {"time", 1700000000.25}});
  expectRoundTrip(CreateChannel{"ab12"}, json{{"machine", "ab12"}});
  expectRoundTrip(StateVersion{42}, json{{"version", 42}});
  expectRoundTrip(Keys{7, {{"dev1", "k1"}, {"dev2", "k2"}}},
                  json{{"epoch", 7}, {"keys", {{"dev1", "k1"}, {"dev2", "k2"}}}});
  // The largest unsigned 32-bit number; kept in a signed 32-bit field it would come out as -1.
  expectRoundTrip(DeviceKey{4294967295u, "k"}, json{{"epoch", 4294967295u}, {"key", "k"}});
  expectRoundTrip(RegisterDevice{"hash"}, json{{"token", "hash"}});
  expectRoundTrip(DeviceInfo{"d", 1700000000.5}, json{{"id", "d"}, {"lastSeen", 1700000000.5}});
  expectRoundTrip(OpenPairing{"code", 600}, json{{"code", "code"}, {"ttl", 600}});
  expectRoundTrip(PairRequest{"req"}, json{{"request", "req"}});
  expectRoundTrip(PairRequestID{"r1"}, json{{"id", "r1"}});
  expectRoundTrip(
      PendingPairings{{{"r1", "a"}, {"r2", "b"}}},
      json{{"requests", json::array({{{"id", "r1"}, {"request", "a"}}, {{"id", "r2"}, {"request", "b"}}})}});
  expectRoundTrip(PairAnswer{"pkg", std::nullopt}, json{{"answer", "pkg"}});
  expectRoundTrip(Inbox{{{5, "dev", "Ym9keQ"}}},
                  json{{"items", json::array({{{"seq", 5}, {"device", "dev"}, {"body", "Ym9keQ"}}})}});
  expectRoundTrip(Problem{"nope"}, json{{"error", "nope"}});
}

TEST(RelayAPIRecords, AbsentOptionalsAndEmptyCollectionsAreWrittenWithoutNull) {
  EXPECT_EQ(encode(Notify{"b", std::nullopt}), R"({"body":"b"})");
  EXPECT_EQ(encode(NotifyContent{"t", "b", std::nullopt, std::nullopt, 2.5}), R"({"body":"b","time":2.5,"title":"t"})");
  EXPECT_EQ(encode(DeviceInfo{"d", std::nullopt}), R"({"id":"d"})");
  EXPECT_EQ(encode(PairAnswer{std::nullopt, true}), R"({"declined":true})");
  EXPECT_EQ(encode(Keys{1, {}}), R"({"epoch":1,"keys":{}})");
  // Empty collections are written, unlike absent optionals, because an Inbox without items cannot
  // be read back.
  EXPECT_EQ(encode(Inbox{}), R"({"items":[]})");
}

TEST(RelayAPIRecords, NonFiniteTimesNeverReachTheWire) {
  EXPECT_EQ(encode(DeviceInfo{"d", std::numeric_limits<double>::quiet_NaN()}), R"({"id":"d"})");
  // time is required, so it cannot be dropped like lastSeen; an infinite value is replaced by a
  // finite number and NaN by 0.
  const json content = NotifyContent{"t", "b", {}, {}, std::numeric_limits<double>::infinity()}.toJSON();
  EXPECT_TRUE(content["time"].is_number_float());
  EXPECT_TRUE(std::isfinite(content["time"].get<double>()));
  EXPECT_EQ((NotifyContent{"t", "b", {}, {}, std::nan("")}.toJSON()["time"]), 0.0);
}

TEST(RelayAPIRecords, LenientOptionalsReadNullAsAbsent) {
  EXPECT_EQ(decode<DeviceInfo>(R"({"id":"d","lastSeen":null})"), (DeviceInfo{"d", std::nullopt}));
  EXPECT_EQ(decode<PairAnswer>("{}"), (PairAnswer{}));
  EXPECT_EQ(decode<Notify>(R"({"body":"b","collapse":null,"extra":[1,2]})"), (Notify{"b", std::nullopt}));
  EXPECT_EQ(decode<DeviceKey>(R"({"epoch":4294967295,"key":"k"})").epoch, 4294967295u);
  EXPECT_EQ(decode<PushToken>(R"({"service":"fcm","token":"t"})").service, PushService::fcm);
  EXPECT_TRUE(decode<Inbox>(R"({"items":[]})").items.empty());
}

// Holds the decoding as a function so that it runs inside EXPECT_THROW; called while the table is
// built, the first exception would end the test there. The name identifies the case in a failure
// message.
struct BadDocument {
  const char* name;
  std::function<void()> decodeIt;
};

TEST(RelayAPIRecords, StrictFieldsRejectTheWholeRecord) {
  // 4294967296 is one past the largest epoch, and 18446744073709551615 is above the signed 64-bit
  // maximum. 1.5 must be refused, not cut to 1 as nlohmann's own conversion would do. nlohmann's
  // parser itself rejects 1e400 and broken text, and the caller still has to see a DecodingError.
  // The deep brackets sit under an unknown key, which would otherwise be skipped, so it is their
  // depth that gets them refused.
  const std::vector<BadDocument> cases{
      {"lastSeen without id", [] { decode<DeviceInfo>(R"({"lastSeen":1})"); }},
      {"service in capitals", [] { decode<PushToken>(R"({"service":"APNS","token":"t"})"); }},
      {"unknown service", [] { decode<PushToken>(R"({"service":"webpush","token":"t"})"); }},
      {"negative epoch", [] { decode<DeviceKey>(R"({"epoch":-1,"key":"k"})"); }},
      {"epoch above 32 bits", [] { decode<DeviceKey>(R"({"epoch":4294967296,"key":"k"})"); }},
      {"fractional epoch", [] { decode<Keys>(R"({"epoch":1.5,"keys":{}})"); }},
      {"inbox without items", [] { decode<Inbox>("{}"); }},
      {"item seq as text", [] { decode<Inbox>(R"({"items":[{"seq":"1","device":"d","body":"b"}]})"); }},
      {"required key null", [] { decode<Problem>(R"({"error":null})"); }},
      {"boolean for integer", [] { decode<NotifyResult>(R"({"devices":true})"); }},
      {"number for boolean", [] { decode<PairAnswer>(R"({"declined":1})"); }},
      {"key map with a number", [] { decode<Keys>(R"({"epoch":1,"keys":{"d":1}})"); }},
      {"array instead of object", [] { decode<Problem>(R"(["error"])"); }},
      {"number too large for a double", [] { decode<DeviceInfo>(R"({"id":"d","lastSeen":1e400})"); }},
      {"integer beyond 64 bits", [] { decode<StateVersion>(R"({"version":18446744073709551615})"); }},
      {"not JSON", [] { decode<Problem>("{\"error\":"); }},
      {"nested too deep",
       [] { decode<Problem>("{\"error\":\"e\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}"); }},
  };
  for (const auto& bad : cases) EXPECT_THROW(bad.decodeIt(), DecodingError) << bad.name;
}

TEST(RelayAPIRecords, PushServiceNamesConvertBothWays) {
  for (const auto service : {PushService::apns, PushService::apnsSandbox, PushService::fcm}) {
    EXPECT_EQ(fromRawValue<PushService>(rawValue(service)), service);
  }
  EXPECT_EQ(rawValue(PushService::apnsSandbox), "apns-sandbox");
  EXPECT_EQ(fromRawValue<PushService>("apnsSandbox"), std::nullopt);
}

TEST(RelayAPIRecords, WholeNumbersWrittenWithFractionStillReadAsIntegers) {
  // nlohmann parses 600.0 as a float. It is accepted because the value is whole, whereas 1.5 above
  // is refused, so the check must look at the value and not at the JSON number type.
  EXPECT_EQ(decode<OpenPairing>(R"({"code":"c","ttl":600.0})").ttl, 600);
}

}  // namespace
}  // namespace murvo::RelayAPI
