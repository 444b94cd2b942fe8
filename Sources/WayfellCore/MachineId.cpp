/*
 * Keeps one generated identifier in a file: readOrCreate returns what read finds there and
 * generates and stores a new one when read gives nothing.
 */
#include "WayfellCore/MachineId.hpp"

#include <exception>

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"
#include "Base/Uuid.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::MachineId {

std::optional<std::string> read() {
  auto text = AtomicFile::read(Paths::machineId());
  // Text that is not UTF-8 counts as unreadable, like a missing file.
  if (!text || !Text::isValidUTF8(*text)) return std::nullopt;
  std::string id = Text::trimWhitespaceAndNewlines(*text);
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> readOrCreate() {
  if (auto id = read()) return id;
  Paths::ensureDirs();
  std::string id = Uuid::generate();
  try {
    AtomicFile::write(Paths::machineId(), id);
  } catch (const std::exception&) {
    // An identifier that was not stored is not handed out: the next call would generate a
    // different one.
    return std::nullopt;
  }
  return id;
}

}  // namespace murvo::MachineId
