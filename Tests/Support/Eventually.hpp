#pragma once
// Waiting in tests for a condition, never for a fixed time: `eventually` until it holds, `throughout` that it
// keeps holding.
#include <chrono>
#include <thread>

namespace murvo::test {

// Polls `condition` every `every` until it holds (true) or `timeout` passed (false).
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

// Polls `condition` for `period` and answers whether it held at every poll: for what must stay so (a window that
// must not go, a message that must not come) for longer than the program under test takes to act.
template <class Condition>
bool throughout(Condition condition, std::chrono::milliseconds period) {
  auto end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    if (!condition()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

}  // namespace murvo::test
