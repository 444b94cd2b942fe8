#pragma once
// How far a machine has handled its channel's inbox: the highest sequence number passed and the ids of the last
// 200 commands opened. Kept between runs in a file of the program (0600, written atomically) for one relay and
// channel; a mark of another relay or channel counts as none. Not locked: its owner guards it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RelayAPI/RelayAPI.hpp"

namespace murvo {

class RelayInboxMark {
 public:
  static constexpr std::size_t keptIds = 200;
  // The items of one inbox reply handled together at most: as many as ids are kept, so that a command repeated
  // within one batch is still recognised.
  static constexpr std::size_t maxTakenPerReply = keptIds;

  // The items of a reply that are handled now: the maxTakenPerReply with the lowest sequence numbers, in reply
  // order. The rest come again with the next request, which asks for the items after the last one taken.
  static std::vector<RelayAPI::Inbox::Item> taken(std::vector<RelayAPI::Inbox::Item> items);

  RelayInboxMark() = default;
  RelayInboxMark(std::string relay, std::string channel) : relay_(std::move(relay)), channel_(std::move(channel)) {}

  // The mark stored in `file` for this relay and channel; a fresh one when the file is missing, of another shape,
  // or of another relay or channel.
  static RelayInboxMark load(const std::filesystem::path& file, const std::string& relay, const std::string& channel);
  // Throws the file error; the folder must exist.
  void save(const std::filesystem::path& file) const;

  // Records a command id; false when it was recorded before (then nothing changes). The oldest id goes past 200.
  bool see(const std::string& id);
  // The inbox was read up to `seq`.
  void pass(std::int64_t seq);
  // The relay numbers the channel from 1 again: reading restarts at 0, the ids stay and keep guarding.
  void startOver() { after_ = 0; }

  std::int64_t after() const { return after_; }
  const std::vector<std::string>& seen() const { return seen_; }
  const std::string& relay() const { return relay_; }
  const std::string& channel() const { return channel_; }

 private:
  std::string relay_;
  std::string channel_;
  std::int64_t after_ = 0;
  std::vector<std::string> seen_;
};

}  // namespace murvo
