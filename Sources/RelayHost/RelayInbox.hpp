#pragma once
// What every machine's relay link does alike with its channel's inbox: the long poll for the next items, opening
// the items of one reply with relay.json as it stands, and sorting out which of their commands run now.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayInboxMark.hpp"
#include "RelayHost/RelaySetup.hpp"

namespace murvo::RelayInbox {

// How long the relay may hold one inbox request open.
inline constexpr int waitSeconds = 25;

// The long poll for the items after `after`.
RelayClient::Request request(const RelaySetup& setup, std::int64_t after);

using Command = std::pair<RelaySetup::Device, MobileCommand>;

// One item of an inbox reply, opened.
struct OpenedItem {
  std::int64_t seq = 0;
  std::string device;
  std::optional<Command> command;  // none: unknown device or unreadable
};

// relay.json as one inbox loop last read it: read again when the file changed, or once per reply when an item
// names a device that it does not list (a phone paired a moment ago). Used by one thread at a time.
class SetupReader {
 public:
  std::vector<OpenedItem> open(const std::vector<RelayAPI::Inbox::Item>& items);

 private:
  void refresh(bool evenUnchanged);
  bool lists(const std::string& device) const;

  std::optional<std::filesystem::file_time_type> date_;
  std::optional<RelaySetup> setup_;
};

// The commands of one opened reply that run now, and how many items could not be opened.
struct Sorted {
  std::vector<Command> fresh;
  std::size_t dropped = 0;
};

// Moves the mark past every item and records each command's id once: only commands it has not seen run. The
// caller saves the mark before any of them runs, so a crash in between loses commands rather than running them
// twice.
Sorted sortOut(const std::vector<OpenedItem>& items, RelayInboxMark& mark);

}  // namespace murvo::RelayInbox
