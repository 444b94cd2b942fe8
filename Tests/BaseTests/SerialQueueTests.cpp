/*
 * Drives SerialQueue from the test thread and checks task order, the worker's name and nice value,
 * when its thread starts and ends, and what stop() leaves undone. Promises and futures carry the
 * handshakes: a task blocks on a shared future to hold the queue still while more tasks are
 * posted. Results gathered by tasks are read only after a future or stop() shows that they are
 * finished.
 */
#include "Base/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Linux keeps at most 15 bytes of a thread name; "wayfell.index" has 13 and comes back whole.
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
  // Posted last, so once its value arrives the 50 tasks before it are done and seen can be read
  // without a lock.
  queue.post([&] {
    // On Linux the nice value belongs to the thread, so it is asked for by thread id.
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

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory();
  return count;
}

TEST(SerialQueue, ItsThreadStartsWithTheFirstTaskAndAStoppedQueueStartsNone) {
  std::size_t before = threadsOfThisProcess();
  {
    SerialQueue idle("test.idle");
    EXPECT_EQ(threadsOfThisProcess(), before);
  }
  SerialQueue stopped("test.stopped");
  stopped.stop();
  EXPECT_FALSE(stopped.post([] {}));
  EXPECT_EQ(threadsOfThisProcess(), before);

  SerialQueue used("test.used");
  std::promise<void> ran;
  EXPECT_TRUE(used.post([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(threadsOfThisProcess(), before + 1);
  used.stop();
  // The count is back at once, so stop() must return only after the thread has ended.
  EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(SerialQueue, ATaskThatThrowsEndsOnlyItself) {
  SerialQueue queue("test.throws");
  std::promise<void> after;
  // An exception that escaped the worker thread would end the whole process through
  // std::terminate.
  queue.post([] { throw std::runtime_error("broken"); });
  queue.post([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(30s), std::future_status::ready);
}

TEST(SerialQueue, TasksPostedAheadPassTheWaitingOnesInTheirOwnOrder) {
  SerialQueue queue("test.ahead");
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  std::promise<void> started;
  std::promise<void> done;
  std::vector<std::string> ran;
  queue.post([&] {
    started.set_value();
    releaseFuture.wait();
    ran.push_back("running scan");
  });
  // Without this wait the first task could still be in the queue, and the clicks would pass it
  // too.
  started.get_future().wait();
  queue.post([&] { ran.push_back("scan 1"); });
  queue.post([&] { ran.push_back("scan 2"); });
  queue.post([&] { ran.push_back("click 1"); }, SerialQueue::Place::ahead);
  queue.post([&] { ran.push_back("click 2"); }, SerialQueue::Place::ahead);
  queue.post([&] { ran.push_back("scan 3"); });
  release.set_value();
  queue.post([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ran, (std::vector<std::string>{"running scan", "click 1", "click 2", "scan 1", "scan 2", "scan 3"}));

  // Once those ran, a task posted ahead waits only for the task under way.
  std::promise<void> held;
  auto heldFuture = held.get_future().share();
  std::promise<void> again;
  ran.clear();
  // Whether this task has started yet does not matter: if it is still waiting, the click passes it
  // as well and the recorded order is the same.
  queue.post([&] { heldFuture.wait(); });
  queue.post([&] { ran.push_back("scan"); });
  queue.post([&] { ran.push_back("click"); }, SerialQueue::Place::ahead);
  queue.post([&] { again.set_value(); });
  held.set_value();
  ASSERT_EQ(again.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ran, (std::vector<std::string>{"click", "scan"}));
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
  // If this ran, the final count would be 101 instead of 1.
  queue.post([&] { ran += 100; });
  started.get_future().wait();
  EXPECT_TRUE(queue.busy());
  std::thread releaser([&] {
    // The running task ends only once the stop has begun (the queue takes no more tasks): the one behind it is
    // then dropped, however late this thread runs.
    while (queue.post([] {})) std::this_thread::sleep_for(1ms);
    release.set_value();
  });
  // Blocks until the first task returns, which is why another thread has to release it.
  queue.stop();
  releaser.join();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(queue.post([&] { ++ran; }));
  EXPECT_FALSE(queue.busy());
  queue.stop();
}

}  // namespace
