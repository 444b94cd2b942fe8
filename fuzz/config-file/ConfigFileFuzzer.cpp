// ~/.murvo/config.json as the application and the helper read it: any bytes are read without a crash; a file that is
// taken gives a configuration that its own file form reads back unchanged, and one that is not is kept aside byte for
// byte before the defaults are taken, so hand-written settings are never lost.
#include "Base/AtomicFile.hpp"
#include "Fuzzing.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  fuzz::emptyHome();
  const auto file = Paths::config();
  fuzz::place(file, input);

  const WayfellConfig plain = WayfellConfig::load();
  const auto loaded = WayfellConfig::loadKeepingUnreadable();
  fuzz::require(loaded.config == plain, "both readers take the same configuration");
  if (loaded.fromFile) {
    const auto back = JSONIO::decode(JSONIO::encode(loaded.config.toJSON()));
    fuzz::require(back && WayfellConfig::fromJSON(*back) == loaded.config, "a configuration reads back as written");
    return 0;
  }
  fuzz::require(loaded.keptAside.has_value(), "a file that is not taken is kept aside");
  fuzz::require(AtomicFile::read(*loaded.keptAside) == std::string(input),
                "the kept file holds the bytes as they were");
  fuzz::require(!std::filesystem::exists(file), "the defaults take the unreadable file's place");
  return 0;
}
