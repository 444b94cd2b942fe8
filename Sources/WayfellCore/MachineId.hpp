#pragma once
// The identifier of this computer kept in the data directory's "machine-id": the feed's hello and the phone link
// both name the computer by it.
#include <optional>
#include <string>

namespace murvo::MachineId {

// The file's trimmed text; nothing when it is missing, blank or not UTF-8.
std::optional<std::string> read();
// The identifier read, or a new one written in place of a missing or unusable file; nothing when it has to be
// written and cannot be.
std::optional<std::string> readOrCreate();

}  // namespace murvo::MachineId
