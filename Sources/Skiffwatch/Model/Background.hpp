#pragma once
// Runs work on a serial queue and hands its result back to the main thread while the receiving object
// still exists. When the work throws, the failure handler runs there instead, so whatever the caller set
// before dispatching (a running flag) is cleared on every path.
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Base/SerialQueue.hpp"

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

// `apply(Owner&, Result&&)` or, when the work threw, `failed(Owner&)` runs on the main thread exactly
// once, unless the owner is gone by then. A queue that no longer takes work fails at once.
template <class Owner, class Work, class Apply, class Failed>
void runInBackground(SerialQueue& queue, Owner* owner, Work work, Apply apply, Failed failed) {
  using Result = std::invoke_result_t<Work&>;
  QPointer<Owner> guard(owner);
  bool posted = queue.post([guard, work = std::move(work), apply, failed]() mutable {
    std::optional<Result> result;
    try {
      result.emplace(work());
    } catch (...) {
      onMainThread(guard, [failed](Owner& o) mutable { failed(o); });
      return;
    }
    onMainThread(guard, [apply, value = std::make_shared<Result>(std::move(*result))](Owner& o) mutable {
      apply(o, std::move(*value));
    });
  });
  if (!posted) failed(*owner);
}

}  // namespace murvo
