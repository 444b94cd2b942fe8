#include "Base/SerialQueue.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murvo {

namespace {

// Linux keeps a nice value per thread, so lowering it here leaves the rest of the process alone.
void lowerThreadPriority(SerialQueue::Priority priority) {
  int nice = priority == SerialQueue::Priority::background ? 10 : priority == SerialQueue::Priority::utility ? 4 : 0;
  if (nice == 0) return;
  auto tid = static_cast<id_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, tid, nice);  // a refusal leaves the thread at normal priority
}

}  // namespace

SerialQueue::SerialQueue(std::string name, Priority priority) : name_(std::move(name)), priority_(priority) {}

SerialQueue::~SerialQueue() { stop(); }

bool SerialQueue::post(std::function<void()> task, Place place) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    if (place == Place::ahead)
      tasks_.insert(tasks_.begin() + static_cast<std::ptrdiff_t>(tasksAhead_++), std::move(task));
    else tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void SerialQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
    tasksAhead_ = 0;
  }
  wake_.notify_one();
  // No task can start the thread once the queue stops, so what `thread_` holds now stays.
  if (thread_.joinable()) thread_.join();
}

bool SerialQueue::busy() const {
  std::lock_guard lock(mutex_);
  return running_ || !tasks_.empty();
}

void SerialQueue::run() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  lowerThreadPriority(priority_);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    if (tasksAhead_ > 0) --tasksAhead_;
    running_ = true;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // The task's owner learns of failures through its own result path; the queue goes on.
    }
    task = nullptr;  // captured state is released outside the lock, before the next wait
    lock.lock();
    running_ = false;
  }
}

}  // namespace murvo
