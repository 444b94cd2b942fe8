#pragma once
// What every view may need of the model beside the parts it shows: the model's clock and change signal, the
// application's callbacks and the refreshes a view asks for after it changed files itself.
#include <functional>

#include "Skiffwatch/Model/AppHooks.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"

namespace murvo {

struct ViewContext {
  // The model's clock (`now`), which the views' time windows follow, and its one change signal (`changed`).
  const ModelContext& model;
  AppHooks& hooks;
  // Re-reads the sessions, records and statuses now (after a view removed a report, say).
  std::function<void()> refreshFast;
  // Re-reads the project folders now, unless a slow refresh already runs.
  std::function<void()> refreshSlow;

  Instant now() const { return model.now(); }
};

}  // namespace murvo
