// How far an inbox was handled, kept between runs for one relay and channel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "RelayHost/RelayInboxMark.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;

TEST(RelayInboxMark, KeepsPositionAndIdsForItsOwnChannelOnly) {
  test::TempHome home;
  auto file = home.path() / "mark.json";
  RelayInboxMark mark("https://relay.example", "ch1");
  // True means new, and the id is recorded at once; asking again for the same id gives false.
  EXPECT_TRUE(mark.see("a"));
  EXPECT_FALSE(mark.see("a"));
  mark.pass(7);
  // The position only moves forward: passing 5 after 7 leaves it at 7.
  mark.pass(5);
  mark.save(file);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  RelayInboxMark again = RelayInboxMark::load(file, "https://relay.example", "ch1");
  EXPECT_EQ(again.after(), 7);
  EXPECT_FALSE(again.see("a"));
  // A stored mark counts only if relay and channel both match, because sequence numbers of one
  // inbox mean nothing in another. Each case changes one of the two.
  struct Case {
    std::string relay, channel;
  } others[] = {{"https://relay.example", "ch2"}, {"https://other.example", "ch1"}};
  for (const auto& other : others) {
    RelayInboxMark fresh = RelayInboxMark::load(file, other.relay, other.channel);
    EXPECT_EQ(fresh.after(), 0) << other.channel;
    EXPECT_TRUE(fresh.seen().empty()) << other.channel;
  }
  // Valid JSON of the wrong shape loads as a new mark instead of throwing.
  home.write("mark.json", "[1,2]");
  EXPECT_EQ(RelayInboxMark::load(file, "https://relay.example", "ch1").after(), 0);
}

TEST(RelayInboxMark, TheTwoHundredAndFirstIdPushesOutTheOldest) {
  RelayInboxMark mark("r", "c");
  // Ids 0 to 200 are 201, one more than is kept, so id0 is gone and counts as new again below.
  for (int i = 0; i <= 200; ++i) EXPECT_TRUE(mark.see("id" + std::to_string(i)));
  EXPECT_EQ(mark.seen().size(), 200u);
  EXPECT_TRUE(mark.see("id0"));
  EXPECT_FALSE(mark.see("id200"));
  mark.pass(9);
  // Going back to 0 makes the relay hand out old items again. The ids are kept, so commands
  // already handled are still recognised.
  mark.startOver();
  EXPECT_EQ(mark.after(), 0);
  EXPECT_FALSE(mark.see("id200"));
}

// A reply of more items than one batch takes: the lowest sequence numbers are handled now, in the reply's order, and
// the next request (after the last one taken) fetches the rest.
TEST(RelayInboxMark, OneBatchTakesTheLowestSequenceNumbersOfAReply) {
  auto items = [](std::vector<std::int64_t> seqs) {
    std::vector<RelayAPI::Inbox::Item> list;
    for (auto seq : seqs) list.push_back({seq, "phone", "body"});
    return list;
  };
  auto seqsOf = [](const std::vector<RelayAPI::Inbox::Item>& list) {
    std::vector<std::int64_t> seqs;
    for (const auto& item : list) seqs.push_back(item.seq);
    return seqs;
  };
  // A reply that fits into one batch comes back whole and is not sorted.
  EXPECT_EQ(seqsOf(RelayInboxMark::taken(items({7, 9, 8}))), (std::vector<std::int64_t>{7, 9, 8}));

  const auto bound = static_cast<std::int64_t>(RelayInboxMark::maxTakenPerReply);
  std::vector<std::int64_t> flood;
  // With a bound of n this runs from 3n down to 1. Taking simply the first n would keep 3n to 2n +
  // 1, and passing those would skip all the lower ones for good.
  for (std::int64_t seq = 3 * bound; seq > 0; --seq) flood.push_back(seq);  // newest first
  std::vector<std::int64_t> lowest;
  for (std::int64_t seq = bound; seq > 0; --seq) lowest.push_back(seq);
  EXPECT_EQ(seqsOf(RelayInboxMark::taken(items(flood))), lowest);
}
