#pragma once
// A control whose target can change under the pointer or the keys acts only on the target the user aimed at. A
// card's buttons act on the project's first session; when that one ends, another takes its place, and a press that
// comes right then was meant for the one before. A press counts for the target shown when it came, once that target
// has been shown long enough to be seen, and its click acts only while that target is still the one shown.
#include <chrono>
#include <optional>
#include <string>

#include "Skiffwatch/Model/ModelTypes.hpp"

class QAbstractButton;

namespace murvo {

class ModelContext;

class AimedTarget {
 public:
  // Long enough to see that another target took the place, short enough not to stand in the way of one that did.
  static constexpr std::chrono::milliseconds settleTime{500};

  // Times follow the model's clock.
  explicit AimedTarget(const ModelContext& context);
  // The target shown now, by its key. The first one shown counts at once; one that takes another's place only once
  // it has been shown `settleTime`.
  void show(const std::string& key);
  // A target the user brought up himself (the tile he pointed at) counts at once, as the first one does.
  void showPicked(const std::string& key);
  // Notes each press of `button` (by the pointer, the keys or a screen reader's press action) for the target it was
  // meant for.
  void watch(QAbstractButton& button);
  // Whether the click that follows a watched button's press may act on the target shown now.
  bool clickLands() const;
  // Whether the target shown now has been shown long enough to be the one the user aims at.
  bool settled() const;

 private:
  const ModelContext& context_;
  std::string shown_;
  std::optional<Instant> shownSince_;      // none for the first target shown
  std::optional<std::string> pressedFor_;  // the target of the last press that counted
};

}  // namespace murvo
