#pragma once
// Two project folders of one name whose paths share their 32-bit FNV-1a hash (0x44ae5d87), so both projects
// get the same key and the same status file. Found by a birthday search over "/work/client-N/web".
#include <string_view>

namespace murvo::test {

inline constexpr std::string_view collidingFolderA = "/work/client-179599/web";
inline constexpr std::string_view collidingFolderB = "/work/client-362382/web";

}  // namespace murvo::test
