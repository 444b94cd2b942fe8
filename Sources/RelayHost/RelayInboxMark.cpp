/*
 * Keeps a machine's place in the inbox across runs. The mark is loaded for one relay and channel,
 * `taken` limits a reply to what the id list can guard, `see` and `pass` record each item, and
 * `save` writes the result back. The sequence number and the ids work separately, so a command
 * delivered again under a new number is still recognised.
 */
#include "RelayHost/RelayInboxMark.hpp"

#include <algorithm>
#include <numeric>

#include "Base/AtomicFile.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo {

RelayInboxMark RelayInboxMark::load(const std::filesystem::path& file, const std::string& relay,
                                    const std::string& channel) {
  RelayInboxMark mark(relay, channel);
  auto stored = JSONIO::readJSON(file);
  if (!stored || !stored->is_object()) return mark;
  if (JSONIO::forgiving<std::string>(*stored, "relay", "") != relay ||
      JSONIO::forgiving<std::string>(*stored, "channel", "") != channel)
    return mark;
  // A negative stored number counts as 0, the start of the channel.
  mark.after_ = std::max<std::int64_t>(0, JSONIO::forgiving<std::int64_t>(*stored, "after", 0));
  if (auto seen = stored->find("seen"); seen != stored->end() && seen->is_array()) {
    for (const auto& id : *seen) {
      if (id.is_string()) mark.seen_.push_back(id.get<std::string>());
    }
    // Ids are stored oldest first, so the surplus goes from the front: of 250 ids the first 50 are
    // dropped.
    if (mark.seen_.size() > keptIds) mark.seen_.erase(mark.seen_.begin(), mark.seen_.end() - keptIds);
  }
  return mark;
}

void RelayInboxMark::save(const std::filesystem::path& file) const {
  nlohmann::json mark = {{"relay", relay_}, {"channel", channel_}, {"after", after_}, {"seen", seen_}};
  AtomicFile::write(file, mark.dump(), 0600);
}

bool RelayInboxMark::see(const std::string& id) {
  if (std::find(seen_.begin(), seen_.end(), id) != seen_.end()) return false;
  seen_.push_back(id);
  if (seen_.size() > keptIds) seen_.erase(seen_.begin());
  return true;
}

// Picks by sequence number through an index list, so that the items keep their reply order. With a
// limit of 2, numbers 9, 4, 7 would give 4, 7. Taking the lowest matters: once the mark has passed
// 9, a skipped 4 would not be asked for again.
std::vector<RelayAPI::Inbox::Item> RelayInboxMark::taken(std::vector<RelayAPI::Inbox::Item> items) {
  if (items.size() <= maxTakenPerReply) return items;
  std::vector<std::size_t> bySeq(items.size());
  std::iota(bySeq.begin(), bySeq.end(), 0);
  auto lowestLast = bySeq.begin() + static_cast<std::ptrdiff_t>(maxTakenPerReply);
  std::nth_element(bySeq.begin(), lowestLast, bySeq.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].seq < items[b].seq; });
  std::vector<bool> take(items.size(), false);
  for (auto it = bySeq.begin(); it != lowestLast; ++it) take[*it] = true;
  std::vector<RelayAPI::Inbox::Item> kept;
  kept.reserve(maxTakenPerReply);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (take[i]) kept.push_back(std::move(items[i]));
  return kept;
}

// Items may come out of order: after 5, a 3 leaves the mark at 5.
void RelayInboxMark::pass(std::int64_t seq) { after_ = std::max(after_, seq); }

}  // namespace murvo
