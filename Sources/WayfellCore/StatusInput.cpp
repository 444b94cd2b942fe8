// The forgiving reader of the status reports that sessions send: German and English key aliases,
// trimmed texts, a single text where a list is expected, loose phase words and clamped progress.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"

namespace murvo::StatusStore {

// Names the key given at the throw, which is the main English one: a bad "fortschritt" is reported
// as "progress".
std::string InputError::description() const {
  return L("Ungültiger Wert für \"" + key_ + "\"", "Invalid value for \"" + key_ + "\"");
}

namespace {

std::optional<std::string> text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string trimmed = Text::trimWhitespaceAndNewlines(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Null gives an empty list and a single text a list of one. In an array, entries that are blank or
// not text are dropped, so ["a", 3, " "] gives ["a"]; a blank single text or any other type
// throws.
std::vector<std::string> textList(const Json& value, const char* key) {
  if (value.is_null()) return {};
  if (value.is_string()) {
    auto single = text(value);
    if (!single) throw InputError(key);
    return {*single};
  }
  if (!value.is_array()) throw InputError(key);
  std::vector<std::string> out;
  for (const Json& element : value)
    if (auto entry = text(element)) out.push_back(std::move(*entry));
  return out;
}

// A progress number clamped to 0...100 in floating point, so no value is converted out of range.
std::optional<std::int64_t> percent(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Must come before the signed test, which also accepts unsigned numbers: a value above the
  // signed range would turn negative there and clamp to 0 instead of 100.
  if (value.is_number_unsigned()) return std::min<std::uint64_t>(value.get<std::uint64_t>(), 100);
  if (value.is_number_integer()) return std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, 100);
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Truncates before clamping, so 99.9 gives 99 and 1e300 gives 100.
    return static_cast<std::int64_t>(std::clamp(std::trunc(d), 0.0, 100.0));
  }
  return std::nullopt;
}

// Puts the reported texts first, stamped with the current time, and drops older entries of the
// same text. With A and B stored, reporting B and C gives B, C, A; the cut at 30 therefore takes
// entries from the old end.
void mergeDone(std::vector<DoneEntry>& done, const std::vector<std::string>& texts, Date now) {
  std::vector<DoneEntry> merged;
  for (const std::string& t : texts) merged.push_back({t, now});
  for (DoneEntry& old : done)
    if (std::find(texts.begin(), texts.end(), old.text) == texts.end()) merged.push_back(std::move(old));
  if (merged.size() > 30) merged.resize(30);
  done = std::move(merged);
}

}  // namespace

// A key that is absent leaves its field alone, while a present one replaces it, except that done
// entries are merged. Fields are written as they are read, so when InputError is thrown the
// earlier ones have already changed and the caller should not keep that status.
void apply(const Json& input, ProjectStatus& status, Date now) {
  if (const Json* v = firstPresent(input, {"title", "titel"})) status.title = text(*v);
  if (const Json* v = firstPresent(input, {"phase", "zustand", "state"})) {
    std::optional<ProjectPhase> phase;
    // Only an unknown word throws; a value that is not text clears the phase.
    if (v->is_string() && !(phase = looseProjectPhase(v->get_ref<const std::string&>()))) throw InputError("phase");
    status.phase = phase;
  }
  if (const Json* v = firstPresent(input, {"progress", "fortschritt"})) {
    std::optional<std::int64_t> progress;
    if (!v->is_null() && !(progress = percent(*v))) throw InputError("progress");
    status.progress = progress;
  }
  if (const Json* v = firstPresent(input, {"nextSteps", "naechsteSchritte", "nächsteSchritte", "next"})) {
    auto steps = textList(*v, "nextSteps");
    if (steps.size() > 10) steps.resize(10);
    status.nextSteps = std::move(steps);
  }
  if (const Json* v = firstPresent(input, {"done", "erledigt"})) mergeDone(status.done, textList(*v, "done"), now);
  if (const Json* v = firstPresent(input, {"waitingFor", "wartetAuf", "blockedBy"})) status.waitingFor = text(*v);
  if (const Json* v = firstPresent(input, {"userAction", "fuerDich", "fürDich", "duMusst", "nextForUser"}))
    status.userAction = text(*v);
  if (const Json* v = firstPresent(input, {"note", "notiz"})) status.note = text(*v);
  if (const Json* v = firstPresent(input, {"todos", "aufgaben", "todo"})) status.todos = TodoStore::parse(v, now);
  // Reached only when nothing threw, and set even if the input held no known key.
  status.updatedAt = now;
}

}  // namespace murvo::StatusStore
