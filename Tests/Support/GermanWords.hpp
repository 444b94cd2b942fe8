#pragma once
// What gives German away in a text of the English interface: words and abbreviations the German interface uses,
// its letters, a decimal comma and its order of day and month. Tests run it over the English screens and outputs with
// English test data.
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace murvo::test {

// The first German word or pattern found in `text`, if any.
inline std::optional<std::string> germanIn(std::string_view text) {
  static const char* const words[] = {" von ",
                                      "Projektordner",
                                      " Std.",
                                      " Min.",
                                      " Mio.",
                                      " Tsd.",
                                      " Mrd.",
                                      "um 0",
                                      "um 1",
                                      "um 2",
                                      "morgen ",
                                      "Stand ",
                                      "gerade eben",
                                      "Noch kein",
                                      "Pausiert",
                                      "AUFGABEN",
                                      "Erledigt",
                                      "Einstellungen",
                                      "Fenster",
                                      "schlie",
                                      "wartet",
                                      "arbeitet",
                                      "Freigabe",
                                      "Monitor",
                                      "Hauptmonitor",
                                      "Aufgabe",
                                      "Sitzung",
                                      "Verbrauch",
                                      "Heute",
                                      "Kalender",
                                      " und ",
                                      " oder ",
                                      " nicht ",
                                      " mit ",
                                      " für ",
                                      "ä",
                                      "ö",
                                      "ü",
                                      "Ä",
                                      "Ö",
                                      "Ü",
                                      "ß"};
  for (const char* word : words)
    if (text.find(word) != std::string_view::npos) return std::string(word);
  // A comma before one, two or more than three digits is a decimal comma; one before three groups thousands.
  // Day and month with a point after each ("14.12.") are the German date order; a version ("2.1.3") is not.
  static const std::regex patterns[] = {std::regex("[0-9],([0-9]{1,2}|[0-9]{4,})(?![0-9])"),
                                        std::regex("(^|[^0-9.])[0-9]{1,2}\\.[0-9]{1,2}\\.(?![0-9])")};
  for (const std::regex& pattern : patterns) {
    std::match_results<std::string_view::const_iterator> found;
    if (std::regex_search(text.begin(), text.end(), found, pattern)) return found.str();
  }
  return std::nullopt;
}

}  // namespace murvo::test
