/*
 * Pins down how a phone command and its result travel as JSON and when a command expires. Two
 * hand-written documents serve as the fixed wire form and are decoded field by field, while copies
 * with a changed key probe the failures. Commands built in code go the other way, through encoding
 * and back. Path shortening and alert equality are checked on plain values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/Uuid.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModelsTests/WireChecks.hpp"

namespace murvo {
namespace {

using nlohmann::json;

// Holds all ten keys, the four optional ones included. The .75 is exact in binary, so the decoded
// time can be compared with ==.
const json commandDocument = json::parse(R"({
  "id": "6B1F0C2E-9A4D-4C8B-B1E2-3F4A5B6C7D8E", "kind": "todoToggle", "macId": "mac-1",
  "project": "/home/ada/app", "session": "s1", "text": "done", "profile": "fast", "todo": 4,
  "createdAt": 760000000.75, "device": "Ada's phone"
})");

const json resultDocument =
    json::parse(R"({"id": "6B1F0C2E-9A4D-4C8B-B1E2-3F4A5B6C7D8E", "ok": false, "message": "Zu alt", "at": 760000100})");

TEST(MobileCommandRecords, CommandAndResultKnowTheirRequiredAndOptionalKeys) {
  test::expectKeys<MobileCommand>(commandDocument, {"id", "kind", "macId", "project", "createdAt", "device"},
                                  {"session", "text", "profile", "todo"});
  test::expectKeys<MobileResult>(resultDocument, {"id", "ok", "message", "at"}, {});
}

TEST(MobileCommandRecords, HandWrittenCommandDecodesToItsValues) {
  const auto command = MobileCommand::fromJSON(commandDocument);
  EXPECT_EQ(command.id, "6B1F0C2E-9A4D-4C8B-B1E2-3F4A5B6C7D8E");
  EXPECT_EQ(command.kind, MobileCommand::Kind::todoToggle);
  EXPECT_EQ(command.todo, 4);
  EXPECT_EQ(command.createdAt, MobileDate::sinceReference(760000000.75));
  EXPECT_EQ(command.device, "Ada's phone");
  EXPECT_EQ(MobileResult::fromJSON(resultDocument).id, command.id);
}

TEST(MobileCommandRecords, NewCommandHasAFreshIdAndTheCurrentTime) {
  const auto before = MobileDate::now();
  const MobileCommand command(MobileCommand::Kind::hello, "mac-1", "/p", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, "phone");
  const auto after = MobileDate::now();
  EXPECT_EQ(command.id.size(), 36u);
  EXPECT_EQ(Uuid::normalized(command.id), command.id);
  EXPECT_LE(before, command.createdAt);
  EXPECT_LE(command.createdAt, after);
  const MobileCommand other(MobileCommand::Kind::hello, "mac-1", "/p", {}, {}, {}, {}, "phone");
  EXPECT_NE(other.id, command.id);

  auto written = command.toJSON();
  // The six are the required keys; an unset optional must be left out altogether, not written as
  // null.
  EXPECT_EQ(written.size(), 6u) << written.dump();
  for (const char* key : {"session", "text", "profile", "todo"}) EXPECT_FALSE(written.contains(key)) << key;
  EXPECT_EQ(decode<MobileCommand>(encode(command)), command);
  EXPECT_EQ(decode<MobileCommand>(encode(command, DateEpoch::since1970), DateEpoch::since1970), command);
}

TEST(MobileCommandRecords, KindsHaveTheirTwelveNames) {
  const std::vector<std::string_view> names{"start",  "resume",     "end",     "endNow",     "reply",         "compact",
                                            "status", "todoToggle", "todoAdd", "todoRemove", "todoImportant", "hello"};
  // The number of each kind is its position in the list: 0 is start, 11 is hello. A kind inserted
  // in the middle shifts the later ones, so the enum and this list must change together.
  for (std::size_t index = 0; index < names.size(); ++index) {
    const auto kind = static_cast<MobileCommand::Kind>(index);
    EXPECT_EQ(rawValue(kind), names[index]);
    EXPECT_EQ(fromRawValue<MobileCommand::Kind>(names[index]), kind);
  }
  EXPECT_EQ(fromRawValue<MobileCommand::Kind>("Start"), std::nullopt);
  auto document = commandDocument;
  // fromRawValue answers an unknown name with nullopt, whereas decoding a command turns it into a
  // DecodingError.
  document["kind"] = "restart";
  EXPECT_THROW(MobileCommand::fromJSON(document), DecodingError);
}

TEST(MobileCommandRecords, ExpiresStrictlyAfterTheLifetimeInEitherDirection) {
  // Age is now minus createdAt, in seconds. Exactly 120 is still valid, 120.1 is not, and a
  // command dated ahead of the reader's clock has the same limit. NaN must count as expired
  // although ordered comparisons with it are false, so a plain test for an age above 120 would let
  // it through.
  const struct {
    double age;
    bool expired;
  } cases[] = {
      {0, false},      {119.9, false}, {120, false},   {120.1, true},  {86400, true},
      {-119.9, false}, {-120, false},  {-120.1, true}, {-86400, true}, {std::nan(""), true},
  };
  auto command = MobileCommand::fromJSON(commandDocument);
  command.createdAt = MobileDate::sinceReference(760000000);
  for (const auto& item : cases) {
    const auto now = MobileDate::sinceReference(760000000 + item.age);
    EXPECT_EQ(command.isExpired(now), item.expired) << "age " << item.age;
  }
  EXPECT_EQ(MobileCommand::lifetime, std::chrono::seconds(120));
}

TEST(MobileCommandRecords, LocalPathDropsOnlyTheServerPrefix) {
  // The first colon ends the prefix, so /a:b keeps its own. A text starting with a slash stays
  // whole, even if a server name follows further in.
  const std::pair<std::string, std::string> cases[] = {
      {"srv-5D7C:/home/me/app", "/home/me/app"},
      {"srv-5D7C", "srv-5D7C"},
      {"/Users/me/app", "/Users/me/app"},
      {"srv-5D7C:/a:b", "/a:b"},
      {"srv-5D7C:", ""},
      {"/x/srv-5D7C:/y", "/x/srv-5D7C:/y"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(MobilePath::local(input), expected) << input;
}

TEST(MobileCommandRecords, AlertsCompareFieldByField) {
  const MobileAlert alert{"Wartet", "app wartet auf dich", "/p"};
  EXPECT_EQ(alert, (MobileAlert{"Wartet", "app wartet auf dich", "/p"}));
  EXPECT_NE(alert, (MobileAlert{"Wartet", "app wartet auf dich", std::nullopt}));
}

}  // namespace
}  // namespace murvo
