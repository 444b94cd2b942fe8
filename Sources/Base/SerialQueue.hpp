#pragma once
// A named background thread that runs posted tasks one after another in the order they were posted;
// stopping (or destroying) it lets the task under way finish, drops the tasks not yet started and joins. The thread
// starts with the first task: a queue that is never needed costs no thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace murvo {

class SerialQueue {
 public:
  // How much CPU the thread yields to others: utility work runs slightly below normal, background lowest.
  enum class Priority { normal, utility, background };

  // The name (at most 15 bytes are shown by the system) labels the thread in process listings.
  explicit SerialQueue(std::string name, Priority priority = Priority::normal);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const { return name_; }

  // Where a task joins the waiting ones: last, or ahead of every task posted last that has not started (behind
  // the ones posted ahead before it), so that work somebody waits for passes background work.
  enum class Place { last, ahead };

  // Queues a task, starting the thread with the first one; false when the queue is stopped (the task is dropped).
  // A task that throws ends only itself: the exception is caught and the next task runs.
  bool post(std::function<void()> task, Place place = Place::last);
  // Drops the waiting tasks, waits for the running one and ends the thread. Safe to call twice; must not
  // be called from one of the queue's own tasks.
  void stop();
  // True while a task runs or waits.
  bool busy() const;

 private:
  void run();

  std::string name_;
  Priority priority_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t tasksAhead_ = 0;  // the first tasks of `tasks_`, posted ahead
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace murvo
