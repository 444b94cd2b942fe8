// Claude Code's settings.json as the model advisor finds it after a switch, when it puts the user's default model
// back. Any file is read without a crash; the restore either leaves it as it was or writes a JSON object whose
// "model" is the user's default and whose other entries are those of the file.
#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "Fuzzing.hpp"
#include "WayfellCore/DefaultModel.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  fuzz::emptyHome();
  const auto settings = Paths::claudeSettings();
  std::filesystem::create_directories(settings.parent_path());
  AtomicFile::write(settings, R"({"model":"opus","theme":"dark"})");
  const auto saved = DefaultModel::read();
  AtomicFile::write(settings, input);
  (void)DefaultModel::read();

  const auto result = DefaultModel::restore(saved, "sonnet");
  const auto after = AtomicFile::read(settings);
  fuzz::require(after.has_value(), "the settings file stays");
  if (*after == input) return 0;
  fuzz::require(result == DefaultModel::Restore::done, "the file changes only when the default is put back");
  auto written = nlohmann::json::parse(*after, nullptr, false);
  auto found = nlohmann::json::parse(input, nullptr, false);
  fuzz::require(written.is_object() && written.value("model", "") == "opus", "the user's default is back");
  written.erase("model");
  found.erase("model");
  fuzz::require(written == found, "every other entry stays");
  return 0;
}
