#include "Base/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

std::string threadName(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST(SerialQueue, RunsTasksInOrderOnOneNamedThreadAtItsPriority) {
  SerialQueue queue("wayfell.index", SerialQueue::Priority::background);
  std::vector<int> seen;
  std::promise<std::pair<long, int>> where;
  for (int i = 0; i < 50; ++i) queue.post([&, i] { seen.push_back(i); });
  queue.post([&] {
    long tid = syscall(SYS_gettid);
    where.set_value({tid, getpriority(PRIO_PROCESS, static_cast<id_t>(tid))});
  });
  auto [tid, nice] = where.get_future().get();
  EXPECT_EQ(threadName(tid), "wayfell.index");
  EXPECT_NE(tid, syscall(SYS_gettid));
  EXPECT_EQ(nice, 10);
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(seen, expected);
}

TEST(SerialQueue, ATaskThatThrowsEndsOnlyItself) {
  SerialQueue queue("test.throws");
  std::promise<void> after;
  queue.post([] { throw std::runtime_error("broken"); });
  queue.post([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(30s), std::future_status::ready);
}

TEST(SerialQueue, StopFinishesTheRunningTaskDropsTheRestAndRefusesNewOnes) {
  std::atomic<int> ran{0};
  std::promise<void> started;
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  SerialQueue queue("test.stop");
  queue.post([&] {
    started.set_value();
    releaseFuture.wait();
    ++ran;
  });
  queue.post([&] { ran += 100; });
  started.get_future().wait();
  EXPECT_TRUE(queue.busy());
  std::thread releaser([&] {
    // The running task ends only once the stop has begun (the queue takes no more tasks): the one behind it is
    // then dropped, however late this thread runs.
    while (queue.post([] {})) std::this_thread::sleep_for(1ms);
    release.set_value();
  });
  queue.stop();
  releaser.join();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(queue.post([&] { ++ran; }));
  EXPECT_FALSE(queue.busy());
  queue.stop();
}

}  // namespace
