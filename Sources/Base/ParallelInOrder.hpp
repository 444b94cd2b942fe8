#pragma once
// Independent items worked on by several threads while their results are used one at a time, in the
// items' order, on the caller's thread: the result is the same as that of one loop over the items.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace murvo {

struct InOrderLimits {
  unsigned workers = 1;    // threads that produce; with 1 the caller produces and no thread is started
  std::size_t window = 1;  // items produced ahead of the one being used: bounds the results held at once
};

// Calls `produce(worker, i)` for every i below `count` on worker threads (`worker`, below `limits.workers`,
// names the thread, so that each can keep its own tools) and `consume(i, result)` for i = 0, 1, ... on
// the caller's thread. An exception from `produce` is thrown to the caller when its item's turn
// comes; one from `consume` stops the workers and is thrown to the caller after they have ended.
template <class Produce, class Consume>
void parallelInOrder(std::size_t count, InOrderLimits limits, Produce&& produce, Consume&& consume);

namespace detail {

template <class Result>
class InOrderRun {
 public:
  InOrderRun(std::size_t count, std::size_t window) : count_(count), window_(window), slots_(window) {}

  template <class Produce>
  void work(unsigned worker, Produce& produce) {
    std::unique_lock lock(mutex_);
    for (;;) {
      spaceFreed_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < used_ + window_; });
      if (stopped_ || next_ >= count_) return;
      const std::size_t item = next_++;
      lock.unlock();
      Slot done;
      try {
        done.result.emplace(produce(worker, item));
      } catch (...) {
        done.error = std::current_exception();
      }
      lock.lock();
      done.ready = true;
      slots_[item % window_] = std::move(done);
      if (item == used_) resultReady_.notify_one();
    }
  }

  // The result of the next item in order, once a worker has it; its slot is free for another item.
  Result take() {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[used_ % window_];
    resultReady_.wait(lock, [&] { return slot.ready; });
    Slot taken = std::exchange(slot, Slot{});
    ++used_;
    lock.unlock();
    spaceFreed_.notify_one();
    if (taken.error) std::rethrow_exception(taken.error);
    return std::move(*taken.result);
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    spaceFreed_.notify_all();
  }

 private:
  struct Slot {
    bool ready = false;
    std::optional<Result> result;
    std::exception_ptr error;
  };

  const std::size_t count_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable spaceFreed_;   // a worker may start another item, or the run is stopped
  std::condition_variable resultReady_;  // the next item in order is done
  std::vector<Slot> slots_;              // item i lives in slot i % window
  std::size_t next_ = 0;                 // first item no worker has taken
  std::size_t used_ = 0;                 // items handed to the caller
  bool stopped_ = false;
};

}  // namespace detail

template <class Produce, class Consume>
void parallelInOrder(std::size_t count, InOrderLimits limits, Produce&& produce, Consume&& consume) {
  using Result = std::invoke_result_t<Produce&, unsigned, std::size_t>;
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(std::max(limits.workers, 1u), count));
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) consume(i, produce(0u, i));
    return;
  }
  detail::InOrderRun<Result> run(count, std::max<std::size_t>(limits.window, workers));
  std::vector<std::jthread> threads;
  // Declared after the threads, so it runs first on every way out: the workers stop before they are joined.
  struct StopOnExit {
    detail::InOrderRun<Result>& run;
    ~StopOnExit() { run.stop(); }
  } stopOnExit{run};
  threads.reserve(workers);
  for (unsigned worker = 0; worker < workers; ++worker)
    threads.emplace_back([&run, &produce, worker] { run.work(worker, produce); });
  for (std::size_t i = 0; i < count; ++i) consume(i, run.take());
}

}  // namespace murvo
