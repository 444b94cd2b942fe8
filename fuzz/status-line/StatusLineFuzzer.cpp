// Claude Code's status-line input as the helper's `statusline` reads it from standard input: any bytes give the
// helper's segment without a crash, on one line, and apart from its own colours without a character that could drive
// the terminal; the usage and session figures it stores on the way read back.
#include <array>
#include <string>
#include <string_view>

#include "Base/Text.hpp"
#include "Fuzzing.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Usage.hpp"
#include "wayfell/Statusline.hpp"

using namespace murvo;

namespace {

// The segment without the colour sequences the status line sets itself.
std::string withoutOwnColours(std::string text) {
  static constexpr std::array<std::string_view, 5> colours{"\x1b[0m", "\x1b[2m", "\x1b[35m", "\x1b[36m", "\x1b[33m"};
  for (std::string_view colour : colours)
    for (auto at = text.find(colour); at != std::string::npos; at = text.find(colour, at))
      text.erase(at, colour.size());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::emptyHome();
  const std::string segment = helper::statusSegment(fuzz::text(data, size), WayfellConfig());
  const std::string plain = withoutOwnColours(segment);
  fuzz::require(Text::isValidUTF8(plain), "the segment is valid UTF-8");
  fuzz::require(Text::withoutControls(plain) == plain, "the segment drives no terminal and stays on one line");
  (void)UsageStore::load();
  return 0;
}
