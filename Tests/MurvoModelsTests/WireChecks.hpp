#pragma once
// Checks shared by the wire record tests: which keys a record's decoder insists on.
#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "RelayAPI/WireJSON.hpp"

namespace murvo::test {

// A value of a JSON type that no field of `value`'s type accepts.
inline nlohmann::json wrongTypeFor(const nlohmann::json& value) {
  return value.is_array() ? nlohmann::json("text") : nlohmann::json::array();
}

// `document` decodes and encodes back to itself; without any of `required` (or with null there) it fails; without any
// of `optional` (or with null there) it decodes with that field absent; a value of the wrong type fails in either.
template <class T>
void expectKeys(const nlohmann::json& document, std::initializer_list<std::string> required,
                std::initializer_list<std::string> optional) {
  ASSERT_NO_THROW(T::fromJSON(document));
  EXPECT_EQ(T::fromJSON(document).toJSON(), document);
  for (const auto& key : required) {
    ASSERT_TRUE(document.contains(key)) << key;
    auto without = document;
    without.erase(key);
    EXPECT_THROW(T::fromJSON(without), DecodingError) << "missing " << key;
    without[key] = nullptr;
    EXPECT_THROW(T::fromJSON(without), DecodingError) << "null " << key;
    without[key] = wrongTypeFor(document[key]);
    EXPECT_THROW(T::fromJSON(without), DecodingError) << "wrong type " << key;
  }
  for (const auto& key : optional) {
    ASSERT_TRUE(document.contains(key)) << key;
    auto without = document;
    without.erase(key);
    const auto absent = T::fromJSON(without);
    EXPECT_NE(absent, T::fromJSON(document)) << key;
    without[key] = nullptr;
    EXPECT_EQ(T::fromJSON(without), absent) << "null " << key;
    EXPECT_FALSE(absent.toJSON().contains(key)) << key;
    without[key] = wrongTypeFor(document[key]);
    EXPECT_THROW(T::fromJSON(without), DecodingError) << "wrong type " << key;
  }
  // Every key is accounted for, so the lists above are the record's whole contract.
  EXPECT_EQ(document.size(), required.size() + optional.size());
}

}  // namespace murvo::test
