#pragma once
// Strict JSON coding shared by the relay service records and the phone documents: a required key must be
// present with a value of its exact type, optional keys are never written as null, numbers are always finite.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace murvo {

// A wire document that does not decode: missing key, null in a required field, wrong type, unknown name.
class DecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An enumeration with wire names declares `wireNames(E)` (found by argument lookup) giving its names in
// value order; the values must be 0, 1, 2, ...
template <class E>
concept WireEnum = std::is_enum_v<E> && requires(E e) {
  { wireNames(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <WireEnum E>
std::string_view rawValue(E value) {
  return wireNames(value)[static_cast<std::size_t>(value)];
}

// The value of exactly that name (case-sensitive), nothing for any other text.
template <WireEnum E>
std::optional<E> fromRawValue(std::string_view name) {
  const auto names = wireNames(E{});
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == name) return static_cast<E>(index);
  }
  return std::nullopt;
}

namespace wire {

using nlohmann::json;

[[noreturn]] void fail(std::string_view key, std::string_view problem);

// The object's value under `key`, or nullptr when the key is missing or holds null.
const json* lookup(const json& object, std::string_view key);

// Fails unless `value` is a JSON object; every record decoder starts with it.
void expectObject(const json& value, std::string_view what);

std::string readString(const json& value, std::string_view key);
bool readBool(const json& value, std::string_view key);
std::int64_t readInt(const json& value, std::string_view key);
std::uint32_t readUInt32(const json& value, std::string_view key);
double readDouble(const json& value, std::string_view key);

// A finite number for the wire: NaN becomes 0, infinities the largest finite value of their sign.
double finite(double value);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Reads one value of type T; records decode through `T::fromJSON(value, context...)`.
template <class T, class... Context>
T read(const json& value, std::string_view key, const Context&... context) {
  if constexpr (std::is_same_v<T, std::string>) {
    return readString(value, key);
  } else if constexpr (std::is_same_v<T, bool>) {
    return readBool(value, key);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return readInt(value, key);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return readUInt32(value, key);
  } else if constexpr (std::is_same_v<T, double>) {
    return readDouble(value, key);
  } else if constexpr (WireEnum<T>) {
    const auto parsed = fromRawValue<T>(readString(value, key));
    if (!parsed) fail(key, "unknown name \"" + value.get<std::string>() + "\"");
    return *parsed;
  } else if constexpr (IsVector<T>::value) {
    if (!value.is_array()) fail(key, "expected an array");
    T list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(read<typename T::value_type>(element, key, context...));
    return list;
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!value.is_object()) fail(key, "expected an object");
    T map;
    for (const auto& [name, element] : value.items()) map.emplace(name, readString(element, key));
    return map;
  } else {
    return T::fromJSON(value, context...);
  }
}

template <class T, class... Context>
T required(const json& object, std::string_view key, const Context&... context) {
  const json* value = lookup(object, key);
  if (!value) fail(key, "missing");
  return read<T>(*value, key, context...);
}

template <class T, class... Context>
std::optional<T> optional(const json& object, std::string_view key, const Context&... context) {
  const json* value = lookup(object, key);
  if (!value) return std::nullopt;
  return read<T>(*value, key, context...);
}

// Writes one value; records encode through `value.toJSON(context...)`.
template <class T, class... Context>
json write(const T& value, const Context&... context) {
  if constexpr (std::is_same_v<T, double>) {
    return finite(value);
  } else if constexpr (WireEnum<T>) {
    return std::string(rawValue(value));
  } else if constexpr (IsVector<T>::value) {
    json list = json::array();
    for (const auto& element : value) list.push_back(write(element, context...));
    return list;
  } else if constexpr (requires { value.toJSON(context...); }) {
    return value.toJSON(context...);
  } else if constexpr (requires { value.toJSON(); }) {
    return value.toJSON();
  } else {
    return json(value);
  }
}

// Whether an optional value can go on the wire; a non-finite number or date is left out instead.
template <class T>
bool writable(const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(value);
  } else if constexpr (requires { value.isFinite(); }) {
    return value.isFinite();
  } else {
    return true;
  }
}

template <class T, class... Context>
void put(json& object, std::string_view key, const T& value, const Context&... context) {
  object[std::string(key)] = write(value, context...);
}

template <class T, class... Context>
void putOptional(json& object, std::string_view key, const std::optional<T>& value, const Context&... context) {
  if (value && writable(*value)) put(object, key, *value, context...);
}

// Compact text of a document; text that is not valid UTF-8 is written with replacement characters.
std::string dump(const json& document);

// Parses bytes into a JSON value; malformed text is a DecodingError.
json parse(std::string_view bytes);

}  // namespace wire

// The compact wire text of a record.
template <class T, class... Context>
std::string encode(const T& record, const Context&... context) {
  return wire::dump(record.toJSON(context...));
}

// A record decoded from wire bytes; throws DecodingError.
template <class T, class... Context>
T decode(std::string_view bytes, const Context&... context) {
  return T::fromJSON(wire::parse(bytes), context...);
}

}  // namespace murvo
