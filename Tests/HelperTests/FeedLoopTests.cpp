/*
 * Tests two pieces of the feed inside the test process: StateLoop, which answers each pass with a
 * state, a ping or nothing, and LineReader, which cuts the bytes of a file descriptor into lines.
 * The loop is handed its time, so the tests step through minutes without waiting; their passes go
 * forward, as each result depends on what earlier passes sent or computed. The reader gets a real
 * pipe, filled by a second thread in pieces of a chosen size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "wayfell/Feed/Feed.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Feed::StateLoop;

namespace {

// A state loop over counters instead of the machine: the state carries `version` as its one status count.
struct LoopHarness {
  // Also becomes the content of the slow parts, so each recomputation yields a different state.
  int slowCalls = 0;
  int version = 0;
  // The callbacks hold a pointer to this harness, so it must stay where it was built: in a copy
  // they would still use the first one's counters.
  StateLoop loop{{[this] {
                    ++slowCalls;
                    return Feed::SlowParts{{}, {}, {}, {std::to_string(slowCalls)}};
                  },
                  [this](const Feed::SlowParts& slow) {
                    FeedState state;
                    state.withHistory = slow.withHistory;
                    state.inbox["project"] = version;
                    return state;
                  }}};
  StateLoop::Clock::time_point start{};

  // The kind of message of the pass that starts `offset` after the harness's start, or "none".
  std::string passAt(std::chrono::milliseconds offset) {
    auto message = loop.pass(start + offset);
    return message ? std::string(rawValue(message->t)) : "none";
  }
};

}  // namespace

TEST(FeedStateLoop, FirstPassSendsTheStateAndComputesTheSlowParts) {
  LoopHarness harness;
  auto message = harness.loop.pass(harness.start);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->t, FeedMessage::Kind::state);
  ASSERT_TRUE(message->state);
  EXPECT_EQ(message->state->withHistory, std::vector<std::string>{"1"});
  EXPECT_EQ(harness.slowCalls, 1);
}

TEST(FeedStateLoop, PingsOnlyAfterMoreThanTwentySecondsOfSilence) {
  LoopHarness harness;
  EXPECT_EQ(harness.passAt(0ms), "state");
  EXPECT_EQ(harness.passAt(1500ms), "none");
  EXPECT_EQ(harness.passAt(20000ms), "none") << "exactly 20 s is not more than 20 s";
  EXPECT_EQ(harness.passAt(20001ms), "ping");
  EXPECT_EQ(harness.passAt(21500ms), "none");
  EXPECT_EQ(harness.passAt(40001ms), "none");
  // The last ping went out at 20001 ms, so 40001 ms is exactly 20 s later and still silent. Passes
  // that return nothing do not restart the count.
  EXPECT_EQ(harness.passAt(40002ms), "ping") << "pings repeat at the same rhythm";
}

TEST(FeedStateLoop, AChangedStateIsSentAndPostponesThePing) {
  LoopHarness harness;
  EXPECT_EQ(harness.passAt(0ms), "state");
  harness.version = 1;
  EXPECT_EQ(harness.passAt(15000ms), "state");
  EXPECT_EQ(harness.passAt(30000ms), "none") << "the ping counts from the last state";
  // 15000 + 20001 ms: the first moment more than 20 s after the second state.
  EXPECT_EQ(harness.passAt(35001ms), "ping");
  harness.version = 0;
  auto message = harness.loop.pass(harness.start + 36500ms);
  ASSERT_TRUE(message && message->state);
  EXPECT_EQ(message->state->inbox.at("project"), 0) << "a change back is a change too";
}

TEST(FeedStateLoop, SlowPartsAreRecomputedOnlyAfterMoreThanSixtySeconds) {
  LoopHarness harness;
  harness.passAt(0ms);
  harness.passAt(60000ms);
  EXPECT_EQ(harness.slowCalls, 1);
  // version is unchanged here; the state differs only because withHistory went from "1" to "2".
  EXPECT_EQ(harness.passAt(60001ms), "state") << "new slow parts make a new state";
  EXPECT_EQ(harness.slowCalls, 2);
  // Counted from the recomputation at 60001 ms, this is exactly 60 s, so the next millisecond is
  // the first to compute again.
  harness.passAt(120001ms);
  EXPECT_EQ(harness.slowCalls, 2);
  harness.passAt(120002ms);
  EXPECT_EQ(harness.slowCalls, 3);
}

namespace {

// The lines a LineReader cuts from `input`, written by another thread in pieces of `chunk` bytes.
std::vector<Feed::LineReader::Line> readLines(const std::string& input, std::size_t maxLine, std::size_t chunk = 4096) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // A pipe holds a limited amount, so writing a long input before reading any of it would block
  // for good on a single thread.
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += chunk) {
      auto piece = input.substr(at, chunk);
      if (write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    // Closing the write end gives the reader its end of input; without it the loop below would
    // wait forever.
    close(fds[1]);
  });
  Feed::LineReader reader(fds[0], maxLine);
  std::vector<Feed::LineReader::Line> lines;
  while (auto line = reader.next()) lines.push_back(*line);
  // The read end stays open until the writer is done, since a write to a pipe without a reader
  // raises SIGPIPE.
  writer.join();
  close(fds[0]);
  return lines;
}

}  // namespace

TEST(FeedLineReader, CutsLinesAndDropsTheEndings) {
  // Pieces of 3 bytes split the input as "one", "\r\n\n", "two", so an ending arrives apart from
  // its line.
  auto lines = readLines("one\r\n\ntwo\nlast without end", 100, 3);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "one");
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, "two");
  EXPECT_EQ(lines[3].text, "last without end");
  for (const auto& line : lines) EXPECT_FALSE(line.tooLong);
  EXPECT_TRUE(readLines("", 100).empty());
}

TEST(FeedLineReader, SkipsTheRestOfATooLongLineAndGoesOn) {
  std::string huge(300000, 'x');
  // The sizes run from many small pieces to one write larger than the whole input of 600010 bytes.
  for (std::size_t chunk : {std::size_t{7}, std::size_t{65536}, std::size_t{1000000}}) {
    auto lines = readLines("ok\n" + huge + "\nafter\n" + huge, 1000, chunk);
    ASSERT_EQ(lines.size(), 4u) << chunk;
    EXPECT_EQ(lines[0].text, "ok");
    EXPECT_TRUE(lines[1].tooLong);
    EXPECT_TRUE(lines[1].text.empty());
    EXPECT_EQ(lines[2].text, "after");
    EXPECT_FALSE(lines[2].tooLong);
    EXPECT_TRUE(lines[3].tooLong) << "a too long last line without an end";
  }
  // The limit does not count the line break: 1001 bytes arrive and the line still fits.
  auto exact = readLines(std::string(1000, 'y') + "\n", 1000);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_FALSE(exact[0].tooLong) << "a line of exactly the limit is kept";
}
