#pragma once
// The one way the program's own JSON files are encoded, decoded, read and written: pretty-printed,
// sorted keys, unescaped slashes, dates as whole-second ISO-8601 UTC text, absent optionals left out.
// Records provide `Json toJSON() const` and `static T fromJSON(const Json&)`; fromJSON throws (any
// std::exception, normally JSONIO::DecodeError) when the value does not decode.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Base/AtomicFile.hpp"

namespace murvo {

using Json = nlohmann::json;

// The current time in whole seconds, the resolution of every date in our files.
inline std::chrono::sys_seconds currentTime() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

namespace JSONIO {

namespace fs = std::filesystem;

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Encoded text of a value with the shared settings. Text that is not valid UTF-8 is written with
// U+FFFD in place of the bad bytes rather than failing the whole file.
std::string encode(const Json& value);
// The JSON value of a text, or nothing when it is not JSON (invalid UTF-8 included). Nesting is not limited:
// the value is to be read in place (see Base/JSONInput.hpp).
std::optional<Json> decode(std::string_view text);

// The size above which a file is not read as a record: real records (a configuration, a project's status with its
// todos, a live record) stay far below it, and a larger file would cost every reader its memory and time.
inline constexpr std::size_t maxRecordBytes = 4 * 1024 * 1024;

// The whole file's JSON value; nothing when missing, unreadable, not a regular file, larger than maxRecordBytes,
// not JSON or nested deeper than JSONInput::maxDepth. Never throws.
std::optional<Json> readJSON(const fs::path& url);
// Writes the encoded value atomically (temporary file in the same folder, then rename), synced to disk unless
// `sync` says otherwise. Creates no folders. Throws std::system_error (or the encoder's error); the previous file
// then stays as it was.
void writeJSON(const Json& value, const fs::path& url, AtomicFile::Sync sync = AtomicFile::Sync::durable);

// Dates: "YYYY-MM-DDTHH:MM:SSZ" only.
std::string encodeDate(std::chrono::sys_seconds date);
std::optional<std::chrono::sys_seconds> decodeDate(std::string_view text);

template <class T>
struct Coder;  // decode/encode of one JSON value of type T; specialised below

template <class T>
T decodeAs(const Json& value) {
  return Coder<T>::decode(value);
}
template <class T>
Json encodeAs(const T& value) {
  return Coder<T>::encode(value);
}

// The object itself, or DecodeError when the value is not a JSON object.
const Json& object(const Json& value);

// Field readers for fromJSON. A missing key and null are the same; a wrong type throws DecodeError.
template <class T>
std::optional<T> optionalField(const Json& obj, std::string_view key) {
  auto it = object(obj).find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  try {
    return decodeAs<T>(*it);
  } catch (const DecodeError& e) {
    throw DecodeError(std::string(key) + ": " + e.what());
  }
}
template <class T>
T requiredField(const Json& obj, std::string_view key) {
  auto value = optionalField<T>(obj, key);
  if (!value) throw DecodeError("missing key " + std::string(key));
  return std::move(*value);
}
template <class T>
T fieldOr(const Json& obj, std::string_view key, T fallback) {
  auto value = optionalField<T>(obj, key);
  return value ? std::move(*value) : std::move(fallback);
}

inline std::string fieldOr(const Json& obj, std::string_view key, const char* fallback) {
  return fieldOr<std::string>(obj, key, fallback);
}

// The field's value, or the fallback when it is missing, null or does not decode at all.
template <class T>
T forgiving(const Json& obj, std::string_view key, T fallback) {
  try {
    return fieldOr<T>(obj, key, fallback);
  } catch (const std::exception&) {
    return fallback;
  }
}

// Field writers for toJSON; an absent optional is left out.
template <class T>
void put(Json& obj, std::string_view key, const T& value) {
  obj[std::string(key)] = encodeAs<T>(value);
}
template <class T>
void put(Json& obj, std::string_view key, const std::optional<T>& value) {
  if (value) put(obj, key, *value);
}

// A record from its file; nothing when missing, unreadable or undecodable. Never throws.
template <class T>
std::optional<T> read(const fs::path& url) {
  auto value = readJSON(url);
  if (!value) return std::nullopt;
  try {
    return decodeAs<T>(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
// Writes a record atomically; throws like writeJSON.
template <class T>
void write(const T& value, const fs::path& url, AtomicFile::Sync sync = AtomicFile::Sync::durable) {
  writeJSON(encodeAs<T>(value), url, sync);
}

// Every file of a folder whose extension is exactly "json", in listing order (hidden entries included),
// with its decoded record; files that fail to read or decode are skipped. Never throws.
template <class T>
std::vector<std::pair<fs::path, T>> readFolder(const fs::path& folder) {
  std::vector<std::pair<fs::path, T>> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    if (auto record = read<T>(it->path())) out.emplace_back(it->path(), std::move(*record));
  }
  return out;
}

// Keeps the present bytes of a file beside it as "<name>.bad-<UTC time>" ("-2", "-3"… when that name is
// taken) and gives that path; the file itself stays in place. Throws std::filesystem::filesystem_error when it
// cannot.
fs::path keepAside(const fs::path& url);
// Before a file is replaced: when one exists there that does not decode as T, keeps it aside, so a hand
// edit or a foreign writer is never silently erased.
template <class T>
void keepUndecodable(const fs::path& url) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(url, ec)) && !read<T>(url)) keepAside(url);
}

// ---- coders ----

template <class T>
struct Coder {  // records
  static T decode(const Json& v) { return T::fromJSON(v); }
  static Json encode(const T& v) { return v.toJSON(); }
};

template <>
struct Coder<Json> {
  static Json decode(const Json& v) { return v; }
  static Json encode(const Json& v) { return v; }
};

template <>
struct Coder<std::string> {
  static std::string decode(const Json& v) {
    if (!v.is_string()) throw DecodeError("expected a string");
    return v.get<std::string>();
  }
  static Json encode(const std::string& v) { return v; }
};

template <>
struct Coder<bool> {
  static bool decode(const Json& v) {
    if (!v.is_boolean()) throw DecodeError("expected a boolean");
    return v.get<bool>();
  }
  static Json encode(bool v) { return v; }
};

// Integers: only integral JSON numbers that fit the type.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Coder<T> {
  static T decode(const Json& v) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
    } else if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if (std::is_signed_v<T>
              ? (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                 i <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
              : (i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return static_cast<T>(i);
    }
    throw DecodeError("expected an integer in range");
  }
  static Json encode(T v) { return v; }
};

