#pragma once
// Times written as ISO 8601 text in the tests' tables, such as at("2026-03-01T12:00:00Z").
#include <chrono>
#include <string_view>

#include "Base/Dates.hpp"

namespace murvo::test {

inline std::chrono::sys_seconds at(std::string_view iso) { return *Dates::parseISO8601(iso); }

}  // namespace murvo::test
