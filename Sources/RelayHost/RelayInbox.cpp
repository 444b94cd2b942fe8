/*
 * Carries one round of the inbox from request to runnable commands. The reply's items go to
 * SetupReader::open, which pairs each with its phone and command using a cached relay.json, and
 * then to sortOut, which drops repeats and moves the caller's mark. That mark supplies the `after`
 * of the next request.
 */
#include "RelayHost/RelayInbox.hpp"

#include <algorithm>

namespace murvo::RelayInbox {

RelayClient::Request request(const RelaySetup& setup, std::int64_t after) {
  return RelayClient::Request{"GET",
                              setup.path() + "/inbox",
                              setup.machineToken,
                              std::nullopt,
                              std::nullopt,
                              {{"after", std::to_string(after)}, {"wait", std::to_string(waitSeconds)}},
                              waitSeconds};
}

void SetupReader::refresh(bool evenUnchanged) {
  auto modified = RelaySetup::modified();
  // Without a readable file time nothing shows that the cached setup is current, so relay.json is
  // loaded again.
  if (!evenUnchanged && modified == date_ && modified) return;
  date_ = modified;
  setup_ = RelaySetup::load();
}

bool SetupReader::lists(const std::string& device) const {
  return setup_ && std::any_of(setup_->devices.begin(), setup_->devices.end(),
                               [&](const RelaySetup::Device& d) { return d.id == device; });
}

std::vector<OpenedItem> SetupReader::open(const std::vector<RelayAPI::Inbox::Item>& items) {
  refresh(false);
  bool reread = false;
  std::vector<OpenedItem> opened;
  opened.reserve(items.size());
  for (const auto& item : items) {
    // The forced reread happens once per reply: ten items from unlisted phones cost one extra
    // load, not ten.
    if (!reread && !lists(item.device)) {
      refresh(true);
      reread = true;
    }
    opened.push_back({item.seq, item.device, setup_ ? setup_->openCommand(item) : std::nullopt});
  }
  return opened;
}

Sorted sortOut(const std::vector<OpenedItem>& items, RelayInboxMark& mark) {
  Sorted sorted;
  for (const OpenedItem& item : items) {
    if (!item.command) ++sorted.dropped;
    if (item.command && mark.see(item.command->second.id)) sorted.fresh.push_back(*item.command);
    // Unopenable and repeated items move the mark too; otherwise the next poll would ask for them
    // again.
    mark.pass(item.seq);
  }
  return sorted;
}

}  // namespace murvo::RelayInbox
