// The usage limits the panel shows.
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"

namespace murvo {

std::vector<UsageLimit> AppModel::visibleUsage() const {
  return murvo::visibleUsage(usage_, config_.hiddenUsageLimits);
}

}  // namespace murvo
