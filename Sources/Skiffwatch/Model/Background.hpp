#pragma once
// Runs work on a serial queue and hands its result back to the main thread while the receiving object
// still exists. When the work throws, the failure handler runs there instead, so whatever the caller set
// before dispatching (a running flag) is cleared on every path.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Base/SerialQueue.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

// Runs `f(owner)` on the thread of the application object, unless the owner is gone by then. Callable
// from any thread; requires a QCoreApplication.
template <class Owner, class F>
void onMainThread(QPointer<Owner> guard, F f) {
  // The application object outlives every owner, so the queued call always has a receiver; the guard is
  // read only there, on the main thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard = std::move(guard), f = std::move(f)]() mutable {
        if (guard) f(*guard);
      },
      Qt::QueuedConnection);
}

// What a failure handler that asks for the exception gets when the queue took no more work.
class QueueStopped : public std::runtime_error {
 public:
  explicit QueueStopped(const std::string& queue) : std::runtime_error("the queue " + queue + " has stopped") {}
};

// A failure as the user reads it: the exception's own text, or "Unknown error" for one that has none.
inline std::string exceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return L("Unbekannter Fehler", "Unknown error");
}

// `apply(Owner&, Result&&)` (`apply(Owner&)` for work without a result) or, when the work threw,
// `failed(Owner&)` or `failed(Owner&, std::exception_ptr)` runs on the main thread exactly once, unless the
// owner is gone by then. A queue that no longer takes work fails at once, with a QueueStopped. `place`: where the
// work joins the queue's waiting tasks.
template <class Owner, class Work, class Apply, class Failed>
void runInBackground(SerialQueue& queue, Owner* owner, Work work, Apply apply, Failed failed,
                     SerialQueue::Place place = SerialQueue::Place::last) {
  using Result = std::invoke_result_t<Work&>;
  auto fail = [failed](Owner& o, std::exception_ptr error) mutable {
    if constexpr (std::is_invocable_v<Failed&, Owner&, std::exception_ptr>) failed(o, std::move(error));
    else failed(o);
  };
  QPointer<Owner> guard(owner);
  auto task = [guard, work = std::move(work), apply, fail]() mutable {
    if constexpr (std::is_void_v<Result>) {
      try {
        work();
      } catch (...) {
        onMainThread(guard, [fail, error = std::current_exception()](Owner& o) mutable { fail(o, error); });
        return;
      }
      onMainThread(guard, [apply](Owner& o) mutable { apply(o); });
    } else {
      std::optional<Result> result;
      try {
        result.emplace(work());
      } catch (...) {
        onMainThread(guard, [fail, error = std::current_exception()](Owner& o) mutable { fail(o, error); });
        return;
      }
      onMainThread(guard, [apply, value = std::make_shared<Result>(std::move(*result))](Owner& o) mutable {
        apply(o, std::move(*value));
      });
    }
  };
  if (!queue.post(std::move(task), place)) fail(*owner, std::make_exception_ptr(QueueStopped(queue.name())));
}

}  // namespace murvo
