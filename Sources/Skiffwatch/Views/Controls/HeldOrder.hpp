#pragma once
// The one rule of a list that holds its order while the user points at it: the entries of a new list are placed
// where the shown list had them, so the entry under the pointer stays the one the user aims at. The strip's
// tiles, the wide list's sections and the flyout's rows all place their entries with it.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace murvo {

// Whether the pointer is over `widget` now. Asks where the pointer is rather than trusting the enter and leave
// events: one missed leave would hold an order for good.
bool pointerIsOver(const QWidget& widget);

// An entry of a list by its id, with the group it stands in.
template <class Group>
struct ListedEntry {
  std::string id;
  Group group;
};

// Where a held list puts an entry of the new list: its index there and the group it is drawn in.
template <class Group>
struct HeldPlace {
  std::size_t index;
  Group group;
};

// The entries of `now` (in the model's order) in the groups and the order `shown` had them: an entry shown
// before keeps its group and its place among the entries shown before; one not shown before joins the end of
// its own group; one that is gone is left out. The groups follow each other in the order of `groups`.
template <class Group>
std::vector<HeldPlace<Group>> heldOrder(const std::vector<ListedEntry<Group>>& now,
                                        const std::vector<ListedEntry<Group>>& shown,
                                        const std::vector<Group>& groups) {
  std::map<std::string, std::size_t> indexOf;
  for (std::size_t i = 0; i < now.size(); ++i) indexOf.emplace(now[i].id, i);
  std::set<std::string> shownIds;
  for (const ListedEntry<Group>& before : shown) shownIds.insert(before.id);
  std::vector<HeldPlace<Group>> held;
  for (const Group& group : groups) {
    for (const ListedEntry<Group>& before : shown) {
      auto found = indexOf.find(before.id);
      if (before.group == group && found != indexOf.end()) held.push_back({found->second, group});
    }
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i].group == group && !shownIds.contains(now[i].id)) held.push_back({i, group});
  }
  return held;
}

// The entries of a list without groups in the order `shown` (their ids) had them: those not shown before follow
// in their own order, gone ones are left out.
template <class Entry, class IdOf>
std::vector<Entry> inHeldOrder(const std::vector<Entry>& now, const std::vector<std::string>& shown, IdOf idOf) {
  constexpr int oneGroup = 0;
  std::vector<ListedEntry<int>> listedNow, listedShown;
  for (const Entry& entry : now) listedNow.push_back({idOf(entry), oneGroup});
  for (const std::string& id : shown) listedShown.push_back({id, oneGroup});
  std::vector<Entry> held;
  for (auto [index, group] : heldOrder(listedNow, listedShown, {oneGroup})) held.push_back(now[index]);
  return held;
}

}  // namespace murvo
