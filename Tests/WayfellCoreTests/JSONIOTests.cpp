/*
 * Pins down how records travel between C++ structs and JSON files. The encoding side fixes the
 * exact text, the reading side turns an unusable file into an empty optional, and the field
 * helpers underneath throw DecodeError, except that null or a missing key is accepted where a
 * field is optional or has a default. A small sample record goes through the file tests, while the
 * last tests call the helpers directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TempHome.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace fs = std::filesystem;
using namespace murvo;
using namespace std::chrono;

namespace {

// A record with each kind of field the stores use.
struct Sample {
  std::string title;
  std::optional<std::string> note;
  int count = 0;
  sys_seconds at{};

  bool operator==(const Sample&) const = default;
  // Goes through put for each field, so an empty note leaves its key out instead of writing null.
  Json toJSON() const {
    Json out = Json::object();
    JSONIO::put(out, "title", title);
    JSONIO::put(out, "note", note);
    JSONIO::put(out, "count", count);
    JSONIO::put(out, "at", at);
    return out;
  }
  // The values fill the struct in the order its fields are declared, so reordering those means
  // reordering these. title and at must be present, note may be missing, and count falls back to
  // 0.
  static Sample fromJSON(const Json& v) {
    return {JSONIO::requiredField<std::string>(v, "title"), JSONIO::optionalField<std::string>(v, "note"),
            JSONIO::fieldOr(v, "count", 0), JSONIO::requiredField<sys_seconds>(v, "at")};
  }
};

// The same instant as 2024-03-09T14:05:07Z in the literals below.
const sys_seconds someTime = sys_days{2024y / 3 / 9} + 14h + 5min + 7s;

}  // namespace

TEST(JSONIO, EncodesPrettySortedWithPlainSlashesAndLeavesOutAbsentFields) {
  Sample sample{"a/b", std::nullopt, 3, someTime};
  std::string text = JSONIO::encode(sample.toJSON());
  // Keys come out in alphabetical order, although title was put first, and no newline follows the
  // last brace.
  EXPECT_EQ(text,
            "{\n"
            "  \"at\": \"2024-03-09T14:05:07Z\",\n"
            "  \"count\": 3,\n"
            "  \"title\": \"a/b\"\n"
            "}");
}

TEST(JSONIO, EncodesTextThatIsNotUTF8WithReplacementCharacters) {
  std::string text = JSONIO::encode(Json{{"name", "ok\xFFok"}});
  // The single byte 0xFF turns into U+FFFD, which is EF BF BD in UTF-8, and the text around it is
  // kept. Encoding doesn't throw for it.
  EXPECT_NE(text.find("ok\xEF\xBF\xBDok"), std::string::npos);
}

TEST(JSONIO, WriteThenReadRoundTrips) {
  test::TempHome home;
  fs::path url = home.path() / "sample.json";
  Sample sample{"Ünïcode ✓", "a note", -4, someTime};
  JSONIO::write(sample, url);
  EXPECT_EQ(JSONIO::read<Sample>(url), sample);
  EXPECT_TRUE(fs::is_regular_file(url));
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1);
}

TEST(JSONIO, WriteCreatesNoFoldersAndThrows) {
  test::TempHome home;
  fs::path url = home.path() / "missing/sample.json";
  // A caller has to create the folder first; a failed write doesn't leave one behind.
  EXPECT_THROW(JSONIO::write(Sample{"x", std::nullopt, 1, someTime}, url), std::system_error);
  EXPECT_FALSE(fs::exists(url.parent_path()));
}

TEST(JSONIO, ReadGivesNothingForBadFiles) {
  // Most entries are sound apart from the one thing they name. 4294967296 is 2^32, too big for the
  // int field, and must not wrap round to 0. The deep nesting sits under a key the record doesn't
  // use, yet the whole file is still refused.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not JSON", "hello"},
      {"truncated", R"({"title":"x","at":"2024-03-09T14:05:07Z")"},
      {"bytes that are not UTF-8", "{\"title\":\"\xFF\",\"at\":\"2024-03-09T14:05:07Z\"}"},
      {"missing required key", R"({"at":"2024-03-09T14:05:07Z"})"},
      {"null required key", R"({"title":null,"at":"2024-03-09T14:05:07Z"})"},
      {"wrong type", R"({"title":5,"at":"2024-03-09T14:05:07Z"})"},
      {"number as text", R"({"title":"x","count":"3","at":"2024-03-09T14:05:07Z"})"},
      {"fractional count", R"({"title":"x","count":3.5,"at":"2024-03-09T14:05:07Z"})"},
      {"boolean count", R"({"title":"x","count":true,"at":"2024-03-09T14:05:07Z"})"},
      {"count out of range", R"({"title":"x","count":4294967296,"at":"2024-03-09T14:05:07Z"})"},
      {"fractional seconds", R"({"title":"x","at":"2024-03-09T14:05:07.250Z"})"},
      {"offset date", R"({"title":"x","at":"2024-03-09T14:05:07+01:00"})"},
      {"top-level list", R"([{"title":"x","at":"2024-03-09T14:05:07Z"}])"},
      {"nested too deep", R"({"title":"x","at":"2024-03-09T14:05:07Z","more":)" + std::string(100000, '[') +
                              std::string(100000, ']') + "}"},
  };
  test::TempHome home;
  for (const auto& [name, content] : cases) {
    home.write("case.json", content);
    EXPECT_FALSE(JSONIO::read<Sample>(home.path() / "case.json").has_value()) << name;
  }
  EXPECT_FALSE(JSONIO::read<Sample>(home.path() / "missing.json").has_value());
  fs::create_directory(home.path() / "folder.json");
  EXPECT_FALSE(JSONIO::read<Sample>(home.path() / "folder.json").has_value());
}

TEST(JSONIO, ReadTreatsNullAsMissingAndIgnoresUnknownKeys) {
  test::TempHome home;
  home.write("s.json", R"({"title":"x","note":null,"count":null,"extra":[1,2],"at":"2024-03-09T14:05:07Z"})");
  // A null count takes the default 0, just as a missing one would.
  EXPECT_EQ(JSONIO::read<Sample>(home.path() / "s.json"), (Sample{"x", std::nullopt, 0, someTime}));
}

TEST(JSONIO, FieldReaders) {
  Json obj = Json::parse(R"({"name":"x","none":null,"flag":1})");
  EXPECT_EQ(JSONIO::fieldOr(obj, "name", "fallback"), "x");
  EXPECT_EQ(JSONIO::fieldOr(obj, "none", "fallback"), "fallback");
  EXPECT_EQ(JSONIO::fieldOr(obj, "missing", "fallback"), "fallback");
  // The fallback covers only missing and null values. A number where a boolean belongs is an
  // error, even though it is 1.
  EXPECT_THROW(JSONIO::fieldOr(obj, "flag", false), JSONIO::DecodeError);
  EXPECT_THROW(JSONIO::requiredField<std::string>(obj, "none"), JSONIO::DecodeError);
  // An optional field may be missing from an object, but a value that isn't an object throws.
  EXPECT_THROW(JSONIO::optionalField<std::string>(Json::array(), "name"), JSONIO::DecodeError);
  EXPECT_EQ((JSONIO::decodeAs<std::map<std::string, int>>(Json::parse(R"({"a":1,"b":2})"))),
            (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
}

TEST(JSONIO, NumbersAndDates) {
  EXPECT_FALSE(JSONIO::decode("[1e400]"));  // beyond double: not JSON we accept
  EXPECT_EQ(JSONIO::decodeAs<double>(Json::parse("3")), 3.0);
  // -(2^53 + 1) has no exact double, so this passes only if integers aren't read by way of one.
  EXPECT_EQ(JSONIO::decodeAs<std::int64_t>(Json::parse("-9007199254740993")), -9007199254740993);
  // A negative number for an unsigned type throws instead of wrapping to a large value.
  EXPECT_THROW(JSONIO::decodeAs<std::uint32_t>(Json::parse("-1")), JSONIO::DecodeError);
  // JSON has no way to write infinity, so encoding refuses it.
  EXPECT_THROW(JSONIO::encodeAs<double>(std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_EQ(JSONIO::encodeDate(sys_seconds{}), "1970-01-01T00:00:00Z");
  EXPECT_EQ(JSONIO::decodeDate("2024-03-09T14:05:07Z"), someTime);
  // The T between date and time is required; a space isn't accepted.
  EXPECT_FALSE(JSONIO::decodeDate("2024-03-09 14:05:07Z"));
}
