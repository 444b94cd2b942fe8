/*
 * Turns the system's display list into keyed and labelled results along one path: indexes are
 * sorted by left edge, repeated keys get a number, and each index then leads back to its display.
 * No state is kept between calls, so a key's suffix depends on the whole list passed in.
 */
#include "Platform/ScreenList.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "WayfellCore/L10n.hpp"

namespace murvo::ScreenList {

namespace {

// Indexes into the system's list, left to right; displays with the same left edge keep the system's order.
std::vector<std::size_t> leftToRight(const std::vector<Display>& displays) {
  std::vector<std::size_t> order(displays.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return displays[a].frame.left() < displays[b].frame.left(); });
  return order;
}

// The keys in left-to-right order, each paired with its display's index in the system's list.
std::vector<std::pair<std::size_t, std::string>> keys(const std::vector<Display>& displays) {
  std::vector<std::pair<std::size_t, std::string>> result;
  std::map<std::string, int> seen;
  for (auto index : leftToRight(displays)) {
    const auto& base = displays[index].baseKey;
    // A new base starts at 0, so three displays sharing "A" become "A", "A#1" and "A#2" from left
    // to right.
    int count = seen[base]++;
    result.emplace_back(index, count == 0 ? base : base + "#" + std::to_string(count));
  }
  return result;
}

}  // namespace

std::string baseKey(const std::string& name, const std::string& manufacturer, const std::string& model,
                    const std::string& serialNumber) {
  if (serialNumber.empty()) return name;
  return manufacturer + "-" + model + "-" + serialNumber;
}

std::string position(std::size_t index, std::size_t count) {
  if (count == 1) return L("Monitor", "Display");
  if (count == 2) return index == 0 ? L("links", "left") : L("rechts", "right");
  if (count == 3) {
    if (index == 0) return L("links", "left");
    return index == 1 ? L("Mitte", "center") : L("rechts", "right");
  }
  return L("Monitor ", "Display ") + std::to_string(index + 1);
}

std::vector<KeyedScreen> keyed(const std::vector<Display>& displays) {
  std::vector<KeyedScreen> result;
  for (const auto& [index, key] : keys(displays)) {
    result.push_back({key, displays[index].frame, displays[index].visibleFrame});
  }
  return result;
}

std::vector<ScreenInfo> all(const std::vector<Display>& displays) {
  std::vector<ScreenInfo> result;
  auto keyedDisplays = keys(displays);
  for (std::size_t i = 0; i < keyedDisplays.size(); ++i) {
    const auto& [index, key] = keyedDisplays[i];
    // Two numberings meet here: `index` is the place in the system's list, where 0 is the primary
    // display, while `i` is the place from the left. A primary display on the right of two is
    // therefore main and labelled "right".
    result.push_back({key, displays[index].name, displays[index].frame, index == 0, position(i, keyedDisplays.size())});
  }
  return result;
}

std::set<std::string> defaultSelection(const std::vector<Display>& displays) {
  if (displays.empty()) return {};
  std::size_t candidate = 0;
  for (std::size_t i = 1; i < displays.size(); ++i) {
    // Left-edge order would not do: of frames spanning 0 to 3000 and 1000 to 2000, the first
    // reaches further right and wins.
    if (displays[i].frame.right() > displays[candidate].frame.right()) candidate = i;
  }
  // The key is taken from the full list, since its suffix counts equal displays further left.
  for (const auto& [index, key] : keys(displays)) {
    if (index == candidate) return {key};
  }
  return {};
}

}  // namespace murvo::ScreenList
