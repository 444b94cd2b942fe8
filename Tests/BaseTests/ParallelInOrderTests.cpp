/*
 * Runs parallelInOrder with varying item counts, worker counts and windows, and checks that
 * results reach the second callback once each and in item order. Shared atomics record how far the
 * workers run ahead of it. Two more tests throw, one from the work and one from the use of a
 * result.
 */
#include "Base/ParallelInOrder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace murvo;

namespace {

// Work of uneven length, so that later items often finish before earlier ones.
void unevenWork(std::size_t item) {
  // 7919 is 2 modulo 13, so item 6 yields 12 times and item 7 only once.
  for (std::size_t i = 0; i < (item * 7919) % 13; ++i) std::this_thread::yield();
}

TEST(ParallelInOrder, UsesEveryResultOnceInOrderWithinTheWindow) {
  struct Case {
    std::size_t count;
    InOrderLimits limits;
  };
  const std::vector<Case> cases = {{0, {4, 8}},   {1, {4, 8}},   {5, {1, 1}},    {200, {1, 1}},
                                   {200, {2, 1}}, {200, {3, 3}}, {200, {8, 64}}, {7, {16, 2}}};
  for (const auto& [count, limits] : cases) {
    SCOPED_TRACE(testing::Message() << count << " items, " << limits.workers << " workers, window " << limits.window);
    std::vector<std::atomic<int>> produced(count);
    std::atomic<std::size_t> used{0};
    std::atomic<std::size_t> furthestAhead{0};
    std::atomic<bool> wrongWorker{false};
    // A plain vector is enough because only the in-order callback appends to it, one item at a
    // time; the counters touched by the workers are atomic.
    std::vector<std::size_t> order;
    parallelInOrder(
        count, limits,
        [&](unsigned worker, std::size_t item) {
          if (worker >= std::max(limits.workers, 1u)) wrongWorker = true;
          // The subtraction cannot wrap: used passes an item only after that item's own work has
          // returned, so it is at most item here.
          const std::size_t ahead = item - used.load();
          // Raises the shared maximum without a lock. A failed exchange reloads seen, so the loop
          // ends once this value is stored or another worker has stored one at least as large.
          for (std::size_t seen = furthestAhead.load();
               ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead);) {
          }
          ++produced[item];
          unevenWork(item);
          return item * 3;
        },
        [&](std::size_t item, std::size_t result) {
          EXPECT_EQ(result, item * 3);
          order.push_back(item);
          ++used;
        });
    std::vector<std::size_t> expected(count);
    for (std::size_t i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(produced[i].load(), 1) << i;
    EXPECT_FALSE(wrongWorker);
    // An item is started only while it is within the window of the one being used.
    EXPECT_LE(furthestAhead.load(), std::max<std::size_t>(limits.window, limits.workers));
  }
}

TEST(ParallelInOrder, AFailedItemReachesTheCallerInItsTurn) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    std::vector<std::size_t> used;
    try {
      parallelInOrder(
          50, {workers, 8},
          [](unsigned, std::size_t item) {
            if (item == 20) throw std::runtime_error("item 20");
            unevenWork(item);
            return item;
          },
          [&](std::size_t item, std::size_t) { used.push_back(item); });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "item 20");
    }
    // Items 0 to 19 are used before the failure surfaces, even if a worker reached item 20
    // earlier.
    ASSERT_EQ(used.size(), 20u);
    EXPECT_EQ(used.back(), 19u);
  }
}

TEST(ParallelInOrder, AnExceptionFromTheCallerStopsTheWorkers) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    // The throw comes while item 10 is in use: the 11 items up to it plus a window of 8 allow at
    // most 19 starts out of 1000.
    std::atomic<std::size_t> started{0};
    EXPECT_THROW(parallelInOrder(
                     1000, {workers, 8},
                     [&](unsigned, std::size_t item) {
                       ++started;
                       return item;
                     },
                     [](std::size_t item, std::size_t) {
                       if (item == 10) throw std::runtime_error("stop");
                     }),
                 std::runtime_error);
    // The workers ended when the caller stopped: none went on beyond the window.
    EXPECT_LE(started.load(), 11u + 8u);
  }
}

}  // namespace
