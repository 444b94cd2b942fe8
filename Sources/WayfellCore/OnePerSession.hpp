#pragma once
// A conversation resumed beside itself runs in two processes, and each has a registry entry under the one session
// id. Every view of a machine's sessions shows one of them, and what acts on the session it shows reaches that one.
#include <string_view>
#include <unordered_map>
#include <vector>

namespace murvo {

// The entries split in the order of the list: one per session id, the one whose status changed last (the first of
// them on a tie), and the others.
template <class Entry>
struct SessionEntries {
  std::vector<const Entry*> chosen;
  std::vector<const Entry*> others;
};

template <class Entry, class Id, class Time>
SessionEntries<Entry> onePerSession(const std::vector<Entry>& entries, Id id, Time time) {
  std::unordered_map<std::string_view, const Entry*> latest;
  for (const Entry& entry : entries) {
    auto [kept, added] = latest.try_emplace(id(entry), &entry);
    if (!added && time(entry) > time(*kept->second)) kept->second = &entry;
  }
  SessionEntries<Entry> split;
  for (const Entry& entry : entries) (latest.at(id(entry)) == &entry ? split.chosen : split.others).push_back(&entry);
  return split;
}

}  // namespace murvo
