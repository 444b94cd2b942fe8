/*
 * Tests runInBackground, which runs work on a SerialQueue's thread and then hands the result or
 * the failure, together with the receiver, to a handler on the main thread. The outcome is posted
 * to that thread, so the tests let events run before they check it. A stopped queue is the
 * exception: its failure handler runs before the call returns.
 */
#include "Skiffwatch/Model/Background.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <QObject>
#include <future>
#include <stdexcept>
#include <thread>

using namespace murvo;

namespace {

// A QObject whose lifetime decides whether a result is still delivered. The handlers write its
// fields on the thread that reads them, so they need no lock.
struct Receiver : QObject {
  std::optional<int> value;
  std::thread::id appliedOn;
  bool failed = false;
};

TEST(Background, ResultArrivesOnTheMainThreadAndFailuresRunTheFailureHandler) {
  test::application();
  SerialQueue queue("test.bg");
  Receiver receiver;
  std::thread::id workedOn;
  runInBackground(
      queue, &receiver,
      [&] {
        // Written on the worker without a lock; the test reads it only once the result has
        // arrived.
        workedOn = std::this_thread::get_id();
        return 42;
      },
      [](Receiver& r, int&& v) {
        r.value = v;
        r.appliedOn = std::this_thread::get_id();
      },
      [](Receiver& r) { r.failed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return receiver.value.has_value(); }));
  EXPECT_EQ(*receiver.value, 42);
  EXPECT_EQ(receiver.appliedOn, std::this_thread::get_id());
  EXPECT_NE(workedOn, std::this_thread::get_id());

  // The work spells out int because a lambda that only throws would deduce void and not fit a
  // handler that takes an int.
  runInBackground(
      queue, &receiver, []() -> int { throw std::runtime_error("disk gone"); }, [](Receiver&, int&&) {},
      [](Receiver& r) { r.failed = true; });
  EXPECT_TRUE(test::waitUntil([&] { return receiver.failed; }));
}

TEST(Background, AResultForAReceiverThatIsGoneIsDropped) {
  test::application();
  SerialQueue queue("test.bg");
  bool applied = false;
  auto* receiver = new Receiver;
  // started proves the work is running, and release holds it there until the receiver is deleted,
  // so the result surely comes too late.
  std::promise<void> started, release;
  auto gate = release.get_future().share();
  runInBackground(
      queue, receiver,
      [&started, gate] {
        started.set_value();
        gate.wait();
        return 1;
      },
      [&](Receiver&, int&&) { applied = true; }, [&](Receiver&) { applied = true; });
  started.get_future().wait();
  delete receiver;
  release.set_value();
  queue.stop();  // the work has finished and posted its result
  // Runs whatever was posted; without this, applied would stay false even if the result were still
  // delivered.
  QCoreApplication::processEvents();
  EXPECT_FALSE(applied);
}

TEST(Background, AStoppedQueueFailsAtOnce) {
  test::application();
  SerialQueue queue("test.bg");
  queue.stop();
  Receiver receiver;
  runInBackground(
      queue, &receiver, [] { return 1; }, [](Receiver& r, int&&) { r.value = 1; },
      [](Receiver& r) { r.failed = true; });
  // No wait here: the handler must have run inside the call.
  EXPECT_TRUE(receiver.failed);
}

TEST(Background, AFailureHandlerThatAsksForTheExceptionGetsItAndWorkWithoutAResultIsAppliedToo) {
  test::application();
  SerialQueue queue("test.bg");
  Receiver receiver;
  std::string reason;
  runInBackground(
      queue, &receiver, [] { throw std::runtime_error("disk gone"); }, [](Receiver&) {},
      [&](Receiver&, const std::exception_ptr& error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::runtime_error& thrown) {
          reason = thrown.what();
        }
      });
  ASSERT_TRUE(test::waitUntil([&] { return !reason.empty(); }));
  EXPECT_EQ(reason, "disk gone");

  std::thread::id workedOn;
  runInBackground(
      queue, &receiver, [&] { workedOn = std::this_thread::get_id(); },
      [](Receiver& r) {
        r.value = 7;
        r.appliedOn = std::this_thread::get_id();
      },
      [](Receiver& r, const std::exception_ptr&) { r.failed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return receiver.value.has_value(); }));
  EXPECT_EQ(receiver.appliedOn, std::this_thread::get_id());
  EXPECT_NE(workedOn, std::this_thread::get_id());
  // The earlier failure went only into reason, so failed speaks for this second run alone.
  EXPECT_FALSE(receiver.failed);

  queue.stop();
  bool refused = false;
  runInBackground(
      queue, &receiver, [] {}, [](Receiver&) {},
      [&](Receiver&, const std::exception_ptr& error) {
        try {
          std::rethrow_exception(error);
        } catch (const QueueStopped& stopped) {
          refused = std::string(stopped.what()).find("test.bg") != std::string::npos;
        }
      });
  EXPECT_TRUE(refused) << "a stopped queue fails at once and names itself";
}

}  // namespace