template <>
struct Coder<double> {
  static double decode(const Json& v) {
    if (!v.is_number()) throw DecodeError("expected a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) throw DecodeError("number out of range");
    return d;
  }
  static Json encode(double v) {
    if (!std::isfinite(v)) throw std::invalid_argument("non-finite number cannot be encoded");
    return v;
  }
};

template <>
struct Coder<std::chrono::sys_seconds> {
  static std::chrono::sys_seconds decode(const Json& v) {
    auto date = decodeDate(Coder<std::string>::decode(v));
    if (!date) throw DecodeError("expected an ISO-8601 date with whole seconds");
    return *date;
  }
  static Json encode(std::chrono::sys_seconds v) { return encodeDate(v); }
};

template <class T>
struct Coder<std::vector<T>> {
  static std::vector<T> decode(const Json& v) {
    if (!v.is_array()) throw DecodeError("expected a list");
    std::vector<T> out;
    out.reserve(v.size());
    for (const Json& element : v) out.push_back(decodeAs<T>(element));
    return out;
  }
  static Json encode(const std::vector<T>& v) {
    Json out = Json::array();
    for (const T& element : v) out.push_back(encodeAs<T>(element));
    return out;
  }
};

template <class T>
struct Coder<std::map<std::string, T>> {
  static std::map<std::string, T> decode(const Json& v) {
    std::map<std::string, T> out;
    for (const auto& [key, element] : object(v).items()) out.emplace(key, decodeAs<T>(element));
    return out;
  }
  static Json encode(const std::map<std::string, T>& v) {
    Json out = Json::object();
    for (const auto& [key, element] : v) out[key] = encodeAs<T>(element);
    return out;
  }
};

}  // namespace JSONIO
}  // namespace murvo
