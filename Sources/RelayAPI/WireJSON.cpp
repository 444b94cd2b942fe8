/*
 * The checked readers and the text conversion beneath the templates in the header. Bytes pass
 * through `parse`, records then look up their keys, and each value goes through the reader for its
 * type. Every refusal ends in a DecodingError, mostly through `fail`, which names the key.
 */
#include "RelayAPI/WireJSON.hpp"

#include <limits>

#include "Base/JSONInput.hpp"

namespace murvo::wire {

// For key "ttl" and problem "missing" the message reads "ttl": missing, with the key in quotes.
void fail(std::string_view key, std::string_view problem) {
  throw DecodingError("\"" + std::string(key) + "\": " + std::string(problem));
}

// The pointer leads into `object` and is valid only while that object lives unchanged.
const json* lookup(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

void expectObject(const json& value, std::string_view what) {
  if (!value.is_object()) fail(what, "expected an object");
}

std::string readString(const json& value, std::string_view key) {
  if (!value.is_string()) fail(key, "expected a string");
  return value.get<std::string>();
}

bool readBool(const json& value, std::string_view key) {
  if (!value.is_boolean()) fail(key, "expected a boolean");
  return value.get<bool>();
}

std::int64_t readInt(const json& value, std::string_view key) {
  // The library reports unsigned numbers as integers too; they are kept out here because they may
  // exceed the signed range.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
  } else if (value.is_number_float()) {
    // A whole number written with a fraction ("3.0") is still that integer; anything else is not.
    const double number = value.get<double>();
    // The upper bound is exclusive: 2^63 is exact as a double but one too large for the result,
    // and converting it would be undefined.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63) {
      return static_cast<std::int64_t>(number);
    }
  } else {
    fail(key, "expected an integer");
  }
  // Reached by numbers only: 9223372036854775808 and 3.5 both end here.
  fail(key, "number out of integer range");
}

std::uint32_t readUInt32(const json& value, std::string_view key) {
  const std::int64_t number = readInt(value, key);
  if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) fail(key, "number out of range");
  return static_cast<std::uint32_t>(number);
}

double readDouble(const json& value, std::string_view key) {
  if (!value.is_number()) fail(key, "expected a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) fail(key, "number not representable");
  return number;
}

double finite(double value) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  return value;
}

// Without the `replace` handler the library throws on invalid UTF-8.
std::string dump(const json& document) { return document.dump(-1, ' ', false, json::error_handler_t::replace); }

json parse(std::string_view bytes) {
  // Depth is checked on the raw bytes, before any value is built.
  if (!JSONInput::nestingWithin(bytes)) throw DecodingError("JSON nested too deep");
  try {
    return json::parse(bytes);
  } catch (const json::exception& error) {
    throw DecodingError(error.what());
  }
}

}  // namespace murvo::wire
